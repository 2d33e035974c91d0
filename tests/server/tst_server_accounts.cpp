// Accounts against the real server, through the app's own client: every answer must decode as
// the record the app expects, and every refusal carry the status and code the app relies on.
#include "authuser.h"
#include "serverfixture.h"
#include "tokenaccess.h"
#include "tokenpair.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

namespace {
// A fixed instant from which the tests derive later times, so that expiry and lock periods do not
// depend on the day the tests run.
const QString start = QStringLiteral("2025-03-14T08:00:00Z");

// Puts the clock option in front of the other options: at(start, {"--demo"}) gives --now,
// 2025-03-14T08:00:00Z, --demo.
QStringList at(const QString& instant, QStringList more = {}) {
    return QStringList{QStringLiteral("--now"), instant} + more;
}

// Keeps the UTC form of the start instant: later(65) is 2025-03-14T08:01:05Z.
QString later(int seconds) {
    return QDateTime::fromString(start, Qt::ISODate).addSecs(seconds).toString(Qt::ISODate);
}
}

// Each test function starts its own server, and a data-driven one does so for each row, so
// accounts, locks and sessions do not carry over between tests. A slot ending in _data supplies
// the rows for the slot of the same name without that ending.
class TestServerAccounts : public QObject {
    Q_OBJECT

private slots:
    void signUpVerifyApproveSignIn();
    void codesDisclosedOnlyWhenAsked();
    void signUpRefusals_data();
    void signUpRefusals();
    void signUpWithoutCompanyHasNoOffice();
    void signInRefusedByAccountStatus_data();
    void signInRefusedByAccountStatus();
    void wrongCredentialsLookAlike();
    void tenFailedSignInsLockTheAddress();
    void refreshRotatesThePair();
    void reusedRefreshTokenEndsTheSession();
    void expiredAccessTokenIsRefreshedByTheClient();
    void bearerCallsWithoutAValidToken_data();
    void bearerCallsWithoutAValidToken();
    void deadSessionsAreRefused_data();
    void deadSessionsAreRefused();
    void changePassword();
    void fiveWrongCodesVoidTheCode();
    void resendWaitsAMinuteAndVoidsTheOldCode();
    void codeExpiresAfterTenMinutes();
    void forgotPasswordAnswersAlikeForUnknownAddresses();
    void passwordResetRevokesEverySession();
};

// Takes one account through its gates in order and tries to sign in before each is passed: refused
// until the address is verified, refused again until an administrator approves, then accepted. The
// password is right each time, so the refusals come from the account's state.
void TestServerAccounts::signUpVerifyApproveSignIn() {
    ServerProcess server(at(start, {"--demo"}), ServerProcess::Storage::file);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    AppClient client(server.baseURL());
    // Mixed letter case on purpose: the server must answer with the address in lower case, and
    // must still find the account when later calls send it as written here.
    const QString email = QStringLiteral("Ada.Lovelace@Example.test");

    const auto signup = client.signup(email, testPassword, QStringLiteral("DEMO"), QStringLiteral("Ada Lovelace"));
    QVERIFY2(signup.value, qPrintable(signup.describe()));
    QCOMPARE(signup.value->status, QStringLiteral("PENDING"));
    QCOMPARE(signup.value->emailVerified, false);
    QCOMPARE(signup.value->email, QStringLiteral("ada.lovelace@example.test"));
    QVERIFY(signup.value->employeeId && !signup.value->employeeId->isEmpty());
    // The server was started without the option that discloses codes, so the answer must not carry
    // one; the test has to take it from the log.
    QVERIFY(!signup.value->demoCode);

    const auto code = server.lastCode(email);
    QVERIFY(code);
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9]{6}$")).match(*code).hasMatch());

    const auto unverified = client.login(email, testPassword);
    QCOMPARE(unverified.status(), 403);
    QCOMPARE(unverified.code(), QStringLiteral("EMAIL_NOT_VERIFIED"));

    const auto verify = client.message(QStringLiteral("auth/verify-otp"), {{"email", email}, {"code", *code}});
    QVERIFY2(verify.value, qPrintable(verify.describe()));
    QCOMPARE(verify.value->emailVerified, true);
    QVERIFY(verify.value->message);

    // Verifying the address is not enough on its own. The refusal changes from EMAIL_NOT_VERIFIED
    // to ACCOUNT_PENDING, which shows that the first gate was passed.
    const auto pending = client.login(email, testPassword);
    QCOMPARE(pending.status(), 403);
    QCOMPARE(pending.code(), QStringLiteral("ACCOUNT_PENDING"));

    const auto approve = server.admin(QStringLiteral("approve"), email);
    QCOMPARE(approve.exitCode, 0);
    QVERIFY(approve.standardOutput.contains(QStringLiteral("APPROVED")));

    const auto login = client.login(email, testPassword);
    QVERIFY2(login.value, qPrintable(login.describe()));
    const AuthUser& user = login.value->user;
    // Ties the signed-in user to the record created at sign-up. The id was checked to be present
    // above, so dereferencing it here is valid.
    QCOMPARE(user.id, *signup.value->employeeId);
    QCOMPARE(user.fullName, QStringLiteral("Ada Lovelace"));
    QCOMPARE(user.email, QStringLiteral("ada.lovelace@example.test"));
    QCOMPARE(user.role, QStringLiteral("EMPLOYEE"));
    QCOMPARE(user.status, QStringLiteral("APPROVED"));
    // Institute and office come from the DEMO code given at sign-up; an account made without a
    // code has neither.
    QVERIFY(user.instituteId);
    QVERIFY(user.officeLocationId);
    QVERIFY(!user.phone);
    QVERIFY(login.value->accessToken != login.value->refreshToken);
    // Each base64 character carries 6 bits: 22 characters hold 132 bits, while 21 would hold only
    // 126.
    QVERIFY(login.value->accessToken.size() >= 22); // 128 bits or more in base64

    const auto me = client.get<AuthUser>(QStringLiteral("auth/me"));
    QVERIFY2(me.value, qPrintable(me.describe()));
    // The record sent with the login and the one fetched by token must agree in full, so the app
    // may use either.
    QCOMPARE(*me.value, user);

    // Tokens must never be cached on the way.
    const RawReply raw = rawRequest(endpoint(server, "auth/login"), "POST",
                                    QJsonDocument(QJsonObject{{"email", email}, {"password", testPassword}}).toJson());
    QCOMPARE(raw.status, 200);
    // Needs the raw reply, because a CallResult keeps the decoded value and drops the headers.
    QCOMPARE(raw.header("Cache-Control"), QByteArray("no-store"));

    // Neither the password nor a token ever reaches the log.
    const QString log = server.outputLines().join(QLatin1Char('\n'));
    QVERIFY(!log.contains(testPassword));
    QVERIFY(!log.contains(login.value->accessToken));
    QVERIFY(!log.contains(login.value->refreshToken));
    // Shows that the log was captured and does record sign-ins; without it the three checks above
    // would also pass on an empty log.
    QVERIFY(log.contains(QStringLiteral("POST /api/auth/login 200")));
}

// The counterpart of the sign-up test, which expects no code in the answer: with the extra option
// the answer carries one, and it must be the same code that was logged.
void TestServerAccounts::codesDisclosedOnlyWhenAsked() {
    ServerProcess server({"--demo", "--disclose-codes"});
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    AppClient client(server.baseURL());
    const auto signup = client.signup(QStringLiteral("grace@example.test"), testPassword);
    QVERIFY2(signup.value, qPrintable(signup.describe()));
    QVERIFY(signup.value->demoCode);
    QCOMPARE(*signup.value->demoCode, *server.lastCode(QStringLiteral("grace@example.test")));
}

// Each row breaks one rule and keeps the rest of the body valid, so the expected status, code and
// message can only come from that rule. The message is matched in part, which leaves its remaining
// wording free to change.
void TestServerAccounts::signUpRefusals_data() {
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("messagePart");

    // Without an institute the key is absent, so the rows about passwords and addresses do not
    // touch the company code check.
    const auto body = [](const QString& email, const QString& password, std::optional<QString> institute = {}) {
        QJsonObject b{{"fullName", "Someone"}, {"email", email}, {"password", password}};
        if (institute)
            b.insert("instituteCode", *institute);
        return b;
    };
    QTest::newRow("address taken, in other letter case")
        << body("TAKEN@example.test", testPassword) << 409 << "EMAIL_TAKEN" << "already exists";
    QTest::newRow("company code naming no institute")
        << body("new@example.test", testPassword, "NOPE") << 400 << "UNKNOWN_INSTITUTE" << "company code";
    // Seven characters with upper case, lower case and a digit: one short of the minimum of 8 and
    // otherwise acceptable.
    QTest::newRow("password too short") << body("new@example.test", "Ab1defg") << 400 << "VALIDATION_FAILED"
                                        << "password must be at least 8 characters";
    // This and the next two passwords have exactly 8 characters, so length passes and just the one
    // missing kind of character is at fault.
    QTest::newRow("password without upper case") << body("new@example.test", "abcdefg1") << 400
                                                  << "VALIDATION_FAILED" << "upper-case";
    QTest::newRow("password without lower case") << body("new@example.test", "ABCDEFG1") << 400
                                                  << "VALIDATION_FAILED" << "lower-case";
    QTest::newRow("password without digit") << body("new@example.test", "Abcdefgh") << 400 << "VALIDATION_FAILED"
                                            << "digit";
    QTest::newRow("not an address") << body("new.example.test", testPassword) << 400 << "VALIDATION_FAILED"
                                    << "email must be an email address";
    // Written out by hand because the helper above puts a fullName in every body. A missing name
    // and a blank one are separate rows, as they get different messages.
    QTest::newRow("full name missing") << QJsonObject{{"email", "new@example.test"}, {"password", testPassword}}
                                       << 400 << "VALIDATION_FAILED" << "fullName is required";
    QTest::newRow("full name blank") << QJsonObject{{"fullName", "   "}, {"email", "new@example.test"},
                                                    {"password", testPassword}}
                                     << 400 << "VALIDATION_FAILED" << "fullName must not be empty";
}

void TestServerAccounts::signUpRefusals() {
    QFETCH(QJsonObject, body);
    QFETCH(int, status);
    QFETCH(QString, code);
    QFETCH(QString, messagePart);

    ServerProcess server({"--demo"}, ServerProcess::Storage::file);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    AppClient client(server.baseURL());
    // Sets up the address that the first row collides with. The other rows need it too, since the
    // count at the end expects this account.
    QVERIFY(client.signup(QStringLiteral("taken@example.test"), testPassword).value);

    // Posts the row's body as it stands, where client.signup would fill in a name and device
    // fields. The last argument leaves out the bearer token, as nobody is signed in.
    const auto r = client.post<SignupResponse>(QStringLiteral("auth/signup"), body, false);
    QVERIFY2(!r.value, "the refused sign-up succeeded");
    QCOMPARE(r.status(), status);
    QCOMPARE(r.code(), code);
    // Reading apiError is valid here: the status just compared is 400 or 409, and status() can
    // return those only when apiError is set.
    QVERIFY2(r.apiError->message.contains(messagePart), qPrintable(r.apiError->message));
    // Nothing but the first account exists.
    const auto list = server.admin(QStringLiteral("list"));
    QCOMPARE(list.exitCode, 0);
    // Each listed account shows one address, so counting the at signs counts accounts. A refused
    // sign-up that still left a row behind would make it 3.
    QCOMPARE(list.standardOutput.count(QLatin1Char('@')), 2); // demo + taken
}

void TestServerAccounts::signUpWithoutCompanyHasNoOffice() {
    ServerProcess server({}, ServerProcess::Storage::file);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    AppClient client(server.baseURL());
    // std::nullopt overrides enrol's default of DEMO, so no company code is sent. Comparing with
    // an empty string, rather than testing for emptiness, prints the failed step when enrolment
    // breaks.
    QCOMPARE(enrol(server, client, QStringLiteral("free@example.test"), std::nullopt), QString());
    const auto me = client.get<AuthUser>(QStringLiteral("auth/me"));
    QVERIFY2(me.value, qPrintable(me.describe()));
    QVERIFY(!me.value->instituteId);
    QVERIFY(!me.value->officeLocationId);
}

// Pairs an administrator command with the refusal it must lead to at the next sign-in.
void TestServerAccounts::signInRefusedByAccountStatus_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("code");
    QTest::newRow("rejected") << "reject" << "ACCOUNT_REJECTED";
    QTest::newRow("suspended") << "suspend" << "ACCOUNT_SUSPENDED";
}

void TestServerAccounts::signInRefusedByAccountStatus() {
    QFETCH(QString, command);
    QFETCH(QString, code);
    ServerProcess server({"--demo"}, ServerProcess::Storage::file);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    AppClient client(server.baseURL());
    const QString email = QStringLiteral("worker@example.test");
    QCOMPARE(enrol(server, client, email), QString());
    // Taken while the session is alive, so that the same token can be tried again after the
    // account's status has changed.
    const QString access = *storedToken(client.tokens, TokenStore::accessToken);

    // The command changes the account while the server is running, which is why this test keeps
    // its data in a database file.
    QCOMPARE(server.admin(command, email).exitCode, 0);
    // Uses the correct password: the answer must be 403 with the account's status, not the 401
    // that wrong credentials get.
    const auto login = client.login(email, testPassword);
    QCOMPARE(login.status(), 403);
    QCOMPARE(login.code(), code);
    // The live session ended with the decision.
    QCOMPARE(rawRequest(endpoint(server, "auth/me"), "GET", {}, access).status, 401);
}

// An answer to a failed sign-in must not tell whether the address has an account. Status, code and
// message are therefore compared between a wrong password for a known address and an unknown
// address.
void TestServerAccounts::wrongCredentialsLookAlike() {
    ServerProcess server({"--demo"});
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    AppClient client(server.baseURL());
    const auto wrongPassword = client.login(QStringLiteral("demo@orvane.test"), QStringLiteral("Wrong-1234"));
    // This password is the demo account's real one, so the unknown address alone causes the
    // refusal.
    const auto unknown = client.login(QStringLiteral("nobody@orvane.test"), QStringLiteral("Demo-1234"));
    QCOMPARE(wrongPassword.status(), 401);
    QCOMPARE(wrongPassword.code(), QStringLiteral("INVALID_CREDENTIALS"));
    QCOMPARE(unknown.status(), 401);
    QCOMPARE(unknown.code(), QStringLiteral("INVALID_CREDENTIALS"));
    QCOMPARE(unknown.apiError->message, wrongPassword.apiError->message);
    // No refresh was attempted for a sign-in: nothing was stored.
    QVERIFY(!storedToken(client.tokens, TokenStore::accessToken));
}

// Covers the lock from both sides: it sets in after ten failures, counts per address, outlives a
// restart and ends by itself.
void TestServerAccounts::tenFailedSignInsLockTheAddress() {
    ServerProcess server(at(start, {"--demo"}), ServerProcess::Storage::file);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    AppClient client(server.baseURL());
    const QString demo = QStringLiteral("demo@orvane.test");
    for (int i = 1; i <= 10; ++i) {
        // The tenth failure is still answered with 401; the lock shows from the eleventh attempt
        // on.
        const auto r = client.login(demo, QStringLiteral("Wrong-%1").arg(i));
        QCOMPARE(r.status(), 401);
    }
    // The right password is refused as well, which proves that the address is locked and that this
    // is not one more failed guess.
    const auto locked = client.login(demo, QStringLiteral("Demo-1234"));
    QCOMPARE(locked.status(), 429);
    QCOMPARE(locked.code(), QStringLiteral("TOO_MANY_ATTEMPTS"));
    // Another address is not affected, and an unknown one locks alike.
    for (int i = 1; i <= 10; ++i)
        QCOMPARE(client.login(QStringLiteral("ghost@orvane.test"), QStringLiteral("Wrong-1234")).status(), 401);
    // This address has no account, yet it locks after the same ten failures. If only real accounts
    // locked, the 429 would give away which addresses exist.
    QCOMPARE(client.login(QStringLiteral("ghost@orvane.test"), QStringLiteral("Wrong-1234")).status(), 429);

    // Still locked 14 minutes on; open again after 15.
    QVERIFY2(server.restart(at(later(14 * 60), {"--demo"})), qPrintable(server.errorString()));
    // A restarted server listens on a new port, so the old client's URL no longer leads to it.
    AppClient stillLocked(server.baseURL());
    QCOMPARE(stillLocked.login(demo, QStringLiteral("Demo-1234")).status(), 429);
    // The two restarts bracket the 15-minute limit with a minute on either side: 14 * 60 is 840
    // seconds, 16 * 60 is 960, and the lock ends at 900. The database file is what carries the
    // failures across.
    QVERIFY2(server.restart(at(later(16 * 60), {"--demo"})), qPrintable(server.errorString()));
    AppClient open(server.baseURL());
    const auto login = open.login(demo, QStringLiteral("Demo-1234"));
    QVERIFY2(login.value, qPrintable(login.describe()));
}

void TestServerAccounts::refreshRotatesThePair() {
    ServerProcess server({"--demo"});
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    AppClient client(server.baseURL());
    const auto login = client.login(QStringLiteral("demo@orvane.test"), QStringLiteral("Demo-1234"));
    QVERIFY2(login.value, qPrintable(login.describe()));

    // Uses the refresh token that login stored and leaves the new pair in the same store, from
    // which the next lines read it.
    const auto refreshed = await(client.api->refreshTokens());
    QVERIFY2(refreshed.value, qPrintable(refreshed.describe()));
    const QString access = *storedToken(client.tokens, TokenStore::accessToken);
    const QString refresh = *storedToken(client.tokens, TokenStore::refreshToken);
    QVERIFY(access != login.value->accessToken);
    QVERIFY(refresh != login.value->refreshToken);

    // Raw requests are used because the app's client would renew its token on a refusal and hide
    // the 401. The old access token must stop working at the refresh, well before it would expire.
    QCOMPARE(rawRequest(endpoint(server, "auth/me"), "GET", {}, login.value->accessToken).status, 401);
    QCOMPARE(rawRequest(endpoint(server, "auth/me"), "GET", {}, access).status, 200);
    // Spends the new refresh token outside the client, which shows that the token it stored is one
    // the server accepts. The client's own store is out of date from here on, so it is not used
    // again.
    const RawReply second = rawRequest(endpoint(server, "auth/refresh"), "POST",
                                       QJsonDocument(QJsonObject{{"refreshToken", refresh}}).toJson());
    QCOMPARE(second.status, 200);
    QCOMPARE(second.header("Cache-Control"), QByteArray("no-store"));
    const TokenPair pair = TokenPair::fromJson(second.json.object());
    QVERIFY(!pair.accessToken.isEmpty() && pair.refreshToken != refresh);
}

// A refresh token works once. Presenting it a second time ends the whole session, including the
// newer pair made from it, while other sessions of the account carry on.
void TestServerAccounts::reusedRefreshTokenEndsTheSession() {
    ServerProcess server({"--demo"});
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    AppClient client(server.baseURL());
    const auto login = client.login(QStringLiteral("demo@orvane.test"), QStringLiteral("Demo-1234"));
    QVERIFY2(login.value, qPrintable(login.describe()));
    // A second session of the same account must survive the other one's trouble.
    AppClient other(server.baseURL());
    QVERIFY(other.login(QStringLiteral("demo@orvane.test"), QStringLiteral("Demo-1234")).value);

    // Rotates the pair in the store; login.value still holds the first refresh token, which is now
    // used up and is replayed below.
    QVERIFY(await(client.api->refreshTokens()).value);
    const QString rotatedAccess = *storedToken(client.tokens, TokenStore::accessToken);
    const QString rotatedRefresh = *storedToken(client.tokens, TokenStore::refreshToken);

    const RawReply reuse = rawRequest(endpoint(server, "auth/refresh"), "POST",
                                      QJsonDocument(QJsonObject{{"refreshToken", login.value->refreshToken}}).toJson());
    QCOMPARE(reuse.status, 401);
    // The reuse has its own code, so the test can tell it from a token that is merely unknown.
    QCOMPARE(reuse.json.object().value("error").toString(), QStringLiteral("REFRESH_TOKEN_REUSED"));

    // The rotated pair was valid until the replay. Both halves are tried, since either one left
    // alive would keep the session going.
    QCOMPARE(rawRequest(endpoint(server, "auth/me"), "GET", {}, rotatedAccess).status, 401);
    const RawReply rotated = rawRequest(endpoint(server, "auth/refresh"), "POST",
                                        QJsonDocument(QJsonObject{{"refreshToken", rotatedRefresh}}).toJson());
    QCOMPARE(rotated.status, 401);
    QVERIFY(other.get<AuthUser>(QStringLiteral("auth/me")).value);
}

void TestServerAccounts::expiredAccessTokenIsRefreshedByTheClient() {
    // Access tokens live for 2 seconds here, so the test can let one expire in real time.
    ServerProcess server({"--demo", "--access-ttl", "2"});
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    AppClient client(server.baseURL());
    const auto login = client.login(QStringLiteral("demo@orvane.test"), QStringLiteral("Demo-1234"));
    QVERIFY2(login.value, qPrintable(login.describe()));
    // Half a second beyond the 2-second lifetime, so the token has surely expired when it is tried
    // next.
    QTest::qWait(2500);
    // Proves that the token is really refused; without this the next call could succeed simply
    // because the token still worked.
    QCOMPARE(rawRequest(endpoint(server, "auth/me"), "GET", {}, login.value->accessToken).status, 401);

    const auto me = client.get<AuthUser>(QStringLiteral("auth/me"));
    QVERIFY2(me.value, qPrintable(me.describe()));
    QCOMPARE(me.value->email, QStringLiteral("demo@orvane.test"));
    // A changed refresh token is the evidence that the client renewed the pair by itself during
    // the call above.
    QVERIFY(*storedToken(client.tokens, TokenStore::refreshToken) != login.value->refreshToken);
}

void TestServerAccounts::bearerCallsWithoutAValidToken_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("token");
    // Seven endpoints, each tried without a token and with a made-up one, give 14 rows. An
    // endpoint that takes a bearer token belongs in this list.
    for (const auto& [method, path] : QList<std::pair<QByteArray, QString>>{{"GET", "auth/me"},
                                                                           {"POST", "auth/change-password"},
                                                                           {"GET", "attendance/today"},
                                                                           {"GET", "attendance/distance?lat=1&lng=1"},
                                                                           {"POST", "attendance/punch"},
                                                                           {"GET", "attendance/me"},
                                                                           {"GET", "attendance/me/summary?month=2025-03"}}) {
        // An empty token makes rawRequest leave out the Authorization header, so this is a call
        // with no credentials, not one with a blank token.
        QTest::addRow("%s %s without token", method.constData(), qPrintable(path)) << method << path << QString();
        QTest::addRow("%s %s with a made-up token", method.constData(), qPrintable(path))
            << method << path << QStringLiteral("bm90LWEtdG9rZW4");
    }
}

void TestServerAccounts::bearerCallsWithoutAValidToken() {
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QString, token);
    ServerProcess server({"--demo"});
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    // Builds the URL from text, because some rows carry a query, such as
    // attendance/distance?lat=1&lng=1, and endpoint() would turn its question mark into part of
    // the path.
    const RawReply r = rawRequest(QUrl(server.baseURL().toString() + "/" + path), method,
                                  method == "POST" ? QByteArray("{}") : QByteArray(), token);
    // The POST rows send an empty object, which lacks the fields those calls need. The answer must
    // still be 401 and not 400, so the token is checked before the body.
    QCOMPARE(r.status, 401);
    QCOMPARE(r.json.object().value("error").toString(), QStringLiteral("UNAUTHORIZED"));
    QCOMPARE(r.json.object().value("statusCode").toInt(), 401);
}

// However a session ended, its access token opens nothing: neither the calls that find the
// session in their own statement (today) nor those that look it up first (me, history).
void TestServerAccounts::deadSessionsAreRefused_data() {
    // The value is a keyword that the test branches on; one it does not know falls into the last
    // branch, which edits the database directly.
    QTest::addColumn<QString>("how");
    QTest::newRow("access token replaced by a refresh") << "refresh";
    QTest::newRow("access token expired") << "expire";
    QTest::newRow("session ended by a change of password elsewhere") << "password";
    QTest::newRow("account suspended") << "suspend";
    // Each rule holds on its own, not only through the tokens that ending a session revokes too.
    QTest::newRow("session row ended, its tokens untouched") << "session row";
    QTest::newRow("account row suspended, its tokens untouched") << "account row";
}

void TestServerAccounts::deadSessionsAreRefused() {
    QFETCH(QString, how);
    ServerProcess server(at(start, {"--demo"}), ServerProcess::Storage::file);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    AppClient client(server.baseURL());
    const auto login = client.login(QStringLiteral("demo@orvane.test"), QStringLiteral("Demo-1234"));
    QVERIFY2(login.value, qPrintable(login.describe()));
    const QString access = login.value->accessToken;
    const QStringList calls{"attendance/today", "auth/me", "attendance/me"};
    // Shows that the token opens all three calls beforehand, so the 401s at the end are due to
    // what happens in between.
    for (const QString& call : calls)
        QCOMPARE(rawRequest(endpoint(server, call), "GET", {}, access).status, 200);

    if (how == QLatin1String("refresh")) {
        QVERIFY(await(client.api->refreshTokens()).value);
    } else if (how == QLatin1String("expire")) {
        // Moves the server's clock on by 901 seconds, one more than a quarter of an hour, instead
        // of waiting.
        QVERIFY2(server.advanceClock(901), qPrintable(server.errorString()));
    } else if (how == QLatin1String("password")) {
        // The password is changed from a second session, so the token under test belongs to a
        // session that took no part in the change.
        AppClient other(server.baseURL());
        QVERIFY(other.login(QStringLiteral("demo@orvane.test"), QStringLiteral("Demo-1234")).value);
        const auto changed =
            other.post<MessageResponse>(QStringLiteral("auth/change-password"),
                                        {{"currentPassword", "Demo-1234"}, {"newPassword", "Other-5678"}});
        QVERIFY2(changed.value, qPrintable(changed.describe()));
    } else if (how == QLatin1String("suspend")) {
        QCOMPARE(server.admin(QStringLiteral("suspend"), QStringLiteral("demo@orvane.test")).exitCode, 0);
    } else {
        // Carries a failure out of the block below. A QVERIFY2 inside it would return from the
        // test before the connection is closed and removed.
        QString error;
        {
            // The inner block ends the life of db and q before removeDatabase is called, as Qt
            // requires: a connection still held by an object must not be removed.
            QSqlDatabase db = ServerProcess::addTestConnection(server.databasePath(), QStringLiteral("rows"));
            QSqlQuery q(db);
            // The updates name no particular row and so change every session or every account.
            // That suffices here, since the demo account is the one being tested.
            if (!db.open())
                error = db.lastError().text();
            else if (!q.exec(how == QLatin1String("session row")
                                 ? QStringLiteral("UPDATE sessions SET revoked_at = 1")
                                 : QStringLiteral("UPDATE accounts SET status = 'SUSPENDED'")))
                error = q.lastError().text();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("rows"));
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    for (const QString& call : calls) {
        const RawReply r = rawRequest(endpoint(server, call), "GET", {}, access);
        // Puts the path and the status in the failure text, because a plain comparison in a loop
        // would not say which of the three calls failed.
        QVERIFY2(r.status == 401, qPrintable(call + QStringLiteral(": ") + QString::number(r.status)));
        QCOMPARE(r.json.object().value("error").toString(), QStringLiteral("UNAUTHORIZED"));
    }
}

void TestServerAccounts::changePassword() {
    ServerProcess server({"--demo"});
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    AppClient client(server.baseURL());
    QVERIFY(client.login(QStringLiteral("demo@orvane.test"), QStringLiteral("Demo-1234")).value);
    const QString access = *storedToken(client.tokens, TokenStore::accessToken);
    // Bound to the signed-in client, so the three attempts below run one after another in the same
    // session and differ just in the passwords.
    const auto change = [&](const QString& current, const QString& next) {
        return await(client.api->sendWithoutResult(
            QStringLiteral("auth/change-password"), QStringLiteral("POST"), {},
            QJsonObject{{"currentPassword", current}, {"newPassword", next}}, APIClient::Auth::bearer));
    };

    const auto wrong = change(QStringLiteral("Not-the-1"), QStringLiteral("Better-5678"));
    QCOMPARE(wrong.status(), 400);
    QCOMPARE(wrong.code(), QStringLiteral("INVALID_PASSWORD"));
    // A 400 is no reason to refresh: the session is untouched.
    QCOMPARE(*storedToken(client.tokens, TokenStore::accessToken), access);

    // The current password is right this time, so the refusal concerns the new one, which has only
    // 4 characters. The message names the field newPassword, where sign-up says password.
    const auto weak = change(QStringLiteral("Demo-1234"), QStringLiteral("weak"));
    QCOMPARE(weak.status(), 400);
    QCOMPARE(weak.code(), QStringLiteral("VALIDATION_FAILED"));
    QVERIFY(weak.apiError->message.contains(QStringLiteral("newPassword must be at least 8 characters")));

    // The three leading characters supply upper case, lower case and a digit, and 61 more bring
    // the length to 3 + 61 = 64. Signing in with it later shows that a password this long is
    // accepted in full.
    const QString longPassword = QStringLiteral("Aa1") + QString(61, QLatin1Char('x')); // 64 characters
    const auto done = change(QStringLiteral("Demo-1234"), longPassword);
    QVERIFY2(done.value, qPrintable(done.describe()));
    AppClient fresh(server.baseURL());
    // Signs in anew to prove that the change took hold: the old password has to fail and the new
    // one has to work.
    QCOMPARE(fresh.login(QStringLiteral("demo@orvane.test"), QStringLiteral("Demo-1234")).status(), 401);
    QVERIFY(fresh.login(QStringLiteral("demo@orvane.test"), longPassword).value);
}

void TestServerAccounts::fiveWrongCodesVoidTheCode() {
    ServerProcess server;
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    AppClient client(server.baseURL());
    const QString email = QStringLiteral("typo@example.test");
    QVERIFY(client.signup(email, testPassword).value);
    const QString code = *server.lastCode(email);
    // Guarantees a code that differs from the real one: if the server happened to draw 000000 the
    // test sends 111111, and for any other draw it sends 000000.
    const QString wrongCode = code == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    for (int i = 1; i <= 4; ++i) {
        const auto r = client.message(QStringLiteral("auth/verify-otp"), {{"email", email}, {"code", wrongCode}});
        QCOMPARE(r.status(), 400);
        QCOMPARE(r.code(), QStringLiteral("INVALID_CODE"));
    }
    // The fifth wrong code is itself answered with 429; it does not take a sixth attempt to see
    // the limit.
    const auto fifth = client.message(QStringLiteral("auth/verify-otp"), {{"email", email}, {"code", wrongCode}});
    QCOMPARE(fifth.status(), 429);
    QCOMPARE(fifth.code(), QStringLiteral("TOO_MANY_ATTEMPTS"));
    // Even the correct code is refused now, so the count has voided the code and not just rejected
    // the guesses.
    const auto right = client.message(QStringLiteral("auth/verify-otp"), {{"email", email}, {"code", code}});
    QCOMPARE(right.status(), 429);
    // Confirms that none of the attempts verified the address by the back door: sign-in still
    // stops at the first gate.
    QCOMPARE(client.login(email, testPassword).code(), QStringLiteral("EMAIL_NOT_VERIFIED"));
}

void TestServerAccounts::resendWaitsAMinuteAndVoidsTheOldCode() {
    ServerProcess server(at(start), ServerProcess::Storage::file);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    AppClient client(server.baseURL());
    const QString email = QStringLiteral("again@example.test");
    QVERIFY(client.signup(email, testPassword).value);
    const QString first = *server.lastCode(email);

    // Inside the pause nothing is sent, and the answer is the one an unknown address gets.
    const auto tooSoon = client.message(QStringLiteral("auth/resend-otp"), {{"email", email}});
    const auto unknown = client.message(QStringLiteral("auth/resend-otp"), {{"email", "nobody@example.test"}});
    QVERIFY2(tooSoon.value, qPrintable(tooSoon.describe()));
    QVERIFY2(unknown.value, qPrintable(unknown.describe()));
    QCOMPARE(*tooSoon.value, *unknown.value);
    // The single code is the one from sign-up. The answers are alike by design, so the log is the
    // place that shows whether a code was sent.
    QCOMPARE(server.codesFor(email).size(), 1);

    // 65 seconds is 5 past the one-minute pause. The file storage keeps the account across the
    // restart.
    QVERIFY2(server.restart(at(later(65))), qPrintable(server.errorString()));
    AppClient after(server.baseURL());
    const auto resent = after.message(QStringLiteral("auth/resend-otp"), {{"email", email}});
    QVERIFY2(resent.value, qPrintable(resent.describe()));
    QVERIFY(resent.value->message);
    const QStringList codes = server.codesFor(email);
    // The server object keeps the log lines from before the restart, so the code from sign-up and
    // the new one are both counted.
    QCOMPARE(codes.size(), 2);
    const QString second = codes.last();
    // Two random six-digit codes can be equal, and the old one would then rightly be accepted, so
    // the check is skipped in that case.
    if (second != first) {
        const auto old = after.message(QStringLiteral("auth/verify-otp"), {{"email", email}, {"code", first}});
        QCOMPARE(old.code(), QStringLiteral("INVALID_CODE"));
    }
    // Also shows that one refused attempt with the old code does not spoil the new one.
    const auto verify = after.message(QStringLiteral("auth/verify-otp"), {{"email", email}, {"code", second}});
    QVERIFY2(verify.value, qPrintable(verify.describe()));
}

void TestServerAccounts::codeExpiresAfterTenMinutes() {
    ServerProcess server(at(start), ServerProcess::Storage::file);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    AppClient client(server.baseURL());
    const QString email = QStringLiteral("slow@example.test");
    QVERIFY(client.signup(email, testPassword).value);
    const QString code = *server.lastCode(email);

    // 10 * 60 + 30 is 630 seconds, half a minute past the ten-minute life of a code, so the server
    // restarts at 08:10:30.
    QVERIFY2(server.restart(at(later(10 * 60 + 30))), qPrintable(server.errorString()));
    AppClient after(server.baseURL());
    const auto expired = after.message(QStringLiteral("auth/verify-otp"), {{"email", email}, {"code", code}});
    // Worded like every other refused code.
    QCOMPARE(expired.status(), 400);
    QCOMPARE(expired.code(), QStringLiteral("INVALID_CODE"));
    QCOMPARE(expired.apiError->message, QStringLiteral("That code is not valid. Ask for a new code."));
    // A new code is the way on.
    QVERIFY(after.message(QStringLiteral("auth/resend-otp"), {{"email", email}}).value);
    // lastCode is read after the resend and so returns the new code; the variable above still
    // holds the expired one.
    const auto verify =
        after.message(QStringLiteral("auth/verify-otp"), {{"email", email}, {"code", *server.lastCode(email)}});
    QVERIFY2(verify.value, qPrintable(verify.describe()));
}

// Checks the answer and the log separately: the caller must see no difference between a known and
// an unknown address, while a code is logged only for the known one.
void TestServerAccounts::forgotPasswordAnswersAlikeForUnknownAddresses() {
    ServerProcess server({"--demo"});
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    AppClient client(server.baseURL());
    const auto known = client.message(QStringLiteral("auth/forgot-password"), {{"email", "demo@orvane.test"}});
    const auto unknown = client.message(QStringLiteral("auth/forgot-password"), {{"email", "nobody@orvane.test"}});
    QVERIFY2(known.value, qPrintable(known.describe()));
    QVERIFY2(unknown.value, qPrintable(unknown.describe()));
    QCOMPARE(*known.value, *unknown.value);
    QCOMPARE(server.codesFor(QStringLiteral("demo@orvane.test")).size(), 1);
    QCOMPARE(server.codesFor(QStringLiteral("nobody@orvane.test")).size(), 0);
    // Asking again at once sends nothing new, and still answers the same.
    const auto again = client.message(QStringLiteral("auth/forgot-password"), {{"email", "demo@orvane.test"}});
    QVERIFY(again.value);
    QCOMPARE(*again.value, *known.value);
    // Still one code: a repeated request inside the pause leaves the first code in use.
    QCOMPARE(server.codesFor(QStringLiteral("demo@orvane.test")).size(), 1);
}

void TestServerAccounts::passwordResetRevokesEverySession() {
    ServerProcess server({"--demo"});
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    // Two sessions of the same account, so the reset can be shown to end both, including that of
    // the device that asked for it.
    AppClient phone(server.baseURL()), tablet(server.baseURL());
    const QString demo = QStringLiteral("demo@orvane.test");
    QVERIFY(phone.login(demo, QStringLiteral("Demo-1234")).value);
    QVERIFY(tablet.login(demo, QStringLiteral("Demo-1234")).value);

    QVERIFY(phone.message(QStringLiteral("auth/forgot-password"), {{"email", demo}}).value);
    const QString code = *server.lastCode(demo);
    // A refusal over the new password must not use up the code, because the same code has to work
    // in the reset that follows.
    const auto weak = phone.message(QStringLiteral("auth/reset-password"),
                                    {{"email", demo}, {"code", code}, {"newPassword", "short"}});
    QCOMPARE(weak.code(), QStringLiteral("VALIDATION_FAILED"));
    const auto reset = phone.message(QStringLiteral("auth/reset-password"),
                                     {{"email", demo}, {"code", code}, {"newPassword", "Fresh-Start-9"}});
    QVERIFY2(reset.value, qPrintable(reset.describe()));

    // Tries both stored tokens of each device. If a refresh token outlived the reset, the device
    // could fetch a new access token and stay signed in.
    for (AppClient* device : {&phone, &tablet}) {
        QCOMPARE(rawRequest(endpoint(server, "auth/me"), "GET", {},
                            *storedToken(device->tokens, TokenStore::accessToken))
                     .status,
                 401);
        // Sent raw, so the stored refresh token is presented exactly once and the server's own
        // answer is what gets compared.
        const RawReply refresh =
            rawRequest(endpoint(server, "auth/refresh"), "POST",
                       QJsonDocument(QJsonObject{{"refreshToken",
                                                  *storedToken(device->tokens, TokenStore::refreshToken)}})
                           .toJson());
        QCOMPARE(refresh.status, 401);
    }
    // A new client with an empty store, so the sign-ins depend on the passwords alone.
    AppClient fresh(server.baseURL());
    QCOMPARE(fresh.login(demo, QStringLiteral("Demo-1234")).status(), 401);
    QVERIFY(fresh.login(demo, QStringLiteral("Fresh-Start-9")).value);
    // The code is spent.
    const auto reuse = fresh.message(QStringLiteral("auth/reset-password"),
                                     {{"email", demo}, {"code", code}, {"newPassword", "Other-Start-9"}});
    // The new password in this request meets the rules, so the code is the only thing left to
    // refuse.
    QCOMPARE(reuse.code(), QStringLiteral("INVALID_CODE"));
}

// Supplies main with an application object, whose event loop the network calls and waits rely on.
// The moc file has to be included below because the Q_OBJECT class is defined in a source file,
// not in a header.
QTEST_MAIN(TestServerAccounts)
#include "tst_server_accounts.moc"
