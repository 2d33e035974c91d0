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
// Each line in `headers` must bring its own CRLF, because only the blank line that ends the header
// section is added here. With none given, the request is the request line, Host and that blank
// line.
QByteArray get(const QByteArray& target, const QByteArray& headers = {}) {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
}

// QUrl::port() gives -1 for a URL that names no port, and the cast would make that 65535, so the
// callers ask only after start() has succeeded.
quint16 portOf(const ServerProcess& server) {
    return quint16(server.baseURL().port());
}

// A body that is not JSON, or has no "error" string, gives an empty text. The caller's comparison
// then fails with both values shown instead of stopping on a parse.
QString errorCode(const RawAnswer& answer) {
    return QJsonDocument::fromJson(answer.body).object().value("error").toString();
}

// The server's resident memory in kB, from /proc.
qint64 residentKb(qint64 pid) {
    // Returns -1 when the file cannot be opened or has no such line, so a caller has to check for
    // a positive figure before it subtracts.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // Files in /proc report a size of 0, so the text is read whole instead of line by line up to
    // atEnd(). From a line such as "VmRSS:   5120 kB" the six-character label is cut, the rest is
    // trimmed to "5120 kB", and its first word gives 5120.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}
} // namespace

// Qt Test runs the private slots in the order declared here, with initTestCase first and
// cleanupTestCase last, and a slot ending in _data fills the rows for the slot it is named after.
// Tests that can live with the ordinary limits share m_server. Those that need other limits, TLS
// or a memory figure of their own start a separate process, so that held connections and short
// timeouts do not disturb the rest.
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
    void slowRequestsAre408_data();
    void slowRequestsAre408();
    void connectionsPerClientAddressAreCapped_data();
    void connectionsPerClientAddressAreCapped();
    void connectionCloseIsHonoured_data();
    void connectionCloseIsHonoured();
    void chunkedBodiesAreFramedExactly_data();
    void chunkedBodiesAreFramedExactly();

private:
    // Shared by the tests, which each open their own connections to it and change none of its
    // settings.
    std::unique_ptr<ServerProcess> m_server;
    // The demo user's access token, fetched once and sent as a Bearer header wherever a test needs
    // an answer other than 401.
    QString m_access;
};

// A QVERIFY2 that fails here makes Qt Test skip the test functions, so they may use m_server and
// m_access without checking them. The server must be up before the client is given its address,
// and login.value is checked before it is dereferenced.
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
    // 16385 is 16 * 1024 + 1, one byte more than 16 KB. This row pins the limit itself, where the
    // 200 MB rows would also pass with a far larger one.
    QTest::newRow("just over the limit") << QByteArray("POST /api/auth/login HTTP/1.1\r\nHost: x\r\n"
                                                       "Content-Length: 16385\r\n\r\n");
    // A chunked body has no length up front: it is refused while it arrives.
    QByteArray chunked = "POST /api/auth/login HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
    // Forty chunks of hex 1000, 4096 bytes each, make 163840 bytes, ten times 16 KB. No zero-size
    // chunk follows, so the body never ends and the refusal has to come from the bytes counted so
    // far.
    for (int i = 0; i < 40; ++i)
        chunked += "1000\r\n" + QByteArray(4096, 'x') + "\r\n";
    QTest::newRow("chunked, 160 KB and still coming") << chunked;
}

// None of the rows sends a complete body, so a server that waited for the end before judging the
// size would give no 413 at all.
void TestServerEdge::oversizedBodiesRefusedBeforeTheyArrive() {
    QFETCH(QByteArray, head);
    const RawAnswer answer = exchange(portOf(*m_server), head, 5000);
    QCOMPARE(answer.status, 413);
    QCOMPARE(errorCode(answer), QStringLiteral("PAYLOAD_TOO_LARGE"));
}

// This test runs a process of its own, so that its memory figure holds nothing left by other tests
// and its pid is at hand.
void TestServerEdge::anOversizedUploadLeavesMemoryFlat() {
    QProcess server;
    // Port 0 lets the system pick a free port, which is then known only from the line the server
    // prints.
    server.start(ServerProcess::binaryPath(), {"serve", "--listen", "127.0.0.1:0", "--database", ":memory:"});
    QVERIFY(server.waitForStarted());
    // qWaitFor runs the event loop, which is what lets QProcess take in the output while waiting.
    QVERIFY(QTest::qWaitFor([&] { return server.canReadLine(); }, 15000));
    const QString listening = QString::fromUtf8(server.readLine());
    // From a line containing ":45123/api" the capture is 45123. Without a match the capture is
    // empty and toUInt() gives 0, which the next check catches.
    const quint16 port =
        quint16(QRegularExpression(QStringLiteral(":(\\d+)/api")).match(listening).captured(1).toUInt());
    QVERIFY(port != 0);
    // Measured after the server has said that it is listening, so that the memory taken by
    // starting up is not counted as growth.
    const qint64 before = residentKb(server.processId());

    // A client that sends the body anyway, 64 MB of it, without waiting for an answer.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(socket.waitForConnected());
    socket.write("POST /api/auth/signup HTTP/1.1\r\nHost: x\r\nContent-Length: 67108864\r\n\r\n");
    const QByteArray block(1 << 20, 'x');
    // 64 blocks of 1 MiB are the 67108864 bytes declared in the header. The loop ends early once
    // the server closes the connection, and each wait is bounded at 200 ms, so a server that
    // merely stops reading cannot hang the test: the waits add up to 12.8 seconds at most. Data
    // not yet sent is buffered in this process and does not show in the server's figure.
    for (int i = 0; i < 64 && socket.state() == QAbstractSocket::ConnectedState; ++i) {
        socket.write(block);
        socket.waitForBytesWritten(200);
    }
    // Gives the server time to take in what is still under way before the second measurement,
    // which must be made while the process is alive.
    QTest::qWait(300);
    const qint64 after = residentKb(server.processId());
    // abort() drops what is still unsent, where an orderly close would try to deliver it first.
    // The server is ended before the figures are checked, because a failing check returns from the
    // function at once.
    socket.abort();
    server.terminate();
    server.waitForFinished();
    QVERIFY2(before > 0 && after > 0, "no /proc figures");
    // The allowance is 8 MB against 64 MB sent: room for ordinary allocations, but far too little
    // for a body that is kept while it arrives.
    QVERIFY2(after - before < 8 * 1024,
             qPrintable(QStringLiteral("grew from %1 kB to %2 kB").arg(before).arg(after)));
}

// One field of 100 KB is enough to pass the limit, so the count of fields plays no part. The path
// exists and the request is otherwise well formed, which leaves the size as the reason for the
// refusal.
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
    // Split at single spaces, this line has an empty word between the method and the path, making
    // four parts instead of three.
    QTest::newRow("two spaces in the request line")
        << QByteArray("GET  /api/auth/me HTTP/1.1\r\nHost: x\r\n\r\n");
    // Up to the first CRLF CRLF, the header section ends in "Host: x" and a bare line feed. A
    // reader that also breaks lines at a line feed alone finds an empty line after Host.
    QTest::newRow("an empty header line") << QByteArray("GET /api/auth/me HTTP/1.1\r\nHost: x\n\r\n\r\n");
    // Field names compare without regard to case, so these are two values for one field. By the
    // first the body is complete with "{}", by the second 28 more bytes are due, and two readers
    // could disagree on where the next request starts.
    QTest::newRow("two lengths, names in other cases") << QByteArray(
        "POST /api/auth/login HTTP/1.1\r\nHost: x\r\nCONTENT-LENGTH: 2\r\ncontent-Length: 30\r\n\r\n{}");
    QTest::newRow("a coding besides chunked")
        << QByteArray("POST /api/auth/login HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip, chunked\r\n\r\n"
                      "2\r\n{}\r\n0\r\n\r\n");
    QTest::newRow("chunked twice") << QByteArray(
        "POST /api/auth/login HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n"
        "transfer-encoding: Chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n");
    QTest::newRow("two different lengths") << QByteArray("POST /api/auth/login HTTP/1.1\r\nHost: x\r\n"
                                                         "Content-Length: 2\r\nContent-Length: 30\r\n\r\n{}");
    // A comma-separated list means the same as repeating the field, so this is the conflict of the
    // row above in a single line. A number parser that stopped at the comma would read 2 and miss
    // it.
    QTest::newRow("a list of two lengths") << QByteArray("POST /api/auth/login HTTP/1.1\r\nHost: x\r\n"
                                                         "Content-Length: 2, 30\r\n\r\n{}");
    QTest::newRow("negative length") << QByteArray("POST /api/auth/login HTTP/1.1\r\nHost: x\r\n"
                                                   "Content-Length: -1\r\n\r\n{}");
    // Two ways of framing the same body: by the length it is "{}", while as chunked data "{}"
    // would have to be a chunk size.
    QTest::newRow("length and chunked")
        << QByteArray("POST /api/auth/login HTTP/1.1\r\nHost: x\r\n"
                      "Content-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n{}");
    // Read as a 64-bit number it wraps round to a small size, and the rest becomes a request.
    QTest::newRow("a chunk size that overflows")
        << QByteArray("POST /api/auth/login HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                      "10000000000000002\r\n{}\r\n0\r\n\r\n");
    // This is 2^63 - 1, the largest signed 64-bit value. It parses without overflow, but adding
    // even the two bytes of the CRLF after the chunk would exceed the range, so the size has to be
    // checked before any sum is made with it.
    QTest::newRow("a chunk size at the top of 63 bits")
        << QByteArray("POST /api/auth/login HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                      "7FFFFFFFFFFFFFFF\r\n{}\r\n0\r\n\r\n");
    // A failed conversion often yields 0, and a chunk of size 0 ends the body. The failure has to
    // be told apart from a real zero.
    QTest::newRow("a chunk size that is no number")
        << QByteArray("POST /api/auth/login HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                      "zz\r\n{}\r\n0\r\n\r\n");
    // Size 1 covers only "{". The next two bytes must be CRLF, but "}" stands there.
    QTest::newRow("a chunk longer than its size")
        << QByteArray("POST /api/auth/login HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                      "1\r\n{}\r\n0\r\n\r\n");
}

void TestServerEdge::malformedOrAmbiguousRequestsAre400() {
    QFETCH(QByteArray, request);
    const RawAnswer answer = exchange(portOf(*m_server), request, 5000);
    QCOMPARE(answer.status, 400);
    QCOMPARE(errorCode(answer), QStringLiteral("BAD_REQUEST"));
}

void TestServerEdge::headAnswersWithoutABody() {
    const QByteArray auth = "Authorization: Bearer " + m_access.toLatin1() + "\r\n";
    // The leading :: reaches the helper function, since the variable being declared here already
    // hides that name in its own initialiser.
    const RawAnswer get = exchange(portOf(*m_server), ::get("/api/auth/me", auth));
    QCOMPARE(get.status, 200);
    const RawAnswer head =
        exchange(portOf(*m_server), "HEAD /api/auth/me HTTP/1.1\r\nHost: x\r\n" + auth + "\r\n", 5000, 500);
    QCOMPARE(head.status, 200);
    // HEAD has to announce the length that GET would deliver, so the expected number is the size
    // of the body just fetched with the same path and token.
    QCOMPARE(head.headers.value("content-length"), QByteArray::number(get.body.size()));
    // Nothing at all may follow the headers.
    QCOMPARE(head.extra, QByteArray());
}

void TestServerEdge::theActualMethodIsNamedIn405() {
    // DELETE is a common method and PROPFIND comes from WebDAV. Both must come back by name in the
    // message, so a server that lumps rarer methods together as unknown would fail on the second.
    for (const QByteArray& method : {QByteArray("DELETE"), QByteArray("PROPFIND")}) {
        const RawAnswer answer =
            exchange(portOf(*m_server), method + " /api/auth/me HTTP/1.1\r\nHost: x\r\n\r\n", 5000);
        QCOMPARE(answer.status, 405);
        QCOMPARE(QJsonDocument::fromJson(answer.body).object().value("message").toString(),
                 QString::fromLatin1(method) + QStringLiteral(" is not allowed here."));
        QVERIFY(answer.headers.value("allow").contains("GET"));
    }
}

// If %2F were decoded before the route is looked up, this would be /api/auth/me and, with the
// valid token sent here, would answer 200. The token also rules out that a 401 hides which route
// was chosen.
void TestServerEdge::anEncodedSlashIsNotASeparator() {
    const QByteArray auth = "Authorization: Bearer " + m_access.toLatin1() + "\r\n";
    const RawAnswer answer = exchange(portOf(*m_server), get("/api/auth%2Fme", auth));
    QCOMPARE(answer.status, 404);
    // The path is logged as sent, not read as a format.
    QVERIFY(QTest::qWaitFor(
        [&] {
            // The log line reaches this process through the server's output, possibly later than
            // the answer through the socket, so the lines are fetched afresh on each poll.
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
    // An unknown path answers 404 even without a token. Other tests use /api/nothing in this way,
    // as a cheap probe that a connection is being served.
    QTest::newRow("no such call") << QByteArray("/api/nothing") << false << 404;
}

void TestServerEdge::everyAnswerForbidsCaching() {
    QFETCH(QByteArray, target);
    QFETCH(bool, bearer);
    QFETCH(int, status);
    // Without the token the header block is empty, and the same path that gave 200 in the first
    // row gives the 401 of the refusal row.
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
    // The socket learns of the close through the event loop that qWaitFor runs. Five seconds is
    // well beyond the idle time of 1 set above.
    QVERIFY(QTest::qWaitFor([&] { return silent.state() == QAbstractSocket::UnconnectedState; }, 5000));
    // A client that keeps talking is not cut off.
    QCOMPARE(exchange(portOf(server), get("/api/nothing")).status, 404);
}

void TestServerEdge::connectionsPastTheCapHear503() {
    ServerProcess server({"--max-connections", "4"});
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    // The sockets are kept in a vector because each must stay open to go on occupying a place.
    // Destroying one closes its connection.
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(std::make_unique<QTcpSocket>());
        held.back()->connectToHost(QHostAddress::LocalHost, portOf(server));
        // A connection can count as made here once the system has completed the handshake, before
        // the server has accepted it. That is why a pause follows the loop: a fifth connection
        // made too early might not be refused.
        QVERIFY(held.back()->waitForConnected());
    }
    QTest::qWait(200); // the server has taken all four
    const RawAnswer refused = exchange(portOf(server), get("/api/nothing"), 5000);
    QCOMPARE(refused.status, 503);
    QCOMPARE(errorCode(refused), QStringLiteral("TOO_MANY_CONNECTIONS"));
    held.pop_back();
    // The server notices the closed socket a little later, so new connections are tried until one
    // gets through. Attempts before that may still hear 503 and simply count as not yet.
    QVERIFY(QTest::qWaitFor([&] { return exchange(portOf(server), get("/api/nothing"), 2000).status == 404; },
                            5000));
}

void TestServerEdge::silentTlsClientsDoNotWedgeTheListener() {
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        QSKIP("openssl is not installed");
    QTemporaryDir dir;
    QProcess make;
    // -nodes leaves the key without a passphrase, so the server can load it unattended. The
    // certificate is self-signed and valid for one day.
    make.start(openssl, {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                         "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1", "-keyout", dir.filePath("key.pem"),
                         "-out", dir.filePath("cert.pem")});
    QVERIFY(make.waitForFinished(60000));
    QCOMPARE(make.exitCode(), 0);
    // `dir` is declared before the server and so is destroyed after it: the certificate and key
    // files exist as long as the server runs.
    ServerProcess server({"--tls-cert", dir.filePath("cert.pem"), "--tls-key", dir.filePath("key.pem")});
    QVERIFY2(server.start(), qPrintable(server.errorString()));

    // A burst of clients that connect, say nothing and leave.
    std::vector<std::unique_ptr<QTcpSocket>> burst;
    // The connections are only started here and waited for in a second loop, so that they overlap.
    // Waiting for each in turn would not make a burst.
    for (int i = 0; i < 100; ++i) {
        burst.push_back(std::make_unique<QTcpSocket>());
        burst.back()->connectToHost(QHostAddress::LocalHost, portOf(server));
    }
    for (auto& socket : burst)
        socket->waitForConnected(2000);
    // Gives the listener time to take the silent clients in and start waiting for their handshakes
    // before all of them leave at once.
    QTest::qWait(300);
    burst.clear();

    QNetworkAccessManager network;
    int answered = 0;
    for (int i = 0; i < 8; ++i) {
        // Several requests are made in turn, so that a listener which recovers for one answer and
        // then stalls is noticed too.
        QNetworkReply* reply = network.get(QNetworkRequest(endpoint(server, "nothing")));
        // Self-signed for this test only.
        QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                         [reply](const QList<QSslError>&) { reply->ignoreSslErrors(); });
        // A reply that does not finish within ten seconds is not counted, and the total below then
        // falls short. The status 404 shows that the handshake was completed and the request was
        // handled, not merely that the connection failed quickly.
        if (QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000) &&
            reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 404)
            ++answered;
        reply->deleteLater();
    }
    QCOMPARE(answered, 8);
}

namespace {
// Sends `head`, then `drip` one byte at a time, `pauseMs` apart, until the server answers or
// closes; the answer, if any.
RawAnswer trickle(quint16 port, const QByteArray& head, const QByteArray& drip, int pauseMs) {
    // Uses blocking waits in slices of 20 ms and no event loop, collecting whatever arrives in
    // `data` and trying to parse it as a whole after each pause.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    RawAnswer answer;
    if (!socket.waitForConnected(5000))
        return answer;
    socket.write(head);
    QByteArray data;
    // Runs one round more than there are bytes: the last round sends nothing and only listens for
    // the length of a pause after the final byte.
    for (qsizetype i = 0; i <= drip.size(); ++i) {
        QElapsedTimer pause;
        pause.start();
        while (pause.elapsed() < pauseMs && socket.state() == QAbstractSocket::ConnectedState) {
            socket.waitForReadyRead(20);
            data += socket.readAll();
        }
        // Dripping stops as soon as there is an answer or the connection is gone. Writing on to a
        // peer that has closed can provoke a reset, which may lose an answer not yet read.
        if (parseAnswer(data) || socket.state() != QAbstractSocket::ConnectedState)
            break;
        if (i < drip.size()) {
            socket.write(drip.mid(i, 1));
            // Hands the byte to the system at once, so that bytes leave one at a time instead of
            // gathering in the socket's buffer.
            socket.flush();
        }
    }
    // One budget of 3 seconds for both loops below: first for an answer still to come, then for
    // the close after it.
    QElapsedTimer rest;
    rest.start();
    while (!parseAnswer(data) && socket.state() == QAbstractSocket::ConnectedState && rest.elapsed() < 3000) {
        socket.waitForReadyRead(20);
        data += socket.readAll();
    }
    // The server closes right after a refusal.
    while (socket.state() == QAbstractSocket::ConnectedState && rest.elapsed() < 3000)
        socket.waitForReadyRead(20);
    // Picks up what arrived together with the close, before the data is parsed for the last time.
    data += socket.readAll();
    if (const auto whole = parseAnswer(data))
        answer = *whole;
    answer.closed = socket.state() != QAbstractSocket::ConnectedState;
    return answer;
}

// The password is wrong on purpose: a body that was read whole and correctly gets 401, which the
// tests can tell from a framing error or a timeout. The text is 52 bytes long, 34 in hex.
const QByteArray loginBody = R"({"email":"demo@orvane.test","password":"Wrong-0000"})";

// `framing` is a header line without its CRLF, unlike the `headers` of get(): the line end and the
// blank line are added here.
QByteArray loginHead(const QByteArray& framing) {
    return "POST /api/auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n" + framing +
           "\r\n\r\n";
}
} // namespace

// A header section has its deadline from its first byte, and a body a minimum rate: a client that
// sends a byte now and then holds its connection about that long, not for as long as it drips.
void TestServerEdge::slowRequestsAre408_data() {
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("drip");
    QTest::addColumn<int>("pauseMs");
    QTest::addColumn<int>("status");
    // The declared length is that of the whole body, also in the row that sends 20 bytes at once
    // and drips the remaining 32.
    const QByteArray length = "Content-Length: " + QByteArray::number(loginBody.size());
    QTest::newRow("a header a byte at a time")
        << QByteArray("GET /api/health HTTP/1.1\r\n")
        << QByteArray("Host: 127.0.0.1\r\nX-Slow: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n\r\n") << 150 << 408;
    QTest::newRow("a body a byte at a time") << loginHead(length) << loginBody << 150 << 408;
    QTest::newRow("a chunked body a byte at a time")
        << loginHead("Transfer-Encoding: chunked")
        << QByteArray::number(loginBody.size(), 16) + "\r\n" + loginBody + "\r\n0\r\n\r\n"
        << 150 << 408;
    // Slow, but within the limits: answered as usual.
    QTest::newRow("a body at the minimum rate")
        << loginHead(length) + loginBody.left(20) << loginBody.mid(20) << 30 << 401;
}

void TestServerEdge::slowRequestsAre408() {
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, drip);
    QFETCH(int, pauseMs);
    QFETCH(int, status);
    // With 150 ms between bytes fewer than 7 arrive a second, below the rate of 20. With 30 ms
    // about 33 arrive, and the remaining 32 bytes take about one second, so that row gets its
    // ordinary 401.
    ServerProcess server({"--demo", "--header-timeout", "1", "--min-body-rate", "20"});
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    QElapsedTimer timer;
    timer.start();
    const RawAnswer answer = trickle(portOf(server), head, drip, pauseMs);
    QCOMPARE(answer.status, status);
    if (status == 408) {
        QCOMPARE(errorCode(answer), QStringLiteral("REQUEST_TIMEOUT"));
        QVERIFY(answer.closed);
        // Sending all of the drip would take its size times the pause, for the plain body 52 * 150
        // = 7800 ms. Less than that shows the server cut the request short instead of answering
        // after the last byte.
        QVERIFY2(timer.elapsed() < pauseMs * drip.size(), qPrintable(QString::number(timer.elapsed())));
    }
}

// Before a byte is read the only address known is the peer's: one address may hold only its
// share of the connections, unless it is a trusted proxy, which carries everybody's.
void TestServerEdge::connectionsPerClientAddressAreCapped_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status"); // for a connection past the cap from the same address
    QTest::newRow("a client") << QStringList{"--max-connections-per-client", "3"} << 429;
    QTest::newRow("a trusted proxy") << QStringList{"--max-connections-per-client", "3", "--trusted-proxy",
                                                    "127.0.0.1"}
                                     << 404;
}

void TestServerEdge::connectionsPerClientAddressAreCapped() {
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    ServerProcess server(arguments);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    std::vector<std::unique_ptr<QTcpSocket>> held;
    // Three idle connections use up the share of 3 given to this address, so the next one is the
    // first past it.
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<QTcpSocket>());
        held.back()->connectToHost(QHostAddress::LocalHost, portOf(server));
        QVERIFY(held.back()->waitForConnected());
    }
    QTest::qWait(200); // the server has taken all three
    const RawAnswer fourth = exchange(portOf(server), get("/api/nothing"), 5000);
    QCOMPARE(fourth.status, status);
    if (status == 429)
        QCOMPARE(errorCode(fourth), QStringLiteral("TOO_MANY_CONNECTIONS"));

    // Another address is served meanwhile (all of 127/8 is this machine).
    QTcpSocket other;
    QVERIFY(other.bind(QHostAddress(QStringLiteral("127.0.0.2"))));
    other.connectToHost(QHostAddress::LocalHost, portOf(server));
    QVERIFY(other.waitForConnected());
    other.write(get("/api/nothing"));
    QByteArray data;
    QVERIFY(QTest::qWaitFor(
        [&] {
            other.waitForReadyRead(20);
            // readAll() removes what it returns, so the pieces are gathered in `data` across
            // polls. A part of an answer alone would not parse.
            data += other.readAll();
            return parseAnswer(data).has_value();
        },
        5000));
    QCOMPARE(parseAnswer(data)->status, 404);

    // A connection given back is counted back.
    held.pop_back();
    // The server has to notice the close first, hence the repeated attempts. In the trusted proxy
    // row the first one can already succeed.
    QVERIFY(QTest::qWaitFor([&] { return exchange(portOf(server), get("/api/nothing"), 2000).status == 404; },
                            5000));
}

void TestServerEdge::connectionCloseIsHonoured_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<bool>("closes");
    // The rows cover both defaults and both exceptions: HTTP/1.1 keeps the connection unless told
    // to close, and HTTP/1.0 closes it unless told to keep it.
    QTest::newRow("HTTP/1.1 with Connection: close") << get("/api/health", "Connection: close\r\n") << true;
    QTest::newRow("HTTP/1.0") << QByteArray("GET /api/health HTTP/1.0\r\n\r\n") << true;
    QTest::newRow("HTTP/1.0 with keep-alive")
        << QByteArray("GET /api/health HTTP/1.0\r\nConnection: keep-alive\r\n\r\n") << false;
    QTest::newRow("HTTP/1.1") << get("/api/health") << false;
    // What follows the request that ends the connection is neither read nor answered.
    QTest::newRow("pipelined after Connection: close")
        << get("/api/health", "Connection: close\r\n") + get("/api/nothing") << true;
}

void TestServerEdge::connectionCloseIsHonoured() {
    QFETCH(QByteArray, request);
    QFETCH(bool, closes);
    const RawAnswer answer = exchange(portOf(*m_server), request, 5000, 500);
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.closed, closes);
    // The header must agree with what the connection really does, in both directions: "close" is
    // announced exactly when the server closes.
    QCOMPARE(answer.headers.value("connection") == "close", closes);
    // An answer to the pipelined second request would turn up here, as bytes after the first
    // answer.
    QCOMPARE(answer.extra, QByteArray());
}

// Chunk framing is read exactly: sizes and extensions, the data, the trailer's fields.
void TestServerEdge::chunkedBodiesAreFramedExactly_data() {
    QTest::addColumn<QByteArray>("chunks");
    QTest::addColumn<QByteArray>("later"); // sent a moment after the rest
    const QByteArray first = loginBody.left(10), rest = loginBody.mid(10);
    // The body is split into 10 and 42 bytes, so the sizes are written "a" and "2a". The second
    // carries an extension after the semicolon, which must not be taken as part of the number.
    const QByteArray two = QByteArray::number(first.size(), 16) + "\r\n" + first + "\r\n" +
                           QByteArray::number(rest.size(), 16) + ";ext=1\r\n" + rest + "\r\n";
    QTest::newRow("two chunks") << two + "0\r\n\r\n" << QByteArray();
    QTest::newRow("two chunks and a trailer") << two + "0\r\nX-Checksum: 1234\r\nX-Other: a\r\n\r\n"
                                              << QByteArray();
    // The cut falls inside a field name, after the zero-size chunk. The server must keep waiting
    // for the rest of the trailer and not treat "ksum: 1234" as the start of a new request.
    QTest::newRow("a trailer that comes in two parts")
        << two + "0\r\nX-Chec" << QByteArray("ksum: 1234\r\n\r\n");
    QTest::newRow("upper-case size") << QByteArray::number(loginBody.size(), 16).toUpper() + "\r\n" +
                                            loginBody + "\r\n0\r\n\r\n"
                                     << QByteArray();
}

void TestServerEdge::chunkedBodiesAreFramedExactly() {
    QFETCH(QByteArray, chunks);
    QFETCH(QByteArray, later);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, portOf(*m_server));
    QVERIFY(socket.waitForConnected());
    socket.write(loginHead("Transfer-Encoding: chunked") + chunks);
    QByteArray data;
    if (!later.isEmpty()) {
        // Without the pause both parts could reach the server in a single read, and the split
        // would go untested.
        QTest::qWait(300);
        data += socket.readAll();
    }
    // Then a second request on the same connection: it starts where the first body ended.
    socket.write(later + get("/api/nothing"));
    std::optional<RawAnswer> first, second;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     socket.waitForReadyRead(20);
                     data += socket.readAll();
                     // Both answers are parsed anew from all the data on each poll, the second
                     // from what follows the first. A closed connection also ends the wait, so
                     // that a refusal is reported at once by the check below instead of after five
                     // seconds.
                     first = parseAnswer(data);
                     second = first ? parseAnswer(first->extra) : std::nullopt;
                     return second.has_value() || socket.state() != QAbstractSocket::ConnectedState;
                 },
                 5000),
             data.constData());
    QVERIFY2(first && second, data.constData());
    // 401 with this code means that the credentials were read from the joined chunks. The 404 for
    // the second request then shows that not a byte of the first was left over or taken from the
    // next.
    QCOMPARE(first->status, 401);
    QCOMPARE(errorCode(*first), QStringLiteral("INVALID_CREDENTIALS"));
    QCOMPARE(second->status, 404);
}

// The main function made by this macro creates the application object before the test object. The
// sockets, processes and network manager used above need it for their events.
QTEST_MAIN(TestServerEdge)
#include "tst_server_edge.moc"
