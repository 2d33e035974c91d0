// What an attacker holding a session, or guessing codes, meets: a change of password ends every
// other session and is limited like a sign-in, and code checks answer alike for every address
// and are limited per client too.
#include "authuser.h"
#include "rawhttp.h"
#include "serverfixture.h"
#include "tokenpair.h"

#include <QPasswordDigestor>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

class TestServerSessions : public QObject {
    Q_OBJECT

private slots:
    void aChangeOfPasswordEndsEveryOtherSession();
    void twoChangesAtOnceAreJudgedOneAfterTheOther();
    void wrongCurrentPasswordsCountLikeSignIns();
    void codeRefusalsReadTheSameForEveryAddress();
    void codeChecksAreLimitedPerClient();
    void behindATrustedProxyEachClientHasItsOwnLimit_data();
    void behindATrustedProxyEachClientHasItsOwnLimit();
    void aPasswordHashedByQtStillVerifies();
};

namespace {
const QString demo = QStringLiteral("demo@orvane.test");
const QString demoPassword = QStringLiteral("Demo-1234");

QJsonObject change(const QString& current, const QString& next) {
    return {{"currentPassword", current}, {"newPassword", next}};
}
} // namespace

void TestServerSessions::aChangeOfPasswordEndsEveryOtherSession() {
    ServerProcess server({"--demo"});
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    AppClient phone(server.baseURL());
    AppClient stolen(server.baseURL());
    QVERIFY(phone.login(demo, demoPassword).value);
    QVERIFY(stolen.login(demo, demoPassword).value);
    const QString stolenRefresh = *storedToken(stolen.tokens, TokenStore::refreshToken);

    const auto changed = phone.post<MessageResponse>(QStringLiteral("auth/change-password"),
                                                     change(demoPassword, QStringLiteral("Fresh-5678")));
    QVERIFY2(changed.value, qPrintable(changed.describe()));

    // The session that changed it goes on; the other one is over, its refresh token too.
    QVERIFY(phone.get<AuthUser>(QStringLiteral("auth/me")).value);
    QCOMPARE(rawRequest(endpoint(server, "auth/me"), "GET", {},
                        *storedToken(stolen.tokens, TokenStore::accessToken))
                 .status,
             401);
    const RawReply refresh = rawRequest(endpoint(server, "auth/refresh"), "POST",
                                        QJsonDocument(QJsonObject{{"refreshToken", stolenRefresh}}).toJson());
    QCOMPARE(refresh.status, 401);
}

// Two sessions of one account change the password at the same moment, both with the password
// they signed in with: the change that takes the account first wins, the other is judged against
// the password the winner set and refused, and the winner's session is the one that goes on.
void TestServerSessions::twoChangesAtOnceAreJudgedOneAfterTheOther() {
    // A hash that takes a while, so the two changes overlap on the two hashing workers.
    ServerProcess server({"--demo", "--kdf-iterations", "20000"});
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    AppClient first(server.baseURL());
    AppClient second(server.baseURL());
    QVERIFY(first.login(demo, demoPassword).value);
    QVERIFY(second.login(demo, demoPassword).value);
    const QStringList chosen{QStringLiteral("First-1111"), QStringLiteral("Second-2222")};

    QNetworkAccessManager one, other;
    QList<QNetworkReply*> replies;
    for (int i = 0; i < 2; ++i) {
        QNetworkRequest request(endpoint(server, "auth/change-password"));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        request.setRawHeader(
            "Authorization",
            "Bearer " + storedToken((i == 0 ? first : second).tokens, TokenStore::accessToken)->toUtf8());
        replies
            << (i == 0 ? one : other).post(request, QJsonDocument(change(demoPassword, chosen[i])).toJson());
    }
    QVERIFY(QTest::qWaitFor([&] { return replies[0]->isFinished() && replies[1]->isFinished(); }, 60000));
    QList<int> statuses;
    for (QNetworkReply* reply : replies)
        statuses << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QVERIFY2(statuses.count(200) == 1, qPrintable(QStringLiteral("%1 %2").arg(statuses[0]).arg(statuses[1])));
    const int winner = statuses.indexOf(200);
    const int loser = 1 - winner;
    QCOMPARE(statuses[loser], 400);
    QCOMPARE(QJsonDocument::fromJson(replies[loser]->readAll()).object().value("error").toString(),
             QStringLiteral("INVALID_PASSWORD"));

    AppClient& kept = winner == 0 ? first : second;
    AppClient& ended = winner == 0 ? second : first;
    QVERIFY(kept.get<AuthUser>(QStringLiteral("auth/me")).value);
    QCOMPARE(ended.get<AuthUser>(QStringLiteral("auth/me")).status(), 401);
    AppClient later(server.baseURL());
    QCOMPARE(later.login(demo, chosen[loser]).status(), 401);
    QCOMPARE(later.login(demo, demoPassword).status(), 401);
    QVERIFY(later.login(demo, chosen[winner]).value);
}

void TestServerSessions::wrongCurrentPasswordsCountLikeSignIns() {
    ServerProcess server({"--demo"});
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    AppClient stolen(server.baseURL());
    QVERIFY(stolen.login(demo, demoPassword).value);
    for (int i = 1; i <= 10; ++i) {
        const auto guess = stolen.post<MessageResponse>(
            QStringLiteral("auth/change-password"),
            change(QStringLiteral("Guess-%1").arg(i), QStringLiteral("Mine-1234")));
        QCOMPARE(guess.status(), 400);
        QCOMPARE(guess.code(), QStringLiteral("INVALID_PASSWORD"));
    }
    // The eleventh try is refused even with the right password, and so is a sign-in.
    const auto right = stolen.post<MessageResponse>(QStringLiteral("auth/change-password"),
                                                    change(demoPassword, QStringLiteral("Mine-1234")));
    QCOMPARE(right.status(), 429);
    QCOMPARE(right.code(), QStringLiteral("TOO_MANY_ATTEMPTS"));
    AppClient owner(server.baseURL());
    QCOMPARE(owner.login(demo, demoPassword).status(), 429);
}

void TestServerSessions::codeRefusalsReadTheSameForEveryAddress() {
    ServerProcess server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    AppClient client(server.baseURL());
    const QString registered = QStringLiteral("pending@example.test");
    QVERIFY(client.signup(registered, testPassword).value);
    const QString code = *server.lastCode(registered);
    const QString wrong =
        code == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");

    for (const QString& path : {QStringLiteral("auth/verify-otp"), QStringLiteral("auth/reset-password")}) {
        const auto body = [&](const QString& email) {
            return QJsonObject{
                {"email", email}, {"code", wrong}, {"newPassword", QStringLiteral("Fresh-5678")}};
        };
        const auto known = client.message(path, body(registered));
        const auto unknown = client.message(path, body(QStringLiteral("nobody@example.test")));
        QVERIFY(known.apiError && unknown.apiError);
        QCOMPARE(known.status(), 400);
        QCOMPARE(unknown.status(), known.status());
        QCOMPARE(unknown.code(), known.code());
        QCOMPARE(unknown.apiError->message, known.apiError->message);
    }
}

void TestServerSessions::codeChecksAreLimitedPerClient() {
    ServerProcess server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    AppClient client(server.baseURL());
    const QString victim = QStringLiteral("victim@example.test");
    QVERIFY(client.signup(victim, testPassword).value);
    const QString code = *server.lastCode(victim);

    // Spread over many addresses, each under its own limit: the client's limit still holds.
    for (int i = 0; i < 20; ++i) {
        const auto r =
            client.message(QStringLiteral("auth/verify-otp"),
                           {{"email", QStringLiteral("spray%1@example.test").arg(i)}, {"code", "123456"}});
        QCOMPARE(r.status(), 400);
    }
    const auto blocked =
        client.message(QStringLiteral("auth/verify-otp"), {{"email", victim}, {"code", code}});
    QCOMPARE(blocked.status(), 429);
    QCOMPARE(blocked.code(), QStringLiteral("TOO_MANY_ATTEMPTS"));
}

namespace {
// A code check as a reverse proxy on 127.0.0.1 passes it on, with its X-Forwarded-For.
int codeCheckVia(quint16 port, const QByteArray& forwardedFor, const QString& email, const QString& code) {
    const QByteArray body =
        QJsonDocument(QJsonObject{{"email", email}, {"code", code}}).toJson(QJsonDocument::Compact);
    QByteArray request = "POST /api/auth/verify-otp HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                         "Content-Type: application/json\r\nConnection: close\r\n";
    if (!forwardedFor.isEmpty())
        request += "X-Forwarded-For: " + forwardedFor + "\r\n";
    request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    return exchange(port, request).status;
}
} // namespace

// Behind a proxy every peer is the proxy: trusted, it names the client, and one client's wrong
// guesses lock out only that client; untrusted, whatever a client writes there is ignored.
void TestServerSessions::behindATrustedProxyEachClientHasItsOwnLimit_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QList<QByteArray>>("guesserHeaders"); // one per wrong guess, in turn
    QTest::addColumn<QByteArray>("victimHeader");
    QTest::addColumn<int>("victimStatus");
    const QStringList trusted{"--trusted-proxy", "127.0.0.1"};
    QTest::newRow("trusted proxy: the guesser alone is limited")
        << trusted << QList<QByteArray>{"203.0.113.7"} << QByteArray("198.51.100.2") << 200;
    QTest::newRow("trusted proxy: a guesser claiming the victim's address is still itself")
        << trusted << QList<QByteArray>{"198.51.100.2, 203.0.113.7"} << QByteArray("198.51.100.2") << 200;
    QTest::newRow("trusted proxy: the proxy's own requests share one limit")
        << trusted << QList<QByteArray>{QByteArray()} << QByteArray() << 429;
    // One subscriber holds a whole IPv6 /64: a fresh address in it for every guess is one client.
    QTest::newRow("trusted proxy: IPv6 addresses of one /64 are one client")
        << trusted << QList<QByteArray>{"2001:db8:1:2::1", "2001:db8:1:2::2", "2001:db8:1:2:ffff::3"}
        << QByteArray("2001:db8:1:2::99") << 429;
    QTest::newRow("trusted proxy: another /64 is another client")
        << trusted << QList<QByteArray>{"2001:db8:1:2::1", "2001:db8:1:2::2"} << QByteArray("2001:db8:1:3::1")
        << 200;
    QTest::newRow("no proxy trusted: a guesser changing its header is one client")
        << QStringList{} << QList<QByteArray>{"203.0.113.7", "203.0.113.8", "203.0.113.9"}
        << QByteArray("198.51.100.2") << 429;
}

void TestServerSessions::behindATrustedProxyEachClientHasItsOwnLimit() {
    QFETCH(QStringList, arguments);
    QFETCH(QList<QByteArray>, guesserHeaders);
    QFETCH(QByteArray, victimHeader);
    QFETCH(int, victimStatus);
    ServerProcess server(arguments);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    AppClient client(server.baseURL());
    const QString victim = QStringLiteral("victim@example.test");
    QVERIFY(client.signup(victim, testPassword).value);
    const QString code = *server.lastCode(victim);
    const auto port = quint16(server.baseURL().port());

    for (int i = 0; i < 20; ++i) {
        const QByteArray header = guesserHeaders[i % guesserHeaders.size()];
        QCOMPARE(codeCheckVia(port, header, QStringLiteral("spray%1@example.test").arg(i), "123456"), 400);
    }
    // The guesser has spent its limit, whatever the victim's fate.
    QCOMPARE(codeCheckVia(port, guesserHeaders.last(), victim, "123456"), 429);
    QCOMPARE(codeCheckVia(port, victimHeader, victim, code), victimStatus);
}

// Hashes stored before the server derived keys with OpenSSL were made by QPasswordDigestor.
void TestServerSessions::aPasswordHashedByQtStillVerifies() {
    ServerProcess server({"--demo"}, ServerProcess::Storage::file);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    server.stop();
    const QByteArray salt = "sixteen-byte-slt";
    const QByteArray key =
        QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, "Older-1234", salt, 1000, 32);
    const QString stored =
        QStringLiteral("pbkdf2-sha256$1000$%1$%2")
            .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(key.toBase64()));
    {
        QSqlDatabase db = ServerProcess::addTestConnection(server.databasePath(), QStringLiteral("edit"));
        QVERIFY(db.open());
        QSqlQuery update(db);
        QVERIFY(update.prepare(QStringLiteral("UPDATE accounts SET password_hash = ? WHERE email = ?")));
        update.addBindValue(stored);
        update.addBindValue(demo);
        QVERIFY(update.exec());
        QCOMPARE(update.numRowsAffected(), 1);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("edit"));
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    AppClient client(server.baseURL());
    QCOMPARE(client.login(demo, demoPassword).status(), 401);
    const auto login = client.login(demo, QStringLiteral("Older-1234"));
    QVERIFY2(login.value, qPrintable(login.describe()));
}

QTEST_MAIN(TestServerSessions)
#include "tst_server_sessions.moc"
