// The app entry: one AuthStore for the whole run, the session-expiry watcher that signs out,
// the one restore of the session at start, and RootView in one phone-sized window.

#include "apiclient.h"
#include "appfonts.h"
#include "authstore.h"
#include "qmlregistration.h"
#include "sessionevents.h"
#include "sessionexpirywatcher.h"
#include "theme.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(OrvanePlugin)

namespace {

// The app writes no log: Qt's own messages are dropped too.
void silentMessageHandler(QtMsgType, const QMessageLogContext&, const QString&) {}

QCoro::Task<void> startUp(QPointer<AuthStore> auth) {
    if (auth)
        co_await auth->bootstrap();
}

} // namespace

class VantrelApp {
public:
    VantrelApp() : sessionEvents(SessionEvents::shared()), expiry(sessionEvents, auth) {
        AuthStoreForeign::setInstance(&auth);
    }

    int run(QGuiApplication& app) {
        installOrvaneUi(engine);
        engine.load(QUrl(QStringLiteral("qrc:/Orvane/app/Window.qml")));
        if (engine.rootObjects().isEmpty())
            return 1;
        // Once per run, when the content is first shown.
        startUp(&auth);
        return app.exec();
    }

    AuthStore auth;
    SessionEvents& sessionEvents;

private:
    SessionExpiryWatcher expiry;
    QQmlApplicationEngine engine;
};

int main(int argc, char* argv[]) {
    qInstallMessageHandler(silentMessageHandler);
    QGuiApplication::setApplicationName(QStringLiteral("Orvane"));
    QGuiApplication::setOrganizationName(QStringLiteral("Vantrel"));
    QGuiApplication app(argc, argv);
    prepareOrvaneApplication();
    VantrelApp vantrel;
    return vantrel.run(app);
}
