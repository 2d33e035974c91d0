// Smaller faults of the request pipeline: the whole-request deadline never overrules an answer
// that is already in, a 407 answer is judged by its status, and every call names whether it
// carries the bearer token.

#include "netfixture.h"
#include "tokenaccess.h"

#include <QNetworkAccessManager>
#include <QTest>
#include <QTimer>

#include <concepts>

// A forgotten or boolean auth argument does not compile.
template <class Client>
concept callableWithoutAuth = requires(Client& api) {
    api.sendWithoutResult(QString(), QString(), APIClient::Query{}, std::optional<QJsonObject>{});
}
|| requires(Client& api) {
    api.template send<AuthUser>(QString(), QString());
};
template <class Client>
concept callableWithBoolAuth = requires(Client& api) {
    api.sendWithoutResult(QString(), QString(), APIClient::Query{}, std::optional<QJsonObject>{}, true);
}
|| requires(Client& api) {
    api.template send<AuthUser>(QString(), QString(), APIClient::Query{}, std::optional<QJsonObject>{},
                                false);
};
template <class Client>
concept callableWithAuth = requires(Client& api) {
    api.template send<AuthUser>(QString(), QString(), APIClient::Query{}, std::optional<QJsonObject>{},
                                Client::Auth::bearer);
};
static_assert(!callableWithoutAuth<APIClient>);
static_assert(!callableWithBoolAuth<APIClient>);
static_assert(callableWithAuth<APIClient>);

class SmallFaultsTest : public QObject {
    Q_OBJECT

private slots:
    void deadlineAfterTheAnswerLeavesItStanding() {
        NetFixture f(APIClient::Timeouts{std::chrono::milliseconds(25000), std::chrono::milliseconds(60000)});
        f.server.enqueue("POST", "attendance/punch", FixtureResponse::json(200, userJson));
        // The deadline fires after the reply has finished and before its request resumes.
        auto* network = f.api.findChild<QNetworkAccessManager*>();
        QVERIFY(network);
        int fired = 0;
        QObject::connect(network, &QNetworkAccessManager::finished, &f.api, [&fired](QNetworkReply* reply) {
            for (QTimer* deadline : reply->findChildren<QTimer*>()) {
                if (deadline->isActive() &&
                    QMetaObject::invokeMethod(deadline, "timeout", Qt::DirectConnection))
                    ++fired;
            }
        });

        auto outcome = TaskOutcome<AuthUser>::start(f.api.send<AuthUser>(
            "attendance/punch", "POST", {}, QJsonObject{{"lat", 1.0}}, APIClient::Auth::bearer));
        QVERIFY(outcome->waitDone());
        QCOMPARE(fired, 1);
        // Recorded by the server, and reported so.
        QVERIFY2(outcome->succeeded(), outcome->errorAs<TransportError>()
                                           ? qPrintable(outcome->errorAs<TransportError>()->description)
                                           : "failed");
        QCOMPARE(outcome->value()->id, QStringLiteral("u1"));
    }

    void proxyAuthenticationStatusIsAnAnswer() {
        NetFixture f;
        f.server.enqueue("GET", "auth/me", refusal(407, "Proxy sign-in needed"));
        auto outcome = TaskOutcome<AuthUser>::start(
            f.api.send<AuthUser>("auth/me", "GET", {}, std::nullopt, APIClient::Auth::none));
        QVERIFY(outcome->waitDone());
        const APIError* error = outcome->errorAs<APIError>();
        QVERIFY(error);
        QCOMPARE(error->message, QStringLiteral("Proxy sign-in needed"));
        QCOMPARE(error->httpStatus, std::optional<int>(407));
    }
};

QTEST_GUILESS_MAIN(SmallFaultsTest)
#include "tst_smallfaults.moc"
