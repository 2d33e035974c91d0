#pragma once

#include "smtpsender.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class Logger;

// The server's mail sender: a thread with its own database connection that takes due mails from
// the outbox one at a time and hands each to the mail server. A mail that cannot go out now is
// tried again after a pause that doubles with each attempt, up to a cap; one the mail server
// refuses for good, or one no longer worth sending, is given up. Mails written by this process
// wake it at once; those written by others (the administrator's commands, other servers on the
// same PostgreSQL database) are found within a poll.
class OutboxWorker {
public:
    struct Settings {
        QString databasePath;
        SmtpSettings smtp;
        qint64 retryMinMs = 15'000;
        qint64 retryMaxMs = 10 * 60'000;
        qint64 pollMs = 1'000;
    };

    OutboxWorker(Settings settings, Logger& log);
    // Stops the thread, aborting a transfer under way (that mail is tried again later).
    ~OutboxWorker();

    OutboxWorker(const OutboxWorker&) = delete;
    OutboxWorker& operator=(const OutboxWorker&) = delete;

    void start();
    void stop();
    // From any thread: a mail was just written.
    void wake();

    // The pause after the `attempts`-th failed attempt.
    static qint64 pauseAfter(int attempts, qint64 minMs, qint64 maxMs);

private:
    void run();
    // False when there was nothing due.
    bool deliverOne(class Database& db, SmtpSender& sender);
    void waitFor(qint64 ms);

    Settings m_settings;
    Logger& m_log;
    QString m_token;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    bool m_woken = false;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};
