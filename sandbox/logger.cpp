#include "logger.h"

#include "rfc3339.h"

void Logger::line(const QString& text) {
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_out);
    std::fflush(m_out);
}

void Logger::request(const QDateTime& at, const QByteArray& method, const QString& path, int status,
                     qint64 milliseconds) {
    line(QStringLiteral("%1 %2 %3 %4 %5ms")
             .arg(formatInternetDateTime(at), QString::fromLatin1(method), path)
             .arg(status)
             .arg(milliseconds));
}

void Logger::codeSent(const QString& email, const QString& code) {
    line(QStringLiteral("code for %1: %2").arg(email, code));
}
