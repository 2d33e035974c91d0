// Start-up: from process start to the first frame of the today screen showing the office from
// the server and the first distance (signed in from stored tokens, server on loopback), and to
// the first frame of the sign-in screen (no stored tokens); and the peak resident memory at the
// today screen. Each is set against two reference programs of their own (bench/reference/): the
// window of the Qt modules the screens import and no app code (the targets' reference), and the
// smallest Qt Quick window, linking Qt Quick alone (the floor). Each run is a fresh process; the
// bare, signed-in, bare, signed-out and Controls runs alternate; the figures are medians.
//
//   startup [--runs N] [--server PATH]     prints "startup ratio X.XX",
//                                           "startup_signed_out ratio X.XX", "startup_memory ratio X.XX"
//                                           (against the Controls window), and the same against the
//                                           bare window as "startup_bare ratio X.XX" and so on
//
// The app's tokens live in the Secret Service: run it where one is (scripts/bench sees to it).

#include "reference/firstframe.h"

#include "apiclient.h"
#include "authstore.h"
#include "libsecretstore.h"
#include "tokenstore.h"
#include "vantrelapp.h"

#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

using firstframe::readyLine;
const QString officeName = QStringLiteral("Head Office");

void say(const QString& text) {
    QTextStream(stdout) << text << Qt::endl;
}

bool shown(const QQuickItem* item) {
    return item->isVisible() && item->opacity() > 0;
}

bool showsText(const QQuickItem* item, const QString& text) {
    if (!item->isVisible() || item->opacity() <= 0)
        return false;
    if (item->inherits("QQuickText") && item->property("text").toString() == text)
        return true;
    const auto children = item->childItems();
    return std::any_of(children.begin(), children.end(),
                       [&](const QQuickItem* child) { return showsText(child, text); });
}

// The shown item with that object name, or null.
const QQuickItem* shownItem(const QQuickItem* item, const QString& name) {
    if (!shown(item))
        return nullptr;
    if (item->objectName() == name)
        return item;
    const auto children = item->childItems();
    for (const QQuickItem* child : children) {
        if (const QQuickItem* found = shownItem(child, name))
            return found;
    }
    return nullptr;
}

// The today screen with the office from the server and a distance.
bool todayShown(const QQuickItem* root) {
    const QQuickItem* distance = shownItem(root, QStringLiteral("distanceText"));
    return showsText(root, officeName) && distance && !distance->property("text").toString().isEmpty();
}

// The sign-in screen with its button.
bool signInShown(const QQuickItem* root) {
    const QQuickItem* login = shownItem(root, QStringLiteral("loginView"));
    return login && shownItem(login, QStringLiteral("signInButton"));
}

// Child: the app's own entry, signed in from the stored tokens or, without them, signed out; the
// first frame that shows the screen asked for ends the run.
int appWindow(QGuiApplication& app, const QUrl& baseURL, bool (*ready)(const QQuickItem*)) {
    LibsecretStore secrets;
    TokenStore tokens(secrets);
    APIClient client(baseURL, tokens);
    APIClient::installShared(&client);
    VantrelApp vantrel;
    bool failed = false;
    vantrel.start([&app, &failed, ready](QQuickWindow* window) {
        failed = !window;
        if (failed) {
            QCoreApplication::exit(1);
            return;
        }
        // With the basic render loop the frame just swapped shows the items as they are now.
        QObject::connect(window, &QQuickWindow::frameSwapped, &app, [&app, window, ready] {
            if (ready(window->contentItem())) {
                firstframe::announce();
                app.quit();
            }
        });
    });
    if (failed)
        return 1;
    return app.exec();
}

struct Run {
    double ms = 0;
    long peakKB = 0;
};

// Parent: one fresh process, timed from its start to its "first-frame" line, which also carries
// the child's peak memory.
std::optional<Run> timeRun(const QString& program, const QStringList& arguments = {}) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QSG_RENDER_LOOP"), QStringLiteral("basic"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    child.start(program, arguments);
    std::optional<Run> elapsed;
    QByteArray seen;
    QDeadlineTimer deadline(30000);
    while (!elapsed && !deadline.hasExpired() && child.state() != QProcess::NotRunning) {
        if (child.waitForReadyRead(100)) {
            seen += child.readAllStandardOutput();
            if (const qsizetype at = seen.indexOf(readyLine); at >= 0 && seen.indexOf('\n', at) > at)
                elapsed = Run{clock.nsecsElapsed() / 1e6, 0};
        }
    }
    if (elapsed) {
        const qsizetype at = seen.indexOf(readyLine) + qsizetype(sizeof readyLine);
        elapsed->peakKB = seen.mid(at, seen.indexOf('\n', at) - at).trimmed().toLong();
    }
    if (!child.waitForFinished(10000)) {
        child.kill();
        child.waitForFinished(2000);
    }
    if (!elapsed)
        say(QStringLiteral("a run of %1 showed no first frame: %2")
                .arg((QStringList{program} + arguments).join(u' '),
                     QString::fromUtf8(child.readAllStandardError()).trimmed()));
    return elapsed;
}

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Runs a task to its end, spinning the event loop (the parent only: the children's start-up
// never waits like this). Defined here so that the benchmark links no test library, which both
// children would load.
template <class T> T settle(QCoro::Task<T> task) {
    std::optional<T> value;
    auto run = [](QCoro::Task<T> t, std::optional<T>* out) -> QCoro::Task<void> {
        *out = co_await std::move(t);
    };
    auto runner = run(std::move(task), &value);
    QEventLoop loop;
    while (!runner.isReady())
        loop.processEvents(QEventLoop::WaitForMoreEvents, 50);
    return std::move(*value);
}

std::optional<QString> storedToken(const TokenStore& tokens, const QString& account) {
    return settle(tokens.get(account, tokens.generation()));
}

void storeToken(TokenStore& tokens, const QString& account, const std::optional<QString>& value) {
    settle(tokens.set(account, value, tokens.generation()));
}

struct SignInOutcome {
    bool done = false;
    QString error;
};

QCoro::Task<void> signIn(QPointer<AuthStore> auth, std::shared_ptr<SignInOutcome> outcome) {
    try {
        if (auth)
            co_await auth->login(QStringLiteral("demo@orvane.test"), QStringLiteral("Demo-1234"));
    } catch (const std::exception& e) {
        outcome->error = QString::fromUtf8(e.what());
    }
    outcome->done = true;
}

int measure(const QString& serverProgram, int runs) {
    const QString self = QCoreApplication::applicationFilePath();
    // A server with the demo data on a free loopback port, gone when this process ends.
    QProcess server;
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start(serverProgram,
                  {QStringLiteral("serve"), QStringLiteral("--demo"), QStringLiteral("--listen"),
                   QStringLiteral("127.0.0.1:0"), QStringLiteral("--database"), QStringLiteral(":memory:"),
                   QStringLiteral("--kdf-iterations"), QStringLiteral("1000")});
    QUrl baseURL;
    QByteArray output;
    static const QRegularExpression listening(QStringLiteral(R"(listening on (https?://\S+))"));
    QDeadlineTimer deadline(15000);
    while (baseURL.isEmpty() && !deadline.hasExpired() && server.state() != QProcess::NotRunning) {
        if (server.waitForReadyRead(100)) {
            output += server.readAll();
            if (const auto match = listening.match(QString::fromUtf8(output)); match.hasMatch())
                baseURL = QUrl(match.captured(1));
        }
    }
    if (baseURL.isEmpty()) {
        say(QStringLiteral("the server %1 did not start: %2")
                .arg(serverProgram, QString::fromUtf8(output)));
        return 1;
    }

    // Sign in once; signed-in runs start from the tokens in the Secret Service, signed-out runs
    // from none: the tokens are taken out before each of those and put back after it.
    LibsecretStore secrets;
    TokenStore tokens(secrets);
    std::optional<QString> access, refresh;
    {
        APIClient client(baseURL, tokens);
        AuthStore auth(client);
        auto outcome = std::make_shared<SignInOutcome>();
        signIn(&auth, outcome);
        QEventLoop loop;
        QDeadlineTimer signInDeadline(30000);
        while (!outcome->done && !signInDeadline.hasExpired())
            loop.processEvents(QEventLoop::WaitForMoreEvents, 50);
        access = storedToken(tokens, TokenStore::accessToken);
        refresh = storedToken(tokens, TokenStore::refreshToken);
        if (!outcome->done || !outcome->error.isEmpty() || !access || !refresh) {
            say(QStringLiteral("signing in to the server failed: %1")
                    .arg(outcome->error.isEmpty() ? QStringLiteral("no tokens stored") : outcome->error));
            return 1;
        }
    }
    const auto signedOutRun = [&]() -> std::optional<Run> {
        storeToken(tokens, TokenStore::accessToken, std::nullopt);
        storeToken(tokens, TokenStore::refreshToken, std::nullopt);
        const auto run = timeRun(self, {QStringLiteral("--signed-out"), baseURL.toString()});
        storeToken(tokens, TokenStore::accessToken, access);
        storeToken(tokens, TokenStore::refreshToken, refresh);
        return run;
    };
    const QStringList appArguments{QStringLiteral("--app"), baseURL.toString()};
    const QString bareWindow = QStringLiteral(ORVANE_BARE_WINDOW), controlsWindow = QStringLiteral(ORVANE_CONTROLS_WINDOW);

    QList<double> bare, orvane, signedOut, controls, bareKB, orvaneKB, controlsKB;
    // One of each first, untimed, so none pays for a cold disk cache alone.
    timeRun(bareWindow);
    timeRun(self, appArguments);
    signedOutRun();
    timeRun(controlsWindow);
    for (int i = 0; i < runs; ++i) {
        const auto b1 = timeRun(bareWindow);
        const auto a = timeRun(self, appArguments);
        const auto b2 = timeRun(bareWindow);
        const auto s = signedOutRun();
        const auto c = timeRun(controlsWindow);
        if (!b1 || !a || !b2 || !s || !c)
            return 1;
        bare << b1->ms << b2->ms;
        bareKB << b1->peakKB << b2->peakKB;
        orvane << a->ms;
        orvaneKB << a->peakKB;
        signedOut << s->ms;
        controls << c->ms;
        controlsKB << c->peakKB;
    }
    const double bareMs = median(bare), appMs = median(orvane), signedOutMs = median(signedOut);
    const double controlsMs = median(controls);
    const double bareMB = median(bareKB) / 1024, appMB = median(orvaneKB) / 1024;
    const double controlsMB = median(controlsKB) / 1024;
    say(QStringLiteral("startup bare Qt Quick window (Qt Quick alone): median %1 ms, peak %2 MB over %3 runs")
            .arg(bareMs, 0, 'f', 1)
            .arg(bareMB, 0, 'f', 1)
            .arg(bare.size()));
    say(QStringLiteral("startup window of the Qt Quick Controls, Layouts and Shapes the screens import, no app "
                       "code: median %1 ms, peak %2 MB over %3 runs (%4 and %5 of the bare window)")
            .arg(controlsMs, 0, 'f', 1)
            .arg(controlsMB, 0, 'f', 1)
            .arg(runs)
            .arg(controlsMs / bareMs, 0, 'f', 2)
            .arg(controlsMB / bareMB, 0, 'f', 2));
    say(QStringLiteral(
            "startup today screen with the office and the distance: median %1 ms, peak %2 MB over %3 runs")
            .arg(appMs, 0, 'f', 1)
            .arg(appMB, 0, 'f', 1)
            .arg(runs));
    say(QStringLiteral("startup sign-in screen without stored tokens: median %1 ms over %2 runs")
            .arg(signedOutMs, 0, 'f', 1)
            .arg(runs));
    say(QStringLiteral("startup ratio %1").arg(appMs / controlsMs, 0, 'f', 2));
    say(QStringLiteral("startup_bare ratio %1").arg(appMs / bareMs, 0, 'f', 2));
    say(QStringLiteral("startup_signed_out ratio %1").arg(signedOutMs / controlsMs, 0, 'f', 2));
    say(QStringLiteral("startup_signed_out_bare ratio %1").arg(signedOutMs / bareMs, 0, 'f', 2));
    say(QStringLiteral("startup_memory ratio %1").arg(appMB / controlsMB, 0, 'f', 2));
    say(QStringLiteral("startup_memory_bare ratio %1").arg(appMB / bareMB, 0, 'f', 2));

    server.terminate();
    if (!server.waitForFinished(5000))
        server.kill();
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    // Qt's messages stay on: a run that shows no frame reports them.
    VantrelApp::prepareProcess(VantrelApp::QtMessages::kept);
    QGuiApplication app(argc, argv);

    QCommandLineParser cli;
    cli.addHelpOption();
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Timed runs of each window."),
                                        QStringLiteral("N"), QStringLiteral("9"));
    const QCommandLineOption serverOption(
        QStringLiteral("server"), QStringLiteral("The orvane-server program."), QStringLiteral("PATH"),
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../server/orvane-server")));
    const QCommandLineOption appOption(QStringLiteral("app"), QStringLiteral("(child) the app against URL"),
                                       QStringLiteral("URL"));
    const QCommandLineOption signedOutOption(QStringLiteral("signed-out"),
                                             QStringLiteral("(child) the app against URL, no tokens stored"),
                                             QStringLiteral("URL"));
    cli.addOptions({runsOption, serverOption, appOption, signedOutOption});
    cli.process(app);

    if (cli.isSet(appOption))
        return appWindow(app, QUrl(cli.value(appOption)), todayShown);
    if (cli.isSet(signedOutOption))
        return appWindow(app, QUrl(cli.value(signedOutOption)), signInShown);
    return measure(cli.value(serverOption), std::max(1, cli.value(runsOption).toInt()));
}
