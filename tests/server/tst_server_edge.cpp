// The server's HTTP edge as a hostile or careless client meets it: sizes refused before they are
// read, malformed and ambiguous framing, idle and surplus connections, silent TLS clients, and
// the hygiene of every answer (HEAD, methods, encoded slashes, caching, the log line).
#include "rawhttp.h"
#include "serverfixture.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
QByteArray get(const QByteArray& target, const QByteArray& headers = {}) {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
}

quint16 portOf(const ServerProcess& server) {
    return quint16(server.baseURL().port());
}

QString errorCode(const RawAnswer& answer) {
    return QJsonDocument::fromJson(answer.body).object().value("error").toString();
}

// The server's resident memory in kB, from /proc.
qint64 residentKb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}
} // namespace

class TestServerEdge : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void oversizedBodiesRefusedBeforeTheyArrive_data();
    void oversizedBodiesRefusedBeforeTheyArrive();
    void anOversizedUploadLeavesMemoryFlat();
    void oversizedHeaderIs431();
    void malformedOrAmbiguousRequestsAre400_data();
    void malformedOrAmbiguousRequestsAre400();
    void headAnswersWithoutABody();
    void theActualMethodIsNamedIn405();
    void anEncodedSlashIsNotASeparator();
    void everyAnswerForbidsCaching_data();
    void everyAnswerForbidsCaching();
    void idleConnectionsAreClosed();
    void connectionsPastTheCapHear503();
    void silentTlsClientsDoNotWedgeTheListener();

private:
    std::unique_ptr<ServerProcess> m_server;
    QString m_access;
};

void TestServerEdge::initTestCase() {
    m_server = std::make_unique<ServerProcess>(QStringList{"--demo", "--now", "2025-03-14T08:00:00Z"});
    QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
    AppClient client(m_server->baseURL());
    const auto login = client.login(QStringLiteral("demo@orvane.test"), QStringLiteral("Demo-1234"));
    QVERIFY2(login.value, qPrintable(login.describe()));
    m_access = login.value->accessToken;
}

void TestServerEdge::cleanupTestCase() {
    m_server.reset();
}

void TestServerEdge::oversizedBodiesRefusedBeforeTheyArrive_data() {
    QTest::addColumn<QByteArray>("head");
    // A declared length over the limit is refused on the header alone; a client that waits for
    // "100 Continue" hears 413 instead and never sends the body.
    QTest::newRow("Content-Length of 200 MB") << QByteArray("POST /api/auth/login HTTP/1.1\r\nHost: x\r\n"
                                                            "Content-Type: application/json\r\n"
                                                            "Content-Length: 200000000\r\n\r\n");
    QTest::newRow("Expect: 100-continue") << QByteArray("POST /api/auth/login HTTP/1.1\r\nHost: x\r\n"
                                                        "Expect: 100-continue\r\n"
                                                        "Content-Length: 200000000\r\n\r\n");
    QTest::newRow("just over the limit") << QByteArray("POST /api/auth/login HTTP/1.1\r\nHost: x\r\n"
                                                       "Content-Length: 16385\r\n\r\n");
    // A chunked body has no length up front: it is refused while it arrives.
    QByteArray chunked = "POST /api/auth/login HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (int i = 0; i < 40; ++i)
        chunked += "1000\r\n" + QByteArray(4096, 'x') + "\r\n";
    QTest::newRow("chunked, 160 KB and still coming") << chunked;
}

void TestServerEdge::oversizedBodiesRefusedBeforeTheyArrive() {
    QFETCH(QByteArray, head);
    const RawAnswer answer = exchange(portOf(*m_server), head, 5000);
    QCOMPARE(answer.status, 413);
    QCOMPARE(errorCode(answer), QStringLiteral("PAYLOAD_TOO_LARGE"));
}

void TestServerEdge::anOversizedUploadLeavesMemoryFlat() {
    QProcess server;
    server.start(ServerProcess::binaryPath(),
                 {"serve", "--listen", "127.0.0.1:0", "--database", ":memory:"});
    QVERIFY(server.waitForStarted());
    QVERIFY(QTest::qWaitFor([&] { return server.canReadLine(); }, 15000));
    const QString listening = QString::fromUtf8(server.readLine());
    const quint16 port =
        quint16(QRegularExpression(QStringLiteral(":(\\d+)/api")).match(listening).captured(1).toUInt());
    QVERIFY(port != 0);
    const qint64 before = residentKb(server.processId());

    // A client that sends the body anyway, 64 MB of it, without waiting for an answer.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(socket.waitForConnected());
    socket.write("POST /api/auth/signup HTTP/1.1\r\nHost: x\r\nContent-Length: 67108864\r\n\r\n");
    const QByteArray block(1 << 20, 'x');
    for (int i = 0; i < 64 && socket.state() == QAbstractSocket::ConnectedState; ++i) {
        socket.write(block);
        socket.waitForBytesWritten(200);
    }
    QTest::qWait(300);
    const qint64 after = residentKb(server.processId());
    socket.abort();
    server.terminate();
    server.waitForFinished();
    QVERIFY2(before > 0 && after > 0, "no /proc figures");
    QVERIFY2(after - before < 8 * 1024,
             qPrintable(QStringLiteral("grew from %1 kB to %2 kB").arg(before).arg(after)));
}

void TestServerEdge::oversizedHeaderIs431() {
    const QByteArray header = "X-Filler: " + QByteArray(100 * 1024, 'h') + "\r\n";
    const RawAnswer answer = exchange(portOf(*m_server), get("/api/auth/me", header), 5000);
    QCOMPARE(answer.status, 431);
    QCOMPARE(errorCode(answer), QStringLiteral("HEADERS_TOO_LARGE"));
}

void TestServerEdge::malformedOrAmbiguousRequestsAre400_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::newRow("not a request line") << QByteArray("HELLO THERE\r\n\r\n");
    QTest::newRow("no version") << QByteArray("GET /api/auth/me\r\nHost: x\r\n\r\n");
    QTest::newRow("header without a colon") << QByteArray("GET /api/auth/me HTTP/1.1\r\nHost x\r\n\r\n");
    QTest::newRow("two different lengths") << QByteArray("POST /api/auth/login HTTP/1.1\r\nHost: x\r\n"
                                                         "Content-Length: 2\r\nContent-Length: 30\r\n\r\n{}");
    QTest::newRow("a list of two lengths") << QByteArray("POST /api/auth/login HTTP/1.1\r\nHost: x\r\n"
                                                         "Content-Length: 2, 30\r\n\r\n{}");
    QTest::newRow("negative length") << QByteArray("POST /api/auth/login HTTP/1.1\r\nHost: x\r\n"
                                                   "Content-Length: -1\r\n\r\n{}");
    QTest::newRow("length and chunked")
        << QByteArray("POST /api/auth/login HTTP/1.1\r\nHost: x\r\n"
                      "Content-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n{}");
}

void TestServerEdge::malformedOrAmbiguousRequestsAre400() {
    QFETCH(QByteArray, request);
    const RawAnswer answer = exchange(portOf(*m_server), request, 5000);
    QCOMPARE(answer.status, 400);
    QCOMPARE(errorCode(answer), QStringLiteral("BAD_REQUEST"));
}

void TestServerEdge::headAnswersWithoutABody() {
    const QByteArray auth = "Authorization: Bearer " + m_access.toLatin1() + "\r\n";
    const RawAnswer get = exchange(portOf(*m_server), ::get("/api/auth/me", auth));
    QCOMPARE(get.status, 200);
    const RawAnswer head =
        exchange(portOf(*m_server), "HEAD /api/auth/me HTTP/1.1\r\nHost: x\r\n" + auth + "\r\n", 5000, 500);
    QCOMPARE(head.status, 200);
    QCOMPARE(head.headers.value("content-length"), QByteArray::number(get.body.size()));
    // Nothing at all may follow the headers.
    QCOMPARE(head.extra, QByteArray());
}

void TestServerEdge::theActualMethodIsNamedIn405() {
    for (const QByteArray& method : {QByteArray("DELETE"), QByteArray("PROPFIND")}) {
        const RawAnswer answer =
            exchange(portOf(*m_server), method + " /api/auth/me HTTP/1.1\r\nHost: x\r\n\r\n", 5000);
        QCOMPARE(answer.status, 405);
        QCOMPARE(QJsonDocument::fromJson(answer.body).object().value("message").toString(),
                 QString::fromLatin1(method) + QStringLiteral(" is not allowed here."));
        QVERIFY(answer.headers.value("allow").contains("GET"));
    }
}

void TestServerEdge::anEncodedSlashIsNotASeparator() {
    const QByteArray auth = "Authorization: Bearer " + m_access.toLatin1() + "\r\n";
    const RawAnswer answer = exchange(portOf(*m_server), get("/api/auth%2Fme", auth));
    QCOMPARE(answer.status, 404);
    // The path is logged as sent, not read as a format.
    QVERIFY(QTest::qWaitFor(
        [&] {
            const QStringList lines = m_server->outputLines();
            return std::any_of(lines.begin(), lines.end(), [](const QString& l) {
                return l.contains(QStringLiteral(" GET /api/auth%2Fme 404 "));
            });
        },
        5000));
}

void TestServerEdge::everyAnswerForbidsCaching_data() {
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<bool>("bearer");
    QTest::addColumn<int>("status");
    QTest::newRow("auth/me") << QByteArray("/api/auth/me") << true << 200;
    QTest::newRow("attendance/today") << QByteArray("/api/attendance/today") << true << 200;
    QTest::newRow("attendance/me") << QByteArray("/api/attendance/me") << true << 200;
    QTest::newRow("a refusal") << QByteArray("/api/auth/me") << false << 401;
    QTest::newRow("no such call") << QByteArray("/api/nothing") << false << 404;
}

void TestServerEdge::everyAnswerForbidsCaching() {
    QFETCH(QByteArray, target);
    QFETCH(bool, bearer);
    QFETCH(int, status);
    const QByteArray auth = bearer ? "Authorization: Bearer " + m_access.toLatin1() + "\r\n" : QByteArray();
    const RawAnswer answer = exchange(portOf(*m_server), get(target, auth));
    QCOMPARE(answer.status, status);
    QCOMPARE(answer.headers.value("cache-control"), QByteArray("no-store"));
}

void TestServerEdge::idleConnectionsAreClosed() {
    ServerProcess server({"--idle-timeout", "1"});
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    QTcpSocket silent;
    silent.connectToHost(QHostAddress::LocalHost, portOf(server));
    QVERIFY(silent.waitForConnected());
    // Half a request line, then nothing: the server lets go after its idle time.
    silent.write("GET /api/au");
    QVERIFY(QTest::qWaitFor([&] { return silent.state() == QAbstractSocket::UnconnectedState; }, 5000));
    // A client that keeps talking is not cut off.
    QCOMPARE(exchange(portOf(server), get("/api/nothing")).status, 404);
}

void TestServerEdge::connectionsPastTheCapHear503() {
    ServerProcess server({"--max-connections", "4"});
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(std::make_unique<QTcpSocket>());
        held.back()->connectToHost(QHostAddress::LocalHost, portOf(server));
        QVERIFY(held.back()->waitForConnected());
    }
    QTest::qWait(200); // the server has taken all four
    const RawAnswer refused = exchange(portOf(server), get("/api/nothing"), 5000);
    QCOMPARE(refused.status, 503);
    QCOMPARE(errorCode(refused), QStringLiteral("TOO_MANY_CONNECTIONS"));
    held.pop_back();
    QVERIFY(QTest::qWaitFor(
        [&] { return exchange(portOf(server), get("/api/nothing"), 2000).status == 404; }, 5000));
}

void TestServerEdge::silentTlsClientsDoNotWedgeTheListener() {
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        QSKIP("openssl is not installed");
    QTemporaryDir dir;
    QProcess make;
    make.start(openssl, {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                         "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1", "-keyout", dir.filePath("key.pem"),
                         "-out", dir.filePath("cert.pem")});
    QVERIFY(make.waitForFinished(60000));
    QCOMPARE(make.exitCode(), 0);
    ServerProcess server({"--tls-cert", dir.filePath("cert.pem"), "--tls-key", dir.filePath("key.pem")});
    QVERIFY2(server.start(), qPrintable(server.errorString()));

    // A burst of clients that connect, say nothing and leave.
    std::vector<std::unique_ptr<QTcpSocket>> burst;
    for (int i = 0; i < 100; ++i) {
        burst.push_back(std::make_unique<QTcpSocket>());
        burst.back()->connectToHost(QHostAddress::LocalHost, portOf(server));
    }
    for (auto& socket : burst)
        socket->waitForConnected(2000);
    QTest::qWait(300);
    burst.clear();

    QNetworkAccessManager network;
    int answered = 0;
    for (int i = 0; i < 8; ++i) {
        QNetworkReply* reply = network.get(QNetworkRequest(endpoint(server, "nothing")));
        // Self-signed for this test only.
        QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                         [reply](const QList<QSslError>&) { reply->ignoreSslErrors(); });
        if (QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000) &&
            reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 404)
            ++answered;
        reply->deleteLater();
    }
    QCOMPARE(answered, 8);
}

QTEST_MAIN(TestServerEdge)
#include "tst_server_edge.moc"
