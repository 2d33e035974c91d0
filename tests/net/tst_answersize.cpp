// The cap on what the client reads of one answer, against a raw TCP server that floods.

#include "netfixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {

// The process's peak resident memory so far, in bytes.
qint64 peakResidentBytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression line(QStringLiteral("^VmHWM:\\s+(\\d+) kB"),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toLongLong() * 1024 : -1;
}

// Answers every request with `head` and then `bodyBytes` of body, written as fast as the client
// takes it (never more than a little ahead of it), then closes the connection if asked to. `bodyBytes` of -1
// is an endless body, which stops only at a ceiling far past the cap so that a client without a cap cannot
// take the machine's memory.
class FloodServer : public QTcpServer {
public:
    static constexpr qint64 ceiling = 20 * APIClient::maxAnswerSize;

    FloodServer(QByteArray head, qint64 bodyBytes, bool closeAtEnd = false)
        : m_head(std::move(head)), m_bodyBytes(bodyBytes), m_closeAtEnd(closeAtEnd) {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    socket->write(m_head);
                    connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] { feed(socket); });
                    feed(socket);
                });
            }
        });
    }

    qint64 bodyWritten() const { return m_written; }

private:
    void feed(QTcpSocket* socket) {
        static const QByteArray chunk(512 * 1024, ' ');
        const qint64 limit = m_bodyBytes < 0 ? ceiling : m_bodyBytes;
        while (socket->bytesToWrite() < 4 * chunk.size() && m_written < limit) {
            const qint64 n = std::min<qint64>(chunk.size(), limit - m_written);
            socket->write(chunk.constData(), n);
            m_written += n;
        }
        if (m_closeAtEnd && m_written == limit && socket->bytesToWrite() == 0)
            socket->disconnectFromHost();
    }

    const QByteArray m_head;
    const qint64 m_bodyBytes;
    const bool m_closeAtEnd;
    qint64 m_written = 0;
};

QByteArray head(int status, std::optional<qint64> contentLength) {
    QByteArray out =
        "HTTP/1.1 " + QByteArray::number(status) + " Status\r\nContent-Type: application/json\r\n";
    if (contentLength)
        out += "Content-Length: " + QByteArray::number(*contentLength) + "\r\n";
    else
        out += "Connection: close\r\n";
    return out + "\r\n";
}

const QString tooLarge = QStringLiteral("The server's answer is too large.");

QCoro::Task<void> call(APIClient& api, bool readBody) {
    if (readBody)
        co_await api.send<std::optional<AuthUser>>("auth/me", "GET", {}, {}, APIClient::Auth::none);
    else
        co_await api.sendWithoutResult("auth/me", "GET", {}, {}, APIClient::Auth::none);
}

QUrl baseURL(const QTcpServer& server) {
    return QUrl(QStringLiteral("http://127.0.0.1:%1/api").arg(server.serverPort()));
}

} // namespace

class AnswerSizeTest : public QObject {
    Q_OBJECT

private slots:
    void endlessBodyIsCutOffAtTheCap_data();
    void endlessBodyIsCutOffAtTheCap();
    void declaredLengthOverTheCapFailsBeforeTheBody_data();
    void declaredLengthOverTheCapFailsBeforeTheBody();
    void answerOfExactlyTheCapIsRead();
};

void AnswerSizeTest::endlessBodyIsCutOffAtTheCap_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("readBody");

    QTest::newRow("success, read") << 200 << true;
    QTest::newRow("success, not read") << 200 << false;
    QTest::newRow("refusal") << 500 << true;
}

// No length announced and a body that never ends: memory stays flat and the failure comes as
// soon as the cap is passed, long before the deadline.
void AnswerSizeTest::endlessBodyIsCutOffAtTheCap() {
    QFETCH(int, status);
    QFETCH(bool, readBody);

    FloodServer server(head(status, std::nullopt), -1);
    MemorySecretStore secrets;
    TokenStore tokens(secrets);
    APIClient api(baseURL(server), tokens, APIClient::Timeouts{5000ms, 8000ms});

    const qint64 peakBefore = peakResidentBytes();
    QVERIFY(peakBefore > 0);
    auto outcome = TaskOutcome<void>::start(call(api, readBody));
    QVERIFY(outcome->waitDone(15000));
    const qint64 writtenAtFailure = server.bodyWritten();
    const qint64 growth = peakResidentBytes() - peakBefore;

    const TransportError* error = outcome->errorAs<TransportError>();
    QVERIFY(error);
    QCOMPARE(error->errorDescription(), tooLarge);
    // Right at the cap, give or take what the sockets hold.
    QVERIFY2(writtenAtFailure > APIClient::maxAnswerSize, qPrintable(QString::number(writtenAtFailure)));
    QVERIFY2(writtenAtFailure < 2 * APIClient::maxAnswerSize, qPrintable(QString::number(writtenAtFailure)));
    QVERIFY2(growth < 8 * APIClient::maxAnswerSize, qPrintable(QString::number(growth)));
}

void AnswerSizeTest::declaredLengthOverTheCapFailsBeforeTheBody_data() {
    QTest::addColumn<qint64>("contentLength");
    QTest::newRow("one byte over") << APIClient::maxAnswerSize + 1;
    QTest::newRow("a terabyte") << (qint64(1) << 40);
}

// The headers alone say it is too large: nothing of the body is waited for (the server sends
// none, so a client that waited would sit out its inactivity limit).
void AnswerSizeTest::declaredLengthOverTheCapFailsBeforeTheBody() {
    QFETCH(qint64, contentLength);

    FloodServer server(head(200, contentLength), 0);
    MemorySecretStore secrets;
    TokenStore tokens(secrets);
    APIClient api(baseURL(server), tokens, APIClient::Timeouts{5000ms, 8000ms});

    QElapsedTimer clock;
    clock.start();
    auto outcome = TaskOutcome<void>::start(call(api, true));
    QVERIFY(outcome->waitDone(15000));
    const TransportError* error = outcome->errorAs<TransportError>();
    QVERIFY(error);
    QCOMPARE(error->errorDescription(), tooLarge);
    QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
}

// The cap itself is still allowed: a body of exactly that many bytes is taken whole.
void AnswerSizeTest::answerOfExactlyTheCapIsRead() {
    for (const bool announced : {true, false}) {
        // Without a length the end of the body is the end of the connection.
        FloodServer server(head(200, announced ? std::optional(APIClient::maxAnswerSize) : std::nullopt),
                           APIClient::maxAnswerSize, !announced);
        MemorySecretStore secrets;
        TokenStore tokens(secrets);
        APIClient api(baseURL(server), tokens, APIClient::Timeouts{5000ms, 8000ms});
        auto outcome = TaskOutcome<void>::start(call(api, false));
        QVERIFY(outcome->waitDone(15000));
        QVERIFY2(outcome->succeeded(), announced ? "with Content-Length" : "without Content-Length");
    }
}

QTEST_GUILESS_MAIN(AnswerSizeTest)
#include "tst_answersize.moc"
