// The 401 -> one shared refresh -> one repeat logic, every refresh outcome, and the expiry
// announcement, under the real client against a scripted server on 127.0.0.1.

#include "netfixture.h"
#include "tokenaccess.h"

#include "sessionevents.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

namespace {

// Drives the client through expired access tokens and checks what becomes of the request, the
// stored tokens and the session. A NetFixture supplies the scripted server, the client and a
// secret store that logs its use; a test stores a token pair, scripts the answers and starts the
// call through TaskOutcome. After waitDone it compares the typed result, the requests the server
// saw and the state of the store. SessionEvents is shared by the whole process, so a test that
// watches it makes its own spy before the call and counts signals from there.
const QByteArray newPair = R"({"accessToken":"new-access","refreshToken":"new-refresh"})";

// GET auth/me that accepts only the given bearer token.
FixtureServer::Handler acceptOnly(QByteArray bearer) {
    return [bearer](const FixtureRequest& r) {
        // A request without the header compares unequal and is refused like one with the wrong
        // token. With "new-access" as the accepted token, "Bearer old-access" gets the 401 and
        // "Bearer new-access" gets the user.
        if (r.header("Authorization") == "Bearer " + bearer)
            return userAnswer();
        return refusal(401, "Token expired");
    };
}

// The coroutine keeps just the pointer, so the client must outlive the task. An error in the first
// refresh leaves the coroutine at that point, and the second is then not started.
QCoro::Task<void> refreshTwiceInARow(APIClient* api) {
    co_await api->refreshTokens();
    // The first job is over by now, so this must start a new one rather than join it.
    co_await api->refreshTokens();
}

} // namespace

// A slot ending in _data supplies the rows for the slot of the same name, which Qt Test then runs
// once per row. The tests build their own fixtures, so the shared SessionEvents object is what
// carries over from one to the next.
class TokenRefreshTest : public QObject {
    Q_OBJECT

private slots:
    void refreshThenRepeatWithTheNewToken();
    void secondUnauthorizedIsNotRefreshedAgain();
    void noRefreshWithoutRefreshToken_data();
    void noRefreshWithoutRefreshToken();
    void refusedRefreshEndsTheSession_data();
    void refusedRefreshEndsTheSession();
    void passingRefreshFailureKeepsTheSession_data();
    void passingRefreshFailureKeepsTheSession();
    void refreshTransportFailureKeepsTheSession_data();
    void refreshTransportFailureKeepsTheSession();
    void repeatAfterRefreshIsSentOnce();
    void undecodablePairKeepsTheSession_data();
    void undecodablePairKeepsTheSession();
    void concurrentUnauthorizedShareOneRefresh();
    void concurrentWaitersShareARefusal();
    void unauthorizedAfterAFinishedRefreshStartsANewOne();
    void waiterResumesAfterTheJobIsCleared();
    void refreshTokenGoneBeforeTheJobReadsIt();
    void expiredAtNotifiesEveryAssignment();
};

void TokenRefreshTest::refreshThenRepeatWithTheNewToken() {
    NetFixture f;
    f.storeTokens("old-access", "old-refresh");
    // The answer depends on the token and not on the order of requests, so a repeat that still
    // carried the old token would be refused and the call would fail.
    f.server.setHandler("GET", "auth/me", acceptOnly("new-access"));
    f.server.enqueue("POST", "auth/refresh", FixtureResponse::json(200, newPair));
    QSignalSpy expired(&SessionEvents::shared(), &SessionEvents::expiredAtChanged);

    auto outcome = TaskOutcome<AuthUser>::start(
        f.api.send<AuthUser>("auth/me", "GET", {}, std::nullopt, APIClient::Auth::bearer));
    QVERIFY(outcome->waitDone());
    QVERIFY(outcome->succeeded());
    QCOMPARE(outcome->value()->id, QStringLiteral("u1"));

    const QList<FixtureRequest> me = f.server.requests("GET", "auth/me");
    // QCOMPARE returns from the test on a mismatch, which keeps the indexing below within the
    // list.
    QCOMPARE(me.size(), 2);
    QCOMPARE(me[0].header("Authorization"), std::optional<QByteArray>("Bearer old-access"));
    QCOMPARE(me[1].header("Authorization"), std::optional<QByteArray>("Bearer new-access"));

    // The refresh request: only Content-Type of our own, the stored refresh token in the body.
    const QList<FixtureRequest> refresh = f.server.requests("POST", "auth/refresh");
    QCOMPARE(refresh.size(), 1);
    QCOMPARE(refresh[0].header("Content-Type"), std::optional<QByteArray>("application/json"));
    QVERIFY(!refresh[0].hasHeader("Accept"));
    QVERIFY(!refresh[0].hasHeader("Authorization"));
    QCOMPARE(refresh[0].json().object(), (QJsonObject{{"refreshToken", "old-refresh"}}));

    // Both replaced, access token first.
    QCOMPARE(storedToken(f.tokens, TokenStore::accessToken), std::optional<QString>("new-access"));
    QCOMPARE(storedToken(f.tokens, TokenStore::refreshToken), std::optional<QString>("new-refresh"));
    // The filter drops the reads, whose number is of no interest here, and keeps the order of the
    // writes. Tokens put in place by storeTokens do not appear in this list, so what remains is
    // the client's own work: a remove and an add per token.
    const QStringList writes = f.secrets.log.filter(QRegularExpression("^(add|remove) "));
    QCOMPARE(writes, (QStringList{"remove accessToken", "add accessToken new-access", "remove refreshToken",
                                  "add refreshToken new-refresh"}));
    QCOMPARE(expired.count(), 0);
    QCOMPARE(f.liveReplies(), 0);
}

void TokenRefreshTest::secondUnauthorizedIsNotRefreshedAgain() {
    // The two queued refusals answer the first request and its repeat. The refresh would succeed
    // as often as it is asked, so the counts at the end, two requests and one refresh, show that
    // the client itself stops after one round.
    NetFixture f;
    f.storeTokens("old-access", "old-refresh");
    // Qt treats a challenge as a request for credentials; none are given, and the 401 stands.
    f.server.enqueue("GET", "auth/me", refusal(401, "Token expired").withHeader("WWW-Authenticate", "Basic realm=\"api\""));
    f.server.enqueue("GET", "auth/me",
                     FixtureResponse::json(401, R"({"message":"Account suspended","error":"SUSPENDED"})"));
    f.server.setFallback("POST", "auth/refresh", FixtureResponse::json(200, newPair));

    auto outcome = TaskOutcome<AuthUser>::start(
        f.api.send<AuthUser>("auth/me", "GET", {}, std::nullopt, APIClient::Auth::bearer));
    QVERIFY(outcome->waitDone());
    const APIError* error = outcome->errorAs<APIError>();
    QVERIFY(error);
    // The error comes from the second 401. The first one's "Token expired" is dropped once the
    // refresh has succeeded.
    QCOMPARE(error->message, QStringLiteral("Account suspended"));
    QCOMPARE(error->code, std::optional<QString>("SUSPENDED"));
    QCOMPARE(error->httpStatus, std::optional<int>(401));
    QCOMPARE(f.server.count("POST", "auth/refresh"), 1);
    QCOMPARE(f.server.count("GET", "auth/me"), 2);
}

void TokenRefreshTest::noRefreshWithoutRefreshToken_data() {
    QTest::addColumn<bool>("auth");
    QTest::addColumn<std::optional<QString>>("storedRefresh");

    // A refresh needs both a call that carries the bearer token and a stored refresh token. Each
    // row takes away one of the two.
    QTest::newRow("authenticated, no refresh token") << true << std::optional<QString>();
    QTest::newRow("not authenticated, refresh token stored") << false << std::optional<QString>("old-refresh");
}

void TokenRefreshTest::noRefreshWithoutRefreshToken() {
    QFETCH(bool, auth);
    QFETCH(std::optional<QString>, storedRefresh);

    NetFixture f;
    f.storeTokens("old-access", storedRefresh);
    f.server.setFallback("GET", "auth/me", FixtureResponse::json(401, R"({"message":"Sign in first","error":"UNAUTHORIZED"})"));
    // A refresh would work if it were tried, so the count of 0 below means the client did not ask.
    f.server.setFallback("POST", "auth/refresh", FixtureResponse::json(200, newPair));

    auto outcome = TaskOutcome<AuthUser>::start(f.api.send<AuthUser>(
        "auth/me", "GET", {}, std::nullopt, (auth ? APIClient::Auth::bearer : APIClient::Auth::none)));
    QVERIFY(outcome->waitDone());
    const APIError* error = outcome->errorAs<APIError>();
    QVERIFY(error);
    // With no refresh to make, the server's own 401 reaches the caller unchanged, message and code
    // included.
    QCOMPARE(error->message, QStringLiteral("Sign in first"));
    QCOMPARE(error->code, std::optional<QString>("UNAUTHORIZED"));
    QCOMPARE(error->httpStatus, std::optional<int>(401));
    QCOMPARE(f.server.count("POST", "auth/refresh"), 0);
    QCOMPARE(f.server.count("GET", "auth/me"), 1);
    // A 401 alone does not end the session: the access token is still stored afterwards.
    QCOMPARE(storedToken(f.tokens, TokenStore::accessToken), std::optional<QString>("old-access"));
}

void TokenRefreshTest::refusedRefreshEndsTheSession_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    // The server's refusal of the refresh token, however it is worded.
    QTest::newRow("401") << 401 << QByteArray(R"({"message":"Refresh token revoked","error":"REVOKED"})");
    QTest::newRow("400") << 400 << QByteArray(R"({"message":"Bad token"})");
    // With no body there is nothing to decode, so the status alone has to mark this as a refusal.
    QTest::newRow("403 empty") << 403 << QByteArray();
    QTest::newRow("422") << 422 << QByteArray(R"({"message":"Unknown token","error":"INVALID_REFRESH_TOKEN"})");
}

void TokenRefreshTest::refusedRefreshEndsTheSession() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    NetFixture f;
    f.storeTokens("old-access", "old-refresh");
    f.server.setFallback("GET", "auth/me", refusal(401, "Token expired"));
    f.server.setFallback("POST", "auth/refresh", FixtureResponse::json(status, body));
    // The spy has to exist before the call, since it records just the signals sent after its
    // creation.
    QSignalSpy expired(&SessionEvents::shared(), &SessionEvents::expiredAtChanged);

    // Taken right before the call and again right after it, so that the announced instant can be
    // checked without knowing it exactly.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    auto outcome = TaskOutcome<AuthUser>::start(
        f.api.send<AuthUser>("auth/me", "GET", {}, std::nullopt, APIClient::Auth::bearer));
    QVERIFY(outcome->waitDone());
    const QDateTime after = QDateTime::currentDateTimeUtc();

    const APIError* error = outcome->errorAs<APIError>();
    QVERIFY(error);
    // The refresh answer's own message is never used, whatever its status.
    QCOMPARE(error->message, QStringLiteral("Session expired. Please sign in again."));
    QCOMPARE(error->code, std::optional<QString>("REFRESH_FAILED"));
    // The status is that of the request that failed, not of the refresh. In the row "422" the
    // refresh answers 422 and the caller still sees 401.
    QCOMPARE(error->httpStatus, std::optional<int>(401));

    QCOMPARE(storedToken(f.tokens, TokenStore::accessToken), std::nullopt);
    QCOMPARE(storedToken(f.tokens, TokenStore::refreshToken), std::nullopt);
    const QStringList writes = f.secrets.log.filter(QRegularExpression("^(add|remove) "));
    // Two removals and no add: the old pair is cleared and nothing takes its place.
    QCOMPARE(writes, (QStringList{"remove accessToken", "remove refreshToken"}));

    QCOMPARE(expired.count(), 1);
    const std::optional<QDateTime> at = SessionEvents::shared().expiredAt();
    QVERIFY(at);
    QVERIFY(*at >= before && *at <= after);
    QCOMPARE(SessionEvents::shared().expiredAtValue(), *at);
    // After a refusal there is no token to repeat the request with, so the server sees it once.
    QCOMPARE(f.server.count("GET", "auth/me"), 1);
    QCOMPARE(f.liveReplies(), 0);
}

// A server error, a proxy's 502 during a deploy or a rate limit says nothing of the session: it
// stays, and the request fails with what the server said.
void TokenRefreshTest::passingRefreshFailureKeepsTheSession_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    // What the caller must be told. A JSON body supplies its own message; a body that is not JSON
    // leaves a text made from the status, so the 502 page becomes "Request failed (502).".
    QTest::addColumn<QString>("message");

    QTest::newRow("500 html") << 500 << QByteArray("<html>Internal error</html>") << u"Request failed (500)."_qs;
    QTest::newRow("502 from the proxy") << 502 << QByteArray("<html>Bad Gateway</html>") << u"Request failed (502)."_qs;
    QTest::newRow("503 with a message")
        << 503 << QByteArray(R"({"message":"Down for maintenance","error":"DATABASE_UNAVAILABLE"})")
        << u"Down for maintenance"_qs;
    QTest::newRow("408") << 408 << QByteArray(R"({"message":"Too slow"})") << u"Too slow"_qs;
    QTest::newRow("429") << 429 << QByteArray(R"({"message":"Slow down"})") << u"Slow down"_qs;
}

void TokenRefreshTest::passingRefreshFailureKeepsTheSession() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);

    NetFixture f;
    f.storeTokens("old-access", "old-refresh");
    f.server.setFallback("GET", "auth/me", refusal(401, "Token expired"));
    f.server.setFallback("POST", "auth/refresh", FixtureResponse::json(status, body));
    QSignalSpy expired(&SessionEvents::shared(), &SessionEvents::expiredAtChanged);

    auto outcome = TaskOutcome<AuthUser>::start(
        f.api.send<AuthUser>("auth/me", "GET", {}, std::nullopt, APIClient::Auth::bearer));
    QVERIFY(outcome->waitDone());
    const APIError* error = outcome->errorAs<APIError>();
    QVERIFY(error);
    QCOMPARE(error->message, message);
    // Here the status of the refresh answer is passed on, unlike after a refusal, where the caller
    // gets 401. A 503 from the refresh thus reaches the caller as 503.
    QCOMPARE(error->httpStatus, std::optional<int>(status));
    QCOMPARE(storedToken(f.tokens, TokenStore::accessToken), std::optional<QString>("old-access"));
    QCOMPARE(storedToken(f.tokens, TokenStore::refreshToken), std::optional<QString>("old-refresh"));
    // Equal values alone would also fit a pair that was removed and written back. An empty list of
    // writes rules that out.
    QVERIFY(f.secrets.log.filter(QRegularExpression("^(add|remove) ")).isEmpty());
    QCOMPARE(expired.count(), 0);
    QCOMPARE(f.liveReplies(), 0);
}

void TokenRefreshTest::refreshTransportFailureKeepsTheSession_data() {
    // Chooses what a second refresh request would meet: another closed connection, or a refusal
    // that would end the session.
    QTest::addColumn<bool>("secondAttemptRefused");

    QTest::newRow("every attempt dropped") << false;
    // The server has taken the refresh token when the connection closes; sending it again would
    // present a used token, which the server takes for theft and answers by ending the session.
    QTest::newRow("a second attempt would be refused") << true;
}

void TokenRefreshTest::refreshTransportFailureKeepsTheSession() {
    QFETCH(bool, secondAttemptRefused);

    NetFixture f;
    f.storeTokens("old-access", "old-refresh");
    f.server.setFallback("GET", "auth/me", refusal(401, "Token expired"));
    FixtureResponse drop;
    drop.dropConnection = true;
    // The queued answer serves the first refresh request, and the fallback stands ready for a
    // second. In the second row a re-send would show up three ways: in the request count, in the
    // missing tokens and in the expiry signal.
    f.server.enqueue("POST", "auth/refresh", drop);
    f.server.setFallback("POST", "auth/refresh", secondAttemptRefused ? refusal(401, "Refresh token reused") : drop);
    QSignalSpy expired(&SessionEvents::shared(), &SessionEvents::expiredAtChanged);

    auto outcome = TaskOutcome<AuthUser>::start(
        f.api.send<AuthUser>("auth/me", "GET", {}, std::nullopt, APIClient::Auth::bearer));
    QVERIFY(outcome->waitDone());
    // Give a re-send, were there one, time to reach the server.
    QTest::qWait(200);
    const TransportError* error = outcome->errorAs<TransportError>();
    QVERIFY(error);
    // The caller gets the refresh's transport error, not the 401 that led to the refresh.
    QCOMPARE(error->networkError, int(QNetworkReply::RemoteHostClosedError));
    QCOMPARE(error->errorDescription(), QStringLiteral("The connection was lost before the server answered."));
    QCOMPARE(f.server.count("POST", "auth/refresh"), 1);
    QCOMPARE(storedToken(f.tokens, TokenStore::accessToken), std::optional<QString>("old-access"));
    QCOMPARE(storedToken(f.tokens, TokenStore::refreshToken), std::optional<QString>("old-refresh"));
    QCOMPARE(expired.count(), 0);
    // Without a new token the request itself is not repeated either.
    QCOMPARE(f.server.count("GET", "auth/me"), 1);
    QCOMPARE(f.liveReplies(), 0);
}

// The repeat after a refresh is the one repeat there is: when its connection closes, it is not
// sent a third time.
void TokenRefreshTest::repeatAfterRefreshIsSentOnce() {
    NetFixture f;
    f.storeTokens("old-access", "old-refresh");
    const QJsonObject body{{"lat", 51.5}, {"lng", -0.12}, {"deviceId", "DEV-1"}, {"isMockLocation", false}};
    // The requests meet these answers in order: a 401 that starts the refresh, then a closed
    // connection for the repeat. The fallback would answer a third request with success, so a
    // hidden re-send would turn the expected error into a result.
    f.server.enqueue("POST", "attendance/punch", refusal(401, "Token expired"));
    FixtureResponse drop;
    drop.dropConnection = true;
    f.server.enqueue("POST", "attendance/punch", drop);
    f.server.setFallback("POST", "attendance/punch", FixtureResponse::json(201, R"({"type":"OUT"})"));
    f.server.setFallback("POST", "auth/refresh", FixtureResponse::json(200, newPair));

    auto outcome = TaskOutcome<void>::start(
        f.api.sendWithoutResult("attendance/punch", "POST", {}, body, APIClient::Auth::bearer));
    QVERIFY(outcome->waitDone());
    QTest::qWait(200);
    const TransportError* error = outcome->errorAs<TransportError>();
    QVERIFY(error);
    QCOMPARE(error->networkError, int(QNetworkReply::RemoteHostClosedError));

    const QList<FixtureRequest> punches = f.server.requests("POST", "attendance/punch");
    QCOMPARE(punches.size(), 2);
    QCOMPARE(punches[0].header("Authorization"), std::optional<QByteArray>("Bearer old-access"));
    QCOMPARE(punches[1].header("Authorization"), std::optional<QByteArray>("Bearer new-access"));
    // The repeat has to carry the whole body again, although the first request has already sent
    // it.
    QCOMPARE(punches[1].json().object(), body);
    QCOMPARE(f.server.count("POST", "auth/refresh"), 1);
    // The refresh itself went through; only the repeat was lost.
    QCOMPARE(storedToken(f.tokens, TokenStore::refreshToken), std::optional<QString>("new-refresh"));
    QCOMPARE(f.liveReplies(), 0);
}

void TokenRefreshTest::undecodablePairKeepsTheSession_data() {
    QTest::addColumn<QByteArray>("body");

    // The rows all arrive with status 200, so the body alone decides. This one holds a usable
    // access token, and it must still not be stored without its partner.
    QTest::newRow("missing refresh token") << QByteArray(R"({"accessToken":"new-access"})");
    QTest::newRow("number instead of text") << QByteArray(R"({"accessToken":1,"refreshToken":"r"})");
    QTest::newRow("null") << QByteArray("null");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("html") << QByteArray("<html>ok</html>");
}

void TokenRefreshTest::undecodablePairKeepsTheSession() {
    QFETCH(QByteArray, body);

    NetFixture f;
    f.storeTokens("old-access", "old-refresh");
    f.server.setFallback("GET", "auth/me", refusal(401, "Token expired"));
    f.server.setFallback("POST", "auth/refresh", FixtureResponse::json(200, body));
    QSignalSpy expired(&SessionEvents::shared(), &SessionEvents::expiredAtChanged);

    auto outcome = TaskOutcome<AuthUser>::start(
        f.api.send<AuthUser>("auth/me", "GET", {}, std::nullopt, APIClient::Auth::bearer));
    QVERIFY(outcome->waitDone());
    // The decoder's own error, not turned into "Unexpected response from server.".
    QVERIFY(outcome->errorAs<DecodeError>());
    QVERIFY(!outcome->errorAs<APIError>());
    QCOMPARE(storedToken(f.tokens, TokenStore::accessToken), std::optional<QString>("old-access"));
    QCOMPARE(storedToken(f.tokens, TokenStore::refreshToken), std::optional<QString>("old-refresh"));
    // The pair has to be decoded before the first write. Otherwise a bad answer could leave the
    // store with the old access token already removed.
    QVERIFY(f.secrets.log.filter(QRegularExpression("^(add|remove) ")).isEmpty());
    QCOMPARE(expired.count(), 0);
}

void TokenRefreshTest::concurrentUnauthorizedShareOneRefresh() {
    NetFixture f;
    f.storeTokens("old-access", "old-refresh");
    f.server.setHandler("GET", "auth/me", acceptOnly("new-access"));
    // Slow enough that all three 401s arrive while it is in flight.
    f.server.setFallback("POST", "auth/refresh", FixtureResponse::json(200, newPair).after(300ms));

    QList<std::shared_ptr<TaskOutcome<AuthUser>>> outcomes;
    // The calls are all started before the first wait, so they go out with the old token and their
    // refusals fall within the same refresh.
    for (int i = 0; i < 3; ++i)
        outcomes.append(TaskOutcome<AuthUser>::start(
            f.api.send<AuthUser>("auth/me", "GET", {}, std::nullopt, APIClient::Auth::bearer)));
    for (const auto& outcome : outcomes) {
        QVERIFY(outcome->waitDone());
        QVERIFY(outcome->succeeded());
    }

    QCOMPARE(f.server.count("POST", "auth/refresh"), 1);
    const QList<FixtureRequest> me = f.server.requests("GET", "auth/me");
    // Three calls make two requests each: one with the old token and, after the shared refresh,
    // one with the new.
    QCOMPARE(me.size(), 6);
    int withOld = 0;
    int withNew = 0;
    for (const FixtureRequest& r : me) {
        // The comparison adds 1 when it holds and 0 when it does not.
        withOld += r.header("Authorization") == "Bearer old-access";
        withNew += r.header("Authorization") == "Bearer new-access";
    }
    QCOMPARE(withOld, 3);
    QCOMPARE(withNew, 3);
    QCOMPARE(f.liveReplies(), 0);
}

void TokenRefreshTest::concurrentWaitersShareARefusal() {
    NetFixture f;
    f.storeTokens("old-access", "old-refresh");
    f.server.setFallback("GET", "auth/me", refusal(401, "Token expired"));
    // The delay keeps the refresh open long enough for both calls to be waiting on it when the
    // refusal comes.
    f.server.setFallback("POST", "auth/refresh", refusal(401, "Revoked").after(300ms));
    QSignalSpy expired(&SessionEvents::shared(), &SessionEvents::expiredAtChanged);

    auto first = TaskOutcome<AuthUser>::start(
        f.api.send<AuthUser>("auth/me", "GET", {}, std::nullopt, APIClient::Auth::bearer));
    // The second call goes through sendWithoutResult, so the two ways of sending are shown to wait
    // on the same refresh.
    auto second = TaskOutcome<void>::start(
        f.api.sendWithoutResult("auth/me", "GET", {}, std::nullopt, APIClient::Auth::bearer));
    QVERIFY(first->waitDone());
    QVERIFY(second->waitDone());
    // errorAs gives null for an outcome of another kind, so the pointer is checked before it is
    // used.
    for (const APIError* error : {first->errorAs<APIError>(), second->errorAs<APIError>()}) {
        QVERIFY(error);
        QCOMPARE(error->code, std::optional<QString>("REFRESH_FAILED"));
    }
    QCOMPARE(f.server.count("POST", "auth/refresh"), 1);
    // Two calls fail but the session ends once, so listeners hear of it once.
    QCOMPARE(expired.count(), 1);
}

void TokenRefreshTest::unauthorizedAfterAFinishedRefreshStartsANewOne() {
    NetFixture f;
    f.storeTokens("access-0", "refresh-0");
    int issued = 0;
    f.server.setHandler("POST", "auth/refresh", [&issued](const FixtureRequest&) {
        ++issued;
        const QByteArray n = QByteArray::number(issued);
        // The pieces join into one JSON object. The first refresh yields "access-1" and
        // "refresh-1", the second "access-2" and "refresh-2".
        return FixtureResponse::json(200, R"({"accessToken":"access-)" + n + R"(","refreshToken":"refresh-)" + n + R"("})");
    });
    // Each token is good for one answer only.
    f.server.setHandler("GET", "auth/me", [](const FixtureRequest& r) {
        // Static, so that the set keeps its contents from one request to the next.
        static QSet<QByteArray> used;
        const QByteArray bearer = r.header("Authorization").value_or(QByteArray());
        // In round 1 access-0 is refused, the refresh brings access-1, and the repeat uses it up.
        // In round 2 access-1 is refused as used, and a second refresh brings access-2.
        if (bearer == "Bearer access-0" || used.contains(bearer))
            return refusal(401, "Token expired");
        used.insert(bearer);
        return userAnswer();
    });

    for (int round = 1; round <= 2; ++round) {
        auto outcome = TaskOutcome<AuthUser>::start(
            f.api.send<AuthUser>("auth/me", "GET", {}, std::nullopt, APIClient::Auth::bearer));
        QVERIFY(outcome->waitDone());
        QVERIFY(outcome->succeeded());
        // The count grows by one per round. Had the finished refresh been kept and joined again,
        // it would stay at 1 in the second round.
        QCOMPARE(f.server.count("POST", "auth/refresh"), round);
    }
    // The second refresh sent the token the first one stored.
    QCOMPARE(f.server.requests("POST", "auth/refresh")[1].json().object(), (QJsonObject{{"refreshToken", "refresh-1"}}));
    QCOMPARE(storedToken(f.tokens, TokenStore::refreshToken), std::optional<QString>("refresh-2"));
}

void TokenRefreshTest::waiterResumesAfterTheJobIsCleared() {
    NetFixture f;
    f.storeTokens("old-access", "old-refresh");
    f.server.setFallback("POST", "auth/refresh", FixtureResponse::json(200, newPair));

    // Calls the refresh directly, with no 401 before it, so the count depends on nothing but the
    // two awaits.
    auto outcome = TaskOutcome<void>::start(refreshTwiceInARow(&f.api));
    QVERIFY(outcome->waitDone());
    QVERIFY(outcome->succeeded());
    QCOMPARE(f.server.count("POST", "auth/refresh"), 2);
    // The second job reads the store anew and sends the token that the first job saved, not the
    // "old-refresh" it began with.
    QCOMPARE(f.server.requests("POST", "auth/refresh")[1].json().object(), (QJsonObject{{"refreshToken", "new-refresh"}}));
}

void TokenRefreshTest::refreshTokenGoneBeforeTheJobReadsIt() {
    NetFixture f;
    f.storeTokens("old-access", "old-refresh");
    f.server.setFallback("GET", "auth/me", refusal(401, "Token expired"));
    f.server.setFallback("POST", "auth/refresh", FixtureResponse::json(200, newPair));
    // A sign-out lands right after the pipeline has seen the refresh token.
    f.secrets.onRead = [&f](const QString& account) {
        if (account == TokenStore::refreshToken) {
            f.secrets.onRead = nullptr;
            f.secrets.removeItem(TokenStore::service, TokenStore::refreshToken);
        }
    };
    QSignalSpy expired(&SessionEvents::shared(), &SessionEvents::expiredAtChanged);

    auto outcome = TaskOutcome<AuthUser>::start(
        f.api.send<AuthUser>("auth/me", "GET", {}, std::nullopt, APIClient::Auth::bearer));
    QVERIFY(outcome->waitDone());
    const APIError* error = outcome->errorAs<APIError>();
    QVERIFY(error);
    // The refresh token is looked up twice, once to decide on a refresh and once by the job that
    // sends it. Here the first look finds it and the second does not, which gives an error of its
    // own: neither the server's "Token expired" nor REFRESH_FAILED.
    QCOMPARE(error->message, QStringLiteral("Session expired."));
    QCOMPARE(error->code, std::optional<QString>("NO_REFRESH"));
    QCOMPARE(error->httpStatus, std::optional<int>(401));
    QCOMPARE(f.server.count("POST", "auth/refresh"), 0);
    // The server has refused nothing, so no expiry is announced and the access token is left in
    // place.
    QCOMPARE(expired.count(), 0);
    QCOMPARE(storedToken(f.tokens, TokenStore::accessToken), std::optional<QString>("old-access"));

    // Called directly with nothing stored, the same.
    auto direct = TaskOutcome<void>::start(f.api.refreshTokens());
    QVERIFY(direct->waitDone());
    QVERIFY(direct->errorAs<APIError>());
    QCOMPARE(direct->errorAs<APIError>()->code, std::optional<QString>("NO_REFRESH"));
    QCOMPARE(expired.count(), 0);
}

void TokenRefreshTest::expiredAtNotifiesEveryAssignment() {
    SessionEvents& events = SessionEvents::shared();
    QSignalSpy spy(&events, &SessionEvents::expiredAtChanged);
    // A fixed instant in the past, so that the expiries announced further down compare as later.
    const QDateTime at = QDateTime(QDate(2025, 3, 14), QTime(9, 5), Qt::UTC);

    events.setExpiredAt(at);
    // The same value again must still send the signal. With a check for change, a second expiry at
    // an equal instant would go unheard.
    events.setExpiredAt(at);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(events.expiredAt(), std::optional<QDateTime>(at));
    // The property hands out a plain QDateTime, where the getter returns an optional.
    QCOMPARE(events.property("expiredAt").toDateTime(), at);

    // Two refused refreshes in a row are both announced, the second with a later instant.
    NetFixture f;
    f.server.setFallback("GET", "auth/me", refusal(401, "Token expired"));
    f.server.setFallback("POST", "auth/refresh", refusal(401, "Revoked"));
    std::optional<QDateTime> previous;
    for (int round = 0; round < 2; ++round) {
        // The refusal removes both tokens, so they are stored anew for the second round; without
        // them there would be no refresh to refuse.
        f.storeTokens("old-access", "old-refresh");
        auto outcome = TaskOutcome<AuthUser>::start(
            f.api.send<AuthUser>("auth/me", "GET", {}, std::nullopt, APIClient::Auth::bearer));
        QVERIFY(outcome->waitDone());
        // The two assignments above account for 2 signals and each round adds one: 3 after the
        // first round, 4 after the second.
        QCOMPARE(spy.count(), 3 + round);
        // An empty optional compares less than any value, so this also fails when no instant is
        // set.
        QVERIFY(events.expiredAt() > at);
        // The first round has nothing to compare with. Equality is allowed because both refusals
        // can fall within the same millisecond.
        if (previous)
            QVERIFY(*events.expiredAt() >= *previous);
        previous = events.expiredAt();
    }
}

// Runs on a QCoreApplication, which gives the network code its event loop without needing a
// display.
QTEST_GUILESS_MAIN(TokenRefreshTest)
#include "tst_tokenrefresh.moc"
