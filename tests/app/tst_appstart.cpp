// The app's own entry starting from tokens in a real Secret Service: the window loads while the
// tokens are read and the session is checked, and whatever that check found is shown only once
// the window exists, from the spinner on, as a restore that took longer would be.

#include "apiclient.h"
#include "authstore.h"
#include "fixtureserver.h"
#include "libsecretstore.h"
#include "locationmanager.h"
#include "scriptedpositionplatform.h"
#include "sessionevents.h"
#include "tokenaccess.h"
#include "tokenstore.h"
#include "vantrelapp.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QByteArray user =
    R"({"id":"u-1","fullName":"Asha Rao","email":"asha@example.com","role":"EMPLOYEE","status":"APPROVED"})";
const QByteArray today =
    R"({"workDate":"2025-03-07","open":true,"canCheckIn":true,"canCheckOut":false,)"
    R"("office":{"name":"Head Office","checkInTime":"09:00:00","checkOutTime":"18:00:00","radiusMeters":150}})";
const QByteArray inside =
    R"({"inside":true,"distanceMeters":37.9,"radiusMeters":150,"office":"Head Office"})";

QQuickItem* rootView(QQuickWindow* window) {
    return window ? window->findChild<QQuickItem*>(u"rootView"_s) : nullptr;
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
    };

    // A token store and client of their own, which read the keyring afresh, as a new process does.
    void freshClient() {
        APIClient::installShared(nullptr);
        api.reset();
        tokens = std::make_unique<TokenStore>(secrets);
        api = std::make_unique<APIClient>(server.baseURL(), *tokens);
        APIClient::installShared(api.get());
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
            storeToken(*tokens, TokenStore::accessToken, u"access-1"_s);
            storeToken(*tokens, TokenStore::refreshToken, u"refresh-1"_s);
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
            app.start([&](QQuickWindow* window) {
                atCreation.created = true;
                atCreation.window = window;
                atCreation.phase = app.auth.phase();
                atCreation.shown = shownName(rootView(window));
            });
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
            if (meStatus == 200)
                QTRY_VERIFY(server.count("GET", u"attendance/distance"_s) > 0);
            QTRY_VERIFY(!root->property("busy").toBool());
        }
        // A refused session is gone from the keyring; an accepted one stays.
        freshClient();
        QCOMPARE(storedToken(*tokens, TokenStore::accessToken),
                 meStatus == 200 ? std::optional<QString>(u"access-1"_s) : std::nullopt);
    }
};

QTEST_MAIN(AppStartTest)
#include "tst_appstart.moc"
