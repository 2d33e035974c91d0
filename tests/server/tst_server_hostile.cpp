// Input the app would never send: malformed JSON, wrong types, huge numbers, long texts and SQL
// metacharacters. Each is refused before any work, and leaves nothing behind.
#include "authuser.h"
#include "serverfixture.h"

#include <QJsonArray>
#include <QTest>

namespace {
const QString sql = QStringLiteral("x'); DROP TABLE accounts; --");

QByteArray jsonText(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QJsonObject signup(QJsonObject overrides = {}) {
    QJsonObject body{{"fullName", "Mallory"}, {"email", "mallory@example.test"}, {"password", testPassword},
                     {"deviceId", "D"},        {"deviceModel", "M"},           {"osVersion", "iOS 17"}};
    for (auto it = overrides.begin(); it != overrides.end(); ++it)
        body.insert(it.key(), it.value());
    return body;
}

QJsonObject punch(QJsonObject overrides = {}) {
    QJsonObject body{{"lat", 52.3731}, {"lng", 4.8922}, {"accuracy", 5.0}, {"deviceId", "D"}, {"isMockLocation", false}};
    for (auto it = overrides.begin(); it != overrides.end(); ++it)
        body.insert(it.key(), it.value());
    return body;
}
}

class TestServerHostileInput : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void refusedAndNothingStored_data();
    void refusedAndNothingStored();
    void sqlMetacharactersInFreeTextAreKeptVerbatim();
    void bodiesOverTheLimit_data();
    void bodiesOverTheLimit();
    void unknownRoutes_data();
    void unknownRoutes();

private:
    QString fingerprint();

    std::unique_ptr<ServerProcess> m_server;
    QString m_access;
};

void TestServerHostileInput::initTestCase() {
    m_server = std::make_unique<ServerProcess>(QStringList{"--demo", "--now", "2025-03-14T08:00:00Z"},
                                                 ServerProcess::Storage::file);
    QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
    AppClient client(m_server->baseURL());
    const auto login = client.login(QStringLiteral("demo@orvane.test"), QStringLiteral("Demo-1234"));
    QVERIFY2(login.value, qPrintable(login.describe()));
    m_access = login.value->accessToken;
}

void TestServerHostileInput::cleanupTestCase() {
    m_server.reset();
}

// Everything a refused request could have left behind: the accounts and the demo employee's days.
QString TestServerHostileInput::fingerprint() {
    const auto list = m_server->admin(QStringLiteral("list"));
    const RawReply history = rawRequest(endpoint(*m_server, "attendance/me"), "GET", {}, m_access);
    const RawReply today = rawRequest(endpoint(*m_server, "attendance/today"), "GET", {}, m_access);
    return list.standardOutput + QString::fromUtf8(history.body) + QString::fromUtf8(today.body);
}

void TestServerHostileInput::refusedAndNothingStored_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("bearer");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");

    const auto row = [](const char* name, const char* path, const QByteArray& body, bool bearer = false,
                        int status = 400, const char* code = "VALIDATION_FAILED") {
        QTest::newRow(name) << QByteArray("POST") << QString::fromLatin1(path) << body << bearer << status
                            << QString::fromLatin1(code);
    };
    const auto query = [](const char* name, const char* pathAndQuery) {
        QTest::newRow(name) << QByteArray("GET") << QString::fromLatin1(pathAndQuery) << QByteArray() << true << 400
                            << QStringLiteral("VALIDATION_FAILED");
    };

    // Sign-up.
    row("sign-up: truncated JSON", "auth/signup", R"({"fullName":"A","email":)", false, 400, "INVALID_JSON");
    row("sign-up: an array", "auth/signup", "[]", false, 400, "INVALID_JSON");
    row("sign-up: a bare string", "auth/signup", R"("hello")", false, 400, "INVALID_JSON");
    row("sign-up: not JSON at all", "auth/signup", "<html>hi</html>", false, 400, "INVALID_JSON");
    row("sign-up: empty object", "auth/signup", "{}");
    row("sign-up: empty body", "auth/signup", QByteArray(""), false, 400, "INVALID_JSON");
    // A number too small for a double reads as 0: the field it stands in is named.
    row("sign-up: name 1e-400", "auth/signup",
        R"({"fullName":1e-400,"email":"m@example.test","password":"Secret-2024"})");
    row("sign-up: fullName a number", "auth/signup", jsonText(signup({{"fullName", 42}})));
    row("sign-up: email an object", "auth/signup", jsonText(signup({{"email", QJsonObject{{"a", 1}}}})));
    row("sign-up: password a list", "auth/signup", jsonText(signup({{"password", QJsonArray{"Secret-2024"}}})));
    row("sign-up: phone true", "auth/signup", jsonText(signup({{"phone", true}})));
    row("sign-up: company code a number", "auth/signup", jsonText(signup({{"instituteCode", 7}})));
    row("sign-up: device model an object", "auth/signup", jsonText(signup({{"deviceModel", QJsonObject{}}})));
    // Qt's parser refuses a number beyond a double's range as malformed JSON.
    row("sign-up: number beyond range for a name", "auth/signup",
        R"({"fullName":1e999,"email":"m@example.test","password":"Secret-2024"})", false, 400, "INVALID_JSON");
    row("sign-up: huge number for a name", "auth/signup",
        R"({"fullName":1.7e308,"email":"m@example.test","password":"Secret-2024"})");
    row("sign-up: 10000-character name", "auth/signup", jsonText(signup({{"fullName", QString(10000, 'n')}})));
    row("sign-up: 300-character email", "auth/signup",
        jsonText(signup({{"email", QString(290, 'e') + "@example.test"}})));
    row("sign-up: 129-character password", "auth/signup",
        jsonText(signup({{"password", "Aa1" + QString(126, 'p')}})));
    row("sign-up: 40-character phone", "auth/signup", jsonText(signup({{"phone", QString(40, '1')}})));
    row("sign-up: SQL in email", "auth/signup", jsonText(signup({{"email", sql + "@example.test"}})));
    row("sign-up: SQL in phone", "auth/signup", jsonText(signup({{"phone", "1'); DELETE FROM accounts; --"}})));
    row("sign-up: SQL in company code", "auth/signup", jsonText(signup({{"instituteCode", "DEMO' OR '1'='1"}})), false,
        400, "UNKNOWN_INSTITUTE");
    row("sign-up: control characters in name", "auth/signup", jsonText(signup({{"fullName", "Mal\nlory\u0007"}})));

    // Sign-in, codes, tokens.
    row("sign-in: truncated JSON", "auth/login", R"({"email":"demo@orvane.test")", false, 400, "INVALID_JSON");
    row("sign-in: email a number", "auth/login", R"({"email":5,"password":"Demo-1234"})");
    row("sign-in: SQL in both fields", "auth/login", jsonText({{"email", "' OR '1'='1"}, {"password", "' OR '1'='1"}}),
        false, 401, "INVALID_CREDENTIALS");
    row("verify: letters in the code", "auth/verify-otp", jsonText({{"email", "demo@orvane.test"}, {"code", "12a456"}}));
    row("verify: SQL as the code", "auth/verify-otp", jsonText({{"email", "demo@orvane.test"}, {"code", "1' OR 1=1"}}));
    row("verify: seven digits", "auth/verify-otp", jsonText({{"email", "demo@orvane.test"}, {"code", "1234567"}}));
    row("verify: code a number", "auth/verify-otp", R"({"email":"demo@orvane.test","code":123456})");
    row("reset: SQL as the code", "auth/reset-password",
        jsonText({{"email", "demo@orvane.test"}, {"code", "' OR ''='"}, {"newPassword", "Secret-2024"}}));
    row("reset: 1000-character password", "auth/reset-password",
        jsonText({{"email", "demo@orvane.test"}, {"code", "123456"}, {"newPassword", "Aa1" + QString(997, 'p')}}));
    row("forgot: email a list", "auth/forgot-password", R"({"email":["demo@orvane.test"]})");
    row("resend: SQL as the address", "auth/resend-otp", jsonText({{"email", sql}}));
    row("refresh: token a number", "auth/refresh", R"({"refreshToken":12345})");
    row("refresh: 300-character token", "auth/refresh", jsonText({{"refreshToken", QString(300, 't')}}));
    row("refresh: SQL as the token", "auth/refresh", jsonText({{"refreshToken", "' OR '1'='1"}}), false, 401,
        "INVALID_REFRESH_TOKEN");
    row("change password: current a number", "auth/change-password",
        R"({"currentPassword":1,"newPassword":"Secret-2024"})", true);
    row("change password: 1000-character new password", "auth/change-password",
        jsonText({{"currentPassword", "Demo-1234"}, {"newPassword", "Aa1" + QString(997, 'p')}}), true);

    // The punch.
    row("punch: truncated JSON", "attendance/punch", R"({"lat":52.3731,)", true, 400, "INVALID_JSON");
    row("punch: latitude as text", "attendance/punch", jsonText(punch({{"lat", "52.3731"}})), true);
    row("punch: latitude 1e308", "attendance/punch", R"({"lat":1e308,"lng":4.8922,"accuracy":5})", true);
    row("punch: latitude 1e999", "attendance/punch", R"({"lat":1e999,"lng":4.8922,"accuracy":5})", true, 400,
        "INVALID_JSON");
    row("punch: latitude 1e-400 is the equator", "attendance/punch",
        R"({"lat":1e-400,"lng":4.8922,"accuracy":5,"deviceId":"D","isMockLocation":false})", true, 403,
        "OUTSIDE_GEOFENCE");
    row("punch: accuracy 1e300", "attendance/punch", R"({"lat":52.3731,"lng":4.8922,"accuracy":1e300})", true);
    row("punch: latitude 91", "attendance/punch", jsonText(punch({{"lat", 91}})), true);
    row("punch: longitude -180.5", "attendance/punch", jsonText(punch({{"lng", -180.5}})), true);
    row("punch: negative accuracy", "attendance/punch", jsonText(punch({{"accuracy", -1}})), true);
    row("punch: accuracy as text", "attendance/punch", jsonText(punch({{"accuracy", "5"}})), true);
    row("punch: latitude missing", "attendance/punch", R"({"lng":4.8922,"accuracy":5})", true);
    row("punch: mock flag as text", "attendance/punch", jsonText(punch({{"isMockLocation", "no"}})), true);
    row("punch: 200-character device", "attendance/punch", jsonText(punch({{"deviceId", QString(200, 'd')}})), true);
    row("punch: device a number", "attendance/punch", jsonText(punch({{"deviceId", 9}})), true);

    // Query parameters.
    query("distance: latitude a word", "attendance/distance?lat=abc&lng=4.8922");
    query("distance: latitude 91", "attendance/distance?lat=91&lng=4.8922");
    query("distance: latitude missing", "attendance/distance?lng=4.8922");
    query("distance: latitude 1e999", "attendance/distance?lat=1e999&lng=4.8922");
    query("distance: longitude infinite", "attendance/distance?lat=52&lng=inf");
    query("distance: SQL after the number", "attendance/distance?lat=52.3731%27%20OR%201%3D1&lng=4.8922");
    query("summary: SQL as the month", "attendance/me/summary?month=2025-03%27%20OR%20%271%27%3D%271");
}

void TestServerHostileInput::refusedAndNothingStored() {
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(bool, bearer);
    QFETCH(int, status);
    QFETCH(QString, code);

    const QString before = fingerprint();
    const RawReply r = rawRequest(QUrl(m_server->baseURL().toString() + "/" + path), method, body,
                                  bearer ? m_access : QString());
    QCOMPARE(r.status, status);
    const QJsonObject error = r.json.object();
    QCOMPARE(error.value("statusCode").toInt(), status);
    QCOMPARE(error.value("error").toString(), code);
    // Field problems come as a list of sentences, one per problem.
    if (code == QLatin1String("VALIDATION_FAILED")) {
        QVERIFY(error.value("message").isArray());
        QVERIFY(!error.value("message").toArray().isEmpty());
    } else {
        QVERIFY(error.value("message").isString());
    }
    QCOMPARE(fingerprint(), before);
}

void TestServerHostileInput::sqlMetacharactersInFreeTextAreKeptVerbatim() {
    const QString name = QStringLiteral("Robert'); DROP TABLE accounts;-- \"O'Brien\" %_\\");
    const QString email = QStringLiteral("o'brien+tag@example.test");
    AppClient client(m_server->baseURL());
    const auto signup =
        await(client.api->send<SignupResponse>(QStringLiteral("auth/signup"), QStringLiteral("POST"), {},
                                               QJsonObject{{"fullName", name},
                                                           {"email", email},
                                                           {"password", testPassword},
                                                           {"deviceModel", "\"; DELETE FROM attendance; --"},
                                                           {"osVersion", "iOS 17' --"}},
                                               APIClient::Auth::none));
    QVERIFY2(signup.value, qPrintable(signup.describe()));
    const auto code = m_server->lastCode(email);
    QVERIFY(code);
    QVERIFY(client.message(QStringLiteral("auth/verify-otp"), {{"email", email}, {"code", *code}}).value);
    QCOMPARE(m_server->admin(QStringLiteral("approve"), email).exitCode, 0);
    QVERIFY(client.login(email, testPassword).value);
    const auto me = client.get<AuthUser>(QStringLiteral("auth/me"));
    QVERIFY2(me.value, qPrintable(me.describe()));
    QCOMPARE(me.value->fullName, name);
    QCOMPARE(me.value->email, email);
    // The demo employee's days are all still there.
    const RawReply history = rawRequest(endpoint(*m_server, "attendance/me"), "GET", {}, m_access);
    QCOMPARE(history.json.array().size(), 28);
}

void TestServerHostileInput::bodiesOverTheLimit_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("bearer");
    QTest::newRow("sign-in") << "auth/login" << false;
    QTest::newRow("sign-up") << "auth/signup" << false;
    QTest::newRow("punch") << "attendance/punch" << true;
}

void TestServerHostileInput::bodiesOverTheLimit() {
    QFETCH(QString, path);
    QFETCH(bool, bearer);
    const QString before = fingerprint();
    const QByteArray body = jsonText({{"email", "demo@orvane.test"}, {"password", QString(20000, 'p')}});
    const RawReply r = rawRequest(endpoint(*m_server, path), "POST", body, bearer ? m_access : QString());
    QCOMPARE(r.status, 413);
    QCOMPARE(r.json.object().value("error").toString(), QStringLiteral("PAYLOAD_TOO_LARGE"));
    QCOMPARE(fingerprint(), before);
}

void TestServerHostileInput::unknownRoutes_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");
    QTest::newRow("unknown call") << QByteArray("GET") << "/api/attendance/everything" << 404 << "NOT_FOUND";
    QTest::newRow("outside /api") << QByteArray("GET") << "/" << 404 << "NOT_FOUND";
    QTest::newRow("look-alike prefix") << QByteArray("GET") << "/apix/auth/me" << 404 << "NOT_FOUND";
    QTest::newRow("wrong method for sign-in") << QByteArray("GET") << "/api/auth/login" << 405 << "METHOD_NOT_ALLOWED";
    QTest::newRow("wrong method for today") << QByteArray("DELETE") << "/api/attendance/today" << 405
                                            << "METHOD_NOT_ALLOWED";
}

void TestServerHostileInput::unknownRoutes() {
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QString, code);
    QUrl url = m_server->baseURL();
    url.setPath(path);
    const RawReply r = rawRequest(url, method, {}, m_access);
    QCOMPARE(r.status, status);
    QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(r.json.object().value("statusCode").toInt(), status);
    QCOMPARE(r.json.object().value("error").toString(), code);
    QVERIFY(r.json.object().value("message").isString());
}

QTEST_MAIN(TestServerHostileInput)
#include "tst_server_hostile.moc"
