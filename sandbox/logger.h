#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMutex>
#include <QString>

#include <cstdio>

// The server's log: one line per request and per code sent, flushed at once so that scripts and
// tests reading the pipe see each line as it happens. Never given a password or a token. Lines
// come whole from any thread.
class Logger {
public:
    explicit Logger(std::FILE* out = stdout) : m_out(out) {}

    void line(const QString& text);
    void request(const QDateTime& at, const QByteArray& method, const QString& path, int status,
                 qint64 milliseconds);
    void codeSent(const QString& email, const QString& code);

private:
    std::FILE* m_out;
    QMutex m_mutex;
};
