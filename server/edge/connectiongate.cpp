#include "connectiongate.h"

#include "clientgroup.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTimer>
#include <QVarLengthArray>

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

// HTTP's names and options compare without regard to case (ASCII letters only).
bool equalsLower(QByteArrayView text, QByteArrayView lower) {
    if (text.size() != lower.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != lower[i])
            return false;
    }
    return true;
}

// What QByteArray::trimmed() takes away: ASCII white space at either end.
QByteArrayView spaceTrimmed(QByteArrayView text) {
    const auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    };
    while (!text.isEmpty() && space(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && space(text.back()))
        text.chop(1);
    return text;
}

QByteArrayView withoutCr(QByteArrayView line) {
    return line.endsWith('\r') ? line.chopped(1) : line;
}

// Each part between separators, as QByteArray::split() cuts them (empty parts included), until
// `part` returns false.
template <class F> void forEachPart(QByteArrayView text, char separator, F part) {
    qsizetype start = 0;
    for (qsizetype end; (end = text.indexOf(separator, start)) >= 0; start = end + 1)
        if (!part(text.sliced(start, end - start)))
            return;
    part(text.sliced(start));
}

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 400:
        return "Bad Request";
    case 408:
        return "Request Timeout";
    case 413:
        return "Content Too Large";
    case 429:
        return "Too Many Requests";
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
    // Within a chunked body: a chunk's size line, its data, the line break after the data, and
    // the trailer's field lines after the last chunk.
    enum class Chunk { size, data, dataEnd, trailer };

    ConnectionWatch(QTcpSocket* socket, const Limits& limits, std::shared_ptr<Counter> open,
                    std::shared_ptr<ConnectionGate::ClientCounts> perClient, QString client)
        : QObject(socket), m_socket(socket), m_limits(limits), m_open(std::move(open)),
          m_perClient(std::move(perClient)), m_client(std::move(client)) {
        ++*m_open;
        m_idle.setSingleShot(true);
        connect(&m_idle, &QTimer::timeout, this, [this] { checkIdle(); });
        m_headerDeadline.setSingleShot(true);
        connect(&m_headerDeadline, &QTimer::timeout, this, [this] {
            if (m_phase == Phase::head && !m_head.isEmpty())
                tooSlow();
        });
        m_bodyDeadline.setSingleShot(true);
        connect(&m_bodyDeadline, &QTimer::timeout, this, [this] { checkBodyRate(); });
        connect(&m_drain, &QTimer::timeout, this, [this] {
            m_socket->readAll();
            if (m_lingerLeft.isValid() && m_lingerLeft.hasExpired(lingerMs))
                m_socket->abort();
        });
    }
    ~ConnectionWatch() override {
        --*m_open;
        if (!m_client.isEmpty())
            m_perClient->give(m_client);
    }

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
    bool started();
    void answered() {
        if (m_busy > 0)
            --m_busy;
        arm(m_limits.idleTimeoutMs);
    }

    bool refused() const { return m_refused; }
    QByteArray method() const { return m_method; }

private:
    void scan(const QByteArray& fresh);
    qsizetype scanChunked(const QByteArray& fresh, qsizetype i);
    bool chunkLine(const QByteArray& line);
    bool checkHead(const QByteArray& head);
    void startBody();
    void endBody();
    void checkBodyRate();
    void tooSlow() { refuse(408, "REQUEST_TIMEOUT", QStringLiteral("The request did not arrive in time.")); }
    void refuse(int status, const char* code, const QString& message);
    void closeWriteSide();

    QTcpSocket* m_socket;
    const Limits m_limits;
    std::shared_ptr<ConnectionGate::Counter> m_open;
    std::shared_ptr<ConnectionGate::ClientCounts> m_perClient;
    QString m_client; // empty: not counted per client
    QTimer m_idle;
    QElapsedTimer m_lastActivity;
    int m_allowedMs = 0;
    QTimer m_headerDeadline;
    QTimer m_bodyDeadline;
    QElapsedTimer m_bodyStarted;
    qint64 m_bodyBytes = 0;
    QTimer m_drain;
    QElapsedTimer m_lingerLeft;
    int m_busy = 0;
    bool m_refused = false;
    bool m_writeSideClosed = false;
    Phase m_phase = Phase::head;
    QByteArray m_head;
    qint64 m_bodyLeft = 0;
    qint64 m_chunkedBytes = 0;
    Chunk m_chunk = Chunk::size;
    QByteArray m_line;
    qint64 m_chunkLeft = 0;
    qint64 m_decodedBytes = 0;
    qsizetype m_trailerBytes = 0;
    qint64 m_trailerRaw = 0; // bytes of the trailer so far, its final line break included
    QByteArray m_method;
    // Of the requests scanned since the HTTP parser last took one: how many, whether the first
    // one's answer ends the connection, and the length of its trailer (0: none).
    int m_scannedRequests = 0;
    bool m_firstCloses = false;
    qint64 m_firstTrailer = 0;
    // The HTTP parser took a request whose trailer had not all come: its rest is the gate's to drop.
    bool m_droppingTrailer = false;
};

// Qt 6.4's parser ends a chunked request two bytes after its last chunk, where a body without a
// trailer has its final line break, and would read a trailer's remaining bytes as the next
// request. The gate has read the framing exactly, so it takes those bytes out of the socket
// before the parser sees them: the request is answered, the trailer ignored.
bool ConnectionWatch::started() {
    ++m_busy;
    constexpr qint64 parserTakes = 2;
    const bool closes = m_scannedRequests > 0 && m_firstCloses;
    if (m_scannedRequests == 1 && m_phase == Phase::chunkedBody && m_chunk == Chunk::trailer) {
        // Still arriving: what is here is trailer, and so is what follows up to its end.
        m_socket->read(m_socket->bytesAvailable());
        m_droppingTrailer = true;
        m_scannedRequests = 0;
        return closes;
    }
    if (m_scannedRequests > 0 && m_firstTrailer > parserTakes)
        m_socket->read(m_firstTrailer - parserTakes);
    // The HTTP parser has a whole request: whatever the gate counted, the next one starts here,
    // and what is left in the socket is read again.
    m_phase = Phase::head;
    m_head.clear();
    m_headerDeadline.stop();
    m_bodyDeadline.stop();
    m_bodyLeft = 0;
    m_scannedRequests = 0;
    m_firstTrailer = 0;
    return closes;
}

void ConnectionWatch::onReadyRead() {
    if (m_refused) {
        m_socket->readAll();
        return;
    }
    arm(m_limits.idleTimeoutMs);
    // Runs before the HTTP server's own slot: these bytes are still unread.
    QByteArray fresh = m_socket->peek(m_socket->bytesAvailable());
    if (m_droppingTrailer) {
        const qsizetype end = scanChunked(fresh, 0);
        m_socket->read(end);
        fresh.remove(0, end);
        if (m_phase == Phase::chunkedBody && !m_refused)
            return;
        m_droppingTrailer = false;
        m_phase = Phase::head;
        m_scannedRequests = 0;
        m_firstTrailer = 0;
    }
    scan(fresh);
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
            // The header section has its time from its first byte, however slowly the rest comes.
            if (m_head.isEmpty())
                m_headerDeadline.start(m_limits.headerTimeoutMs);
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
            m_headerDeadline.stop();
            if (!checkHead(head))
                break;
            continue;
        }
        if (m_phase == Phase::chunkedBody) {
            const qsizetype from = i;
            i = scanChunked(fresh, i);
            m_bodyBytes += i - from;
            m_chunkedBytes += i - from;
            if (!m_refused && m_chunkedBytes > chunkFramingFactor * m_limits.maxBodyBytes)
                refuse(
                    413, "PAYLOAD_TOO_LARGE",
                    QStringLiteral("The request body is larger than %1 bytes.").arg(m_limits.maxBodyBytes));
            continue;
        }
        const qint64 take = std::min(qint64(fresh.size() - i), m_bodyLeft);
        m_bodyLeft -= take;
        m_bodyBytes += take;
        i += take;
        if (m_bodyLeft == 0)
            endBody();
    }
}

// Reads chunk framing from fresh[i] on, as far as it goes; returns where it stopped (the end of
// the body, of the bytes, or a refusal).
qsizetype ConnectionWatch::scanChunked(const QByteArray& fresh, qsizetype i) {
    constexpr qsizetype maxLine = 1024; // a size line with its extensions, or one trailer field
    while (i < fresh.size() && !m_refused && m_phase == Phase::chunkedBody) {
        if (m_chunk == Chunk::data) {
            const qint64 take = std::min(qint64(fresh.size() - i), m_chunkLeft);
            m_chunkLeft -= take;
            i += take;
            if (m_chunkLeft == 0)
                m_chunk = Chunk::dataEnd;
            continue;
        }
        const qsizetype newline = fresh.indexOf('\n', i);
        const qsizetype end = newline < 0 ? fresh.size() : newline;
        m_line += fresh.mid(i, end - i);
        const qsizetype next = newline < 0 ? fresh.size() : newline + 1;
        if (m_chunk == Chunk::trailer)
            m_trailerRaw += next - i;
        i = next;
        if (m_line.size() > maxLine) {
            if (m_chunk == Chunk::trailer)
                refuse(431, "HEADERS_TOO_LARGE",
                       QStringLiteral("The request's header is larger than %1 bytes.")
                           .arg(m_limits.maxHeaderBytes));
            else
                refuse(400, "BAD_REQUEST", QStringLiteral("A chunk's size line is malformed."));
            break;
        }
        if (newline < 0)
            break;
        QByteArray line = std::move(m_line);
        m_line.clear();
        if (line.endsWith('\r'))
            line.chop(1);
        if (!chunkLine(line))
            break;
    }
    return i;
}

// One whole line of chunk framing, without its line break.
bool ConnectionWatch::chunkLine(const QByteArray& line) {
    const auto malformed = [this](const QString& why) {
        refuse(400, "BAD_REQUEST", why);
        return false;
    };
    switch (m_chunk) {
    case Chunk::size: {
        const qsizetype semicolon = line.indexOf(';');
        const QByteArray digits = (semicolon < 0 ? line : line.left(semicolon)).trimmed();
        if (digits.isEmpty())
            return malformed(QStringLiteral("A chunk's size line is malformed."));
        // Read with a bound, never wrapped: a size past what 60 bits hold is no size.
        qint64 size = 0;
        for (const char c : digits) {
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0)
                return malformed(QStringLiteral("A chunk's size line is malformed."));
            if (size > (qint64(1) << 56))
                return malformed(QStringLiteral("A chunk's size is out of range."));
            size = size * 16 + digit;
        }
        if (m_decodedBytes + size > m_limits.maxBodyBytes) {
            refuse(413, "PAYLOAD_TOO_LARGE",
                   QStringLiteral("The request body is larger than %1 bytes.").arg(m_limits.maxBodyBytes));
            return false;
        }
        m_decodedBytes += size;
        m_chunkLeft = size;
        m_chunk = size == 0 ? Chunk::trailer : Chunk::data;
        return true;
    }
    case Chunk::dataEnd:
        if (!line.isEmpty())
            return malformed(QStringLiteral("A chunk is longer than its size."));
        m_chunk = Chunk::size;
        return true;
    case Chunk::trailer: {
        if (line.isEmpty()) {
            if (m_scannedRequests == 1)
                m_firstTrailer = m_trailerRaw;
            endBody();
            return true;
        }
        m_trailerBytes += line.size() + 2;
        if (m_trailerBytes > m_limits.maxHeaderBytes) {
            refuse(
                431, "HEADERS_TOO_LARGE",
                QStringLiteral("The request's header is larger than %1 bytes.").arg(m_limits.maxHeaderBytes));
            return false;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || !isToken(QByteArrayView(line).first(colon)))
            return malformed(QStringLiteral("A trailer line is malformed."));
        return true;
    }
    case Chunk::data:
        break;
    }
    return true;
}

void ConnectionWatch::startBody() {
    m_bodyBytes = 0;
    m_bodyStarted.start();
    m_bodyDeadline.start(1000);
}

void ConnectionWatch::endBody() {
    m_phase = Phase::head;
    m_bodyDeadline.stop();
}

// A body must keep up with the minimum rate, after a second of grace: whoever sends a byte every
// few seconds holds a connection for no more than a few seconds.
void ConnectionWatch::checkBodyRate() {
    if (m_refused || m_phase == Phase::head)
        return;
    const qint64 allowedMs = 1000 + m_bodyBytes * 1000 / std::max(1, m_limits.minBodyBytesPerSecond);
    const qint64 elapsed = m_bodyStarted.elapsed();
    if (elapsed >= allowedMs)
        tooSlow();
    else
        m_bodyDeadline.start(int(std::min<qint64>(allowedMs - elapsed, 60'000)));
}

// The request line and the framing headers, checked as strictly as any parser behind us could
// read them: one request line of three parts, "name: value" lines, one agreed length. Read in
// place, every request: the lines, names and values are views of the head.
bool ConnectionWatch::checkHead(const QByteArray& head) {
    const auto malformed = [this](const QString& why) {
        refuse(400, "BAD_REQUEST", why);
        return false;
    };
    const qsizetype firstBreak = head.indexOf('\n');
    const QByteArrayView requestLine =
        withoutCr(QByteArrayView(head).first(firstBreak < 0 ? head.size() : firstBreak));
    const qsizetype space1 = requestLine.indexOf(' ');
    const qsizetype space2 = space1 < 0 ? -1 : requestLine.indexOf(' ', space1 + 1);
    if (space2 < 0 || requestLine.indexOf(' ', space2 + 1) >= 0)
        return malformed(QStringLiteral("The request line is malformed."));
    const QByteArrayView method = requestLine.first(space1);
    const QByteArrayView target = requestLine.sliced(space1 + 1, space2 - space1 - 1);
    const QByteArrayView version = requestLine.sliced(space2 + 1);
    if (!isToken(method) || target.isEmpty() || (version != "HTTP/1.1" && version != "HTTP/1.0"))
        return malformed(QStringLiteral("The request line is malformed."));
    for (const char c : target)
        if (uchar(c) <= 0x20 || uchar(c) >= 0x7f)
            return malformed(QStringLiteral("The request line is malformed."));
    if (m_method != method)
        m_method = method.toByteArray();

    QVarLengthArray<QByteArrayView, 4> lengths;
    bool chunked = false;
    bool expectContinue = false;
    bool close = false;
    bool keepAlive = false;
    bool lineOk = true;
    bool codingOk = true;
    if (firstBreak >= 0)
        forEachPart(QByteArrayView(head).sliced(firstBreak + 1), '\n', [&](QByteArrayView rawLine) {
            const QByteArrayView line = withoutCr(rawLine);
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0 || !isToken(line.first(colon))) {
                lineOk = false;
                return false;
            }
            const QByteArrayView name = line.first(colon);
            const QByteArrayView value = spaceTrimmed(line.sliced(colon + 1));
            if (equalsLower(name, "content-length")) {
                forEachPart(value, ',', [&](QByteArrayView part) {
                    lengths.append(spaceTrimmed(part));
                    return true;
                });
            } else if (equalsLower(name, "transfer-encoding")) {
                if (!equalsLower(value, "chunked") || chunked) {
                    codingOk = false;
                    return false;
                }
                chunked = true;
            } else if (equalsLower(name, "expect")) {
                expectContinue = equalsLower(value, "100-continue");
            } else if (equalsLower(name, "connection")) {
                forEachPart(value, ',', [&](QByteArrayView option) {
                    close = close || equalsLower(spaceTrimmed(option), "close");
                    keepAlive = keepAlive || equalsLower(spaceTrimmed(option), "keep-alive");
                    return true;
                });
            }
            return true;
        });
    if (!lineOk)
        return malformed(QStringLiteral("A header line is malformed."));
    if (!codingOk)
        return malformed(QStringLiteral("Only a chunked transfer coding is understood."));
    qint64 length = 0;
    for (qsizetype n = 0; n < lengths.size(); ++n) {
        const QByteArrayView text = lengths[n];
        bool ok = !text.isEmpty() && text.size() <= 15;
        qint64 value = 0;
        for (const char c : text) {
            ok = ok && c >= '0' && c <= '9';
            value = value * 10 + (c - '0');
        }
        if (!ok)
            return malformed(QStringLiteral("Content-Length must be a number of bytes."));
        if (n > 0 && value != length)
            return malformed(QStringLiteral("The request gives two different lengths."));
        length = value;
    }
    if (chunked && !lengths.isEmpty())
        return malformed(QStringLiteral("The request gives both a length and a chunked body."));
    if (length > m_limits.maxBodyBytes) {
        refuse(413, "PAYLOAD_TOO_LARGE",
               QStringLiteral("The request body is larger than %1 bytes.").arg(m_limits.maxBodyBytes));
        return false;
    }
    // HTTP/1.0 closes after each answer unless it asked to keep the connection.
    if (++m_scannedRequests == 1)
        m_firstCloses = close || (version == "HTTP/1.0" && !keepAlive);
    if (expectContinue && (chunked || length > 0))
        m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
    m_chunkedBytes = 0;
    m_decodedBytes = 0;
    m_trailerBytes = 0;
    m_trailerRaw = 0;
    m_chunk = Chunk::size;
    m_line.clear();
    m_bodyLeft = length;
    m_phase = chunked ? Phase::chunkedBody : (length > 0 ? Phase::body : Phase::head);
    if (m_phase != Phase::head)
        startBody();
    return true;
}

void ConnectionWatch::refuse(int status, const char* code, const QString& message) {
    m_refused = true;
    m_idle.stop();
    m_headerDeadline.stop();
    m_bodyDeadline.stop();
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

bool ConnectionGate::ClientCounts::take(const QString& client, int max) {
    std::lock_guard lock(m_mutex);
    int& open = m_open[client];
    if (open >= max) {
        if (open == 0)
            m_open.erase(client);
        return false;
    }
    ++open;
    return true;
}

void ConnectionGate::ClientCounts::give(const QString& client) {
    std::lock_guard lock(m_mutex);
    const auto found = m_open.find(client);
    if (found != m_open.end() && --found->second <= 0)
        m_open.erase(found);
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

bool ConnectionGate::requestStarted(QTcpSocket* socket) {
    ConnectionWatch* watch = watchOf<ConnectionWatch>(socket);
    return watch && watch->started();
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
    QString client;
#if QT_CONFIG(ssl)
    if (m_tls) {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            ::close(int(descriptor));
            delete socket;
            return;
        }
        // Nothing can be said to a TLS client before its handshake, which is the work refused.
        if (!admit(socket, client)) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        auto* watch = new ConnectionWatch(socket, m_limits, m_counters->open, m_counters->perClient, client);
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
    if (!admit(socket, client)) {
        turnAway(socket, refusal(429, "TOO_MANY_CONNECTIONS",
                                 QStringLiteral(
                                     "Too many connections from your address. Close some and try again.")));
        return;
    }
    new ConnectionWatch(socket, m_limits, m_counters->open, m_counters->perClient, client);
    handOver(socket);
}

// Counted per client group before a byte is read, so the only address known is the peer's: a
// trusted proxy's connections carry everybody's requests and are not counted (`client` stays
// empty); the proxy is where each of its clients is limited.
bool ConnectionGate::admit(QTcpSocket* socket, QString& client) {
    const QHostAddress peer = socket->peerAddress();
    if (m_proxies.contains(peer))
        return true;
    const QString group = clientGroup(peer);
    if (!m_counters->perClient->take(group, m_limits.maxConnectionsPerClient))
        return false;
    client = group;
    return true;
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
    turnAway(socket, refusal(503, "TOO_MANY_CONNECTIONS",
                             QStringLiteral("The server has too many open connections. Try again shortly.")));
}

// A few connections at a time are told why before they are closed; past that they are closed.
void ConnectionGate::turnAway(QTcpSocket* socket, const QByteArray& answer) {
    if (m_counters->turningAway->load() >= 64) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    ++*m_counters->turningAway;
    connect(socket, &QObject::destroyed, [count = m_counters->turningAway] { --*count; });
    socket->write(answer);
    socket->disconnectFromHost();
    connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(lingerMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
}

#include "connectiongate.moc"
