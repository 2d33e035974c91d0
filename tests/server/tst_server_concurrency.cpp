// The server under many clients at once: password hashing never holds up other clients,
// punches sent together or retried count once, and implausible positions are refused.
#include "punchresponse.h"
#include "serverfixture.h"
#include "todayresponse.h"

#include <QJsonArray>
#include <QTest>

#include <vector>

namespace {
QJsonObject punchBody(QJsonObject overrides = {}) {
    QJsonObject body{
        {"lat", 52.3731}, {"lng", 4.8922}, {"accuracy", 8.5}, {"deviceId", "D"}, {"isMockLocation", false}};
    for (auto it = overrides.begin(); it != overrides.end(); ++it)
        body.insert(it.key(), it.value());
    return body;
}

QNetworkReply* send(QNetworkAccessManager& network, const QUrl& url, const QByteArray& method,
                    const QByteArray& body, const QString& bearer = {}) {
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!bearer.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
    return network.sendCustomRequest(request, method, body);
}

int statusOf(QNetworkReply* reply) {
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

QByteArray json(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
} // namespace

class TestServerConcurrency : public QObject {
    Q_OBJECT

private slots:
    void aGetIsAnsweredWhileSignInsHash();
    void punchesSentTogetherCountOnce();
    void aRetriedPunchIsRefusedUntilAMinuteHasPassed();
    void implausiblePositionsAreRefused_data();
    void implausiblePositionsAreRefused();
    void attemptsSentTogetherAreComparedNoMoreThanTheLimit_data();
    void attemptsSentTogetherAreComparedNoMoreThanTheLimit();
};

void TestServerConcurrency::aGetIsAnsweredWhileSignInsHash() {
    // The demo account is seeded with a cheap hash, so the test's own sign-in is quick; the server
    // then runs at the real cost, which every sign-in of an unknown address spends as well.
    ServerProcess server({"--demo"}, ServerProcess::Storage::file);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    QVERIFY2(server.restart(QStringList{"--kdf-iterations", "600000"}), qPrintable(server.errorString()));
    AppClient client(server.baseURL());
    const auto login = client.login(QStringLiteral("demo@orvane.test"), QStringLiteral("Demo-1234"));
    QVERIFY2(login.value, qPrintable(login.describe()));

    QNetworkAccessManager signIns;
    std::vector<QNetworkReply*> hashing;
    for (int i = 0; i < 2; ++i) // one for each hashing worker
        hashing.push_back(send(
            signIns, endpoint(server, "auth/login"), "POST",
            json({{"email", QStringLiteral("nobody%1@example.test").arg(i)}, {"password", "Guess-1234"}})));
    // Sent after the sign-ins, on its own connection: it must not wait for them.
    QTest::qWait(50);
    QNetworkAccessManager other;
    QNetworkReply* me = send(other, endpoint(server, "auth/me"), "GET", {}, login.value->accessToken);
    QVERIFY(QTest::qWaitFor([&] { return me->isFinished(); }, 30000));
    QCOMPARE(statusOf(me), 200);
    const int stillHashing =
        int(std::count_if(hashing.begin(), hashing.end(), [](QNetworkReply* r) { return !r->isFinished(); }));
    QVERIFY2(stillHashing > 0, "every sign-in was done before the GET was answered");
    // Their answers (401 for the unknown addresses) do not matter here; the server ends them when
    // it stops.
}

void TestServerConcurrency::punchesSentTogetherCountOnce() {
    ServerProcess server({"--demo", "--now", "2025-03-14T08:00:00Z"}, ServerProcess::Storage::file);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    constexpr int employees = 6;
    std::vector<std::unique_ptr<AppClient>> clients;
    for (int i = 0; i < employees; ++i) {
        clients.push_back(std::make_unique<AppClient>(server.baseURL()));
        QCOMPARE(enrol(server, *clients.back(), QStringLiteral("twin%1@example.test").arg(i)), QString());
    }
    // Each employee's two punches leave at the same moment, on two connections.
    std::vector<std::unique_ptr<QNetworkAccessManager>> networks;
    std::vector<std::pair<QNetworkReply*, QNetworkReply*>> pairs;
    for (int i = 0; i < employees; ++i) {
        const QString token = *storedToken(clients[i]->tokens, TokenStore::accessToken);
        networks.push_back(std::make_unique<QNetworkAccessManager>());
        networks.push_back(std::make_unique<QNetworkAccessManager>());
        pairs.emplace_back(
            send(*networks[2 * i], endpoint(server, "attendance/punch"), "POST", json(punchBody()), token),
            send(*networks[2 * i + 1], endpoint(server, "attendance/punch"), "POST", json(punchBody()),
                 token));
    }
    QVERIFY(QTest::qWaitFor(
        [&] {
            return std::all_of(pairs.begin(), pairs.end(),
                               [](const auto& p) { return p.first->isFinished() && p.second->isFinished(); });
        },
        30000));
    for (int i = 0; i < employees; ++i) {
        QList<int> statuses{statusOf(pairs[i].first), statusOf(pairs[i].second)};
        std::sort(statuses.begin(), statuses.end());
        QCOMPARE(statuses, (QList<int>{200, 409}));
        QNetworkReply* refused = statusOf(pairs[i].first) == 409 ? pairs[i].first : pairs[i].second;
        QCOMPARE(QJsonDocument::fromJson(refused->readAll()).object().value("error").toString(),
                 QStringLiteral("PUNCH_TOO_SOON"));
        const auto history = clients[i]->get<QList<AttendanceRecord>>(QStringLiteral("attendance/me"));
        QVERIFY2(history.value, qPrintable(history.describe()));
        QCOMPARE(history.value->size(), 1);
        QVERIFY(history.value->first().checkInAt);
        QVERIFY(!history.value->first().checkOutAt);
    }
}

void TestServerConcurrency::aRetriedPunchIsRefusedUntilAMinuteHasPassed() {
    ServerProcess server({"--demo", "--now", "2025-03-14T08:00:00Z"}, ServerProcess::Storage::file);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    AppClient client(server.baseURL());
    QCOMPARE(enrol(server, client, QStringLiteral("retry@example.test")), QString());
    QVERIFY(client.post<PunchResponse>(QStringLiteral("attendance/punch"), punchBody()).value);

    // The answer was lost and the app sends the punch again.
    const auto retry = client.post<PunchResponse>(QStringLiteral("attendance/punch"), punchBody());
    QCOMPARE(retry.status(), 409);
    QCOMPARE(retry.code(), QStringLiteral("PUNCH_TOO_SOON"));
    QCOMPARE(retry.apiError->message,
             QStringLiteral("You punched a moment ago. Wait a minute before punching again."));
    const auto today = client.get<std::optional<TodayResponse>>(QStringLiteral("attendance/today"));
    QVERIFY(today.value && *today.value && (*today.value)->record);
    QVERIFY(!(*today.value)->record->checkOutAt);

    QVERIFY2(server.advanceClock(61), qPrintable(server.errorString()));
    const auto out = client.post<PunchResponse>(QStringLiteral("attendance/punch"), punchBody());
    QVERIFY2(out.value, qPrintable(out.describe()));
    QCOMPARE(out.value->type, QStringLiteral("OUT"));
    QCOMPARE(out.value->workingMinutes, 1);
}

void TestServerConcurrency::implausiblePositionsAreRefused_data() {
    QTest::addColumn<QJsonObject>("overrides");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");
    QTest::newRow("mock location") << QJsonObject{{"isMockLocation", true}} << 403
                                   << QStringLiteral("MOCK_LOCATION");
    QTest::newRow("accuracy 1001 m") << QJsonObject{{"accuracy", 1001}} << 400
                                     << QStringLiteral("VALIDATION_FAILED");
    QTest::newRow("accuracy 50 km") << QJsonObject{{"accuracy", 50000}} << 400
                                    << QStringLiteral("VALIDATION_FAILED");
    QTest::newRow("accuracy 1000 m") << QJsonObject{{"accuracy", 1000}} << 200 << QString();
}

void TestServerConcurrency::implausiblePositionsAreRefused() {
    QFETCH(QJsonObject, overrides);
    QFETCH(int, status);
    QFETCH(QString, code);
    ServerProcess server({"--demo", "--now", "2025-03-14T08:00:00Z"});
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    AppClient client(server.baseURL());
    QVERIFY(client.login(QStringLiteral("demo@orvane.test"), QStringLiteral("Demo-1234")).value);
    const auto punch = client.post<PunchResponse>(QStringLiteral("attendance/punch"), punchBody(overrides));
    QCOMPARE(punch.status(), status);
    QCOMPARE(punch.code(), code);
    if (code == QLatin1String("MOCK_LOCATION"))
        QCOMPARE(punch.apiError->message, QStringLiteral("Mock locations are not allowed."));
    if (status != 200) {
        const auto today = client.get<std::optional<TodayResponse>>(QStringLiteral("attendance/today"));
        QVERIFY(today.value && *today.value);
        QVERIFY(!(*today.value)->record);
    }
}

void TestServerConcurrency::attemptsSentTogetherAreComparedNoMoreThanTheLimit_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<int>("comparedStatus"); // the answer only a comparison gives
    QTest::addColumn<int>("compared");       // how many may get it: the limit, less the one that locks
    QTest::addColumn<bool>("oneClient");     // one client guessing for many addresses
    // Wrong passwords for one address: the tenth wrong one is still a plain refusal.
    QTest::newRow("50 wrong passwords") << QStringLiteral("auth/login") << 50 << 401 << 10 << false;
    // Wrong codes for one address, each from a client of its own behind the proxy: the fifth
    // compared voids the code and is answered 429 like those never compared.
    QTest::newRow("40 wrong codes from 40 clients")
        << QStringLiteral("auth/verify-otp") << 40 << 400 << 4 << false;
    // Wrong codes for 40 addresses from one client, each call under a bearer of its own so that
    // the workers take them at once: 20 are compared.
    QTest::newRow("40 wrong codes for 40 addresses from one client")
        << QStringLiteral("auth/verify-otp") << 40 << 400 << 20 << true;
}

void TestServerConcurrency::attemptsSentTogetherAreComparedNoMoreThanTheLimit() {
    QFETCH(QString, path);
    QFETCH(int, attempts);
    QFETCH(int, comparedStatus);
    QFETCH(int, compared);
    QFETCH(bool, oneClient);
    // Many workers and a password hash that takes a while: attempts really overlap.
    ServerProcess server(
        {"--demo", "--workers", "16", "--kdf-iterations", "20000", "--trusted-proxy", "127.0.0.1"},
        ServerProcess::Storage::file);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    const QString email = QStringLiteral("guessed@example.test");
    AppClient client(server.baseURL());
    QVERIFY(client.signup(email, testPassword, QStringLiteral("DEMO")).value);
    const QString code = *server.lastCode(email);
    const QString wrongCode =
        code == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    const auto body = [&](int i) {
        if (path == QLatin1String("auth/login"))
            return json({{"email", email}, {"password", "Wrong-0000"}});
        return json({{"email", oneClient ? QStringLiteral("spray%1@example.test").arg(i) : email},
                     {"code", wrongCode}});
    };

    std::vector<std::unique_ptr<QNetworkAccessManager>> networks;
    std::vector<QNetworkReply*> replies;
    for (int i = 0; i < attempts; ++i) {
        networks.push_back(std::make_unique<QNetworkAccessManager>());
        QNetworkRequest request(endpoint(server, path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        if (oneClient)
            request.setRawHeader("Authorization", "Bearer guess-" + QByteArray::number(i));
        else
            request.setRawHeader("X-Forwarded-For", QStringLiteral("203.0.113.%1").arg(i + 1).toLatin1());
        replies.push_back(networks.back()->post(request, body(i)));
    }
    QVERIFY(QTest::qWaitFor(
        [&] {
            return std::all_of(replies.begin(), replies.end(),
                               [](QNetworkReply* r) { return r->isFinished(); });
        },
        60000));
    int comparedAnswers = 0;
    for (QNetworkReply* reply : replies) {
        const int status = statusOf(reply);
        if (status == comparedStatus) {
            ++comparedAnswers;
            continue;
        }
        QCOMPARE(status, 429);
        QCOMPARE(QJsonDocument::fromJson(reply->readAll()).object().value("error").toString(),
                 QStringLiteral("TOO_MANY_ATTEMPTS"));
    }
    QCOMPARE(comparedAnswers, compared);
    // The limit is spent for the right secret as well.
    const auto right = path == QLatin1String("auth/login")
                           ? client.login(email, testPassword).status()
                           : client.message(path, {{"email", email}, {"code", code}}).status();
    QCOMPARE(right, 429);
}

QTEST_MAIN(TestServerConcurrency)
#include "tst_server_concurrency.moc"
