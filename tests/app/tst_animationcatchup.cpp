// Animations are brought up to the present when the window is about to draw, so a transition
// started just before a frame is drawn moving, not as it stood when it started.

#include "animationcatchup.h"

#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A fade like the root view's, not yet started.
const QByteArray fadeWindow = R"(import QtQuick
Window {
    width: 100; height: 100
    property alias fade: fade
    Rectangle {
        objectName: "faded"
        anchors.fill: parent
        opacity: 0
        NumberAnimation on opacity { id: fade; running: false; from: 0; to: 1; duration: 350 }
    }
})";

} // namespace

class TestAnimationCatchUp : public QObject {
    Q_OBJECT

private:
    QQmlEngine m_engine;

    std::unique_ptr<QQuickWindow> makeWindow() {
        QQmlComponent component(&m_engine);
        component.setData(fadeWindow, QUrl(u"qrc:/fade.qml"_s));
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
        if (!window)
            qWarning() << component.errorString();
        return window;
    }

    // Starts the fade and lets Qt's queued animation start-up run, but no timer: from here only
    // the catch-up can move the fade. Then some time passes.
    static void startFade(QQuickWindow& window) {
        QObject* fade = window.property("fade").value<QObject*>();
        QVERIFY(fade);
        QMetaObject::invokeMethod(fade, "start");
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents();
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 5) {
        }
    }

    static double fadedOpacity(QQuickWindow& window) {
        const auto* faded = window.findChild<QQuickItem*>(u"faded"_s);
        return faded ? faded->opacity() : -1;
    }

private slots:
    void frameDrawsTheFadeWhereItIsNow_data() {
        QTest::addColumn<bool>("caughtUp");
        QTest::newRow("with the catch-up") << true;
        QTest::newRow("without it, the fade waits for its timer") << false;
    }

    void frameDrawsTheFadeWhereItIsNow() {
        QFETCH(bool, caughtUp);
        std::unique_ptr<QQuickWindow> window = makeWindow();
        QVERIFY(window);
        if (caughtUp)
            new AnimationCatchUp(*window);
        startFade(*window);
        QCOMPARE(fadedOpacity(*window), 0.0);

        QEvent frame(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(window.get(), &frame);
        if (caughtUp)
            QVERIFY(fadedOpacity(*window) > 0);
        else
            QCOMPARE(fadedOpacity(*window), 0.0);

        // Either way the fade runs to its end at its own pace.
        QTRY_COMPARE(fadedOpacity(*window), 1.0);
    }
};

QTEST_MAIN(TestAnimationCatchUp)
#include "tst_animationcatchup.moc"
