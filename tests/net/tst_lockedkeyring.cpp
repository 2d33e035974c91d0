// A keyring that is locked while the app runs, on a real gnome-keyring of this test's own (a
// private D-Bus bus, a throw-away keyring folder; no prompter can start there, so an unlock
// prompt fails at once, as one the user dismisses does): a refreshed pair is kept in memory and
// saved once the keyring opens again, and a sign-out stays final.

#include "apiclient.h"
#include "authstore.h"
#include "fixtureserver.h"
#include "libsecretstore.h"
#include "sessionevents.h"
#include "taskoutcome.h"
#include "tokenaccess.h"
#include "tokenstore.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString keyringPassword = u"orvane-locked-test"_s;
const QString collection = u"/org/freedesktop/secrets/aliases/default"_s;

const QByteArray userJson =
    R"({"id":"u-1","fullName":"Asha Rao","email":"asha@example.com","role":"EMPLOYEE","status":"APPROVED"})";

// The Secret Service's secret: a session, parameters, the value and its content type.
struct Secret {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

QDBusArgument& operator<<(QDBusArgument& out, const Secret& s) {
    out.beginStructure();
    out << s.session << s.parameters << s.value << s.contentType;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, Secret& s) {
    in.beginStructure();
    in >> s.session >> s.parameters >> s.value >> s.contentType;
    in.endStructure();
    return in;
}

} // namespace

Q_DECLARE_METATYPE(Secret)

namespace {

QDBusMessage call(const QString& interface, const QString& method, const QVariantList& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(u"org.freedesktop.secrets"_s, u"/org/freedesktop/secrets"_s,
                                                          interface, method);
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().call(message, QDBus::Block, 10000);
}

bool isLocked() {
    QDBusMessage message = QDBusMessage::createMethodCall(
        u"org.freedesktop.secrets"_s, collection, u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    message.setArguments({u"org.freedesktop.Secret.Collection"_s, u"Locked"_s});
    const QDBusMessage reply = QDBusConnection::sessionBus().call(message, QDBus::Block, 10000);
    return reply.type() == QDBusMessage::ReplyMessage &&
           reply.arguments().value(0).value<QDBusVariant>().variant().toBool();
}

// As the desktop does when the screen locks.
bool lockKeyring() {
    const QDBusMessage reply = call(u"org.freedesktop.Secret.Service"_s, u"Lock"_s,
                                    {QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(collection)})});
    return reply.type() == QDBusMessage::ReplyMessage && isLocked();
}

// As the user does at the prompt: gnome-keyring's own call, with the password in a plain session.
bool unlockKeyring() {
    const QDBusMessage opened = call(u"org.freedesktop.Secret.Service"_s, u"OpenSession"_s,
                                     {u"plain"_s, QVariant::fromValue(QDBusVariant(QString()))});
    if (opened.type() != QDBusMessage::ReplyMessage)
        return false;
    const QDBusObjectPath session = opened.arguments().value(1).value<QDBusObjectPath>();
    const Secret master{session, {}, keyringPassword.toUtf8(), u"text/plain"_s};
    const QDBusMessage reply =
        call(u"org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"_s, u"UnlockWithMasterPassword"_s,
             {QVariant::fromValue(QDBusObjectPath(u"/org/freedesktop/secrets/collection/login"_s)),
              QVariant::fromValue(master)});
    return reply.type() == QDBusMessage::ReplyMessage && !isLocked();
}

} // namespace

class LockedKeyringTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir home;
    QProcess bus;
    QProcess keyring;
    LibsecretStore secrets{2000ms};

    // What the keyring holds for `account`, read afresh as a later start would.
    std::optional<QByteArray> item(const QString& account) { return settled(secrets.read(TokenStore::service, account)); }

    void storeSession(const QByteArray& access, const QByteArray& refresh) {
        for (const auto& [account, value] : {std::pair{TokenStore::accessToken, access}, std::pair{TokenStore::refreshToken, refresh}}) {
            QVERIFY(settled(secrets.remove(TokenStore::service, account)));
            QVERIFY(settled(secrets.add(TokenStore::service, account, value)));
        }
    }

private slots:
    void initTestCase() {
        QVERIFY(home.isValid());
        for (const char* dir : {"data", "run"})
            QVERIFY(QDir(home.path()).mkpath(QString::fromLatin1(dir)));
        QFile::setPermissions(home.filePath(u"run"_s), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The desktop's own session bus setup. No display: the prompter it starts for an unlock
        // gives up at once, as a dismissed prompt does.
        QProcessEnvironment busEnv = QProcessEnvironment::systemEnvironment();
        busEnv.remove(u"DISPLAY"_s);
        busEnv.remove(u"WAYLAND_DISPLAY"_s);
        bus.setProcessEnvironment(busEnv);
        bus.start(u"dbus-daemon"_s, {u"--session"_s, u"--nofork"_s, u"--print-address=1"_s});
        QVERIFY2(bus.waitForStarted(), "dbus-daemon is needed (Debian package dbus-daemon)");
        QVERIFY(bus.waitForReadyRead(5000));
        const QByteArray address = bus.readLine().trimmed();
        QVERIFY(!address.isEmpty());
        // Before libsecret or Qt first connect: both read it once.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);

        QProcessEnvironment env = busEnv;
        env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, QString::fromUtf8(address));
        env.insert(u"XDG_DATA_HOME"_s, home.filePath(u"data"_s));
        env.insert(u"XDG_RUNTIME_DIR"_s, home.filePath(u"run"_s));
        keyring.setProcessEnvironment(env);
        keyring.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        keyring.start(u"gnome-keyring-daemon"_s, {u"--foreground"_s, u"--unlock"_s, u"--components=secrets"_s});
        QVERIFY2(keyring.waitForStarted(), "gnome-keyring-daemon is needed (Debian package gnome-keyring)");
        keyring.write(keyringPassword.toUtf8());
        keyring.closeWriteChannel();
        QTRY_VERIFY_WITH_TIMEOUT(QDBusConnection::sessionBus().interface()->isServiceRegistered(u"org.freedesktop.secrets"_s), 10000);
        qDBusRegisterMetaType<Secret>();
        // The keyring exists and is open: an item goes in and comes out.
        QTRY_VERIFY_WITH_TIMEOUT(settled(secrets.add(TokenStore::service, u"probe"_s, "ok")), 10000);
        QCOMPARE(settled(secrets.read(TokenStore::service, u"probe"_s)), std::optional<QByteArray>("ok"));
        SessionEvents::shared().setExpiredAt(std::nullopt);
    }

    void cleanupTestCase() {
        keyring.terminate();
        keyring.waitForFinished(3000);
        bus.terminate();
        bus.waitForFinished(3000);
    }

    void init() {
        QVERIFY(isLocked() ? unlockKeyring() : true);
        storeSession("old-access", "old-refresh");
    }

    // The pair a refresh buys is the session from then on, whatever the keyring does: the old
    // refresh token is spent.
    void refreshWhileLockedKeepsThePairInMemory() {
        FixtureServer server;
        server.setHandler("GET", u"auth/me"_s, [](const FixtureRequest& r) {
            return r.header("Authorization") == "Bearer new-access"
                       ? FixtureResponse::json(200, userJson)
                       : FixtureResponse::json(401, R"({"message":"Token expired"})");
        });
        // The keyring locks while the refresh is on its way: its refresh token was read, its new
        // pair cannot be written.
        bool locked = false;
        server.setHandler("POST", u"auth/refresh"_s, [&locked](const FixtureRequest&) {
            locked = lockKeyring();
            return FixtureResponse::json(200, R"({"accessToken":"new-access","refreshToken":"new-refresh"})");
        });
        TokenStore tokens(secrets, {}, 50ms);
        APIClient api(server.baseURL(), tokens);
        AuthStore auth(api);

        for (int i = 0; i < 2; ++i) {
            auto me = TaskOutcome<AuthUser>::start(
                api.send<AuthUser>(u"auth/me"_s, u"GET"_s, {}, std::nullopt, APIClient::Auth::bearer));
            QVERIFY(me->waitDone(20000));
            QVERIFY(me->succeeded());
        }
        const QList<FixtureRequest> sent = server.requests("GET", u"auth/me"_s);
        QCOMPARE(sent.size(), 3);
        QCOMPARE(sent[1].header("Authorization"), std::optional<QByteArray>("Bearer new-access"));
        QCOMPARE(sent[2].header("Authorization"), std::optional<QByteArray>("Bearer new-access"));
        QVERIFY(locked);
        QCOMPARE(server.count("POST", u"auth/refresh"_s), 1);
        QVERIFY(tokens.unsaved());
        // The user is asked to unlock, as at sign-in.
        QCOMPARE(auth.notice(), u"Couldn't store your session securely. Unlock your keyring and try again."_s);
        QVERIFY(!SessionEvents::shared().expiredAt());

        // Open again: the retry saves the pair, and a later start finds it.
        QVERIFY(unlockKeyring());
        QTRY_VERIFY_WITH_TIMEOUT(!tokens.unsaved(), 10000);
        QCOMPARE(auth.notice(), QString());
        QCOMPARE(item(TokenStore::accessToken), std::optional<QByteArray>("new-access"));
        QCOMPARE(item(TokenStore::refreshToken), std::optional<QByteArray>("new-refresh"));
    }

    // Signed out while locked, and the app quit before the keyring opened: the next start, with
    // the keyring open, restores nothing and finishes the removal.
    void signOutWhileLockedIsFinalAcrossARestart() {
        const QString marker = home.filePath(u"app/signed-out"_s);
        FixtureServer server;
        server.setFallback("GET", u"auth/me"_s, FixtureResponse::json(200, userJson));
        {
            // Retries far off: this run ends before any.
            TokenStore tokens(secrets, marker, 60s);
            APIClient api(server.baseURL(), tokens);
            AuthStore auth(api);
            QVERIFY(settled(auth.restore()).session);
            QVERIFY(lockKeyring());
            auth.logout();
            QTRY_VERIFY_WITH_TIMEOUT(tokens.removalPending() && QFile::exists(marker), 5000);
            // Give the failed removals time to come back.
            QTest::qWait(300);
            QVERIFY(tokens.removalPending());
        }
        QVERIFY(unlockKeyring());
        // Still there: nothing removed them while the keyring was locked.
        QCOMPARE(item(TokenStore::refreshToken), std::optional<QByteArray>("old-refresh"));

        TokenStore tokens(secrets, marker, 60s);
        APIClient api(server.baseURL(), tokens);
        AuthStore auth(api);
        auto start = TaskOutcome<void>::start(auth.bootstrap());
        QVERIFY(start->waitDone(20000));
        QCOMPARE(auth.phase(), AuthStore::signedOut);
        QCOMPARE(server.count("GET", u"auth/me"_s), 1); // only the first run's
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(marker), 10000);
        QVERIFY(!tokens.removalPending());
        QCOMPARE(item(TokenStore::accessToken), std::nullopt);
        QCOMPARE(item(TokenStore::refreshToken), std::nullopt);
    }

    // Within one run the removal is tried again until it lands.
    void signOutWhileLockedIsRetriedUntilItLands() {
        const QString marker = home.filePath(u"app/signed-out"_s);
        TokenStore tokens(secrets, marker, 50ms);
        QCOMPARE(storedToken(tokens, TokenStore::accessToken), std::optional<QString>(u"old-access"_s));
        QVERIFY(lockKeyring());
        settled(tokens.endSession());
        QVERIFY(tokens.removalPending());
        QVERIFY(QFile::exists(marker));
        // A read of any session meanwhile finds nothing.
        QCOMPARE(storedToken(tokens, TokenStore::refreshToken), std::nullopt);

        QTest::qWait(200); // a few retries against the locked keyring
        QVERIFY(tokens.removalPending());
        QVERIFY(unlockKeyring());
        QTRY_VERIFY_WITH_TIMEOUT(!tokens.removalPending(), 10000);
        QVERIFY(!QFile::exists(marker));
        QCOMPARE(item(TokenStore::accessToken), std::nullopt);
        QCOMPARE(item(TokenStore::refreshToken), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(LockedKeyringTest)
#include "tst_lockedkeyring.moc"
