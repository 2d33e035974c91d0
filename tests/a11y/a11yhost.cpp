// orvane-a11y-host: the app's own entry, VantrelApp, in an ordinary window on the display it is
// given, against a server of its own on a free loopback port. The dev app's base URL is fixed at
// build time to the demo's port, which other runs on the machine may hold; this host installs a
// client for its own server instead, the one thing it does differently from the app's main().
//
// It prints "ready" once the window is shown, then runs until it is closed or terminated.

#include "apiclient.h"
#include "libsecretstore.h"
#include "serverprocess.h"
#include "tokenaccess.h"
#include "tokenstore.h"
#include "vantrelapp.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimeZone>

#include <csignal>
#include <unistd.h>

namespace {

void say(const QString& text) {
    QTextStream(stdout) << text << Qt::endl;
}

// Today at 08:55 in the demo office's zone: a check-in then is on time.
QString officeMorning() {
    QTimeZone zone("Europe/Amsterdam");
    if (!zone.isValid())
        zone = QTimeZone(3600);
    return QDateTime(QDate::currentDate(), QTime(8, 55), zone)
        .toUTC()
        .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

int termPipe[2] = {-1, -1};

void onTerm(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(termPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char* argv[]) {
    VantrelApp::prepareProcess(VantrelApp::QtMessages::kept);
    QGuiApplication application(argc, argv);

    // SIGTERM quits the event loop, so the server and the window end cleanly.
    if (::pipe(termPipe) != 0)
        return 1;
    std::signal(SIGTERM, onTerm);
    QSocketNotifier termNotifier(termPipe[0], QSocketNotifier::Read);
    QObject::connect(&termNotifier, &QSocketNotifier::activated, &application, &QGuiApplication::quit);

    ServerProcess server({QStringLiteral("--demo"), QStringLiteral("--now"), officeMorning()});
    if (!server.start()) {
        say(QStringLiteral("the server did not start: %1").arg(server.errorString()));
        return 1;
    }

    LibsecretStore secrets;
    TokenStore tokens(secrets);
    APIClient client(server.baseURL(), tokens);
    APIClient::installShared(&client);
    // Every run starts signed out, whatever an earlier one left in the keyring.
    storeToken(tokens, TokenStore::accessToken, std::nullopt);
    storeToken(tokens, TokenStore::refreshToken, std::nullopt);

    VantrelApp app;
    bool failed = false;
    app.start([&failed](QQuickWindow* window) {
        failed = !window;
        if (failed) {
            say(QStringLiteral("the app's window did not load"));
            QCoreApplication::exit(1);
            return;
        }
        say(QStringLiteral("ready"));
    });
    // A window that failed before the event loop ran: exit() does not reach a loop not yet started.
    if (failed)
        return 1;
    return QGuiApplication::exec();
}
