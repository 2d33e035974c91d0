// A deferred call is made after the current turn of the event loop, once however often it was
// asked for during it, and again when asked for after that.

#include "deferredcall.h"

#include <QSignalSpy>
#include <QTest>

class TestDeferredCall : public QObject {
    Q_OBJECT

private slots:
    void oncePerTurnAndNeverAtOnce() {
        DeferredCall call;
        QSignalSpy made(&call, &DeferredCall::triggered);
        call.schedule();
        call.schedule();
        call.schedule();
        QCOMPARE(made.size(), 0);
        QTRY_COMPARE(made.size(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(made.size(), 1);

        call.schedule();
        QCOMPARE(made.size(), 1);
        QTRY_COMPARE(made.size(), 2);
    }

    void goneBeforeItsTurn() {
        int made = 0;
        {
            DeferredCall call;
            connect(&call, &DeferredCall::triggered, [&made] { ++made; });
            call.schedule();
        }
        QCoreApplication::processEvents();
        QCOMPARE(made, 0);
    }
};

QTEST_GUILESS_MAIN(TestDeferredCall)
#include "tst_deferredcall.moc"
