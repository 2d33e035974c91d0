#pragma once

#include "clientaddress.h"
#include "routes.h"

#include <QAbstractHttpServer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHttpServerResponder>

#include <deque>
#include <memory>
#include <optional>

class Clock;
class ConnectionGate;
class Logger;
class WorkerPool;

// The HTTP side: every call under /api/, handed to the worker pool and answered when the worker
// is done, in the order the requests came on each connection; JSON error bodies, and one log
// line per request. The gate in front has already applied the connection and size limits.
class ApiServer : public QAbstractHttpServer {
    Q_OBJECT

public:
    static constexpr qsizetype maxBodyBytes = 16 * 1024;

    ApiServer(WorkerPool& pool, ConnectionGate& gate, Logger& log, const Clock& clock, TrustedProxies proxies,
              QObject* parent = nullptr);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

public:
    // One request on its way: where its answer goes and what its log line says.
    struct Pending {
        QHttpServerResponder responder;
        QByteArray method;
        QString path;
        QDateTime receivedAt;
        QElapsedTimer timer;
        std::optional<ApiReply> reply;
        bool closeAfter = false; // the client asked for the connection to end with this answer
        bool console = false;    // the console's files and API: its security headers go along
    };

private:
    void answerAsset(QTcpSocket* socket, std::unique_ptr<Pending> pending, const QHttpServerRequest& request,
                     const QString& path);
    void answerNow(QTcpSocket* socket, std::unique_ptr<Pending> pending, ApiReply reply);
    void queue(QTcpSocket* socket, std::unique_ptr<Pending> pending);
    void writeReady(QTcpSocket* socket);
    void write(QTcpSocket* socket, Pending& pending);

    WorkerPool& m_pool;
    ConnectionGate& m_gate;
    Logger& m_log;
    const Clock& m_clock;
    const TrustedProxies m_proxies;
};
