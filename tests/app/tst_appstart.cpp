// The app's own entry starting from tokens in a real Secret Service: the window loads while the
// tokens are read and the session is checked, and whatever that check found is shown only once
// the window exists, from the spinner on, as a restore that took longer would be.

#include "apiclient.h"
#include "attendancestore.h"
#include "authstore.h"
#include "fixtureserver.h"
#include "libsecretstore.h"
#include "locationmanager.h"
#include "scriptedpositionplatform.h"
#include "sessionevents.h"
#include "tokenaccess.h"
#include "tokenstore.h"
#include "vantrelapp.h"

#include <QDateTime>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

const QByteArray user =
    R"({"id":"u-1","fullName":"Asha Rao","email":"asha@example.com","role":"EMPLOYEE","status":"APPROVED"})";
QByteArray todayAt(const QByteArray& office) {
    return R"({"workDate":"2025-03-07","open":true,"canCheckIn":true,"canCheckOut":false,"office":{"name":")" +
           office + R"(","checkInTime":"09:00:00","checkOutTime":"18:00:00","radiusMeters":150}})";
}
const QByteArray today = todayAt("Head Office");
const QByteArray loginAnswer = R"({"accessToken":"access-2","refreshToken":"refresh-2","user":)" + user + "}";
const QByteArray inside =
    R"({"inside":true,"distanceMeters":37.9,"radiusMeters":150,"office":"Head Office"})";

QQuickItem* rootView(QQuickWindow* window) {
    return window ? window->findChild<QQuickItem*>(u"rootView"_s) : nullptr;
}

AttendanceStore* tabsStore(QQuickItem* root) {
    auto* current = root ? root->property("current").value<QQuickItem*>() : nullptr;
    return current ? current->property("attendance").value<AttendanceStore*>() : nullptr;
}

QString shownName(QQuickItem* root) {
    const auto* current = root ? root->property("current").value<QQuickItem*>() : nullptr;
    return current ? current->objectName() : QString();
}

} // namespace

class AppStartTest : public QObject {
    Q_OBJECT

private:
    FixtureServer server;
    LibsecretStore secrets;
    std::unique_ptr<TokenStore> tokens;
    std::unique_ptr<APIClient> api;

    // What the window showed when the app handed it over.
    struct AtCreation {
        bool created = false;
        QQuickWindow* window = nullptr;
        AuthStore::Phase phase = AuthStore::loading;
        QString shown;

        // The app's creation callback that records it here.
        std::function<void(QQuickWindow*)> recorder(VantrelApp& app) {
            return [this, &app](QQuickWindow* created) {
                this->created = true;
                window = created;
                phase = app.auth.phase();
                shown = shownName(rootView(created));
            };
        }
    };

    // A token store and client of their own, which read the keyring afresh, as a new process does.
    void freshClient() {
        APIClient::installShared(nullptr);
        api.reset();
        tokens = std::make_unique<TokenStore>(secrets);
        api = std::make_unique<APIClient>(server.baseURL(), *tokens);
        APIClient::installShared(api.get());
    }

    // A session in the keyring, as an earlier run of the app left it.
    void storeSession() {
        storeToken(*tokens, TokenStore::accessToken, u"access-1"_s);
        storeToken(*tokens, TokenStore::refreshToken, u"refresh-1"_s);
    }

private slots:
    void initTestCase() {
        LocationManager::setPlatformFactory([]() -> std::unique_ptr<PositionPlatform> {
            auto platform =
                std::make_unique<ScriptedPositionPlatform>(AuthorizationStatus::authorizedWhenInUse);
            platform->answerRequestsWith(ScriptedPositionPlatform::position(12.9716, 77.5946, 8.5));
            return platform;
        });
    }

    void init() {
        // The refused session of an earlier case announced an expiry, which would sign the next
        // app out at once.
        SessionEvents::shared().setExpiredAt(std::nullopt);
        server.reset();
        server.setFallback("GET", u"attendance/today"_s, FixtureResponse::json(200, today));
        server.setFallback("GET", u"attendance/distance"_s, FixtureResponse::json(200, inside));
        freshClient();
    }

    void cleanup() {
        freshClient();
        storeToken(*tokens, TokenStore::accessToken, std::nullopt);
        storeToken(*tokens, TokenStore::refreshToken, std::nullopt);
        APIClient::installShared(nullptr);
        api.reset();
        tokens.reset();
    }

    void cleanupTestCase() { LocationManager::setPlatformFactory({}); }

    void outcomeShownOnlyOnceTheWindowExists_data() {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<int>("meStatus"); // 0: no request expected
        QTest::addColumn<QString>("screen");
        QTest::addColumn<bool>("animated");
        QTest::newRow("session accepted") << true << 200 << u"mainTabView"_s << true;
        QTest::newRow("session refused") << true << 401 << u"signedOutStack"_s << false;
        QTest::newRow("nothing stored") << false << 0 << u"signedOutStack"_s << false;
    }

    void outcomeShownOnlyOnceTheWindowExists() {
        QFETCH(bool, stored);
        QFETCH(int, meStatus);
        QFETCH(QString, screen);
        QFETCH(bool, animated);
        if (stored) {
            storeSession();
        }
        if (meStatus == 200)
            server.enqueue("GET", u"auth/me"_s, FixtureResponse::json(200, user));
        else if (meStatus != 0)
            server.setFallback("GET", u"auth/me"_s,
                               FixtureResponse::json(meStatus, R"({"statusCode":401,"message":"No"})"));
        server.setFallback("POST", u"auth/refresh"_s,
                           FixtureResponse::json(401, R"({"statusCode":401,"message":"Expired"})"));
        freshClient();

        AtCreation atCreation;
        {
            VantrelApp app;
            app.start(atCreation.recorder(app));
            QTRY_VERIFY_WITH_TIMEOUT(atCreation.created, 20000);
            QVERIFY(atCreation.window);
            // However early the check ended, the root view starts from the spinner.
            QCOMPARE(atCreation.phase, AuthStore::loading);
            QCOMPARE(atCreation.shown, u"loadingSpinner"_s);

            QQuickItem* root = rootView(atCreation.window);
            QTRY_COMPARE_WITH_TIMEOUT(shownName(root), screen, 10000);
            QCOMPARE(root->property("lastSwitchAnimated").toBool(), animated);
            QCOMPARE(server.count("GET", u"auth/me"_s), meStatus ? 1 : 0);
            QCOMPARE(app.auth.phase(), meStatus == 200 ? AuthStore::signedIn : AuthStore::signedOut);
            if (meStatus == 200) {
                // Today was asked for beside the session check, once, and the screen shows it.
                AttendanceStore* store = tabsStore(root);
                QVERIFY(store);
                QTRY_VERIFY(store->today());
                QCOMPARE(store->today()->office.name, u"Head Office"_s);
                QTRY_VERIFY(server.count("GET", u"attendance/distance"_s) > 0);
                QCOMPARE(server.count("GET", u"attendance/today"_s), 1);
            }
            QTRY_VERIFY(!root->property("busy").toBool());
            // Without stored tokens the tabs' types are never loaded: a fresh load of them is
            // still loading, not ready from the engine's cache as it is once the tabs were shown.
            QQmlComponent tabs(&app.engine(), QUrl(u"qrc:/Orvane/app/MainTabView.qml"_s),
                               QQmlComponent::Asynchronous);
            if (!stored)
                QVERIFY(tabs.isLoading());
            else if (meStatus == 200)
                QVERIFY(!tabs.isLoading());
        }
        // A refused session is gone from the keyring; an accepted one stays.
        freshClient();
        QCOMPARE(storedToken(*tokens, TokenStore::accessToken),
                 meStatus == 200 ? std::optional<QString>(u"access-1"_s) : std::nullopt);
    }

    // The session expires (a refused refresh) while the window loads: the sign-out, too, waits
    // for the window and starts from the spinner, and auth/me's late answer is dropped.
    void expiryWhileLoadingSignsOutFromTheSpinner() {
        storeSession();
        auto gate = std::make_shared<FixtureGate>();
        server.enqueue("GET", u"auth/me"_s, FixtureResponse::json(200, user).heldBy(gate));
        freshClient();

        VantrelApp app;
        AtCreation atCreation;
        app.start(atCreation.recorder(app));
        // A fresh engine has none of the window's types yet.
        QVERIFY(!atCreation.created);
        app.sessionEvents.setExpiredAt(QDateTime::currentDateTimeUtc());
        QCOMPARE(app.auth.phase(), AuthStore::loading);
        QTRY_VERIFY_WITH_TIMEOUT(atCreation.created, 20000);
        QVERIFY(atCreation.window);
        QCOMPARE(atCreation.phase, AuthStore::loading);
        QCOMPARE(atCreation.shown, u"loadingSpinner"_s);
        QQuickItem* root = rootView(atCreation.window);
        QTRY_COMPARE(shownName(root), u"signedOutStack"_s);
        QVERIFY(!root->property("lastSwitchAnimated").toBool());

        // auth/me went out only when the keyring answered before the sign-out ended the stored
        // session's generation (on a busy machine it may answer later); none goes out after it,
        // and the late answer of one already out is dropped.
        server.waitForRequests("GET", u"auth/me"_s, 1, std::chrono::milliseconds(1000));
        gate->open();
        QTest::qWait(200);
        QVERIFY(server.count("GET", u"auth/me"_s) <= 1);
        QCOMPARE(app.auth.phase(), AuthStore::signedOut);
        QCOMPARE(shownName(root), u"signedOutStack"_s);
        QTRY_VERIFY(!root->property("busy").toBool());
        // Gone from the keyring, as a new process reads it; the removal completes in the background.
        QTRY_VERIFY(!storedToken(TokenStore(secrets), TokenStore::accessToken));
    }

    // Today goes out while auth/me is still unanswered, and the tabs show that answer without
    // asking again.
    void todayAskedBesideTheSessionCheck() {
        storeSession();
        auto gate = std::make_shared<FixtureGate>();
        server.enqueue("GET", u"auth/me"_s, FixtureResponse::json(200, user).heldBy(gate));
        freshClient();

        VantrelApp app;
        QQuickWindow* window = nullptr;
        app.start([&](QQuickWindow* created) { window = created; });
        QVERIFY(server.waitForRequests("GET", u"attendance/today"_s, 1, std::chrono::milliseconds(20000)));
        QCOMPARE(server.count("GET", u"auth/me"_s), 1);
        QTRY_VERIFY_WITH_TIMEOUT(window, 20000);
        QQuickItem* root = rootView(window);
        QCOMPARE(app.auth.phase(), AuthStore::loading);
        QCOMPARE(shownName(root), u"loadingSpinner"_s);

        gate->open();
        QTRY_COMPARE(shownName(root), u"mainTabView"_s);
        AttendanceStore* store = tabsStore(root);
        QVERIFY(store);
        QTRY_VERIFY(store->today());
        QCOMPARE(store->today()->office.name, u"Head Office"_s);
        QTRY_VERIFY(server.count("GET", u"attendance/distance"_s) > 0);
        QCOMPARE(server.count("GET", u"attendance/today"_s), 1);
        QTRY_VERIFY(!store->loadingToday() && !store->checkingDistance());
        QTRY_VERIFY(!root->property("busy").toBool());
    }

    // auth/me refuses while today answers: that answer belongs to no session. The next sign-in
    // asks for today itself and shows its own answer only.
    void refusedSessionShowsNothingOfItsToday() {
        storeSession();
        server.setFallback("GET", u"attendance/today"_s,
                           FixtureResponse::json(200, todayAt("Refused Office")));
        server.setFallback("GET", u"auth/me"_s,
                           FixtureResponse::json(401, R"({"statusCode":401,"message":"No"})"));
        server.setFallback("POST", u"auth/refresh"_s,
                           FixtureResponse::json(401, R"({"statusCode":401,"message":"Expired"})"));
        freshClient();

        VantrelApp app;
        QQuickWindow* window = nullptr;
        app.start([&](QQuickWindow* created) { window = created; });
        QTRY_VERIFY_WITH_TIMEOUT(window, 20000);
        QQuickItem* root = rootView(window);
        QTRY_COMPARE_WITH_TIMEOUT(shownName(root), u"signedOutStack"_s, 10000);
        // The early request did go out, and was answered.
        QTRY_COMPARE(server.count("GET", u"attendance/today"_s), 1);
        QTest::qWait(100);

        server.setFallback("GET", u"attendance/today"_s, FixtureResponse::json(200, today));
        server.enqueue("POST", u"auth/login"_s, FixtureResponse::json(200, loginAnswer));
        settled(app.auth.login(u"asha@example.com"_s, u"Demo-1234"_s));
        QTRY_COMPARE(shownName(root), u"mainTabView"_s);
        AttendanceStore* store = tabsStore(root);
        QVERIFY(store);
        QTRY_VERIFY(store->today());
        QCOMPARE(store->today()->office.name, u"Head Office"_s);
        QCOMPARE(server.count("GET", u"attendance/today"_s), 2);
        QTRY_VERIFY(!store->loadingToday() && !store->checkingDistance());
        QTRY_VERIFY(!root->property("busy").toBool());
    }
};

QTEST_MAIN(AppStartTest)
#include "tst_appstart.moc"
