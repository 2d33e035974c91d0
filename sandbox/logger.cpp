/*
 * Writes each log entry as one UTF-8 line under a mutex, with the other methods composing text and
 * handing it to line().
 */
#include "logger.h"

#include "rfc3339.h"

void Logger::line(const QString& text) {
    const QByteArray bytes = text.toUtf8() + '\n';
    // The text is converted before the lock is taken, so threads wait for one another only during
    // the write and flush.
    const QMutexLocker lock(&m_mutex);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_out);
    std::fflush(m_out);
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
