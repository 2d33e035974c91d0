// The clock a long-lived screen reads: when its minute tick wakes, and what it reads then.

#include "dayclock.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include <chrono>

using namespace std::chrono_literals;

class TestDayClock : public QObject {
    Q_OBJECT

private slots:
    // Wherever in a minute the tick is armed, it wakes in the next minute, not before the turn
    // and not a whole minute late.
    void tickWakesJustAfterTheMinuteTurns_data() {
        QTest::addColumn<qint64>("nowMs");
        const qint64 noon = QDateTime(QDate(2025, 3, 7), QTime(11, 0), QTimeZone::utc()).toMSecsSinceEpoch();
        QTest::newRow("on the turn") << noon;
        QTest::newRow("one ms after") << noon + 1;
        QTest::newRow("mid minute") << noon + 30'000;
        QTest::newRow("last ms") << noon + 59'999;
        QTest::newRow("before the epoch") << qint64(-1);
    }
    void tickWakesJustAfterTheMinuteTurns() {
        QFETCH(qint64, nowMs);
        const qint64 wake = nowMs + DayClock::untilNextMinute(nowMs).count();
        const qint64 minuteOfNow = nowMs >= 0 ? nowMs / 60'000 : (nowMs - 59'999) / 60'000;
        const qint64 minuteOfWake = wake >= 0 ? wake / 60'000 : (wake - 59'999) / 60'000;
        QCOMPARE(minuteOfWake, minuteOfNow + 1);
        QVERIFY2(wake - (minuteOfWake * 60'000) < 1000, qPrintable(QString::number(wake)));
    }

    // Off the tick, the clock holds what it was given until it is asked to read the time.
    void refreshReadsTheCurrentTime() {
        DayClock clock;
        clock.setAutoTick(false);
        QSignalSpy changed(&clock, &DayClock::nowChanged);
        const QDateTime past(QDate(2001, 1, 1), QTime(8, 0));
        clock.setNow(past);
        clock.setNow(past);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(clock.now(), past);
        clock.refresh();
        QCOMPARE(changed.size(), 2);
        QVERIFY(qAbs(clock.now().msecsTo(QDateTime::currentDateTime())) < 5000);
    }
};

QTEST_GUILESS_MAIN(TestDayClock)
#include "tst_dayclock.moc"
