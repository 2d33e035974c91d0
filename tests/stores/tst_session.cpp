/*
 * Drives AuthStore through real HTTP exchanges with a scripted loopback server, over a secret
 * store that logs its writes. A typical test stores tokens, queues answers, runs a task of the
 * store to its end, then checks phase, user, notice, stored tokens and the requests the server
 * saw. Answers have to be queued before the task that consumes them starts. The server object
 * lasts for the whole run, while secrets, token store and client are rebuilt for each test.
 * SessionEvents::shared() is process-wide, so its value is put back to absent before each test as
 * well.
 */
#include "apiclient.h"
#include "authstore.h"
#include "deviceidentity.h"
#include "fixtureserver.h"
#include "sessionevents.h"
#include "sessionexpirywatcher.h"
#include "storetestsupport.h"
#include "taskoutcome.h"
#include "tokenaccess.h"
#include "tokenstore.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// QTest::addColumn needs a type known to the meta-type system. The tables below use optional
// strings because an absent token and an empty one are different cases.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// A loopback URL nobody listens on: connections are refused at once.
QUrl unreachableBaseURL() {
    // Port 0 lets the system pick a free port. The number has to be read before close(), since
    // serverPort() gives 0 once the socket no longer listens.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(u"http://127.0.0.1:%1/api"_s.arg(port));
}

} // namespace

// The signed-in state: restoring it at start, signing in and out, and the reaction to an
// announced expiry.
class SessionTest : public QObject {
    Q_OBJECT

private:
    // Shared by all tests, so init() has to wipe queued answers and recorded requests left by the
    // previous one.
    FixtureServer server;
    // The next three are built on one another in this order: the token store from the secrets, the
    // client from the token store.
    std::unique_ptr<RecordingSecretStore> secrets;
    std::unique_ptr<TokenStore> tokens;
    std::unique_ptr<APIClient> api;

    // Sets up the tokens a test starts from. The log is cleared last, so a later check of it shows
    // only the writes of the code under test, not this preparation.
    void storeTokens(const std::optional<QString>& access, const std::optional<QString>& refresh) {
        storeToken(*tokens, TokenStore::accessToken, access);
        storeToken(*tokens, TokenStore::refreshToken, refresh);
        secrets->log.clear();
    }

    // Signs `store` in through the server, leaving the script and the write log empty.
    void signIn(AuthStore& store) {
        server.enqueue("POST", u"auth/login"_s, FixtureResponse::json(200, samples::login));
        auto outcome = TaskOutcome<void>::start(store.login(u"asha@example.com"_s, u"pw"_s));
        QVERIFY(outcome->waitDone());
        QVERIFY(outcome->succeeded());
        QCOMPARE(store.phase(), AuthStore::signedIn);
        // The login request is forgotten too, so callers count from zero. The tokens stay:
        // afterwards the store holds access-new and refresh-new from the sample login.
        server.reset();
        secrets->log.clear();
    }

private slots:
    // QTest runs this before each test function and again before each data row, so rows can't see
    // one another's tokens.
    void init() {
        server.reset();
        secrets = std::make_unique<RecordingSecretStore>();
        tokens = std::make_unique<TokenStore>(*secrets);
        api = std::make_unique<APIClient>(server.baseURL(), *tokens);
        // A watcher is given the current value as soon as it is built, so an expiry left by an
        // earlier test would sign out the next test's store.
        SessionEvents::shared().setExpiredAt(std::nullopt);
    }

    // Takes things down in the reverse order of init(). The AuthStore objects are locals of the
    // tests and are gone by now.
    void cleanup() {
        api.reset();
        tokens.reset();
        secrets.reset();
    }

    void constructionSendsAndReadsNothing() {
        storeTokens(u"a"_s, u"r"_s);
        AuthStore store(*api);
        QCOMPARE(store.phase(), AuthStore::loading);
        QVERIFY(!store.user());
        QVERIFY(!store.userValue().isValid());
        // Runs the event loop for a while, so that a request started by the constructor would have
        // time to reach the server and be counted.
        QTest::qWait(50);
        QCOMPARE(server.requests().size(), 0);
    }

    // Each row gives the stored tokens, the scripted answers and the state expected after one
    // bootstrap(). The rule behind the rows: 403, or a 401 whose refresh is refused too, ends the
    // session; other failures keep the tokens and come up signed in with a notice but no user.
    void bootstrap_data() {
        QTest::addColumn<std::optional<QString>>("access");
        QTest::addColumn<std::optional<QString>>("refresh");
        QTest::addColumn<bool>("reachable");
        // Two values are markers of this test, not HTTP statuses: 0 queues no answer, and -200
        // queues a 200 whose body is not a complete user.
        QTest::addColumn<int>("meStatus");      // first answer to auth/me
        QTest::addColumn<int>("refreshStatus"); // answer to auth/refresh, 0 when none is expected
        QTest::addColumn<AuthStore::Phase>("phase");
        // Counted at the fixture server, so the unreachable row expects 0 although a request is
        // attempted.
        QTest::addColumn<int>("meRequests");
        QTest::addColumn<std::optional<QString>>("accessAfter");
        QTest::addColumn<std::optional<QString>>("refreshAfter");
        // The notice a kept but unchecked session comes up with ("*": any reason); empty when none.
        QTest::addColumn<QString>("notice");

        const std::optional<QString> none;
        const std::optional<QString> a(u"a"_s);
        const std::optional<QString> r(u"r"_s);
        QTest::newRow("no tokens: nothing sent")
            << none << none << true << 0 << 0 << AuthStore::signedOut << 0 << none << none << QString();
        QTest::newRow("both tokens accepted")
            << a << r << true << 200 << 0 << AuthStore::signedIn << 1 << a << r << QString();
        // Presence decides, not content: an empty stored string still leads to a request and must
        // survive the check unchanged.
        QTest::newRow("empty access token still counts")
            << std::optional(QString(u""_s)) << none << true << 200 << 0 << AuthStore::signedIn << 1
            << std::optional(QString(u""_s)) << none << QString();
        // A refresh token alone is enough to try. auth/me is asked first and answers 401, the
        // refresh delivers a new pair, and auth/me is asked again, which makes two requests and
        // replaces both tokens.
        QTest::newRow("only refresh token, refresh succeeds")
            << none << r << true << 401 << 200 << AuthStore::signedIn << 2
            << std::optional(u"access-refreshed"_s) << std::optional(u"refresh-refreshed"_s) << QString();
        // Only the server's refusal ends the stored session; a passing failure keeps it, unchecked.
        QTest::newRow("tokens, server unreachable")
            << a << r << false << 0 << 0 << AuthStore::signedIn << 0 << a << r << u"*"_s;
        // With the refresh refused, auth/me is not repeated, hence one request, and both tokens
        // are removed.
        QTest::newRow("tokens refused, refresh refused")
            << a << r << true << 401 << 401 << AuthStore::signedOut << 1 << none << none << QString();
        // A 503 to the refresh is no refusal, so the old pair stays. The notice is the message of
        // the refresh answer, "Expired", not the "No" that came with the first 401.
        QTest::newRow("tokens refused, refresh answered 503")
            << a << r << true << 401 << 503 << AuthStore::signedIn << 1 << a << r << u"Expired"_s;
        // A 403 ends the session directly. No refresh answer is scripted because none should be
        // asked for, even though a refresh token is stored.
        QTest::newRow("account suspended")
            << a << r << true << 403 << 0 << AuthStore::signedOut << 1 << none << none << QString();
        QTest::newRow("server error") << a << r << true << 500 << 0 << AuthStore::signedIn << 1 << a << r << u"No"_s;
        QTest::newRow("proxy's 502") << a << r << true << 502 << 0 << AuthStore::signedIn << 1 << a << r << u"No"_s;
        // A 200 alone does not confirm the session: the user must decode as well. The notice is a
        // fixed text, as the answer carries no error message.
        QTest::newRow("undecodable user") << a << r << true << -200 << 0 << AuthStore::signedIn << 1 << a << r
                                          << u"Unexpected response from server."_s;
    }

    void bootstrap() {
        QFETCH(std::optional<QString>, access);
        QFETCH(std::optional<QString>, refresh);
        QFETCH(bool, reachable);
        QFETCH(int, meStatus);
        QFETCH(int, refreshStatus);
        QFETCH(AuthStore::Phase, phase);
        QFETCH(int, meRequests);
        QFETCH(std::optional<QString>, accessAfter);
        QFETCH(std::optional<QString>, refreshAfter);
        QFETCH(QString, notice);

        storeTokens(access, refresh);
        if (meStatus == 200)
            server.enqueue("GET", u"auth/me"_s, FixtureResponse::json(200, samples::user));
        else if (meStatus == -200)
            server.enqueue("GET", u"auth/me"_s, FixtureResponse::json(200, R"({"id":"u-1"})"));
        else if (meStatus != 0)
            server.enqueue("GET", u"auth/me"_s,
                           FixtureResponse::json(meStatus, samples::error(meStatus, u"No"_s)));
        // The second auth/me answer waits in the queue behind the 401 and serves the repeated
        // request after the refresh.
        if (refreshStatus == 200) {
            server.enqueue("POST", u"auth/refresh"_s, FixtureResponse::json(200, samples::tokenPair));
            server.enqueue("GET", u"auth/me"_s, FixtureResponse::json(200, samples::user));
        } else if (refreshStatus != 0) {
            server.enqueue("POST", u"auth/refresh"_s,
                           FixtureResponse::json(refreshStatus, samples::error(refreshStatus, u"Expired"_s)));
        }

        // Uses the same token store as the normal client, so the token checks below hold for the
        // unreachable row too.
        APIClient deadClient(unreachableBaseURL(), *tokens);
        AuthStore store(reachable ? *api : deadClient);
        QList<AuthStore::Phase> phases;
        // Connected before the start so that no change is missed. Comparing the whole list with
        // one entry proves that the phase leaves loading once, without a passing signedOut or
        // signedIn on the way.
        connect(&store, &AuthStore::phaseChanged, this, [&] { phases.append(store.phase()); });

        auto outcome = TaskOutcome<void>::start(store.bootstrap());
        QVERIFY(outcome->waitDone());
        QVERIFY(outcome->succeeded()); // never fails

        QCOMPARE(phases, QList<AuthStore::Phase>{phase});
        QCOMPARE(server.count("GET", u"auth/me"_s), meRequests);
        QCOMPARE(storedToken(*tokens, TokenStore::accessToken), accessAfter);
        QCOMPARE(storedToken(*tokens, TokenStore::refreshToken), refreshAfter);
        // An empty notice together with signedIn means the server confirmed the session. Only then
        // is there a user; a session kept unchecked is signed in without one.
        if (phase == AuthStore::signedIn && notice.isEmpty()) {
            QVERIFY(store.user());
            QCOMPARE(store.user()->fullName, u"Asha Rao"_s);
        } else {
            QVERIFY(!store.user());
        }
        // The reason for a failed connection does not come from the script, so its wording is left
        // open and only its presence is checked.
        if (notice == u"*"_s)
            QVERIFY(!store.notice().isEmpty());
        else
            QCOMPARE(store.notice(), notice);
    }

    // A start that could not check its session keeps checking, after growing pauses, until the
    // server confirms it or refuses it.
    void uncheckedSessionIsCheckedAgain_data() {
        QTest::addColumn<int>("finalStatus");
        QTest::addColumn<AuthStore::Phase>("phase");
        QTest::newRow("confirmed") << 200 << AuthStore::signedIn;
        QTest::newRow("refused") << 403 << AuthStore::signedOut;
    }

    void uncheckedSessionIsCheckedAgain() {
        QFETCH(int, finalStatus);
        QFETCH(AuthStore::Phase, phase);
        storeTokens(u"a"_s, std::nullopt);
        // Three answers for three checks: bootstrap() itself gets the 503, the first repeat the
        // 502, the second repeat the final one.
        server.enqueue("GET", u"auth/me"_s, FixtureResponse::json(503, samples::error(503, u"Busy"_s)));
        // The body is not JSON and holds no message to show, so the notice falls back to a text
        // made from the status: "Request failed (502)."
        server.enqueue("GET", u"auth/me"_s, FixtureResponse::json(502, "<html>Bad Gateway</html>"));
        server.enqueue("GET", u"auth/me"_s,
                       finalStatus == 200 ? FixtureResponse::json(200, samples::user)
                                          : FixtureResponse::json(403, samples::error(403, u"Suspended"_s)));
        AuthStore store(*api);
        // Shortens the pauses so that both repeats fit into the time QTRY_COMPARE waits.
        store.setCheckDelay(20ms);
        QStringList notices;
        connect(&store, &AuthStore::noticeChanged, this, [&] { notices.append(store.notice()); });

        auto outcome = TaskOutcome<void>::start(store.bootstrap());
        QVERIFY(outcome->waitDone());
        QCOMPARE(store.phase(), AuthStore::signedIn);
        QVERIFY(!store.user());
        QCOMPARE(store.notice(), u"Busy"_s);

        QTRY_COMPARE(server.count("GET", u"auth/me"_s), 3);
        // The server counts a request on arrival, before the client has handled the answer, so the
        // notice needs a wait of its own.
        QTRY_COMPARE(store.notice(), QString());
        // The full history: each failed check replaces the notice with its own reason, and the
        // settling answer clears it, whether it confirms or refuses.
        QCOMPARE(notices, (QStringList{u"Busy"_s, u"Request failed (502)."_s, QString()}));
        QCOMPARE(store.phase(), phase);
        // The user appears only with the confirmation, and the access token goes only with the
        // refusal.
        QCOMPARE(bool(store.user()), phase == AuthStore::signedIn);
        QCOMPARE(bool(storedToken(*tokens, TokenStore::accessToken)), phase == AuthStore::signedIn);
        // Nothing more once it is settled.
        QTest::qWait(100);
        QCOMPARE(server.count("GET", u"auth/me"_s), 3);
    }

    // retry() checks at once instead of at the next pause; a sign-out stops the checks.
    void retryChecksNowAndSignOutStops() {
        storeTokens(u"a"_s, u"r"_s);
        // A fallback answers however many checks arrive, where a queued answer would be used up by
        // the first.
        server.setFallback("GET", u"auth/me"_s, FixtureResponse::json(503, samples::error(503, u"Busy"_s)));
        AuthStore store(*api);
        // Far longer than the test runs, so a second request can come only from retry(), not from
        // the timer.
        store.setCheckDelay(std::chrono::minutes(1));
        auto outcome = TaskOutcome<void>::start(store.bootstrap());
        QVERIFY(outcome->waitDone());
        QCOMPARE(server.count("GET", u"auth/me"_s), 1);
        store.retry();
        QTRY_COMPARE(server.count("GET", u"auth/me"_s), 2);
        QCOMPARE(store.phase(), AuthStore::signedIn);
        store.logout();
        // Checked without waiting: logout() clears the notice before it returns.
        QCOMPARE(store.notice(), QString());
        // Once signed out there is no session to check, so this must send nothing and the count
        // stays at 2.
        store.retry();
        QTest::qWait(100);
        QCOMPARE(server.count("GET", u"auth/me"_s), 2);
    }

    // A failed start-up check removes the access token first, then the refresh token.
    void bootstrapFailureRemovesAccessThenRefresh() {
        storeTokens(u"a"_s, std::nullopt);
        server.enqueue("GET", u"auth/me"_s, FixtureResponse::json(403, samples::error(403, u"Suspended"_s)));
        AuthStore store(*api);
        auto outcome = TaskOutcome<void>::start(store.bootstrap());
        QVERIFY(outcome->waitDone());
        // No refresh token was stored, yet its removal is logged: both are removed without first
        // looking whether they exist.
        QCOMPARE(secrets->log, (QStringList{u"remove accessToken"_s, u"remove refreshToken"_s}));
        QCOMPARE(store.phase(), AuthStore::signedOut);
    }

    void bootstrapSendsStoredAccessToken() {
        storeTokens(u"stored-access"_s, u"r"_s);
        server.enqueue("GET", u"auth/me"_s, FixtureResponse::json(200, samples::user));
        AuthStore store(*api);
        auto outcome = TaskOutcome<void>::start(store.bootstrap());
        QVERIFY(outcome->waitDone());
        // value(0) yields a default request when none was recorded, so the checks below fail
        // instead of reading past the end.
        const FixtureRequest me = server.requests("GET", u"auth/me"_s).value(0);
        QCOMPARE(me.header("Authorization"), std::optional<QByteArray>("Bearer stored-access"));
        QVERIFY(!me.hasQuery);
        QVERIFY(me.body.isEmpty());
    }

    // Whoever reacts to signedIn finds the user already there, for every way in.
    void userIsSetBeforePhase_data() {
        QTest::addColumn<bool>("viaLogin");
        QTest::newRow("bootstrap") << false;
        QTest::newRow("login") << true;
    }

    void userIsSetBeforePhase() {
        QFETCH(bool, viaLogin);
        storeTokens(u"a"_s, u"r"_s);
        // Both answers are queued for either row; each way in uses only its own.
        server.enqueue("GET", u"auth/me"_s, FixtureResponse::json(200, samples::user));
        server.enqueue("POST", u"auth/login"_s, FixtureResponse::json(200, samples::login));
        AuthStore store(*api);
        QList<std::optional<QString>> userAtPhaseChange;
        // Reads the user from inside the signal handler, since a look after the task has finished
        // could not tell which of the two was set first.
        connect(&store, &AuthStore::phaseChanged, this, [&] {
            userAtPhaseChange.append(store.user() ? std::optional(store.user()->id) : std::nullopt);
        });
        QSignalSpy userChanges(&store, &AuthStore::userChanged);

        auto outcome = TaskOutcome<void>::start(viaLogin ? store.login(u"asha@example.com"_s, u"pw"_s)
                                                         : store.bootstrap());
        QVERIFY(outcome->waitDone());
        QVERIFY(outcome->succeeded());
        QCOMPARE(userAtPhaseChange, QList<std::optional<QString>>{std::optional(u"u-1"_s)});
        // One sign-in announces the user once, so listeners are not woken for an intermediate
        // state.
        QCOMPARE(userChanges.count(), 1);
        QCOMPARE(store.userValue().value<AuthUser>().fullName, u"Asha Rao"_s);
    }

    void loginStoresTokensAccessFirst() {
        storeTokens(u"old-access"_s, u"old-refresh"_s);
        server.enqueue("POST", u"auth/login"_s, FixtureResponse::json(200, samples::login));
        AuthStore store(*api);
        // The blanks around and inside the password are deliberate: the body check below expects
        // them unchanged, so the password must not be trimmed.
        auto outcome = TaskOutcome<void>::start(store.login(u"asha@example.com"_s, u" pass word "_s));
        QVERIFY(outcome->waitDone());
        QVERIFY(outcome->succeeded());

        // Replacing a token shows up as a removal followed by an addition. The access token's pair
        // is complete before the refresh token is touched.
        QCOMPARE(secrets->log, (QStringList{u"remove accessToken"_s, u"add accessToken"_s,
                                            u"remove refreshToken"_s, u"add refreshToken"_s}));
        QCOMPARE(storedToken(*tokens, TokenStore::accessToken), std::optional(u"access-new"_s));
        QCOMPARE(storedToken(*tokens, TokenStore::refreshToken), std::optional(u"refresh-new"_s));
        QCOMPARE(store.phase(), AuthStore::signedIn);

        const FixtureRequest login = server.requests("POST", u"auth/login"_s).value(0);
        // An old access token is in the store at this point, and the sign-in request must still go
        // out without it.
        QVERIFY(!login.hasHeader("Authorization"));
        // Compares the whole object, so an extra field fails the test just as a missing one does.
        QCOMPARE(login.json().object(), (QJsonObject{{u"email"_s, u"asha@example.com"_s},
                                                     {u"password"_s, u" pass word "_s},
                                                     {u"deviceId"_s, currentDeviceId()}}));
    }

    void loginFailureChangesNothing_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<std::optional<QString>>("code");
        QTest::newRow("wrong password") << 401 << samples::error(401, u"Invalid email or password"_s)
                                        << u"Invalid email or password"_s << std::optional<QString>();
        QTest::newRow("unverified") << 403
                                    << samples::error(403, u"Verify your email first"_s,
                                                      u"EMAIL_NOT_VERIFIED"_s)
                                    << u"Verify your email first"_s << std::optional(u"EMAIL_NOT_VERIFIED"_s);
    }

    void loginFailureChangesNothing() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QFETCH(std::optional<QString>, code);

        // Old tokens are present on purpose: with a refresh token at hand, the 401 row could
        // otherwise set off a refresh, which the last check rules out.
        storeTokens(u"old-access"_s, u"old-refresh"_s);
        server.enqueue("POST", u"auth/login"_s, FixtureResponse::json(status, body));
        AuthStore store(*api);
        QSignalSpy phaseChanges(&store, &AuthStore::phaseChanged);
        QSignalSpy userChanges(&store, &AuthStore::userChanged);

        auto outcome = TaskOutcome<void>::start(store.login(u"asha@example.com"_s, u"nope"_s));
        QVERIFY(outcome->waitDone());
        const APIError* error = outcome->errorAs<APIError>();
        QVERIFY(error);
        QCOMPARE(error->message, message);
        QCOMPARE(error->code, code);
        QCOMPARE(error->httpStatus, std::optional(status));

        // Stricter than comparing the tokens: even removing them and writing the same values back
        // would show in the log.
        QVERIFY(secrets->log.isEmpty());
        QCOMPARE(storedToken(*tokens, TokenStore::accessToken), std::optional(u"old-access"_s));
        QCOMPARE(storedToken(*tokens, TokenStore::refreshToken), std::optional(u"old-refresh"_s));
        QCOMPARE(phaseChanges.count(), 0);
        QCOMPARE(userChanges.count(), 0);
        // bootstrap() was not run, so the phase is still the one from construction; a failed
        // sign-in does not turn it into signedOut.
        QCOMPARE(store.phase(), AuthStore::loading);
        // A refused sign-in is never taken for an expired session.
        QCOMPARE(server.count("POST", u"auth/refresh"_s), 0);
    }

    void logoutWithoutUser() {
        storeTokens(u"a"_s, u"r"_s);
        AuthStore store(*api);
        QSignalSpy phaseChanges(&store, &AuthStore::phaseChanged);
        QSignalSpy userChanges(&store, &AuthStore::userChanged);
        // Works synchronously: everything up to the request count is checked without returning to
        // the event loop.
        store.logout();
        QCOMPARE(secrets->log, (QStringList{u"remove accessToken"_s, u"remove refreshToken"_s}));
        QVERIFY(!storedToken(*tokens, TokenStore::accessToken));
        QVERIFY(!storedToken(*tokens, TokenStore::refreshToken));
        QCOMPARE(store.phase(), AuthStore::signedOut);
        QCOMPARE(phaseChanges.count(), 1);
        // userChanged is emitted even though there was no user to clear.
        QCOMPARE(userChanges.count(), 1);
        QTest::qWait(20);
        QCOMPARE(server.requests().size(), 0); // no server-side sign-out
    }

    void logoutClearsUserBeforePhase() {
        AuthStore store(*api);
        signIn(store);
        bool userGoneAtPhaseChange = false;
        // Mirrors the sign-in order: the user changes first, so a listener to the phase never sees
        // signedOut with a user still set.
        connect(&store, &AuthStore::phaseChanged, this, [&] { userGoneAtPhaseChange = !store.user(); });
        store.logout();
        QVERIFY(userGoneAtPhaseChange);
        QCOMPARE(store.phase(), AuthStore::signedOut);
    }

    void refreshUser_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("fullName");
        QTest::newRow("replaced") << 200 << samples::otherUser << u"Asha R. Rao"_s;
        QTest::newRow("server error keeps the user")
            << 500 << samples::error(500, u"Down"_s) << u"Asha Rao"_s;
        // A JSON null arrives with status 200 but carries no user, and must not wipe the one
        // already held.
        QTest::newRow("null answer keeps the user") << 200 << QByteArray("null") << u"Asha Rao"_s;
    }

    void refreshUser() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, fullName);
        AuthStore store(*api);
        signIn(store);
        // Has to follow signIn(), which resets the server and would drop an answer queued earlier.
        server.enqueue("GET", u"auth/me"_s, FixtureResponse::json(status, body));
        QSignalSpy phaseChanges(&store, &AuthStore::phaseChanged);
        auto outcome = TaskOutcome<void>::start(store.refreshUser());
        QVERIFY(outcome->waitDone());
        // The task succeeds in the failing rows too; a failed refresh shows only in the user
        // staying as it was.
        QVERIFY(outcome->succeeded());
        QCOMPARE(store.user()->fullName, fullName);
        QCOMPARE(phaseChanges.count(), 0);
        QCOMPARE(server.requests("GET", u"auth/me"_s).value(0).header("Authorization"),
                 std::optional<QByteArray>("Bearer access-new"));
    }

    // The way the app entry wires it: a refused refresh during any request signs the user out.
    void refusedRefreshSignsOut() {
        // Follows the whole chain: auth/me answers 401, the refresh is refused, the expiry is
        // announced in SessionEvents, and the watcher signs the store out.
        AuthStore store(*api);
        SessionExpiryWatcher watcher(SessionEvents::shared(), store);
        signIn(store);
        server.enqueue("GET", u"auth/me"_s,
                       FixtureResponse::json(401, samples::error(401, u"Token expired"_s)));
        server.enqueue("POST", u"auth/refresh"_s,
                       FixtureResponse::json(401, samples::error(401, u"Bad refresh"_s)));
        auto outcome = TaskOutcome<void>::start(store.refreshUser());
        QVERIFY(outcome->waitDone());
        QVERIFY(SessionEvents::shared().expiredAt());
        // No further wait is needed: by the time the task is done, the announcement has already
        // reached the store.
        QCOMPARE(store.phase(), AuthStore::signedOut);
        QVERIFY(!store.user());
        QVERIFY(!storedToken(*tokens, TokenStore::accessToken));
        QVERIFY(!storedToken(*tokens, TokenStore::refreshToken));
    }

    void expiryAnnouncements() {
        AuthStore store(*api);
        SessionExpiryWatcher watcher(SessionEvents::shared(), store);
        signIn(store);

        // An absent value does nothing.
        SessionEvents::shared().setExpiredAt(std::nullopt);
        QCOMPARE(store.phase(), AuthStore::signedIn);
        QVERIFY(storedToken(*tokens, TokenStore::accessToken));

        SessionEvents::shared().setExpiredAt(QDateTime::currentDateTimeUtc());
        QCOMPARE(store.phase(), AuthStore::signedOut);
        QVERIFY(!storedToken(*tokens, TokenStore::accessToken));

        // Signed in again, a second announcement signs out again.
        signIn(store);
        // The added seconds make this value differ from the previous announcement even if both are
        // made within the same millisecond.
        SessionEvents::shared().setExpiredAt(QDateTime::currentDateTimeUtc().addSecs(5));
        QCOMPARE(store.phase(), AuthStore::signedOut);
        QVERIFY(!store.user());

        // Harmless when already signed out.
        QSignalSpy phaseChanges(&store, &AuthStore::phaseChanged);
        SessionEvents::shared().setExpiredAt(QDateTime::currentDateTimeUtc().addSecs(10));
        QCOMPARE(store.phase(), AuthStore::signedOut);
        // A repeated sign-out still emits phaseChanged once, with the phase staying signedOut, so
        // a listener can't take the signal as proof of a different phase.
        QCOMPARE(phaseChanges.count(), 1);
    }

    // The subscription delivers the current value at once.
    void watcherDeliversCurrentValue_data() {
        QTest::addColumn<bool>("expired");
        QTest::newRow("absent") << false;
        QTest::newRow("present") << true;
    }

    void watcherDeliversCurrentValue() {
        QFETCH(bool, expired);
        AuthStore store(*api);
        signIn(store);
        // Set after the sign-in and before the watcher exists, so a sign-out can come only from
        // the value handed over at subscription.
        SessionEvents::shared().setExpiredAt(expired ? std::optional(QDateTime::currentDateTimeUtc())
                                                     : std::nullopt);
        SessionExpiryWatcher watcher(SessionEvents::shared(), store);
        // Checked right after construction without running the event loop: the current value is
        // delivered inside the watcher's constructor.
        QCOMPARE(store.phase(), expired ? AuthStore::signedOut : AuthStore::signedIn);
    }

    void watcherOutlivingItsStoreDoesNothing() {
        auto store = std::make_unique<AuthStore>(*api);
        SessionExpiryWatcher watcher(SessionEvents::shared(), *store);
        store.reset();
        // Stored after the store is gone, so a sign-out carried out all the same would show as a
        // missing access token.
        storeTokens(u"a"_s, u"r"_s);
        SessionEvents::shared().setExpiredAt(QDateTime::currentDateTimeUtc());
        QCOMPARE(storedToken(*tokens, TokenStore::accessToken), std::optional(u"a"_s));
    }

    // A store that goes away while bootstrap waits leaves the tokens alone and touches no memory.
    void storeDestroyedDuringBootstrap() {
        storeTokens(u"a"_s, u"r"_s);
        // The delay of 100 ms keeps the request open long enough to destroy the store while
        // bootstrap() is waiting for the answer.
        server.enqueue(
            "GET", u"auth/me"_s,
            FixtureResponse::json(500, samples::error(500, u"Down"_s)).after(std::chrono::milliseconds(100)));
        auto store = std::make_unique<AuthStore>(*api);
        auto outcome = TaskOutcome<void>::start(store->bootstrap());
        // Makes sure the request is really under way; destroying the store earlier would test a
        // bootstrap that had not yet sent anything.
        QVERIFY(server.waitForRequests("GET", u"auth/me"_s, 1));
        store.reset();
        // The task must still come to its end without its store, or whoever waits for it would
        // hang.
        QVERIFY(outcome->waitDone());
        QCOMPARE(storedToken(*tokens, TokenStore::accessToken), std::optional(u"a"_s));
    }
};

// Runs with a QCoreApplication, which supplies the event loop that networking and timers need,
// without a display. The moc output is included below because the Q_OBJECT class is defined in
// this source file.
QTEST_GUILESS_MAIN(SessionTest)
#include "tst_session.moc"
