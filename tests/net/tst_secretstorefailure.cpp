// A Secret Service that refuses or stops answering, through the real libsecret store on a
// private D-Bus bus of this test: sign-in then fails and keeps nothing, the start-up read shows
// the spinner, and the event loop keeps turning while a call waits for its time limit.

#include "apiclient.h"
#include "authstore.h"
#include "fixtureserver.h"
#include "libsecretstore.h"
#include "sessionevents.h"
#include "taskoutcome.h"
#include "tokenaccess.h"
#include "tokenstore.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QByteArray loginAnswer =
    R"({"accessToken":"access-1","refreshToken":"refresh-1","user":{"id":"u-1","fullName":"Asha Rao",)"
    R"("email":"asha@example.com","role":"EMPLOYEE","status":"APPROVED"}})";

constexpr auto limit = 300ms;

// Takes every call to the Secret Service's name and never answers one.
class SilentService : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage&, const QDBusConnection&) override { return true; }
};

// Counts event-loop turns, to show nothing blocks while a call waits.
struct Ticker {
    Ticker() {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] { ++ticks; });
        timer.start();
    }
    QTimer timer;
    int ticks = 0;
};

} // namespace

class SecretStoreFailureTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir busDir;
    QProcess bus;
    std::unique_ptr<SilentService> silent;

    // Puts a service on the bus that holds the Secret Service's name and answers nothing.
    bool silenceTheService() {
        if (silent)
            return true;
        QDBusConnection connection = QDBusConnection::sessionBus();
        silent = std::make_unique<SilentService>();
        return connection.registerVirtualObject(u"/"_s, silent.get(), QDBusConnection::SubPath) &&
               connection.registerService(u"org.freedesktop.secrets"_s);
    }

    void expectSignInRefused(LibsecretStore& secrets) {
        FixtureServer server;
        server.enqueue("POST", u"auth/login"_s, FixtureResponse::json(200, loginAnswer));
        TokenStore tokens(secrets);
        APIClient api(server.baseURL(), tokens);
        AuthStore auth(api);
        Ticker ticker;

        auto login = TaskOutcome<void>::start(auth.login(u"asha@example.com"_s, u"pw"_s));
        QVERIFY(login->waitDone(20000));
        const auto* error = login->errorAs<SessionNotKeptError>();
        QVERIFY(error);
        QCOMPARE(error->errorDescription(),
                 u"Couldn't store your session securely. Unlock your keyring and try again."_s);
        QCOMPARE(auth.phase(), AuthStore::loading);
        QVERIFY(!auth.user());
        QCOMPARE(storedToken(tokens, TokenStore::accessToken), std::nullopt);
        QVERIFY(ticker.ticks > 0);
    }

private slots:
    void initTestCase() {
        // A bus of our own: the desktop's keyring is never touched, and no Secret Service
        // runs on it until a test puts the silent one there.
        // No service directories, so nothing (gnome-keyring above all) is started on demand.
        QVERIFY(busDir.isValid());
        QFile config(busDir.filePath(u"bus.conf"_s));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("<busconfig><type>session</type><listen>unix:dir=" + busDir.path().toUtf8() +
                     "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/>"
                     "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                     "<allow own=\"*\"/></policy></busconfig>");
        config.close();
        bus.start(u"dbus-daemon"_s,
                  {u"--config-file="_s + config.fileName(), u"--nofork"_s, u"--print-address=1"_s});
        QVERIFY2(bus.waitForStarted(), "dbus-daemon is needed (Debian package dbus-daemon)");
        QVERIFY(bus.waitForReadyRead(5000));
        const QByteArray address = bus.readLine().trimmed();
        QVERIFY(!address.isEmpty());
        // Before libsecret or Qt first connect: both read it once.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        SessionEvents::shared().setExpiredAt(std::nullopt);
    }

    void cleanupTestCase() {
        bus.terminate();
        bus.waitForFinished(3000);
    }

    // No Secret Service at all: every call fails at once.
    void refusingStoreFailsSignIn() {
        LibsecretStore secrets(limit);
        QVERIFY(!settled(secrets.add(TokenStore::service, TokenStore::accessToken, "probe")));
        expectSignInRefused(secrets);
    }

    // A Secret Service that never answers: each call gives up at its limit, not after D-Bus's
    // 25 seconds, and the app goes on meanwhile.
    void hangingStoreFailsSignIn() {
        QVERIFY(silenceTheService());
        LibsecretStore secrets(limit);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!settled(secrets.add(TokenStore::service, TokenStore::accessToken, "probe")));
        QVERIFY(clock.elapsed() < 10000);
        expectSignInRefused(secrets);
    }

    void startupReadShowsTheSpinner() {
        QVERIFY(silenceTheService());
        LibsecretStore secrets(limit);
        FixtureServer server;
        TokenStore tokens(secrets);
        APIClient api(server.baseURL(), tokens);
        AuthStore auth(api);
        Ticker ticker;

        auto restore = TaskOutcome<void>::start(auth.bootstrap());
        // Returned at once, the read still out: the root shows its loading state.
        QVERIFY(!restore->done());
        QCOMPARE(auth.phase(), AuthStore::loading);
        QVERIFY(restore->waitDone(20000));
        QVERIFY(ticker.ticks > 0);
        QCOMPARE(auth.phase(), AuthStore::signedOut);
        QCOMPARE(server.requests().size(), 0);
    }
};

QTEST_GUILESS_MAIN(SecretStoreFailureTest)
#include "tst_secretstorefailure.moc"
