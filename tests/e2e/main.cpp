// orvane-tour: runs the real app in this process (its QML module, stores, client and location
// replay) against a running server and drives it as a user would, step by step.
//
//   orvane-tour [--screenshots DIR]
//       starts its own server on a free loopback port with a fresh database (the test)
//   orvane-tour --attach --database PATH --server-log FILE [--screenshots DIR]
//       uses the server the demo started at the build's base URL, its clock set to today
//       08:55 in the office's zone (--now) like the tour's own
//
// After the journey the app is quit and started again in a new process of this program, which
// must find the session restored from the Secret Service.

#include "apiclient.h"
#include "libsecretstore.h"
#include "serverlink.h"
#include "serverprocess.h"
#include "tokenaccess.h"
#include "tokenstore.h"
#include "tour.h"
#include "uidriver.h"
#include "vantrelapp.h"

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickWindow>
#include <QTest>
#include <QTextStream>
#include <QTimeZone>

#include <memory>

namespace {

void say(const QString& text) {
    QTextStream(stdout) << text << Qt::endl;
}

// The app's own entry, its window shown and active.
QQuickWindow* startApp(VantrelApp& app) {
    bool loaded = false;
    QQuickWindow* window = nullptr;
    app.start([&](QQuickWindow* created) {
        window = created;
        loaded = true;
    });
    if (!QTest::qWaitFor([&] { return loaded; }, 20000) || !window || !QTest::qWaitForWindowExposed(window))
        return nullptr;
    // Typing goes to the focus window, as on a phone.
    window->requestActivate();
    if (!QTest::qWaitForWindowActive(window))
        return nullptr;
    return window;
}

// The server's clock for the tour: today (the device's date) at 08:55 in the demo office's
// zone, so that the check-in is on time and the day's record falls in the device's month.
QString officeMorning() {
    QTimeZone zone("Europe/Amsterdam");
    if (!zone.isValid())
        zone = QTimeZone(3600);
    return QDateTime(QDate::currentDate(), QTime(8, 55), zone).toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

int restartedApp(const QStringList& arguments) {
    QProcess stage;
    stage.setProcessChannelMode(QProcess::ForwardedChannels);
    stage.start(QCoreApplication::applicationFilePath(), arguments);
    if (!stage.waitForStarted(10000)) {
        say(QStringLiteral("could not start the app again: %1").arg(stage.errorString()));
        return 1;
    }
    stage.waitForFinished(120000);
    if (stage.state() != QProcess::NotRunning) {
        stage.kill();
        stage.waitForFinished(5000);
        say(QStringLiteral("the restarted app did not finish within 120 s"));
        return 1;
    }
    return stage.exitStatus() == QProcess::NormalExit ? stage.exitCode() : 1;
}

} // namespace

int main(int argc, char* argv[]) {
    // Qt's messages stay on: they explain a failed step.
    VantrelApp::prepareProcess(VantrelApp::QtMessages::kept);
    QGuiApplication app(argc, argv);

    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Drives the Orvane app through the user's journey."));
    cli.addHelpOption();
    const QCommandLineOption shotsOption(QStringLiteral("screenshots"), QStringLiteral("Folder for the screenshots."),
                                         QStringLiteral("DIR"), QDir::current().filePath(QStringLiteral("tour-screenshots")));
    const QCommandLineOption attachOption(QStringLiteral("attach"),
                                          QStringLiteral("Use the running server at the build's base URL."));
    const QCommandLineOption databaseOption(QStringLiteral("database"),
                                            QStringLiteral("The attached server's database (for approvals)."),
                                            QStringLiteral("PATH"));
    const QCommandLineOption logOption(QStringLiteral("server-log"),
                                       QStringLiteral("The attached server's output (for the codes it sends)."),
                                       QStringLiteral("FILE"));
    const QCommandLineOption restoredOption(QStringLiteral("restored"),
                                            QStringLiteral("Second start: expect the stored session."));
    const QCommandLineOption firstStepOption(QStringLiteral("first-step"), QStringLiteral("Number of the first step."),
                                             QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption baseOption(QStringLiteral("base-url"), QStringLiteral("The API's base URL."),
                                        QStringLiteral("URL"));
    cli.addOptions({shotsOption, attachOption, databaseOption, logOption, restoredOption, firstStepOption, baseOption});
    cli.process(app);

    const bool attach = cli.isSet(attachOption);
    const bool restored = cli.isSet(restoredOption);
    if (attach && !restored && (!cli.isSet(databaseOption) || !cli.isSet(logOption))) {
        say(QStringLiteral("--attach needs --database and --server-log"));
        return 2;
    }
    QDir shots(cli.value(shotsOption));
    if (!shots.mkpath(QStringLiteral("."))) {
        say(QStringLiteral("cannot create %1").arg(shots.path()));
        return 1;
    }
    shots.makeAbsolute();

    // Without --attach the tour brings its own server; the demo's runs at the build's base URL.
    std::unique_ptr<ServerProcess> ownServer;
    QUrl baseURL(cli.value(baseOption));
    if (!attach && !restored) {
        ownServer = std::make_unique<ServerProcess>(QStringList{QStringLiteral("--demo"), QStringLiteral("--now"),
                                                                  officeMorning()},
                                                      ServerProcess::Storage::file);
        if (!ownServer->start()) {
            say(QStringLiteral("the server did not start: %1").arg(ownServer->errorString()));
            return 1;
        }
        baseURL = ownServer->baseURL();
        say(QStringLiteral("server at %1").arg(baseURL.toString()));
    }

    // The real secret store: the second start finds the session there.
    LibsecretStore secrets;
    TokenStore tokens(secrets);
    std::unique_ptr<APIClient> client;
    if (!baseURL.isEmpty()) {
        client = std::make_unique<APIClient>(baseURL, tokens);
        APIClient::installShared(client.get());
    }
    TokenStore& appTokens = client ? tokens : APIClient::shared().tokens();
    if (!restored) {
        // The journey starts signed out, whatever an earlier run left behind.
        storeToken(appTokens, TokenStore::accessToken, std::nullopt);
        storeToken(appTokens, TokenStore::refreshToken, std::nullopt);
    }

    int nextStep = 0;
    {
        VantrelApp orvane;
        QQuickWindow* window = startApp(orvane);
        if (!window) {
            say(QStringLiteral("the app's window did not open"));
            return 1;
        }
        UiDriver ui(window);
        Tour tour(ui, shots, cli.value(firstStepOption).toInt());
        if (restored)
            return tour.restored() ? 0 : 1;

        std::unique_ptr<ServerLink> link;
        if (ownServer)
            link = std::make_unique<ServerLink>(ServerProcess::binaryPath(), ownServer->databasePath(),
                                                 [&] { return ownServer->outputLines().join(u'\n'); });
        else
            link = std::make_unique<ServerLink>(ServerProcess::binaryPath(), cli.value(databaseOption),
                                                 ServerLink::fileOutput(cli.value(logOption)));
        if (!tour.journey(*link))
            return 1;
        nextStep = tour.nextStep();
    } // quits the app: window, engine and stores are gone before it starts again

    QStringList again{QStringLiteral("--restored"), QStringLiteral("--screenshots"), shots.path(),
                      QStringLiteral("--first-step"), QString::number(nextStep)};
    if (client)
        again << QStringLiteral("--base-url") << baseURL.toString();
    const int result = restartedApp(again);
    say(result == 0 ? QStringLiteral("tour passed: every step showed what it should; screenshots in %1").arg(shots.path())
                    : QStringLiteral("tour failed"));
    return result;
}
