/*
 * Runs AuthStore's account operations through the real APIClient against a scripted server, then
 * checks what was sent, what came back and what was left alone. Each test queues its reply, starts
 * the operation as a TaskOutcome, waits for it to end and reads the recorded requests. Operations
 * with different result types are reduced to one void-returning function type, so one test body
 * can run them all from data rows. The client, the token store and the AuthStore are rebuilt for
 * each row, while the server and the shared SessionEvents live on and are reset.
 */
#include "apiclient.h"
#include "authstore.h"
#include "deviceidentity.h"
#include "fixtureserver.h"
#include "sessionevents.h"
#include "storetestsupport.h"
#include "taskoutcome.h"
#include "tokenaccess.h"
#include "tokenstore.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// One account operation as a test calls it, with its answer thrown away.
using Operation = std::function<QCoro::Task<void>(AuthStore&)>;

// Only the value is dropped: an exception from the awaited task passes through co_await, so the
// caller's TaskOutcome still sees the failure. The task is taken by value and so lives in this
// coroutine's frame until it is done.
QCoro::Task<void> discardResult(QCoro::Task<MessageResponse> task) {
    co_await task;
}
// Needed beside discardResult because signup answers with a type of its own.
QCoro::Task<void> discardSignup(QCoro::Task<SignupResponse> task) {
    co_await task;
}

// The path is the one the scripted server is keyed by, relative to the base URL and without a
// leading slash.
struct OperationCase {
    QString path;
    Operation run;
};

// One valid call for each operation, for tests where the arguments do not matter but the treatment
// of the reply must be the same. An operation added here gets its own row in
// unauthorizedIsReportedAsIs.
QList<std::pair<const char*, OperationCase>> signedOutOperations() {
    return {
        {"signup",
         {u"auth/signup"_s,
          [](AuthStore& s) {
              // The two empty arguments are the phone, before the password, and the institute
              // code, after it.
              return discardSignup(s.signup(u"A"_s, u"a@example.com"_s, {}, u"Secret123"_s, {}));
          }}},
        {"verifyOtp",
         {u"auth/verify-otp"_s,
          [](AuthStore& s) { return discardResult(s.verifyOtp(u"a@example.com"_s, u"123456"_s)); }}},
        {"resendOtp",
         {u"auth/resend-otp"_s, [](AuthStore& s) { return discardResult(s.resendOtp(u"a@example.com"_s)); }}},
        {"forgotPassword",
         {u"auth/forgot-password"_s,
          [](AuthStore& s) { return discardResult(s.forgotPassword(u"a@example.com"_s)); }}},
        {"resetPassword",
         {u"auth/reset-password"_s,
          [](AuthStore& s) {
              return discardResult(s.resetPassword(u"a@example.com"_s, u"123456"_s, u"NewSecret1"_s));
          }}},
    };
}

} // namespace

// Lets QTest carry an Operation in a data column. The macro specialises a Qt template, so it has
// to stand outside the unnamed namespace and before the first addColumn or QFETCH of the type.
Q_DECLARE_METATYPE(Operation)

// The account operations of a signed-out person, and the change of password: exactly the bodies
// typed, no bearer token, and failures passed on untouched.
class AccountOperationsTest : public QObject {
    Q_OBJECT

private:
    // Declared in order of dependence: each object below is built on one above it, and members are
    // destroyed in reverse.
    FixtureServer server;
    std::unique_ptr<MemorySecretStore> secrets;
    std::unique_ptr<TokenStore> tokens;
    std::unique_ptr<APIClient> api;
    std::unique_ptr<AuthStore> store;

private slots:
    // QTest calls this before every data row, not just once for each test function, so no row sees
    // the requests or tokens of another.
    void init() {
        server.reset();
        secrets = std::make_unique<MemorySecretStore>();
        tokens = std::make_unique<TokenStore>(*secrets);
        // Stored tokens would be attached if an operation asked for authentication.
        storeToken(*tokens, TokenStore::accessToken, u"stored-access"_s);
        storeToken(*tokens, TokenStore::refreshToken, u"stored-refresh"_s);
        api = std::make_unique<APIClient>(server.baseURL(), *tokens);
        store = std::make_unique<AuthStore>(*api);
        // This object is shared by the whole process, so an expiry left by an earlier test would
        // otherwise still be set.
        SessionEvents::shared().setExpiredAt(std::nullopt);
    }

    // The reverse of init(): the store refers to the client, the client to the tokens and the
    // tokens to the secrets, so each goes before what it uses.
    void cleanup() {
        store.reset();
        api.reset();
        tokens.reset();
        secrets.reset();
    }

    // optionalMembers lists just the keys expected beyond the fixed ones. An empty field leaves
    // its key out, while a field of spaces counts as filled in: "   " is sent as three spaces.
    void signupBody_data() {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("instituteCode");
        QTest::addColumn<QJsonObject>("optionalMembers");

        QTest::newRow("both empty: keys left out") << u""_s << u""_s << QJsonObject{};
        QTest::newRow("both given") << u"+91 98450 12345"_s << u"ACME01"_s
                                    << QJsonObject{{u"phone"_s, u"+91 98450 12345"_s},
                                                   {u"instituteCode"_s, u"ACME01"_s}};
        QTest::newRow("lower-case code unchanged")
            << u""_s << u"acme01"_s << QJsonObject{{u"instituteCode"_s, u"acme01"_s}};
        QTest::newRow("spaces only are sent as typed")
            << u"   "_s << u" "_s << QJsonObject{{u"phone"_s, u"   "_s}, {u"instituteCode"_s, u" "_s}};
        QTest::newRow("surrounding spaces kept")
            << u" 12345 "_s << u" acme "_s
            << QJsonObject{{u"phone"_s, u" 12345 "_s}, {u"instituteCode"_s, u" acme "_s}};
    }

    void signupBody() {
        QFETCH(QString, phone);
        QFETCH(QString, instituteCode);
        QFETCH(QJsonObject, optionalMembers);

        // Queued before the operation starts, so the reply is ready when the request arrives.
        server.enqueue("POST", u"auth/signup"_s,
                       FixtureResponse::json(201, R"({"message":"Account created","status":"PENDING"})"));
        auto outcome = TaskOutcome<SignupResponse>::start(
            store->signup(u" Asha Rao "_s, u"asha@example.com"_s, phone, u" Secret123 "_s, instituteCode));
        QVERIFY(outcome->waitDone());
        QVERIFY(outcome->succeeded());
        QCOMPARE(outcome->value()->message, u"Account created"_s);

        // The whole body is compared, so an unexpected key fails the test just as a missing one
        // does. The spaces around the name and the password show that neither is trimmed.
        QJsonObject expected{
            {u"fullName"_s, u" Asha Rao "_s},         {u"email"_s, u"asha@example.com"_s},
            {u"password"_s, u" Secret123 "_s},        {u"deviceId"_s, currentDeviceId()},
            {u"deviceModel"_s, currentDeviceModel()}, {u"osVersion"_s, currentSystemVersion()}};
        for (auto it = optionalMembers.begin(); it != optionalMembers.end(); ++it)
            expected.insert(it.key(), it.value());

        const QList<FixtureRequest> sent = server.requests("POST", u"auth/signup"_s);
        // Checked before sent[0] is read, which would be out of range on an empty list.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].json().object(), expected);
        QVERIFY(currentSystemVersion().startsWith(u"iOS "_s));
    }

    void messageBodies_data() {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("body");

        // The code starts with a zero, which would be lost if it were sent as a number; the space
        // before the address must survive too.
        QTest::newRow("verifyOtp") << Operation([](AuthStore& s) {
            return discardResult(s.verifyOtp(u" a@example.com"_s, u"012345"_s));
        }) << u"auth/verify-otp"_s
                                   << QJsonObject{{u"email"_s, u" a@example.com"_s},
                                                  {u"code"_s, u"012345"_s}};
        QTest::newRow("resendOtp") << Operation([](AuthStore& s) {
            return discardResult(s.resendOtp(u"a@example.com"_s));
        }) << u"auth/resend-otp"_s << QJsonObject{{u"email"_s, u"a@example.com"_s}};
        // Capitals and the trailing space have to reach the server unchanged, so lower-casing or
        // trimming in the store would fail this row.
        QTest::newRow("forgotPassword")
            << Operation([](AuthStore& s) { return discardResult(s.forgotPassword(u"A@Example.com "_s)); })
            << u"auth/forgot-password"_s << QJsonObject{{u"email"_s, u"A@Example.com "_s}};
        QTest::newRow("resetPassword") << Operation([](AuthStore& s) {
            return discardResult(s.resetPassword(u"a@example.com"_s, u"999999"_s, u" New Secret1 "_s));
        }) << u"auth/reset-password"_s
                                       << QJsonObject{{u"email"_s, u"a@example.com"_s},
                                                      {u"code"_s, u"999999"_s},
                                                      {u"newPassword"_s, u" New Secret1 "_s}};
    }

    // One reply serves every row, since these operations all answer with a MessageResponse.
    void messageBodies() {
        QFETCH(Operation, operation);
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);

        server.enqueue("POST", path, FixtureResponse::json(200, R"({"message":"Done"})"));
        auto outcome = TaskOutcome<void>::start(operation(*store));
        QVERIFY(outcome->waitDone());
        QVERIFY(outcome->succeeded());

        const QList<FixtureRequest> sent = server.requests("POST", path);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].json().object(), body);
        // init() has stored an access token, so a missing header means that the operation did not
        // ask for authentication, not that there was nothing to attach.
        QVERIFY(!sent[0].hasHeader("Authorization"));
        QVERIFY(!sent[0].hasQuery);
        QCOMPARE(sent[0].header("Content-Type"), std::optional<QByteArray>("application/json"));
    }

    // Only the message is read, and its absence is still a success.
    void messageResponseWithoutMessage() {
        // The body is valid JSON without a "message" key, so the optional must come back empty and
        // no decoding error may be raised.
        server.enqueue("POST", u"auth/forgot-password"_s, FixtureResponse::json(200, R"({"status":"OK"})"));
        auto outcome = TaskOutcome<MessageResponse>::start(store->forgotPassword(u"a@example.com"_s));
        QVERIFY(outcome->waitDone());
        QVERIFY(outcome->succeeded());
        QVERIFY(!outcome->value()->message);
    }

    // A 401 is an answer like any other here: no refresh, no expiry, no token touched, no state change.
    void unauthorizedIsReportedAsIs_data() {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("path");
        for (const auto& [name, op] : signedOutOperations())
            QTest::newRow(name) << op.run << op.path;
    }

    void unauthorizedIsReportedAsIs() {
        QFETCH(Operation, operation);
        QFETCH(QString, path);

        server.enqueue("POST", path,
                       FixtureResponse::json(401, samples::error(401, u"Invalid code"_s, u"BAD_OTP"_s)));
        // The spies are set up after init() has cleared the expiry and before the operation
        // starts, so they count just the signals of this call.
        QSignalSpy expiry(&SessionEvents::shared(), &SessionEvents::expiredAtChanged);
        QSignalSpy phaseChanges(store.get(), &AuthStore::phaseChanged);
        QSignalSpy userChanges(store.get(), &AuthStore::userChanged);

        auto outcome = TaskOutcome<void>::start(operation(*store));
        QVERIFY(outcome->waitDone());
        // The pointer is null when the task succeeded or failed with another type, so it is
        // checked before the fields are read.
        const APIError* error = outcome->errorAs<APIError>();
        QVERIFY(error);
        QCOMPARE(error->message, u"Invalid code"_s);
        QCOMPARE(error->code, std::optional(u"BAD_OTP"_s));
        QCOMPARE(error->httpStatus, std::optional(401));

        // A single request shows that the call was not repeated after the 401, and the next line
        // that no refresh was tried, although a refresh token was there to use.
        QCOMPARE(server.count("POST", path), 1);
        QCOMPARE(server.count("POST", u"auth/refresh"_s), 0);
        QCOMPARE(expiry.count(), 0);
        QCOMPARE(storedToken(*tokens, TokenStore::accessToken), std::optional(u"stored-access"_s));
        QCOMPARE(storedToken(*tokens, TokenStore::refreshToken), std::optional(u"stored-refresh"_s));
        QCOMPARE(phaseChanges.count(), 0);
        QCOMPARE(userChanges.count(), 0);
    }

    void transportFailureIsPassedOn() {
        // The HTTP client may resend once on a dropped connection; every attempt is dropped.
        FixtureResponse dropped;
        // Set as the fallback and not queued once, so the outcome does not depend on how many
        // attempts are made.
        dropped.dropConnection = true;
        server.setFallback("POST", u"auth/verify-otp"_s, dropped);
        auto outcome = TaskOutcome<MessageResponse>::start(store->verifyOtp(u"a@example.com"_s, u"123456"_s));
        QVERIFY(outcome->waitDone());
        // With no HTTP answer there is no status or code to report, so the failure has to arrive
        // as a TransportError, distinct from the APIError of a 401.
        QVERIFY(outcome->errorAs<TransportError>());
    }
};

QTEST_GUILESS_MAIN(AccountOperationsTest)
#include "tst_accountoperations.moc"
