#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>

#include <atomic>
#include <memory>
#include <optional>

#if QT_CONFIG(ssl)
#include <QSslConfiguration>
#endif

class QTcpSocket;

// The accepting layer in front of Qt HttpServer, which (in 6.4) holds none of these limits on
// its own: it caps open connections (503 past the cap), closes idle ones, gives a TLS handshake
// a deadline, and watches the bytes of each request as they arrive, before the HTTP parser
// buffers them, so an oversized header (431) or body (413) is refused at once, with memory flat.
// It does not parse HTTP for the server: it only frames requests far enough to count their bytes
// and refuses framing that two parsers could read differently (400).
class ConnectionGate : public QTcpServer {
    Q_OBJECT

public:
    struct Limits {
        int maxConnections = 256;
        int idleTimeoutMs = 30'000;
        int handshakeTimeoutMs = 10'000;
        qsizetype maxHeaderBytes = 8 * 1024;
        qsizetype maxBodyBytes = 16 * 1024;
    };

    using Counter = std::atomic<int>;
    // What the gates of all HTTP threads count together.
    struct Counters {
        std::shared_ptr<Counter> open = std::make_shared<Counter>(0);
        std::shared_ptr<Counter> turningAway = std::make_shared<Counter>(0);
    };

    ConnectionGate(Limits limits, std::shared_ptr<Counters> counters, QObject* parent = nullptr);
    ~ConnectionGate() override;

#if QT_CONFIG(ssl)
    // Connections are then TLS; a socket reaches the HTTP server only once its handshake is done.
    void setTls(const QSslConfiguration& configuration);
#endif

    // Accepts on the socket `first` listens on (call from this gate's thread).
    bool listenAlongside(const ConnectionGate& first);

    const Limits& limits() const {
        return m_limits;
    }
    int openConnections() const;

    // What the server tells the gate about a connection it serves.
    bool isRefused(QTcpSocket* socket) const;
    QByteArray lastMethod(QTcpSocket* socket) const;
    void requestStarted(QTcpSocket* socket);
    void requestAnswered(QTcpSocket* socket);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void handOver(QTcpSocket* socket);
    void refuseOverCap(qintptr descriptor);

    Limits m_limits;
    std::shared_ptr<Counters> m_counters;
#if QT_CONFIG(ssl)
    std::optional<QSslConfiguration> m_tls;
#endif
};
