// The client over TLS, against the fixture server presenting certificates made for this run by
// an authority that only this process trusts.

#include "netfixture.h"
#include "testcertificates.h"

#include <QTest>

// Runs the client against local HTTPS servers and checks which handshakes it accepts and that
// nothing is sent over a weaker connection. initTestCase makes the authority and puts it in the
// trust store, so it has to succeed before a server is asked for. A test then gets a server for
// one kind of certificate from serverWith and calls it through a new SignedInClient. The outcome
// is judged from both ends: the typed result of the call and the requests the server recorded.
Q_DECLARE_METATYPE(TestCertificates::Kind)

class TlsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void goodCertificateIsAccepted();
    void badCertificatesAreRefused_data();
    void badCertificatesAreRefused();
    void redirectToPlainHttpIsRefused();

private:
    FixtureServer* serverWith(TestCertificates::Kind kind);

    std::unique_ptr<TestCertificates> m_certificates;
    // Owns the servers until the test object goes. Since the vector holds pointers, a server stays
    // at its address when the vector grows, and what serverWith returned earlier remains valid.
    std::vector<std::unique_ptr<FixtureServer>> m_servers;
};

// A client signed in with the access token "secret-access", as a stored session leaves it.
struct SignedInClient {
    // The token goes into the secret store after the client is built, so the client has to read it
    // from there when it sends.
    explicit SignedInClient(const QUrl& baseURL) : tokens(secrets), api(baseURL, tokens) {
        secrets.addItem(TokenStore::service, TokenStore::accessToken, "secret-access");
    }
    // The order of the fields matters: tokens is built from secrets, and api from tokens.
    RecordingSecretStore secrets;
    TokenStore tokens;
    APIClient api;
};

void TlsTest::initTestCase() {
    // A failure in initTestCase makes Qt Test skip the test functions, so a missing TLS backend
    // shows up here and not as a string of handshake errors.
    QVERIFY(QSslSocket::supportsSsl());
    m_certificates = std::make_unique<TestCertificates>();
    QVERIFY2(m_certificates->isValid(), qPrintable(m_certificates->error()));
    m_certificates->trustOnlyTheAuthority();
}

FixtureServer* TlsTest::serverWith(TestCertificates::Kind kind) {
    const TestCertificates::Identity identity = m_certificates->make(kind);
    // QVERIFY leaves with a bare return, which a function returning a pointer cannot use, so a
    // failure here ends the run.
    if (identity.certificate.isNull())
        qFatal("%s", qPrintable(m_certificates->error()));
    m_servers.push_back(std::make_unique<FixtureServer>(TestCertificates::serverConfiguration(identity)));
    return m_servers.back().get();
}

void TlsTest::goodCertificateIsAccepted() {
    FixtureServer* server = serverWith(TestCertificates::Kind::good);
    QVERIFY(server->isListening());
    QCOMPARE(server->baseURL().scheme(), u"https"_qs);
    SignedInClient client(server->baseURL());
    APIClient& api = client.api;
    server->setFallback("GET", "auth/me", userAnswer());
    server->setFallback("POST", "attendance/punch", userAnswer());

    auto got =
        TaskOutcome<AuthUser>::start(api.send<AuthUser>("auth/me", "GET", {}, {}, APIClient::Auth::bearer));
    QVERIFY(got->waitDone());
    QVERIFY(got->succeeded());
    QCOMPARE(got->value()->email, u"ada@example.com"_qs);
    // value(0) gives an empty request when nothing was recorded, so the comparison fails instead
    // of reading past the list.
    QCOMPARE(server->requests("GET", "auth/me").value(0).header("Authorization"),
             std::optional<QByteArray>("Bearer secret-access"));

    // The one-shot body goes through TLS whole, and once.
    const QJsonObject body{{"lat", 51.5}, {"lng", -0.12}, {"deviceId", "DEV-1"}};
    auto posted = TaskOutcome<AuthUser>::start(
        api.send<AuthUser>("attendance/punch", "POST", {}, body, APIClient::Auth::bearer));
    QVERIFY(posted->waitDone());
    QVERIFY(posted->succeeded());
    // Leaves time for a duplicate to arrive before the requests are counted.
    QTest::qWait(200);
    const QList<FixtureRequest> punches = server->requests("POST", "attendance/punch");
    QCOMPARE(punches.size(), 1);
    QCOMPARE(punches[0].json().object(), body);
}

void TlsTest::badCertificatesAreRefused_data() {
    QTest::addColumn<TestCertificates::Kind>("kind");
    QTest::addColumn<QString>("reason"); // in Qt's description of the failed handshake
    QTest::newRow("self-signed") << TestCertificates::Kind::selfSigned << u"self-signed"_qs;
    QTest::newRow("expired") << TestCertificates::Kind::expired << u"expired"_qs;
    QTest::newRow("not yet valid") << TestCertificates::Kind::notYetValid << u"not yet valid"_qs;
    QTest::newRow("wrong host") << TestCertificates::Kind::wrongHost << u"host name did not match"_qs;
}

// Refused during the handshake: nothing of the request, token or body, reaches the server.
void TlsTest::badCertificatesAreRefused() {
    QFETCH(TestCertificates::Kind, kind);
    QFETCH(QString, reason);
    FixtureServer* server = serverWith(kind);
    SignedInClient client(server->baseURL());
    APIClient& api = client.api;
    server->setFallback("GET", "auth/me", userAnswer());
    server->setFallback("POST", "attendance/punch", userAnswer());

    // Both calls are started before either is waited for, one without a body and one with.
    auto got =
        TaskOutcome<AuthUser>::start(api.send<AuthUser>("auth/me", "GET", {}, {}, APIClient::Auth::bearer));
    auto posted = TaskOutcome<AuthUser>::start(api.send<AuthUser>(
        "attendance/punch", "POST", {}, QJsonObject{{"deviceId", "DEV-1"}}, APIClient::Auth::bearer));
    QVERIFY(got->waitDone());
    QVERIFY(posted->waitDone());
    for (const TransportError* error : {got->errorAs<TransportError>(), posted->errorAs<TransportError>()}) {
        QVERIFY(error);
        QCOMPARE(error->networkError, int(QNetworkReply::SslHandshakeFailedError));
        QVERIFY2(error->errorDescription().contains(reason, Qt::CaseInsensitive),
                 qPrintable(error->errorDescription()));
    }
    QCOMPARE(server->requests().size(), 0);
}

void TlsTest::redirectToPlainHttpIsRefused() {
    FixtureServer* server = serverWith(TestCertificates::Kind::good);
    FixtureServer plain;
    plain.setFallback("GET", "auth/me", userAnswer());
    SignedInClient client(server->baseURL());
    APIClient& api = client.api;
    // Same host and port, only the scheme is weaker.
    QUrl downgraded = server->url("auth/me");
    downgraded.setScheme(u"http"_qs);
    // The first target leads back to the TLS port, the second to a plain server that would answer
    // with a user. Following the second would therefore succeed and leave a request in plain's
    // record.
    for (const QUrl& target : {downgraded, plain.url("auth/me")}) {
        // Starts the record afresh, so the count of 1 below holds in the second round too.
        server->reset();
        server->setFallback("GET", "auth/me",
                            FixtureResponse{302, {}, {{"Location", target.toEncoded()}}, {}, false, {}});
        auto got = TaskOutcome<AuthUser>::start(
            api.send<AuthUser>("auth/me", "GET", {}, {}, APIClient::Auth::bearer));
        QVERIFY(got->waitDone());
        const TransportError* error = got->errorAs<TransportError>();
        QVERIFY2(error, qPrintable(target.toString()));
        QCOMPARE(error->networkError, int(QNetworkReply::InsecureRedirectError));
        QCOMPARE(server->count("GET", "auth/me"), 1);
    }
    QCOMPARE(plain.requests().size(), 0);
}

QTEST_GUILESS_MAIN(TlsTest)
#include "tst_tls.moc"
