/*
 * Queues log lines in memory and writes them from one background thread. Callers add to m_waiting
 * under the mutex; run swaps the gathered bytes out and writes them with the mutex released, so a
 * slow output does not hold callers up.
 */
#include "logger.h"

#include "rfc3339.h"

#include <chrono>
#include <utility>

// The thread starts at once and uses the other members, so m_writer must stay the last one
// declared.
Logger::Logger(std::FILE* out) : m_out(out), m_writer([this] { run(); }) {}

Logger::~Logger() {
    {
        const std::lock_guard lock(m_mutex);
        // Set under the mutex, so the writer cannot miss it between checking its condition and
        // going to sleep.
        m_stopping = true;
    }
    m_ready.notify_one();
    m_writer.join();
}

void Logger::line(const QString& text) {
    append(text.toUtf8() + '\n');
}

void Logger::append(const QByteArray& line) {
    bool wake = false;
    {
        const std::lock_guard lock(m_mutex);
        m_waiting += line;
        // Clearing the flag here means that of several lines reaching a resting writer, just the
        // first notifies it.
        wake = std::exchange(m_resting, false);
    }
    if (wake)
        m_ready.notify_one();
}

void Logger::run() {
    QByteArray batch;
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_waiting.isEmpty()) {
            // Checked only once nothing is waiting, so lines queued before the stop are still
            // written.
            if (m_stopping)
                return; // everything is out
            m_resting = true;
            m_ready.wait(lock, [this] { return m_stopping || !m_waiting.isEmpty(); });
            m_resting = false;
            continue;
        }
        batch.swap(m_waiting);
        lock.unlock();
        std::fwrite(batch.constData(), 1, size_t(batch.size()), m_out);
        std::fflush(m_out);
        batch.clear();
        lock.lock();
        // Awake, not resting: the lines of the next moment gather without waking anyone.
        m_ready.wait_for(lock, std::chrono::milliseconds(gatherMs), [this] { return m_stopping; });
    }
}

void Logger::request(const QDateTime& at, const QByteArray& method, const QString& path, int status,
                     qint64 milliseconds) {
    // Joined, not formatted: the path is the client's text and may hold anything, "%1" included.
    QByteArray text = formatInternetDateTime(at).toLatin1();
    text.reserve(text.size() + method.size() + path.size() + 24);
    text += ' ';
    text += method;
    text += ' ';
    text += path.toUtf8();
    text += ' ';
    text += QByteArray::number(status);
    text += ' ';
    text += QByteArray::number(milliseconds);
    text += "ms\n";
    append(text);
}

void Logger::codeSent(const QString& email, const QString& code) {
    line(QStringLiteral("code for ") + email + QStringLiteral(": ") + code);
}
