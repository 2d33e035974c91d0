// A signed-out session stays signed out: answers that arrive for an ended session (a token
// refresh, GET auth/me) change nothing, and never touch the next session's tokens or user.
// The server holds each of those answers until the test has signed out (and in again).

#include "apiclient.h"
#include "authstore.h"
#include "fixtureserver.h"
#include "sessionevents.h"
#include "storetestsupport.h"
#include "taskoutcome.h"
#include "tokenaccess.h"
#include "tokenstore.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The two login answers differ in both tokens and in the user's id, name and email, so a value
// left over from one session can't be mistaken for the other's.
const QByteArray firstLogin =
    R"({"accessToken":"first-access","refreshToken":"first-refresh","user":)"
    R"({"id":"u-1","fullName":"Asha Rao","email":"asha@example.com","role":"EMPLOYEE",)"
    R"("status":"APPROVED"}})";
const QByteArray secondLogin =
    R"({"accessToken":"second-access","refreshToken":"second-refresh","user":)"
    R"({"id":"u-2","fullName":"Ben Ode","email":"ben@example.com","role":"EMPLOYEE",)"
    R"("status":"APPROVED"}})";
// The same record as in firstLogin, without tokens: the answer to GET auth/me. If it were stored
// after the second sign-in, the user's id would read u-1 instead of u-2.
const QByteArray firstUser =
    R"({"id":"u-1","fullName":"Asha Rao","email":"asha@example.com","role":"EMPLOYEE","status":"APPROVED"})";
// These tokens occur in neither login answer, so finding "first-access-2" anywhere proves that the
// held refresh was used.
const QByteArray firstRefreshed = R"({"accessToken":"first-access-2","refreshToken":"first-refresh-2"})";

} // namespace

class SessionIsolationTest : public QObject {
    Q_OBJECT

private:
    // Shared by all tests and kept listening between them; init() only empties its routes and its
    // record of requests.
    FixtureServer server;
    // This and the next three are rebuilt for each test. Each is constructed from the one before
    // it, so the order here, in init() and (reversed) in cleanup() has to stay in step.
    std::unique_ptr<RecordingSecretStore> secrets;
    std::unique_ptr<TokenStore> tokens;
    std::unique_ptr<APIClient> api;
    std::unique_ptr<AuthStore> auth;

    void signIn(const QByteArray& answer) {
        server.enqueue("POST", u"auth/login"_s, FixtureResponse::json(200, answer));
        auto outcome = TaskOutcome<void>::start(auth->login(u"someone@example.com"_s, u"pw"_s));
        QVERIFY(outcome->waitDone());
        QVERIFY(outcome->succeeded());
        QCOMPARE(auth->phase(), AuthStore::signedIn);
    }

    // The first user's request meets a 401; its refresh is then held by `gate`.
    std::shared_ptr<TaskOutcome<void>> firstUserRefreshHeldBy(const std::shared_ptr<FixtureGate>& gate) {
        // The first answer makes the client ask for new tokens, and the second is the answer to
        // that. Only the refresh waits for the gate, so any other request made meanwhile is
        // answered normally.
        server.enqueue("GET", u"attendance/me"_s,
                       FixtureResponse::json(401, samples::error(401, u"expired"_s)));
        server.enqueue("POST", u"auth/refresh"_s, FixtureResponse::json(200, firstRefreshed).heldBy(gate));
        auto outcome = TaskOutcome<void>::start(
            api->sendWithoutResult(u"attendance/me"_s, u"GET"_s, {}, std::nullopt, APIClient::Auth::bearer));
        // QVERIFY leaves its function with a plain return, which a function returning a pointer
        // can't contain; the lambda gives it a void one. Once the wait ends, the refresh has
        // reached the server and the outcome handed back is still unfinished.
        [&] { QVERIFY(server.waitForRequests("POST", u"auth/refresh"_s, 1)); }();
        return outcome;
    }

    // One entry for each recorded request, in order of arrival; a request without the header adds
    // an empty entry.
    QList<QByteArray> bearersSent() const {
        QList<QByteArray> out;
        for (const FixtureRequest& r : server.requests())
            out.append(r.header("Authorization").value_or(QByteArray()));
        return out;
    }

private slots:
    // Runs before each test. SessionEvents is shared by the whole process, so an expiry noted by
    // one test would otherwise still be there in the next.
    void init() {
        server.reset();
        secrets = std::make_unique<RecordingSecretStore>();
        tokens = std::make_unique<TokenStore>(*secrets);
        api = std::make_unique<APIClient>(server.baseURL(), *tokens);
        auth = std::make_unique<AuthStore>(*api);
        SessionEvents::shared().setExpiredAt(std::nullopt);
    }

    // Users go before what they use: the store first, the secrets last.
    void cleanup() {
        auth.reset();
        api.reset();
        tokens.reset();
        secrets.reset();
    }

    void refreshAnsweredAfterSignOutStoresNothing() {
        signIn(firstLogin);
        auto gate = std::make_shared<FixtureGate>();
        auto request = firstUserRefreshHeldBy(gate);

        // Signing out has to come before the gate opens, otherwise the refresh would be answered
        // for a session that is still alive.
        auth->logout();
        gate->open();
        QVERIFY(request->waitDone());
        QVERIFY(!request->succeeded());
        // The checks below look for things that must not happen. The pause runs the event loop, so
        // that a late write or a repeated request would have happened by then.
        QTest::qWait(50);

        // Nothing of the refreshed pair was kept: the next start finds no session.
        QVERIFY(secrets->items().isEmpty());
        QCOMPARE(storedToken(*tokens, TokenStore::accessToken), std::nullopt);
        QCOMPARE(auth->phase(), AuthStore::signedOut);
        // The request was not repeated with the refreshed token.
        QCOMPARE(server.count("GET", u"attendance/me"_s), 1);
    }

    void refreshAnsweredAfterAnotherSignInKeepsTheNewSession() {
        signIn(firstLogin);
        auto gate = std::make_shared<FixtureGate>();
        auto request = firstUserRefreshHeldBy(gate);

        auth->logout();
        // Completes while the first refresh is still held, so the old answer arrives when a new
        // pair is already stored.
        signIn(secondLogin);
        gate->open();
        QVERIFY(request->waitDone());
        QVERIFY(!request->succeeded());
        QTest::qWait(50);

        QCOMPARE(storedToken(*tokens, TokenStore::accessToken), std::optional(u"second-access"_s));
        QCOMPARE(storedToken(*tokens, TokenStore::refreshToken), std::optional(u"second-refresh"_s));
        // Two entries for the two tokens just read; anything more would be left over from the
        // first session.
        QCOMPARE(secrets->items().size(), 2);

        // The second user's punch goes out with the second user's token, and the first user's
        // request was never sent with it.
        server.enqueue("POST", u"attendance/punch"_s, FixtureResponse::json(200, samples::punchLate));
        auto punch = TaskOutcome<void>::start(api->sendWithoutResult(
            u"attendance/punch"_s, u"POST"_s, {}, QJsonObject{{u"lat"_s, 1.0}}, APIClient::Auth::bearer));
        QVERIFY(punch->waitDone());
        QVERIFY(punch->succeeded());
        QCOMPARE(server.requests("POST", u"attendance/punch"_s).first().header("Authorization"),
                 std::optional<QByteArray>("Bearer second-access"));
        QCOMPARE(server.count("GET", u"attendance/me"_s), 1);
        QVERIFY(!bearersSent().contains("Bearer first-access-2"));
    }

    void lateProfileAnswerDoesNotShowThePreviousUser() {
        signIn(firstLogin);
        auto gate = std::make_shared<FixtureGate>();
        server.enqueue("GET", u"auth/me"_s, FixtureResponse::json(200, firstUser).heldBy(gate));
        auto reload = TaskOutcome<void>::start(auth->refreshUser());
        QVERIFY(server.waitForRequests("GET", u"auth/me"_s, 1));

        auth->logout();
        signIn(secondLogin);
        // Made only after the second sign-in, so the changes caused by logout and login aren't
        // counted. From here on, any signal would come from the late profile.
        QSignalSpy userChanges(auth.get(), &AuthStore::userChanged);
        gate->open();
        // Only the end of the reload matters here; whether it counts as a success is left open.
        QVERIFY(reload->waitDone());
        QTest::qWait(50);

        QCOMPARE(userChanges.count(), 0);
        QVERIFY(auth->user());
        QCOMPARE(auth->user()->id, u"u-2"_s);
        QCOMPARE(auth->user()->email, u"ben@example.com"_s);
    }
};

// Runs the tests under a QCoreApplication: they need an event loop for network and timers, but no
// display.
QTEST_GUILESS_MAIN(SessionIsolationTest)
#include "tst_sessionisolation.moc"
