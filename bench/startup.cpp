// Start-up time: from process start to the first frame of the today screen showing the office
// from the server (signed in from stored tokens, sandbox on loopback), against the first frame
// of a bare Qt Quick window. Each run is a fresh process; the figures are medians.
//
//   startup [--runs N] [--sandbox PATH]     prints "startup ratio X.XX"
//
// The app's tokens live in the Secret Service: run it where one is (scripts/bench sees to it).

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
#include <memory>
#include <cstdio>
#include <optional>

namespace {

constexpr char readyLine[] = "first-frame";
const QString officeName = QStringLiteral("Head Office");

void say(const QString& text) {
    QTextStream(stdout) << text << Qt::endl;
}

void announceFrame() {
    std::fputs(readyLine, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool showsText(const QQuickItem* item, const QString& text) {
    if (!item->isVisible() || item->opacity() <= 0)
        return false;
    if (item->inherits("QQuickText") && item->property("text").toString() == text)
        return true;
    const auto children = item->childItems();
    return std::any_of(children.begin(), children.end(), [&](const QQuickItem* child) { return showsText(child, text); });
}

// Child: a bare Qt Quick window; its first frame ends the run.
int bareWindow(QGuiApplication& app) {
    QQmlApplicationEngine engine;
    engine.loadData(R"(import QtQuick
Window { width: 390; height: 844; visible: true; color: "#09152a"
    Text { anchors.centerIn: parent; text: "Orvane"; color: "white" } })");
    auto* window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window)
        return 1;
    QObject::connect(window, &QQuickWindow::frameSwapped, &app, [&app] {
        announceFrame();
        app.quit();
    });
    return app.exec();
}

// Child: the app's own entry, signed in from the stored tokens; the first frame that shows the
// office from the server ends the run.
int appWindow(QGuiApplication& app, const QUrl& baseURL) {
    LibsecretStore secrets;
    TokenStore tokens(secrets);
    APIClient client(baseURL, tokens);
    APIClient::installShared(&client);
    VantrelApp vantrel;
    QQuickWindow* window = vantrel.start();
    if (!window)
        return 1;
    // With the basic render loop the frame just swapped shows the items as they are now.
    QObject::connect(window, &QQuickWindow::frameSwapped, &app, [&app, window] {
        if (showsText(window->contentItem(), officeName)) {
            announceFrame();
            app.quit();
        }
    });
    return app.exec();
}

// Parent: one fresh process, timed from its start to its "first-frame" line.
std::optional<double> timeRun(const QStringList& arguments) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QSG_RENDER_LOOP"), QStringLiteral("basic"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    child.start(QCoreApplication::applicationFilePath(), arguments);
    std::optional<double> elapsed;
    QByteArray seen;
    QDeadlineTimer deadline(30000);
    while (!elapsed && !deadline.hasExpired() && child.state() != QProcess::NotRunning) {
        if (child.waitForReadyRead(100)) {
            seen += child.readAllStandardOutput();
            if (seen.contains(readyLine))
                elapsed = clock.nsecsElapsed() / 1e6;
        }
    }
    if (!child.waitForFinished(10000)) {
        child.kill();
        child.waitForFinished(2000);
    }
    if (!elapsed)
        say(QStringLiteral("a run of %1 showed no first frame: %2")
                .arg(arguments.join(u' '), QString::fromUtf8(child.readAllStandardError()).trimmed()));
    return elapsed;
}

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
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

int measure(const QString& sandboxProgram, int runs) {
    // A sandbox with the demo data on a free loopback port, gone when this process ends.
    QProcess sandbox;
    sandbox.setProcessChannelMode(QProcess::MergedChannels);
    sandbox.start(sandboxProgram, {QStringLiteral("serve"), QStringLiteral("--demo"), QStringLiteral("--listen"),
                                   QStringLiteral("127.0.0.1:0"), QStringLiteral("--database"), QStringLiteral(":memory:"),
                                   QStringLiteral("--kdf-iterations"), QStringLiteral("1000")});
    QUrl baseURL;
    QByteArray output;
    static const QRegularExpression listening(QStringLiteral(R"(listening on (https?://\S+))"));
    QDeadlineTimer deadline(15000);
    while (baseURL.isEmpty() && !deadline.hasExpired() && sandbox.state() != QProcess::NotRunning) {
        if (sandbox.waitForReadyRead(100)) {
            output += sandbox.readAll();
            if (const auto match = listening.match(QString::fromUtf8(output)); match.hasMatch())
                baseURL = QUrl(match.captured(1));
        }
    }
    if (baseURL.isEmpty()) {
        say(QStringLiteral("the sandbox %1 did not start: %2").arg(sandboxProgram, QString::fromUtf8(output)));
        return 1;
    }

    {
        // Sign in once; every run then starts from the tokens in the Secret Service.
        LibsecretStore secrets;
        TokenStore tokens(secrets);
        APIClient client(baseURL, tokens);
        AuthStore auth(client);
        auto outcome = std::make_shared<SignInOutcome>();
        signIn(&auth, outcome);
        QEventLoop loop;
        QDeadlineTimer signInDeadline(30000);
        while (!outcome->done && !signInDeadline.hasExpired())
            loop.processEvents(QEventLoop::WaitForMoreEvents, 50);
        // A sign-in succeeds only once its tokens are kept.
        if (!outcome->done || !outcome->error.isEmpty()) {
            say(QStringLiteral("signing in to the sandbox failed: %1")
                    .arg(outcome->error.isEmpty() ? QStringLiteral("no tokens stored") : outcome->error));
            return 1;
        }
    }

    QList<double> bare, orvane;
    // One of each first, untimed, so neither pays for a cold disk cache alone.
    timeRun({QStringLiteral("--bare")});
    timeRun({QStringLiteral("--app"), baseURL.toString()});
    for (int i = 0; i < runs; ++i) {
        const auto b = timeRun({QStringLiteral("--bare")});
        const auto a = timeRun({QStringLiteral("--app"), baseURL.toString()});
        if (!b || !a)
            return 1;
        bare << *b;
        orvane << *a;
    }
    const double bareMs = median(bare), appMs = median(orvane);
    say(QStringLiteral("startup bare Qt Quick window: median %1 ms over %2 runs").arg(bareMs, 0, 'f', 1).arg(runs));
    say(QStringLiteral("startup today screen with the office: median %1 ms over %2 runs").arg(appMs, 0, 'f', 1).arg(runs));
    say(QStringLiteral("startup ratio %1").arg(appMs / bareMs, 0, 'f', 2));

    sandbox.terminate();
    if (!sandbox.waitForFinished(5000))
        sandbox.kill();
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
    const QCommandLineOption sandboxOption(
        QStringLiteral("sandbox"), QStringLiteral("The orvane-sandbox program."), QStringLiteral("PATH"),
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../sandbox/orvane-sandbox")));
    const QCommandLineOption bareOption(QStringLiteral("bare"), QStringLiteral("(child) a bare Qt Quick window"));
    const QCommandLineOption appOption(QStringLiteral("app"), QStringLiteral("(child) the app against URL"),
                                       QStringLiteral("URL"));
    cli.addOptions({runsOption, sandboxOption, bareOption, appOption});
    cli.process(app);

    if (cli.isSet(bareOption))
        return bareWindow(app);
    if (cli.isSet(appOption))
        return appWindow(app, QUrl(cli.value(appOption)));
    return measure(cli.value(sandboxOption), std::max(1, cli.value(runsOption).toInt()));
}
