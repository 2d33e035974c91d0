#pragma once

#include <QAbstractHttpServer>

class Clock;
class Logger;
class Routes;

// The HTTP side: every call under /api/, size limits before any work, JSON error bodies, and one
// log line per request.
class ApiServer : public QAbstractHttpServer {
    Q_OBJECT

public:
    static constexpr qsizetype maxBodyBytes = 16 * 1024;

    ApiServer(Routes& routes, Logger& log, const Clock& clock, QObject* parent = nullptr);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    Routes& m_routes;
    Logger& m_log;
    const Clock& m_clock;
};
