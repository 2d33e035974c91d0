/*
 * Runs one HTTP server on a thread of its own. Gate and server are created and deleted through
 * blocking calls to m_context, which lives on that thread, because Qt sockets must be used from
 * their own thread. Calling from that same thread would deadlock.
 */
#include "httpfront.h"

#include "apiserver.h"

#include <QMetaObject>

HttpFront::HttpFront(WorkerPool& pool, Logger& log, const Clock& clock)
    : m_pool(pool), m_log(log), m_clock(clock), m_context(new QObject) {
    m_context->moveToThread(&m_thread);
    m_thread.start();
}

HttpFront::~HttpFront() {
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            delete m_server; // deletes the gate it adopted, and with it every socket
            // Still set only if listening failed; after a successful start the server owns the
            // gate.
            delete m_gate;
            m_context->deleteLater(); // when the thread ends
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

bool HttpFront::start(const Setup& setup, quint16 port, const HttpFront* first, QString& error) {
    bool ok = false;
    QMetaObject::invokeMethod(
        m_context,
        [&] {
            m_gate = new ConnectionGate(setup.limits, setup.counters);
            m_gate->setTrustedProxies(setup.trustedProxies);
#if QT_CONFIG(ssl)
            if (setup.tls)
                m_gate->setTls(*setup.tls);
#endif
            // `first` must have started already; `port` and the host are then ignored.
            const bool listening =
                first ? m_gate->listenAlongside(*first->m_listening) : m_gate->listen(setup.host, port);
            if (!listening) {
                error = m_gate->errorString();
                return;
            }
            // Read back because port 0 lets the system pick one.
            m_port = m_gate->serverPort();
            m_server = new ApiServer(m_pool, *m_gate, m_log, m_clock, setup.trustedProxies);
            m_server->bind(m_gate); // adopts the gate
            m_listening = m_gate;
            m_gate = nullptr;
            ok = true;
        },
        Qt::BlockingQueuedConnection);
    return ok;
}
