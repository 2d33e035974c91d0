/*
 * Runs the mail thread: each round of run() opens the database if needed, sweeps the outbox about
 * once a minute, looks up when the next mail is due, and then delivers one or sleeps. deliverOne()
 * claims a mail under this worker's token, sends it and records the outcome under the same token.
 * stop() and wake() reach the sleeping thread through flags guarded by m_mutex; m_stopping also
 * goes to the sender, so that it can cut a transfer short.
 */
#include "outboxworker.h"

#include "database.h"
#include "logger.h"
#include "mailmessage.h"
#include "outbox.h"

#include <QDateTime>
#include <QUuid>

#include <memory>

namespace {
// Longer than one attempt can take (curl's time limits), so a lease never ends mid-attempt.
qint64 leaseMs(const SmtpSettings& smtp) {
    // With the default limits this is 20'000 + 60'000 + 60'000 = 140'000 ms; the last minute is
    // margin.
    return smtp.connectTimeoutMs + smtp.timeoutMs + 60'000;
}

qint64 wallClockMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

// The part of the sender's address after the "@", for Message-IDs.
QString domainOf(const QString& address) {
    // Without an "@", lastIndexOf() gives -1, so mid(0) returns the whole text.
    return address.mid(address.lastIndexOf(u'@') + 1);
}
} // namespace

OutboxWorker::OutboxWorker(Settings settings, Logger& log)
    : m_settings(std::move(settings)), m_log(log),
      m_token(QUuid::createUuid().toString(QUuid::WithoutBraces)) {
    // Short retry pauses (tests) look for others' mails as often.
    m_settings.pollMs = std::min(m_settings.pollMs, m_settings.retryMinMs);
}

OutboxWorker::~OutboxWorker() {
    stop();
}

// Must not be called while the thread runs: assigning to a joinable std::thread ends the process.
// Clearing the flag first allows a start after a stop().
void OutboxWorker::start() {
    m_stopping = false;
    m_thread = std::thread([this] { run(); });
}

void OutboxWorker::stop() {
    {
        // Set under the mutex, or the thread could test the flag, miss the notification and sleep
        // out its whole wait.
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_ready.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void OutboxWorker::wake() {
    {
        const std::lock_guard lock(m_mutex);
        m_woken = true;
    }
    m_ready.notify_all();
}

void OutboxWorker::waitFor(qint64 ms) {
    std::unique_lock lock(m_mutex);
    // m_woken keeps a wake() that arrives while a mail is being sent, so the next wait returns at
    // once.
    m_ready.wait_for(lock, std::chrono::milliseconds(std::max<qint64>(ms, 0)),
                     [this] { return m_stopping.load() || m_woken; });
    m_woken = false;
}

qint64 OutboxWorker::pauseAfter(int attempts, qint64 minMs, qint64 maxMs) {
    qint64 pause = minMs;
    // With 15 s and 10 min: attempt 1 gives 15 s, attempt 2 gives 30 s, attempt 6 gives 480 s, and
    // attempt 7 reaches 960 s and is cut to 600 s. Stopping at the cap also keeps a high attempt
    // count from overflowing.
    for (int i = 1; i < attempts && pause < maxMs; ++i)
        pause *= 2;
    return std::min(pause, maxMs);
}

void OutboxWorker::run() {
    std::unique_ptr<Database> db;
    SmtpSender sender(m_settings.smtp);
    bool databaseFailed = false;
    qint64 nextSweep = 0;
    while (!m_stopping) {
        try {
            if (!db)
                db = Database::open(m_settings.databasePath);
            if (databaseFailed)
                m_log.line(QStringLiteral("mail: the database is back"));
            databaseFailed = false;
            if (const qint64 now = wallClockMs(); now >= nextSweep) {
                if (const int given = outbox::sweep(*db, now); given > 0)
                    m_log.line(QStringLiteral("mail: gave up %1 mail(s) no longer worth sending").arg(given));
                nextSweep = now + 60'000;
            }
            // A look first, so an idle sender never takes SQLite's write lock.
            const qint64 now = wallClockMs();
            const auto due = outbox::nextDue(*db, now);
            db->finishStatements();
            if (due && *due <= now && deliverOne(*db, sender))
                continue;
            // A mail due in 300 ms is waited for exactly; one due in ten minutes still means a
            // look after pollMs, as another process may write an earlier one.
            waitFor(due && *due > now ? std::min(*due - now, m_settings.pollMs) : m_settings.pollMs);
        } catch (const DatabaseError& e) {
            if (!databaseFailed)
                m_log.line(QStringLiteral("mail: cannot use the database: ") + QString::fromUtf8(e.what()));
            databaseFailed = true;
            // Dropping the connection makes the next round open a new one.
            db.reset();
            waitFor(m_settings.pollMs);
        }
    }
}

bool OutboxWorker::deliverOne(Database& db, SmtpSender& sender) {
    const qint64 now = wallClockMs();
    const auto entry = outbox::claim(db, now, now + leaseMs(m_settings.smtp), m_token);
    if (!entry)
        return false;
    MailMessage message;
    message.fromAddress = m_settings.smtp.from;
    message.toAddress = entry->recipient;
    message.toName = entry->recipientName;
    message.subject = entry->subject;
    message.body = entry->body;
    message.date = QDateTime::fromMSecsSinceEpoch(entry->createdAt, Qt::UTC);
    // Date and Message-ID come from the entry, not from this attempt, so a repeated mail carries
    // the same ones.
    message.messageId = entry->messageId + u'@' + domainOf(m_settings.smtp.from);
    const QString who = QStringLiteral("mail %1 to %2").arg(entry->id).arg(entry->recipient);
    const auto bytes = message.compose();
    if (!bytes) {
        outbox::giveUp(db, *entry, m_token, QStringLiteral("not an e-mail address"));
        m_log.line(who + QStringLiteral(": not an e-mail address; given up"));
        return true;
    }
    const SmtpSender::Result result = sender.send(entry->recipient, *bytes, m_stopping);
    switch (result.kind) {
    case SmtpSender::Result::Kind::sent:
        outbox::markSent(db, *entry, m_token, wallClockMs());
        m_log.line(who + QStringLiteral(": sent"));
        break;
    case SmtpSender::Result::Kind::refused:
        outbox::giveUp(db, *entry, m_token, result.error);
        m_log.line(who + QStringLiteral(": ") + result.error + QStringLiteral("; given up"));
        break;
    case SmtpSender::Result::Kind::tryAgain: {
        // Stopping is no failure of the mail: it goes out first thing after the restart.
        const qint64 pause =
            m_stopping ? 0 : pauseAfter(entry->attempts, m_settings.retryMinMs, m_settings.retryMaxMs);
        outbox::retryAt(db, *entry, m_token, wallClockMs() + pause, result.error);
        if (!m_stopping)
            // Joined, not formatted: the error holds the mail server's words.
            m_log.line(who + QStringLiteral(" not sent (attempt %1): ").arg(entry->attempts) + result.error +
                       QStringLiteral("; next attempt in %1 s").arg(QString::number(double(pause) / 1000.0)));
        break;
    }
    }
    return true;
}
