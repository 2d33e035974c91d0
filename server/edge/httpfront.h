#pragma once

#include "clientaddress.h"
#include "connectiongate.h"

#include <QHostAddress>
#include <QString>
#include <QThread>

#include <memory>
#include <optional>

class ApiServer;
class Clock;
class Logger;
class WorkerPool;

// One HTTP event loop of the server, in a thread of its own: a gate on the shared port and the
// API server behind it. Several of them spread the parsing and answering over cores; the worker
// pool behind them is shared.
class HttpFront {
public:
    struct Setup {
        QHostAddress host;
        ConnectionGate::Limits limits;
        std::shared_ptr<ConnectionGate::Counters> counters;
        TrustedProxies trustedProxies;
#if QT_CONFIG(ssl)
        std::optional<QSslConfiguration> tls;
#endif
    };

    HttpFront(WorkerPool& pool, Logger& log, const Clock& clock);
    // Takes its objects down in its own thread, then ends the thread.
    ~HttpFront();

    HttpFront(const HttpFront&) = delete;
    HttpFront& operator=(const HttpFront&) = delete;

    // Listens on `port` (0: any free one), or, given the first front, on its socket; false with
    // a sentence in `error`.
    bool start(const Setup& setup, quint16 port, const HttpFront* first, QString& error);
    quint16 port() const {
        return m_port;
    }

private:
    WorkerPool& m_pool;
    Logger& m_log;
    const Clock& m_clock;
    QThread m_thread;
    QObject* m_context; // lives in m_thread: what calls into the thread are queued on
    ConnectionGate* m_gate = nullptr;
    ApiServer* m_server = nullptr;
    ConnectionGate* m_listening = nullptr; // m_gate, adopted by m_server
    quint16 m_port = 0;
};
