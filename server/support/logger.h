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
// Lines come whole, in order, from any thread. The writing happens on a thread of its own, so
// the threads that answer requests never wait on the pipe. A line to a writer at rest goes out
// at once; the lines that come within a short pause after a write go out together in the next
// one, so that under load the writer is not woken, and the pipe not written, once per request.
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
    void append(const QByteArray& line);
    void run();

    // How long the writer gathers lines after a write before it writes again or rests.
    static constexpr int gatherMs = 2;

    std::FILE* m_out;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    QByteArray m_waiting;
    bool m_resting = false; // the writer waits for a line: the next one must wake it
    bool m_stopping = false;
    std::thread m_writer;
};
