#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

// The server's log: one line per request and per code sent, written out at once so that scripts
// and tests reading the pipe see each line as it happens. Never given a password or a token.
// Lines come whole, in order, from any thread. The writing happens on a thread of its own: under
// load, the lines that pile up while one write is in the pipe go out together in the next, and
// the threads that answer requests never wait on the pipe.
class Logger {
public:
    explicit Logger(std::FILE* out = stdout);
    // Writes every line given so far.
    ~Logger();

    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    void line(const QString& text);
    void request(const QDateTime& at, const QByteArray& method, const QString& path, int status,
                 qint64 milliseconds);
    void codeSent(const QString& email, const QString& code);

private:
    void run();

    std::FILE* m_out;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    QByteArray m_waiting;
    bool m_stopping = false;
    std::thread m_writer;
};
