#include "connectiongate.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTimer>

#if QT_CONFIG(ssl)
#include <QSslSocket>
#endif

#include <limits>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// A refused connection still drains what the client sends, for this long, so the client reads
// the answer instead of a reset; then it is closed whatever the client does.
constexpr int lingerMs = 2000;
// Chunk framing may add this much to a chunked body's bytes before the body counts as too large.
constexpr int chunkFramingFactor = 4;

bool isTokenChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(QByteArrayView text) {
    if (text.isEmpty())
        return false;
    for (const char c : text)
        if (!isTokenChar(c))
            return false;
    return true;
}

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 400:
        return "Bad Request";
    case 413:
        return "Content Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 503:
        return "Service Unavailable";
    default:
        return "Error";
    }
}

// The same record every other refusal of the server has.
QByteArray refusal(int status, const char* code, const QString& message) {
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("statusCode"), status},
                                                      {QStringLiteral("error"), QLatin1String(code)},
                                                      {QStringLiteral("message"), message}})
                                .toJson(QJsonDocument::Compact);
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) +
           "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + body;
}
} // namespace

// The gate's view of one connection: its timers and how far the current request has come.
// A child of the socket, so it goes when the socket goes, however that happens.
class ConnectionWatch : public QObject {
    Q_OBJECT

public:
    using Limits = ConnectionGate::Limits;
    using Counter = ConnectionGate::Counter;
    enum class Phase { head, body, chunkedBody };

    ConnectionWatch(QTcpSocket* socket, const Limits& limits, std::shared_ptr<Counter> open)
        : QObject(socket), m_socket(socket), m_limits(limits), m_open(std::move(open)) {
        ++*m_open;
        m_idle.setSingleShot(true);
        connect(&m_idle, &QTimer::timeout, this, [this] { checkIdle(); });
        connect(&m_drain, &QTimer::timeout, this, [this] {
            m_socket->readAll();
            if (m_lingerLeft.isValid() && m_lingerLeft.hasExpired(lingerMs))
                m_socket->abort();
        });
    }
    ~ConnectionWatch() override { --*m_open; }

    // Activity only moves a deadline; the timer is set again when it fires, not on every byte.
    void arm(int ms) {
        if (m_refused)
            return;
        m_allowedMs = ms;
        m_lastActivity.start();
        if (!m_idle.isActive())
            m_idle.start(ms);
    }
    void checkIdle() {
        const qint64 left = m_allowedMs - m_lastActivity.elapsed();
        if (m_refused)
            return;
        if (m_busy > 0 || left > 0) // a request in the works is not silence
            m_idle.start(m_busy > 0 ? m_allowedMs : int(left));
        else
            m_socket->abort();
    }

    void onReadyRead();
    void onBytesWritten() {
        arm(m_limits.idleTimeoutMs);
        if (m_refused && m_socket->bytesToWrite() == 0)
            closeWriteSide();
    }
    void started() {
        ++m_busy;
        // The HTTP parser has a whole request: whatever the gate counted, the next one starts here.
        m_phase = Phase::head;
        m_head.clear();
        m_bodyLeft = 0;
    }
    void answered() {
        if (m_busy > 0)
            --m_busy;
        arm(m_limits.idleTimeoutMs);
    }

    bool refused() const { return m_refused; }
    QByteArray method() const { return m_method; }

private:
    void scan(const QByteArray& fresh);
    bool checkHead(const QByteArray& head);
    void refuse(int status, const char* code, const QString& message);
    void closeWriteSide();

    QTcpSocket* m_socket;
    const Limits m_limits;
    std::shared_ptr<ConnectionGate::Counter> m_open;
    QTimer m_idle;
    QElapsedTimer m_lastActivity;
    int m_allowedMs = 0;
    QTimer m_drain;
    QElapsedTimer m_lingerLeft;
    int m_busy = 0;
    bool m_refused = false;
    bool m_writeSideClosed = false;
    Phase m_phase = Phase::head;
    QByteArray m_head;
    qint64 m_bodyLeft = 0;
    qint64 m_chunkedBytes = 0;
    QByteArray m_method;
};

void ConnectionWatch::onReadyRead() {
    if (m_refused) {
        m_socket->readAll();
        return;
    }
    arm(m_limits.idleTimeoutMs);
    // Runs before the HTTP server's own slot: these bytes are still unread.
    scan(m_socket->peek(m_socket->bytesAvailable()));
}

void ConnectionWatch::scan(const QByteArray& fresh) {
    qsizetype i = 0;
    while (i < fresh.size() && !m_refused) {
        if (m_phase == Phase::head) {
            // Empty lines before a request line are allowed and skipped.
            while (m_head.isEmpty() && i < fresh.size() && (fresh[i] == '\r' || fresh[i] == '\n'))
                ++i;
            if (i >= fresh.size())
                break;
            const qsizetype before = m_head.size();
            const qsizetype room = m_limits.maxHeaderBytes + 4 - before;
            m_head += fresh.mid(i, room);
            const qsizetype end = m_head.indexOf("\r\n\r\n", std::max<qsizetype>(0, before - 3));
            if (end < 0) {
                if (m_head.size() > m_limits.maxHeaderBytes)
                    refuse(431, "HEADERS_TOO_LARGE",
                           QStringLiteral("The request's header is larger than %1 bytes.")
                               .arg(m_limits.maxHeaderBytes));
                i = fresh.size();
                break;
            }
            i += end + 4 - before;
            const QByteArray head = m_head.left(end);
            m_head.clear();
            if (!checkHead(head))
                break;
            continue;
        }
        const qint64 rest = fresh.size() - i;
        if (m_phase == Phase::chunkedBody) {
            m_chunkedBytes += rest;
            if (m_chunkedBytes > chunkFramingFactor * m_limits.maxBodyBytes)
                refuse(
                    413, "PAYLOAD_TOO_LARGE",
                    QStringLiteral("The request body is larger than %1 bytes.").arg(m_limits.maxBodyBytes));
            break;
        }
        const qint64 take = std::min(rest, m_bodyLeft);
        m_bodyLeft -= take;
        i += take;
        if (m_bodyLeft == 0)
            m_phase = Phase::head;
    }
}

// The request line and the framing headers, checked as strictly as any parser behind us could
// read them: one request line of three parts, "name: value" lines, one agreed length.
bool ConnectionWatch::checkHead(const QByteArray& head) {
    const QList<QByteArray> lines = head.split('\n');
    const auto malformed = [this](const QString& why) {
        refuse(400, "BAD_REQUEST", why);
        return false;
    };
    const auto stripCr = [](const QByteArray& line) { return line.endsWith('\r') ? line.chopped(1) : line; };
    const QList<QByteArray> request = stripCr(lines.value(0)).split(' ');
    if (request.size() != 3 || !isToken(request[0]) || request[1].isEmpty() ||
        (request[2] != "HTTP/1.1" && request[2] != "HTTP/1.0"))
        return malformed(QStringLiteral("The request line is malformed."));
    for (const char c : request[1])
        if (uchar(c) <= 0x20 || uchar(c) >= 0x7f)
            return malformed(QStringLiteral("The request line is malformed."));
    m_method = request[0];

    QList<QByteArray> lengths;
    bool chunked = false;
    bool expectContinue = false;
    for (qsizetype n = 1; n < lines.size(); ++n) {
        const QByteArray line = stripCr(lines[n]);
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || !isToken(QByteArrayView(line).first(colon)))
            return malformed(QStringLiteral("A header line is malformed."));
        const QByteArray name = line.left(colon).toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            for (const QByteArray& part : value.split(','))
                lengths << part.trimmed();
        } else if (name == "transfer-encoding") {
            if (value.toLower() != "chunked" || chunked)
                return malformed(QStringLiteral("Only a chunked transfer coding is understood."));
            chunked = true;
        } else if (name == "expect") {
            expectContinue = value.toLower() == "100-continue";
        }
    }
    qint64 length = 0;
    for (const QByteArray& text : lengths) {
        bool ok = !text.isEmpty() && text.size() <= 15;
        for (const char c : text)
            ok = ok && c >= '0' && c <= '9';
        if (!ok)
            return malformed(QStringLiteral("Content-Length must be a number of bytes."));
        if (&text != &lengths.first() && text.toLongLong() != length)
            return malformed(QStringLiteral("The request gives two different lengths."));
        length = text.toLongLong();
    }
    if (chunked && !lengths.isEmpty())
        return malformed(QStringLiteral("The request gives both a length and a chunked body."));
    if (length > m_limits.maxBodyBytes) {
        refuse(413, "PAYLOAD_TOO_LARGE",
               QStringLiteral("The request body is larger than %1 bytes.").arg(m_limits.maxBodyBytes));
        return false;
    }
    if (expectContinue && (chunked || length > 0))
        m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
    m_chunkedBytes = 0;
    m_bodyLeft = length;
    m_phase = chunked ? Phase::chunkedBody : (length > 0 ? Phase::body : Phase::head);
    return true;
}

void ConnectionWatch::refuse(int status, const char* code, const QString& message) {
    m_refused = true;
    m_idle.stop();
    m_socket->readAll();
    m_socket->setReadBufferSize(64 * 1024);
    m_socket->write(refusal(status, code, message));
    m_socket->flush();
    m_lingerLeft.start();
    m_drain.start(20);
    if (m_socket->bytesToWrite() == 0)
        closeWriteSide();
}

// Plain TCP can say "no more from us" and still read; TLS ends the whole connection.
void ConnectionWatch::closeWriteSide() {
    if (m_writeSideClosed)
        return;
    m_writeSideClosed = true;
#if QT_CONFIG(ssl)
    if (qobject_cast<QSslSocket*>(m_socket)) {
        m_socket->disconnectFromHost();
        return;
    }
#endif
    ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
}

ConnectionGate::ConnectionGate(Limits limits, std::shared_ptr<Counters> counters, QObject* parent)
    : QTcpServer(parent), m_limits(limits),
      m_counters(counters ? std::move(counters) : std::make_shared<Counters>()) {
    // Sockets go to the HTTP server as soon as they are ready; the kernel's backlog does the waiting.
    setMaxPendingConnections(std::numeric_limits<int>::max());
}

ConnectionGate::~ConnectionGate() = default;

// Several gates, one per HTTP thread, accept on one listening socket: the first listens, the
// others wait on a copy of its descriptor, and whichever thread wakes first takes the connection.
bool ConnectionGate::listenAlongside(const ConnectionGate& first) {
    const int copy = ::fcntl(int(first.socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return false;
    if (!setSocketDescriptor(copy)) {
        ::close(copy);
        return false;
    }
    return true;
}

#if QT_CONFIG(ssl)
void ConnectionGate::setTls(const QSslConfiguration& configuration) {
    m_tls = configuration;
}
#endif

int ConnectionGate::openConnections() const {
    return m_counters->open->load();
}

namespace {
template <class W> W* watchOf(QTcpSocket* socket) {
    return socket ? socket->findChild<W*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}
} // namespace

bool ConnectionGate::isRefused(QTcpSocket* socket) const {
    const ConnectionWatch* watch = watchOf<ConnectionWatch>(socket);
    return watch && watch->refused();
}

QByteArray ConnectionGate::lastMethod(QTcpSocket* socket) const {
    const ConnectionWatch* watch = watchOf<ConnectionWatch>(socket);
    return watch ? watch->method() : QByteArray();
}

void ConnectionGate::requestStarted(QTcpSocket* socket) {
    if (ConnectionWatch* watch = watchOf<ConnectionWatch>(socket))
        watch->started();
}

void ConnectionGate::requestAnswered(QTcpSocket* socket) {
    if (ConnectionWatch* watch = watchOf<ConnectionWatch>(socket))
        watch->answered();
}

void ConnectionGate::incomingConnection(qintptr descriptor) {
    if (m_counters->open->load() >= m_limits.maxConnections) {
        refuseOverCap(descriptor);
        return;
    }
#if QT_CONFIG(ssl)
    if (m_tls) {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            ::close(int(descriptor));
            delete socket;
            return;
        }
        auto* watch = new ConnectionWatch(socket, m_limits, m_counters->open);
        watch->arm(m_limits.handshakeTimeoutMs);
        socket->setSslConfiguration(*m_tls);
        connect(socket, &QSslSocket::encrypted, this, [this, socket, watch] {
            watch->arm(m_limits.idleTimeoutMs);
            handOver(socket);
            emit newConnection();
        });
        // Until the handshake is done the socket is ours: a failed or timed-out one ends here.
        connect(socket, &QAbstractSocket::disconnected, this, [socket] {
            if (!socket->isEncrypted())
                socket->deleteLater();
        });
        connect(socket, &QAbstractSocket::errorOccurred, this, [socket] {
            if (!socket->isEncrypted())
                socket->abort();
        });
        socket->startServerEncryption();
        return;
    }
#endif
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        ::close(int(descriptor));
        delete socket;
        return;
    }
    new ConnectionWatch(socket, m_limits, m_counters->open);
    handOver(socket);
}

void ConnectionGate::handOver(QTcpSocket* socket) {
    ConnectionWatch* watch = watchOf<ConnectionWatch>(socket);
    watch->arm(m_limits.idleTimeoutMs);
    // Connected before the HTTP server connects its own: the gate sees each byte first.
    connect(socket, &QIODevice::readyRead, watch, [watch] { watch->onReadyRead(); });
    connect(socket, &QIODevice::bytesWritten, watch, [watch] { watch->onBytesWritten(); });
    addPendingConnection(socket);
}

// Past the cap a plain connection still hears why; a TLS one cannot be spoken to before a
// handshake, which is the work the cap is there to refuse, so it is closed.
void ConnectionGate::refuseOverCap(qintptr descriptor) {
    if (m_counters->turningAway->load() >= 64
#if QT_CONFIG(ssl)
        || m_tls
#endif
    ) {
        ::close(int(descriptor));
        return;
    }
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        ::close(int(descriptor));
        delete socket;
        return;
    }
    ++*m_counters->turningAway;
    connect(socket, &QObject::destroyed, [count = m_counters->turningAway] { --*count; });
    socket->write(refusal(503, "TOO_MANY_CONNECTIONS",
                          QStringLiteral("The server has too many open connections. Try again shortly.")));
    socket->disconnectFromHost();
    connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(lingerMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
}

#include "connectiongate.moc"
