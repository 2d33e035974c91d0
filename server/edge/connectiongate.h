#pragma once

#include "clientaddress.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QString>
#include <QTcpServer>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#if QT_CONFIG(ssl)
#include <QSslConfiguration>
#endif

class QTcpSocket;

// The accepting layer in front of Qt HttpServer, which (in 6.4) holds none of these limits on
// its own: it caps open connections (503 past the cap) and those of each client address (429),
// closes idle ones, gives a TLS handshake and a request's header section a deadline and its body
// a minimum rate (408), and watches the bytes of each request as they arrive, before the HTTP
// parser buffers them, so an oversized header (431) or body (413) is refused at once, with memory
// flat. The cap per client is applied when the connection is accepted, before anything is read,
// so it counts the peer's address: a trusted proxy, which carries many clients, is not capped.
// It does not parse HTTP for the server: it only frames requests far enough to count their bytes
// and refuses framing that two parsers could read differently (400).
class ConnectionGate : public QTcpServer {
    Q_OBJECT

public:
    struct Limits {
        int maxConnections = 256;
        // Connections one client address (an IPv6 /64) may hold; a trusted proxy's are not capped.
        int maxConnectionsPerClient = 64;
        int idleTimeoutMs = 30'000;
        int handshakeTimeoutMs = 10'000;
        // A request's header section must be complete this long after its first byte.
        int headerTimeoutMs = 10'000;
        // A body must arrive at this rate on average, after a first second of grace.
        int minBodyBytesPerSecond = 512;
        qsizetype maxHeaderBytes = 8 * 1024;
        qsizetype maxBodyBytes = 16 * 1024;
    };

    using Counter = std::atomic<int>;
    // Open connections per client group, across the gates of all HTTP threads.
    class ClientCounts {
    public:
        // Counts one more for `client` unless it holds `max` already.
        bool take(const QString& client, int max);
        void give(const QString& client);

    private:
        std::mutex m_mutex;
        std::unordered_map<QString, int> m_open;
    };
    // What the gates of all HTTP threads count together.
    struct Counters {
        std::shared_ptr<Counter> open = std::make_shared<Counter>(0);
        std::shared_ptr<Counter> turningAway = std::make_shared<Counter>(0);
        std::shared_ptr<ClientCounts> perClient = std::make_shared<ClientCounts>();
    };

    ConnectionGate(Limits limits, std::shared_ptr<Counters> counters, QObject* parent = nullptr);
    ~ConnectionGate() override;

#if QT_CONFIG(ssl)
    // Connections are then TLS; a socket reaches the HTTP server only once its handshake is done.
    void setTls(const QSslConfiguration& configuration);
#endif

    // Peers whose connections carry many clients: the per-client cap does not count them.
    void setTrustedProxies(TrustedProxies proxies) {
        m_proxies = std::move(proxies);
    }

    // Accepts on the socket `first` listens on (call from this gate's thread).
    bool listenAlongside(const ConnectionGate& first);

    const Limits& limits() const {
        return m_limits;
    }
    int openConnections() const;

    // What the server tells the gate about a connection it serves.
    bool isRefused(QTcpSocket* socket) const;
    QByteArray lastMethod(QTcpSocket* socket) const;
    // Whether the request the server now starts asked for the connection to end with its answer
    // (Connection: close, or HTTP/1.0 without keep-alive).
    bool requestStarted(QTcpSocket* socket);
    void requestAnswered(QTcpSocket* socket);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void handOver(QTcpSocket* socket);
    void refuseOverCap(qintptr descriptor);
    // Counts the connection against its client; false when the client holds its share already.
    bool admit(QTcpSocket* socket, QString& client);
    void turnAway(QTcpSocket* socket, const QByteArray& answer);

    Limits m_limits;
    std::shared_ptr<Counters> m_counters;
    TrustedProxies m_proxies;
#if QT_CONFIG(ssl)
    std::optional<QSslConfiguration> m_tls;
#endif
};
