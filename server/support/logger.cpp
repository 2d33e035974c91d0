#include "logger.h"

#include "rfc3339.h"

Logger::Logger(std::FILE* out) : m_out(out), m_writer([this] { run(); }) {}

Logger::~Logger() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_ready.notify_one();
    m_writer.join();
}

void Logger::line(const QString& text) {
    const QByteArray bytes = text.toUtf8() + '\n';
    bool wasEmpty = false;
    {
        const std::lock_guard lock(m_mutex);
        wasEmpty = m_waiting.isEmpty();
        m_waiting += bytes;
    }
    if (wasEmpty) // otherwise the writer has been woken already and has not yet taken the lines
        m_ready.notify_one();
}

void Logger::run() {
    QByteArray batch;
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            m_ready.wait(lock, [this] { return m_stopping || !m_waiting.isEmpty(); });
            if (m_waiting.isEmpty())
                return; // stopping, and everything is out
            batch.swap(m_waiting);
        }
        std::fwrite(batch.constData(), 1, size_t(batch.size()), m_out);
        std::fflush(m_out);
        batch.clear();
    }
}

void Logger::request(const QDateTime& at, const QByteArray& method, const QString& path, int status,
                     qint64 milliseconds) {
    // Joined, not formatted: the path is the client's text and may hold anything, "%1" included.
    line(formatInternetDateTime(at) + u' ' + QString::fromLatin1(method) + u' ' + path + u' ' +
         QString::number(status) + u' ' + QString::number(milliseconds) + QStringLiteral("ms"));
}

void Logger::codeSent(const QString& email, const QString& code) {
    line(QStringLiteral("code for ") + email + QStringLiteral(": ") + code);
}
