// The request pipeline under the real client against a scripted server on 127.0.0.1: how
// requests are built, how answers are judged, and how the transport can fail.

#include "netfixture.h"
#include "tokenaccess.h"

#include "sessionevents.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <limits>

namespace {

// The three ways of calling the client that the answer tests compare. It is also the type of a
// test data column, so it needs the metatype declaration further down.
enum class Call { send, sendOptional, sendWithoutResult };

// Starts one call of the given kind and waits for it; returns the error (null on success) and,
// for the optional kind, whether a value came back.
struct CallResult {
    std::exception_ptr error;
    // Stays false for sendWithoutResult, which has no value to report, so rows that expect "done"
    // and rows that expect "absent" both compare against false.
    bool hasValue = false;
};

// Sends a GET without authentication, so a 401 cannot start a token refresh here. A call that
// never finishes ends the whole run through qFatal: QVERIFY leaves the function with a bare
// return, which a function returning CallResult cannot use.
CallResult runCall(APIClient& api, Call call, const QString& path) {
    CallResult result;
    switch (call) {
    case Call::send: {
        auto outcome = TaskOutcome<AuthUser>::start(
            api.send<AuthUser>(path, "GET", {}, std::nullopt, APIClient::Auth::none));
        if (!outcome->waitDone())
            qFatal("call did not finish");
        result.error = outcome->error();
        // A plain send has no way to succeed without a record, so success and having a value are
        // the same thing here.
        result.hasValue = outcome->succeeded();
        break;
    }
    case Call::sendOptional: {
        auto outcome = TaskOutcome<std::optional<AuthUser>>::start(
            api.send<std::optional<AuthUser>>(path, "GET", {}, std::nullopt, APIClient::Auth::none));
        if (!outcome->waitDone())
            qFatal("call did not finish");
        result.error = outcome->error();
        // Two levels have to be told apart: the call may succeed and still carry nothing. A 200
        // with the body null gives succeeded() true and has_value() false, which is reported as no
        // error and no value.
        result.hasValue = outcome->succeeded() && outcome->value()->has_value();
        break;
    }
    case Call::sendWithoutResult: {
        auto outcome = TaskOutcome<void>::start(
            api.sendWithoutResult(path, "GET", {}, std::nullopt, APIClient::Auth::none));
        if (!outcome->waitDone())
            qFatal("call did not finish");
        result.error = outcome->error();
        break;
    }
    }
    return result;
}

// Finds out an exception's type the only way an exception_ptr allows, by throwing it again and
// catching it. The match is returned as a copy, so it stays valid after the pointer is gone. No
// error and an error of another type both give nullopt, so a test that needs one kind of error
// only has to check that the result is set.
template<class E>
std::optional<E> errorAs(std::exception_ptr error) {
    // Rethrowing a null exception_ptr is undefined behaviour, so success has to be sorted out
    // before the try.
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const E& e) {
        return e;
    } catch (...) {
        return std::nullopt;
    }
}

// What a request that Qt was stopped from sending again fails with.
const QString connectionLost = QStringLiteral("The connection was lost before the server answered.");

// A port on 127.0.0.1 that nothing listens on.
quint16 closedPort() {
    // Listening on port 0 lets the system pick a free port. The number has to be read before
    // close(), because a server that is not listening reports port 0.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace

// The data tables store their columns as QVariants, which need the type declared to Qt. The macro
// specialises a Qt template, so it has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Call)
Q_DECLARE_METATYPE(APIClient::Query)

class RequestPipelineTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs the private slots in the order they are declared. A slot whose name ends in
    // _data is not a test itself: it fills the table for the slot of the same name, which then
    // runs once for each row, with a new fixture each time.
    void urlBuilding_data();
    void urlBuilding();
    void baseUrlWithTrailingSlash();
    void headersPerCallKind_data();
    void headersPerCallKind();
    void bodyIsCompactJson();
    void unencodableBodyIsNotSent();
    void successAnswers_data();
    void successAnswers();
    void refusedAnswers_data();
    void refusedAnswers();
    void serverNotListening();
    void connectionDroppedWithoutAnswer_data();
    void connectionDroppedWithoutAnswer();
    void redirects_data();
    void redirects();
    void postRedirectCarriesItsBodyOnce_data();
    void postRedirectCarriesItsBodyOnce();
    void deadlineStopsADrippingServer();
    void silenceTripsTheInactivityTimeout();
    void baseUrlRule_data();
    void baseUrlRule();
    void destroyingTheClientCancelsOutstandingRequests();
    void sharedClient();
};

void RequestPipelineTest::urlBuilding_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<APIClient::Query>("query");
    QTest::addColumn<QString>("expectedPath");
    // Kept apart from the raw query because an empty raw query alone cannot tell "/api/auth/login"
    // from "/api/auth/login?". Without query items the URL must not end in a bare question mark.
    QTest::addColumn<bool>("expectQuestionMark");
    QTest::addColumn<QString>("expectedRawQuery");

    QTest::newRow("plain") << "auth/login" << APIClient::Query{} << "/api/auth/login" << false << "";
    // Slashes around the path are dropped and those inside it are kept, so "/auth/login/" and
    // "auth/login" both come out as "/api/auth/login", with the /api taken from the base URL.
    QTest::newRow("leading and trailing slash") << "/auth/login/" << APIClient::Query{} << "/api/auth/login" << false << "";
    QTest::newRow("several slashes") << "//auth/login//" << APIClient::Query{} << "/api/auth/login" << false << "";
    QTest::newRow("nested path") << "attendance/me/summary" << APIClient::Query{} << "/api/attendance/me/summary" << false << "";
    QTest::newRow("one query item") << "attendance/me/summary" << APIClient::Query{{"month", "2025-03"}}
                                    << "/api/attendance/me/summary" << true << "month=2025-03";
    // Items keep the order they were given in, and '-' and '.' pass through unencoded, as they
    // have no special meaning in a query.
    QTest::newRow("two query items") << "attendance/distance" << APIClient::Query{{"lat", "-33.868"}, {"lng", "151.2093"}}
                                     << "/api/attendance/distance" << true << "lat=-33.868&lng=151.2093";
    // Every character with a meaning in a query is encoded, '+' included (many servers read it as a space).
    QTest::newRow("reserved characters") << "search" << APIClient::Query{{"q x", "a b&c=d+e/é?#"}} << "/api/search"
                                         << true << "q%20x=a%20b%26c%3Dd%2Be%2F%C3%A9%3F%23";
    // A path cannot smuggle in a query of its own.
    QTest::newRow("question mark in path") << "auth/me?admin=1" << APIClient::Query{} << "/api/auth/me?admin=1" << false << "";
}

void RequestPipelineTest::urlBuilding() {
    QFETCH(QString, path);
    QFETCH(APIClient::Query, query);
    QFETCH(QString, expectedPath);
    QFETCH(bool, expectQuestionMark);
    QFETCH(QString, expectedRawQuery);

    NetFixture f;
    // The answer is registered under the expected path, so the success checked below already
    // depends on the URL being right. The comparisons after it show what was sent instead when it
    // is not.
    f.server.setFallback("GET", expectedPath, userAnswer());
    auto outcome = TaskOutcome<AuthUser>::start(
        f.api.send<AuthUser>(path, "GET", query, std::nullopt, APIClient::Auth::none));
    QVERIFY(outcome->waitDone());
    QVERIFY(outcome->succeeded());

    QCOMPARE(f.server.requests().size(), 1);
    const FixtureRequest r = f.server.requests().first();
    QCOMPARE(r.path, expectedPath);
    QCOMPARE(r.hasQuery, expectQuestionMark);
    QCOMPARE(r.rawQuery, expectedRawQuery);
    // The raw text shows how the query was encoded, and this shows that nothing was lost: each
    // value has to decode back to what the caller passed. The '+' in "a b&c=d+e/é?#" travels as
    // %2B and must return as a plus, not as a space.
    for (const auto& [name, value] : query)
        QCOMPARE(r.query.queryItemValue(name, QUrl::FullyDecoded), value);
    // Checked after the outcome is in: a call that has finished must not leave a network reply
    // behind.
    QCOMPARE(f.liveReplies(), 0);
}

void RequestPipelineTest::baseUrlWithTrailingSlash() {
    FixtureServer server;
    MemorySecretStore secrets;
    TokenStore tokens(secrets);
    // The base URL now ends in "/api/" and the path below starts with a slash. Simply joining them
    // would give "/api//auth/me", while the server must see "/api/auth/me".
    APIClient api(QUrl(server.baseURL().toString() + u'/'), tokens);
    server.setFallback("GET", "auth/me", userAnswer());

    auto outcome = TaskOutcome<AuthUser>::start(
        api.send<AuthUser>("/auth/me", "GET", {}, std::nullopt, APIClient::Auth::none));
    QVERIFY(outcome->waitDone());
    QVERIFY(outcome->succeeded());
    QCOMPARE(server.requests().first().path, QStringLiteral("/api/auth/me"));
}

void RequestPipelineTest::headersPerCallKind_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<bool>("withBody");
    QTest::addColumn<bool>("auth");
    // nullopt means that nothing is stored, which is a different case from an empty string that is
    // stored. The last row covers the second one.
    QTest::addColumn<std::optional<QString>>("storedAccess");
    QTest::addColumn<QByteArray>("expectedAuthorization"); // empty: no header
    // Whether the secret store is asked for the access token at all. A call without authentication
    // must leave the store alone even when a token is there, as in the first two rows.
    QTest::addColumn<bool>("expectAccessRead");

    const std::optional<QString> none;
    const std::optional<QString> token = QStringLiteral("tok-123");
    QTest::newRow("GET, no auth") << QByteArray("GET") << false << false << token << QByteArray() << false;
    QTest::newRow("POST with body, no auth") << QByteArray("POST") << true << false << token << QByteArray() << false;
    QTest::newRow("POST without body") << QByteArray("POST") << false << false << none << QByteArray() << false;
    QTest::newRow("GET, auth, token stored") << QByteArray("GET") << false << true << token << QByteArray("Bearer tok-123") << true;
    QTest::newRow("POST with body, auth") << QByteArray("POST") << true << true << token << QByteArray("Bearer tok-123") << true;
    // A missing token does not stop the call: the store is read, nothing is found, and the request
    // goes out without an Authorization header for the server to judge.
    QTest::newRow("auth without a token") << QByteArray("GET") << false << true << none << QByteArray() << true;
    // A stored value that may not go into a header counts as not stored.
    QTest::newRow("auth with an empty token")
        << QByteArray("GET") << false << true << std::optional<QString>(QString()) << QByteArray() << true;
}

void RequestPipelineTest::headersPerCallKind() {
    QFETCH(QByteArray, method);
    QFETCH(bool, withBody);
    QFETCH(bool, auth);
    QFETCH(std::optional<QString>, storedAccess);
    QFETCH(QByteArray, expectedAuthorization);
    QFETCH(bool, expectAccessRead);

    NetFixture f;
    // A refresh token is stored in every row, so the check at the end that nobody read it is about
    // the client's behaviour and not about an empty store.
    f.storeTokens(storedAccess, QStringLiteral("refresh"));
    f.server.setFallback(method, "auth/me", userAnswer());
    const std::optional<QJsonObject> body =
        withBody ? std::optional<QJsonObject>(QJsonObject{{"email", "ada@example.com"}}) : std::nullopt;

    auto outcome = TaskOutcome<AuthUser>::start(
        f.api.send<AuthUser>("auth/me", QString::fromLatin1(method), {}, body,
                             (auth ? APIClient::Auth::bearer : APIClient::Auth::none)));
    QVERIFY(outcome->waitDone());
    QVERIFY(outcome->succeeded());

    QCOMPARE(f.server.requests().size(), 1);
    const FixtureRequest r = f.server.requests().first();
    QCOMPARE(r.method, method);
    QCOMPARE(r.header("Accept"), std::optional<QByteArray>("application/json"));
    if (withBody) {
        QCOMPARE(r.header("Content-Type"), std::optional<QByteArray>("application/json"));
        QCOMPARE(r.json().object(), *body);
    } else {
        // A Content-Type describes a body, so a request without one must not carry the header,
        // whether it is a GET or a POST.
        QVERIFY(!r.hasHeader("Content-Type"));
        QVERIFY(r.body.isEmpty());
    }
    // Some servers trim trailing header whitespace; compare trimmed.
    QCOMPARE(r.header("Authorization").value_or(QByteArray()).trimmed(), expectedAuthorization);
    // The comparison above turns a missing header into an empty value, so it would also accept a
    // header that was sent empty. This line insists that the header is really absent when none is
    // expected.
    QCOMPARE(r.hasHeader("Authorization"), !expectedAuthorization.isEmpty());
    // The store logs each read with the account's name, which makes an unneeded lookup visible
    // even though the request itself would look the same.
    QCOMPARE(f.secrets.log.contains(u"read accessToken"_qs), expectAccessRead);
    // Only a 401 tests for the refresh token.
    QVERIFY(!f.secrets.log.contains(u"read refreshToken"_qs));
}

void RequestPipelineTest::bodyIsCompactJson() {
    NetFixture f;
    f.server.setFallback("POST", "auth/login", userAnswer());
    // One text outside ASCII, one fraction and one nested object. No key or value contains a space
    // or a line break, and the whitespace check below relies on that when this body is changed.
    const QJsonObject body{{"email", "zoë@example.com"}, {"lat", 51.5}, {"nested", QJsonObject{{"ok", true}}}};

    auto outcome = TaskOutcome<AuthUser>::start(
        f.api.send<AuthUser>("auth/login", "POST", {}, body, APIClient::Auth::none));
    QVERIFY(outcome->waitDone());
    QVERIFY(outcome->succeeded());

    const QByteArray sent = f.server.requests().first().body;
    // Compared as parsed objects, since the order of members carries no meaning in JSON.
    QCOMPARE(QJsonDocument::fromJson(sent).object(), body);
    QVERIFY2(!sent.contains(' ') && !sent.contains('\n'), sent.constData());
    // The two escapes are the UTF-8 bytes of 'ë'. A hex escape runs on for as long as hex digits
    // follow, and the '@' ends this one. A letter from a to f in its place would be swallowed.
    QVERIFY(sent.contains("zo\xc3\xab@example.com")); // UTF-8, not escaped
}

// JSON has no way to write NaN or infinity, and QJsonDocument writes null in their place. Sending
// that would report a punch without a latitude, so the call has to fail with EncodeError before
// anything reaches the network.
void RequestPipelineTest::unencodableBodyIsNotSent() {
    NetFixture f;
    f.server.setFallback("POST", "attendance/punch", userAnswer());
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        const QJsonObject body{{"lat", bad}, {"lng", 1.0}};
        auto outcome = TaskOutcome<AuthUser>::start(
            f.api.send<AuthUser>("attendance/punch", "POST", {}, body, APIClient::Auth::bearer));
        QVERIFY(outcome->waitDone());
        QVERIFY(outcome->errorAs<EncodeError>());
    }
    // A request sent by mistake needs a moment to arrive. Counting at once could find zero too
    // early.
    QTest::qWait(50);
    QCOMPARE(f.server.requests().size(), 0);
}

void RequestPipelineTest::successAnswers_data() {
    QTest::addColumn<Call>("call");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected"); // "value", "absent", "done" or "unexpected"

    // Well-formed JSON that lacks members the record needs. It has to fail for the optional kind
    // as well: an optional result allows null in place of a record, not an incomplete record.
    const QByteArray wrong = R"({"id":"u1","fullName":"Ada"})";
    QTest::newRow("send, record") << Call::send << 200 << userJson << "value";
    QTest::newRow("send, empty body") << Call::send << 200 << QByteArray() << "unexpected";
    QTest::newRow("send, null") << Call::send << 200 << QByteArray("null") << "unexpected";
    QTest::newRow("send, missing member") << Call::send << 200 << wrong << "unexpected";
    QTest::newRow("send, html") << Call::send << 200 << QByteArray("<html>ok</html>") << "unexpected";
    QTest::newRow("send, 201 record") << Call::send << 201 << userJson << "value";
    // A 204 counts as success, yet send promises a record and there is none to give, so the caller
    // gets an error that carries status 204.
    QTest::newRow("send, 204 empty") << Call::send << 204 << QByteArray() << "unexpected";
    QTest::newRow("optional, record") << Call::sendOptional << 200 << userJson << "value";
    QTest::newRow("optional, null") << Call::sendOptional << 200 << QByteArray("null") << "absent";
    QTest::newRow("optional, null with spaces") << Call::sendOptional << 200 << QByteArray(" null\n") << "absent";
    // An empty body is not the same as null: only an explicit null means "no value", and nothing
    // at all is an answer the client cannot read.
    QTest::newRow("optional, empty body") << Call::sendOptional << 200 << QByteArray() << "unexpected";
    QTest::newRow("optional, missing member") << Call::sendOptional << 200 << wrong << "unexpected";
    QTest::newRow("without result, record") << Call::sendWithoutResult << 200 << userJson << "done";
    QTest::newRow("without result, empty") << Call::sendWithoutResult << 200 << QByteArray() << "done";
    QTest::newRow("without result, null") << Call::sendWithoutResult << 200 << QByteArray("null") << "done";
    // A call without a result does not look at the body of a successful answer, so even text that
    // is not JSON is fine.
    QTest::newRow("without result, garbage") << Call::sendWithoutResult << 200 << QByteArray("<html>") << "done";
    QTest::newRow("without result, 204") << Call::sendWithoutResult << 204 << QByteArray() << "done";
}

void RequestPipelineTest::successAnswers() {
    QFETCH(Call, call);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);

    NetFixture f;
    f.server.setFallback("GET", "auth/me", FixtureResponse::json(status, body));
    const CallResult result = runCall(f.api, call, "auth/me");

    if (expected == u"unexpected") {
        // The status was a success and only the body was wrong, so the error has a fixed message,
        // no code from the server, and the real status, for example 201 or 204 and not a made-up
        // failure.
        const auto error = errorAs<APIError>(result.error);
        QVERIFY(error);
        QCOMPARE(error->message, QStringLiteral("Unexpected response from server."));
        QCOMPARE(error->code, std::nullopt);
        QCOMPARE(error->httpStatus, std::optional<int>(status));
    } else {
        QVERIFY(!result.error);
        // Only "value" rows expect true. For "absent" and "done" the missing error is the success,
        // and no value may be reported.
        QCOMPARE(result.hasValue, expected == u"value");
    }
    QCOMPARE(f.liveReplies(), 0);
}

void RequestPipelineTest::refusedAnswers_data() {
    QTest::addColumn<Call>("call");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    QTest::addColumn<std::optional<QString>>("code");

    const std::optional<QString> none;
    // A body that holds no readable message gives a sentence built from the status, so no markup
    // from an error page is shown to the user.
    QTest::newRow("html 500") << Call::send << 500 << QByteArray("<html><body>Oops</body></html>")
                              << "Request failed (500)." << none;
    QTest::newRow("empty 502") << Call::sendOptional << 502 << QByteArray() << "Request failed (502)." << none;
    // The text shown comes from the "message" member and the code from the "error" member. Without
    // an "error" member the code stays unset, as in the next row.
    QTest::newRow("server message and code") << Call::send << 403
                                             << QByteArray(R"({"statusCode":403,"message":"Not yours","error":"FORBIDDEN"})")
                                             << "Not yours" << std::optional<QString>("FORBIDDEN");
    // The server may send several messages as a list. They are joined with a comma and a space
    // into one sentence, in the order they came.
    QTest::newRow("message list") << Call::sendWithoutResult << 400
                                  << QByteArray(R"({"message":["email is empty","password is short"]})")
                                  << "email is empty, password is short" << none;
    QTest::newRow("sign-in 401 without auth") << Call::send << 401
                                              << QByteArray(R"({"message":"Wrong password","error":"BAD_CREDENTIALS"})")
                                              << "Wrong password" << std::optional<QString>("BAD_CREDENTIALS");
    // A redirect status without a target cannot be followed, so it is treated like any other
    // refusal and keeps its own status of 302.
    QTest::newRow("redirect status without location") << Call::send << 302 << QByteArray() << "Request failed (302)." << none;
}

void RequestPipelineTest::refusedAnswers() {
    QFETCH(Call, call);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    QFETCH(std::optional<QString>, code);

    NetFixture f;
    // With both tokens stored a refresh would be possible, which gives the check below for zero
    // refreshes its meaning in the 401 row.
    f.storeTokens("access", "refresh");
    FixtureResponse answer{status, body, {}, {}, false, {}};
    // Error pages are sent as what they are, so the client meets a content type other than JSON as
    // well as a body it cannot parse.
    if (body.startsWith('<'))
        answer.withHeader("Content-Type", "text/html");
    f.server.setFallback("GET", "auth/me", answer);

    const CallResult result = runCall(f.api, call, "auth/me");
    const auto error = errorAs<APIError>(result.error);
    QVERIFY(error);
    QCOMPARE(error->message, message);
    QCOMPARE(error->code, code);
    QCOMPARE(error->httpStatus, std::optional<int>(status));
    QCOMPARE(error->errorDescription(), message);
    // Not authenticated calls: a 401 is just a refusal.
    QCOMPARE(f.server.count("POST", "auth/refresh"), 0);
    // A refusal is final for these calls: the request reaches the server once and is not repeated.
    QCOMPARE(f.server.count("GET", "auth/me"), 1);
    QCOMPARE(f.liveReplies(), 0);
}

void RequestPipelineTest::serverNotListening() {
    MemorySecretStore secrets;
    TokenStore tokens(secrets);
    APIClient api(QUrl(QStringLiteral("http://127.0.0.1:%1/api").arg(closedPort())), tokens);

    auto outcome = TaskOutcome<AuthUser>::start(
        api.send<AuthUser>("auth/me", "GET", {}, std::nullopt, APIClient::Auth::none));
    QVERIFY(outcome->waitDone());
    // The pointer is null when the call succeeded or failed with another type, so it has to be
    // checked before use.
    const TransportError* error = outcome->errorAs<TransportError>();
    QVERIFY(error);
    QCOMPARE(error->networkError, int(QNetworkReply::ConnectionRefusedError));
    QVERIFY(!error->errorDescription().isEmpty());
    // An APIError stands for an answer from the server and has its HTTP status. Here nothing
    // answered, so the failure must keep the transport's own type.
    QVERIFY(!outcome->errorAs<APIError>());
}

void RequestPipelineTest::connectionDroppedWithoutAnswer_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("withBody");
    QTest::addColumn<bool>("laterAttemptsAnswered"); // false: every attempt is dropped
    QTest::addColumn<bool>("afterAnEarlierDrop"); // another request on the client lost its connection first
    // How often this method and path reach the server, with any re-send counted. A GET that Qt
    // repeats once counts 2.
    QTest::addColumn<int>("expectedSends");
    QTest::addColumn<bool>("succeeds");

    // Qt's own behaviour for a GET: once the connection closes before any answer, it sends the
    // request once more on a new connection. That answer stands; if it is dropped too, the
    // request fails with Qt's RemoteHostClosedError and Qt's own description. The allowance for
    // sending again comes back only with an answer: after a drop it is spent, and the next drop
    // fails at once.
    QTest::newRow("GET, sent again, second answer stands")
        << QByteArray("GET") << "attendance/today" << false << true << false << 2 << true;
    // Both sends are dropped: the first one and the single repeat by Qt. There is no third, so the
    // count is 2 and the call fails.
    QTest::newRow("GET, every attempt dropped")
        << QByteArray("GET") << "attendance/today" << false << false << false << 2 << false;
    // An answer is ready for a second attempt, but none comes: the earlier request used up the
    // allowance, so this GET is sent once and fails on its first drop.
    QTest::newRow("GET after an earlier drop, not sent again")
        << QByteArray("GET") << "attendance/today" << false << true << true << 1 << false;
    // A POST may have been carried out before the connection closed: it is never sent again,
    // even when a second attempt would have been answered, and fails the same way whether or not
    // Qt would have sent it again.
    QTest::newRow("punch, not sent again")
        << QByteArray("POST") << "attendance/punch" << true << true << false << 1 << false;
    QTest::newRow("punch, every attempt dropped")
        << QByteArray("POST") << "attendance/punch" << true << false << false << 1 << false;
    QTest::newRow("punch after an earlier drop")
        << QByteArray("POST") << "attendance/punch" << true << true << true << 1 << false;
    // The rule goes by the method and not by the body: an empty POST can have an effect on the
    // server too, here another code being sent out.
    QTest::newRow("POST without a body, not sent again")
        << QByteArray("POST") << "auth/resend-otp" << false << true << false << 1 << false;
}

void RequestPipelineTest::connectionDroppedWithoutAnswer() {
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(bool, withBody);
    QFETCH(bool, laterAttemptsAnswered);
    QFETCH(bool, afterAnEarlierDrop);
    QFETCH(int, expectedSends);
    QFETCH(bool, succeeds);

    NetFixture f;
    f.storeTokens("access", "refresh");
    FixtureResponse drop;
    drop.dropConnection = true;
    // The earlier request uses a path of its own, so its sends are not counted in expectedSends.
    // It is waited for first, because the drop must have happened before the request under test
    // starts.
    if (afterAnEarlierDrop) {
        f.server.setFallback("GET", "auth/me", drop);
        auto earlier = TaskOutcome<void>::start(
            f.api.sendWithoutResult("auth/me", "GET", {}, std::nullopt, APIClient::Auth::none));
        QVERIFY(earlier->waitDone());
        QVERIFY(earlier->errorAs<TransportError>());
    }
    // The queued answer serves the first attempt and the fallback serves those after it. In the
    // rows with laterAttemptsAnswered, a POST sent again would therefore succeed and be noticed.
    f.server.enqueue(method, path, drop);
    f.server.setFallback(method, path, laterAttemptsAnswered ? userAnswer() : drop);
    const std::optional<QJsonObject> body =
        withBody ? std::optional<QJsonObject>(QJsonObject{{"lat", 51.5}, {"lng", -0.12}}) : std::nullopt;

    auto outcome = TaskOutcome<void>::start(
        f.api.sendWithoutResult(path, QString::fromLatin1(method), {}, body, APIClient::Auth::bearer));
    QVERIFY(outcome->waitDone());
    // Give a re-send, were there one, time to reach the server.
    QTest::qWait(200);

    QCOMPARE(f.server.count(method, path), expectedSends);
    // Each copy that arrived must carry the whole body, a repeated one included. For requests
    // without a body, both sides are an empty object.
    for (const FixtureRequest& r : f.server.requests(method, path))
        QCOMPARE(r.json().object(), body.value_or(QJsonObject()));
    // A lost connection says nothing about the token. It must not start a refresh, and the check
    // further down makes sure the stored access token is still there.
    QCOMPARE(f.server.count("POST", "auth/refresh"), 0);
    if (succeeds) {
        QVERIFY(outcome->succeeded());
    } else {
        const TransportError* error = outcome->errorAs<TransportError>();
        QVERIFY(error);
        // GET and POST end with the same error number, so code that looks at the number need not
        // care who stopped the repeat. Only the description differs.
        QCOMPARE(error->networkError, int(QNetworkReply::RemoteHostClosedError));
        QVERIFY(!error->errorDescription().isEmpty());
        // Our own sentence only where we stopped Qt from sending again; a GET keeps Qt's.
        QCOMPARE(error->errorDescription() == connectionLost, method == "POST");
    }
    QCOMPARE(storedToken(f.tokens, TokenStore::accessToken), std::optional<QString>("access"));
    QCOMPARE(f.liveReplies(), 0);
}

void RequestPipelineTest::redirects_data() {
    QTest::addColumn<QString>("target"); // "same path", "other port", "other host name"
    QTest::addColumn<bool>("followed");

    QTest::newRow("same origin is followed") << "same origin" << true;
    QTest::newRow("other port is not followed") << "other port" << false;
    QTest::newRow("other host name is not followed") << "other host name" << false;
}

void RequestPipelineTest::redirects() {
    QFETCH(QString, target);
    QFETCH(bool, followed);

    NetFixture f;
    // A second server on the same address has another port, and that alone makes it another
    // origin.
    FixtureServer other;
    f.storeTokens("secret-access", "refresh");
    // Both possible targets are ready to answer, so a redirect followed by mistake would show up
    // as a request there and as a successful call.
    other.setFallback("GET", "auth/me", userAnswer());
    f.server.setFallback("GET", "moved/me", userAnswer());

    QUrl location;
    // The last case points back to the very same server and port, under the name localhost instead
    // of 127.0.0.1. An origin is compared by scheme, host name and port as written, so it still
    // counts as another one.
    if (target == u"same origin")
        location = f.server.url("moved/me");
    else if (target == u"other port")
        location = other.url("auth/me");
    else
        location = QUrl(QStringLiteral("http://localhost:%1/api/moved/me").arg(f.server.port()));
    f.server.setFallback("GET", "auth/me",
                         FixtureResponse{302, {}, {{"Location", location.toEncoded()}}, {}, false, {}});

    auto outcome = TaskOutcome<AuthUser>::start(
        f.api.send<AuthUser>("auth/me", "GET", {}, std::nullopt, APIClient::Auth::bearer));
    QVERIFY(outcome->waitDone());

    if (followed) {
        QVERIFY(outcome->succeeded());
        QCOMPARE(f.server.count("GET", "moved/me"), 1);
        // Within one origin the token goes along. Without it the redirected request would arrive
        // unauthenticated.
        QCOMPARE(f.server.requests("GET", "moved/me").first().header("Authorization"),
                 std::optional<QByteArray>("Bearer secret-access"));
    } else {
        // The bearer token never reaches another origin: the redirect is refused outright.
        QCOMPARE(other.requests().size(), 0);
        QCOMPARE(f.server.count("GET", "moved/me"), 0);
        const TransportError* error = outcome->errorAs<TransportError>();
        QVERIFY(error);
        // This is the error Qt reports when its redirect policy refuses a target. The caller sees
        // a failed transport, not a 302 from the server.
        QCOMPARE(error->networkError, int(QNetworkReply::InsecureRedirectError));
    }
    QCOMPARE(f.liveReplies(), 0);
}

void RequestPipelineTest::postRedirectCarriesItsBodyOnce_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("targetAnswers"); // false: the target drops the connection

    QTest::newRow("307") << 307 << true;
    QTest::newRow("308") << 308 << true;
    QTest::newRow("307, target drops the connection") << 307 << false;
}

// A 307 or 308 asks for the same POST, body and all, at another URL: the server has not acted
// on it, so it is followed. The redirected POST is still sent only once.
void RequestPipelineTest::postRedirectCarriesItsBodyOnce() {
    QFETCH(int, status);
    QFETCH(bool, targetAnswers);

    NetFixture f;
    const QJsonObject body{{"lat", 51.5}, {"lng", -0.12}, {"deviceId", "DEV-1"}};
    f.server.setFallback(
        "POST", "attendance/punch",
        FixtureResponse{status, {}, {{"Location", f.server.url("v2/punch").toEncoded()}}, {}, false, {}});
    FixtureResponse drop;
    drop.dropConnection = true;
    // Only the first POST to the new URL gets the chosen answer. The fallback below would answer a
    // second one, so in the dropping row a re-send would turn the expected failure into a success
    // and make the count 2.
    f.server.enqueue("POST", "v2/punch", targetAnswers ? userAnswer() : drop);
    f.server.setFallback("POST", "v2/punch", userAnswer());

    auto outcome = TaskOutcome<AuthUser>::start(
        f.api.send<AuthUser>("attendance/punch", "POST", {}, body, APIClient::Auth::none));
    QVERIFY(outcome->waitDone());
    // Leaves time for an unwanted second POST to arrive before the requests are counted.
    QTest::qWait(200);

    QCOMPARE(f.server.count("POST", "attendance/punch"), 1);
    const QList<FixtureRequest> moved = f.server.requests("POST", "v2/punch");
    QCOMPARE(moved.size(), 1);
    QCOMPARE(moved[0].json().object(), body);
    // The headers that describe the body have to follow it to the new URL, or the server could not
    // tell that it is JSON.
    QCOMPARE(moved[0].header("Content-Type"), std::optional<QByteArray>("application/json"));
    if (targetAnswers) {
        QVERIFY(outcome->succeeded());
    } else {
        const TransportError* error = outcome->errorAs<TransportError>();
        QVERIFY(error);
        QCOMPARE(error->networkError, int(QNetworkReply::RemoteHostClosedError));
        // The ban on sending a POST again also holds after a redirect, with the same sentence as
        // for a direct request.
        QCOMPARE(error->errorDescription(), connectionLost);
    }
    QCOMPARE(f.liveReplies(), 0);
}

// A server that answers the headers at once and then one byte of the body every 50 ms: never
// silent for long, never finished.
class DrippingServer : public QTcpServer {
public:
    DrippingServer() {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so they are taken until
            // nextPendingConnection() returns null.
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    // The blank line marks the end of the request's headers, and nothing is
                    // answered before it has been seen.
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    // At one byte every 50 ms the promised 100000 bytes would take 5000 seconds,
                    // so the answer cannot complete within the test.
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n");
                    // The timer belongs to the socket and is destroyed with it, so it cannot write
                    // to a socket that is gone.
                    auto* drip = new QTimer(socket);
                    connect(drip, &QTimer::timeout, socket, [socket] { socket->write(" "); });
                    drip->start(50);
                });
            }
        });
    }
};

// The two limits are inactivity (1000 ms) and the whole request (600 ms). Bytes come every 50 ms,
// so the inactivity limit is never reached, and after 600 ms, about 12 bytes into the body, only
// the overall deadline can end the call. Without it, a server that keeps trickling could hold a
// call for as long as it likes.
void RequestPipelineTest::deadlineStopsADrippingServer() {
    DrippingServer server;
    MemorySecretStore secrets;
    TokenStore tokens(secrets);
    APIClient api(QUrl(QStringLiteral("http://127.0.0.1:%1/api").arg(server.serverPort())), tokens,
                  APIClient::Timeouts{1000ms, 600ms});

    auto outcome = TaskOutcome<std::optional<AuthUser>>::start(
        api.send<std::optional<AuthUser>>("auth/me", "GET", {}, std::nullopt, APIClient::Auth::none));
    QVERIFY(outcome->waitDone(10000));
    const TransportError* error = outcome->errorAs<TransportError>();
    QVERIFY(error);
    QCOMPARE(error->networkError, int(QNetworkReply::TimeoutError));
    QCOMPARE(error->errorDescription(), QStringLiteral("The request timed out."));
}

// The reverse of the dripping server: the overall limit is 60 seconds and the answer would come
// after 30, but the test waits only 10. A failure within that time can come only from the 300 ms
// inactivity limit.
void RequestPipelineTest::silenceTripsTheInactivityTimeout() {
    NetFixture f(APIClient::Timeouts{300ms, 60000ms});
    f.server.setFallback("GET", "auth/me", userAnswer().after(30000ms));

    auto outcome = TaskOutcome<AuthUser>::start(
        f.api.send<AuthUser>("auth/me", "GET", {}, std::nullopt, APIClient::Auth::none));
    QVERIFY(outcome->waitDone(10000));
    const TransportError* error = outcome->errorAs<TransportError>();
    QVERIFY(error);
    QCOMPARE(error->networkError, int(QNetworkReply::TimeoutError));
    // The same sentence as for the overall deadline, so the user sees no difference between the
    // two limits.
    QCOMPARE(error->errorDescription(), QStringLiteral("The request timed out."));
    QCOMPARE(f.liveReplies(), 0);
}

void RequestPipelineTest::baseUrlRule_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("https") << "https://attendance.example.com/api" << true;
    // Schemes are case-insensitive and QUrl stores them in lower case, so this is the same as the
    // row above.
    QTest::newRow("https upper-case scheme") << "HTTPS://attendance.example.com/api" << true;
    QTest::newRow("http on 127.0.0.1") << "http://127.0.0.1:8787/api" << true;
    QTest::newRow("http on another 127/8 address") << "http://127.4.5.6/api" << true;
    QTest::newRow("http on localhost") << "http://localhost:8787/api" << true;
    QTest::newRow("http on ::1") << "http://[::1]:8787/api" << true;
    QTest::newRow("http on a public host") << "http://attendance.example.com/api" << false;
    // A private address is still reached over a network, where plain http can be read on the way.
    // The exception covers this machine only.
    QTest::newRow("http on a private address") << "http://10.0.0.2/api" << false;
    // The host has to match as a whole. This name and the one in the next row begin like loopback
    // hosts but can resolve to anywhere, so a comparison of the beginning would let them through.
    QTest::newRow("http on a host named like localhost") << "http://localhost.example.com/api" << false;
    QTest::newRow("http on a host starting with 127") << "http://127.0.0.1.example.com/api" << false;
    QTest::newRow("other scheme on loopback") << "ftp://127.0.0.1/api" << false;
    // Without a scheme there is neither https nor a loopback host to accept, and the same goes for
    // the empty string.
    QTest::newRow("relative") << "api/v1" << false;
    QTest::newRow("empty") << "" << false;
}

void RequestPipelineTest::baseUrlRule() {
    QFETCH(QString, url);
    QFETCH(bool, accepted);

    MemorySecretStore secrets;
    TokenStore tokens(secrets);
    if (accepted) {
        APIClient api{QUrl(url), tokens};
        QCOMPARE(api.baseURL(), QUrl(url));
    } else {
        // The constructor itself refuses the URL by throwing, so no client with an unacceptable
        // base URL ever exists. QFAIL is reached only when nothing was thrown. The message has to
        // mention https, so that whoever set the URL learns what is expected.
        try {
            APIClient api{QUrl(url), tokens};
            QFAIL("the base URL was accepted");
        } catch (const std::invalid_argument& e) {
            QVERIFY2(QByteArray(e.what()).contains("https"), e.what());
        }
    }
}

void RequestPipelineTest::destroyingTheClientCancelsOutstandingRequests() {
    FixtureServer server;
    RecordingSecretStore secrets;
    TokenStore tokens(secrets);
    storeToken(tokens, TokenStore::accessToken, u"access"_qs);
    storeToken(tokens, TokenStore::refreshToken, u"refresh"_qs);
    // The long delays keep the calls open: unless the client is destroyed, neither this answer nor
    // the refresh below would come for 5 seconds.
    server.setFallback("GET", "attendance/today", userAnswer().after(5000ms));
    // Only the first auth/me is answered with 401. That sends the call into a refresh, and there
    // it gets stuck on the slow answer below.
    server.enqueue("GET", "auth/me", refusal(401, "expired"));
    server.setFallback("POST", "auth/refresh", FixtureResponse::json(200, R"({"accessToken":"a2","refreshToken":"r2"})").after(5000ms));
    // Set up before the first request, because a spy records only signals sent after it was
    // created.
    QSignalSpy expired(&SessionEvents::shared(), &SessionEvents::expiredAtChanged);

    // Created on the heap so that it can be deleted in the middle of its work. The token store is
    // declared outside and outlives it.
    auto* api = new APIClient(server.baseURL(), tokens);
    // Three calls in three states: one waiting for its own answer with a token, one waiting for a
    // refresh, and one without authentication. Each has to be released when the client goes.
    auto waiting = TaskOutcome<std::optional<AuthUser>>::start(api->send<std::optional<AuthUser>>(
        "attendance/today", "GET", {}, std::nullopt, APIClient::Auth::bearer));
    auto refreshing = TaskOutcome<AuthUser>::start(
        api->send<AuthUser>("auth/me", "GET", {}, std::nullopt, APIClient::Auth::bearer));
    auto silent = TaskOutcome<void>::start(
        api->sendWithoutResult("attendance/today", "GET", {}, std::nullopt, APIClient::Auth::none));
    // The client may be deleted only once all the work is really under way: one refresh for the
    // second call, and two requests for attendance/today, from the first and the third. Deleting
    // it earlier would test calls that had not been sent yet.
    QVERIFY(server.waitForRequests("POST", "auth/refresh", 1));
    QVERIFY(server.waitForRequests("GET", "attendance/today", 2));

    // Every caller must still get an end to its call. If the requests were dropped silently, the
    // waits below would run out.
    delete api;
    QVERIFY(waiting->waitDone());
    QVERIFY(refreshing->waitDone());
    QVERIFY(silent->waitDone());
    for (const TransportError* error : {waiting->errorAs<TransportError>(), refreshing->errorAs<TransportError>(),
                                        silent->errorAs<TransportError>()}) {
        QVERIFY(error);
        QCOMPARE(error->networkError, int(QNetworkReply::OperationCanceledError));
    }
    // A cancelled refresh is not a refused one.
    QCOMPARE(storedToken(tokens, TokenStore::accessToken), std::optional<QString>(u"access"_qs));
    QCOMPARE(storedToken(tokens, TokenStore::refreshToken), std::optional<QString>(u"refresh"_qs));
    // No expiry may be announced either, as that would sign the user out just because the client
    // was destroyed.
    QCOMPARE(expired.count(), 0);
}

void RequestPipelineTest::sharedClient() {
    MemorySecretStore secrets;
    TokenStore tokens(secrets);
    APIClient mine(QUrl(QStringLiteral("http://127.0.0.1:9/api")), tokens);
    // Installing hands over a plain pointer and no ownership: this client lives on the stack. It
    // is replaced below, well before it goes out of scope. Nothing is sent in this test, so the
    // address does not matter.
    APIClient::installShared(&mine);
    QCOMPARE(&APIClient::shared(), &mine);

    // Without one installed: built once, from the build's base URL.
    APIClient::installShared(nullptr);
    APIClient& built = APIClient::shared();
    QVERIFY(&built != &mine);
    QCOMPARE(built.baseURL(), QUrl(QStringLiteral(ORVANE_BASE_URL)));
    // Asking again has to give the same object, since callers may hold on to the reference.
    QCOMPARE(&APIClient::shared(), &built);
    // These are the limits a client gets when none are passed: 25 seconds of silence, and 60
    // seconds for the whole request.
    QCOMPARE(built.timeouts().inactivity, 25000ms);
    QCOMPARE(built.timeouts().request, 60000ms);

    // An installed client that goes away is not handed out any more.
    auto* gone = new APIClient(QUrl(QStringLiteral("http://127.0.0.1:9/api")), tokens);
    APIClient::installShared(gone);
    delete gone;
    // After the installed client is destroyed, shared() must fall back to the one built earlier.
    // Handing out the old pointer would give callers a dangling reference.
    QCOMPARE(&APIClient::shared(), &built);
}

// Runs the tests under a QCoreApplication, which has the event loop that sockets and timers need
// and requires no display. The .moc include after it is necessary because a class with Q_OBJECT is
// defined in this source file and not in a header.
QTEST_GUILESS_MAIN(RequestPipelineTest)
#include "tst_requestpipeline.moc"
