/*
 * Keeps mails as database rows that move from QUEUED to SENT or FAILED. A sender claims a row
 * under a lease, tries to deliver it, and reports back with markSent, retryAt or giveUp, using the
 * token it claimed with. nextDue tells when to look again, and sweep ends expired rows and deletes
 * old finished ones. All times are passed in by the caller, in milliseconds.
 */
#include "outbox.h"

#include "database.h"

#include <QUuid>

namespace {
// Finished mails (bodies already gone) are kept a week: enough to tell whether one went out.
constexpr qint64 keepFinishedMs = 7LL * 24 * 60 * 60 * 1000;
} // namespace

namespace outbox {
// The mail is due at once. With worthSendingMs 600,000 and nowMs 1,000,000 it expires at
// 1,600,000. The message id is made here and not per attempt, so a mail tried twice carries the
// same id and a receiver can tell the copies belong together.
void enqueue(Database& db, const OutgoingMail& mail, qint64 nowMs) {
    db.exec(
        QStringLiteral("INSERT INTO outbox (recipient, recipient_name, subject, body, message_id, created_at,"
                       " expires_at, next_attempt_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
        {mail.recipient, mail.recipientName, mail.subject, mail.body,
         QUuid::createUuid().toString(QUuid::WithoutBraces), nowMs, nowMs + mail.worthSendingMs, nowMs});
}

// One statement picks and leases the row. On PostgreSQL the pick skips rows another process has
// locked, and the lease is checked again on the row as it stands when the update takes it, so
// of two senders at once only one gets each mail. SQLite runs it under the file's write lock.
std::optional<Entry> claim(Database& db, qint64 nowMs, qint64 leaseUntil, const QString& token) {
    // Equal due times are settled by id, so the order is fixed. The expiry test is the exact
    // opposite of the one in sweep.
    static const QString pick = QStringLiteral(
        "SELECT id FROM outbox WHERE state = 'QUEUED' AND next_attempt_at <= ? AND expires_at > ?"
        " AND (lease_until IS NULL OR lease_until <= ?) ORDER BY next_attempt_at, id LIMIT 1");
    // The attempt is counted when the row is taken, so a sender that dies midway has still used
    // one up. RETURNING gives the count after the increase.
    static const QString sqlite =
        QStringLiteral("UPDATE outbox SET lease_until = ?, lease_token = ?, attempts = attempts + 1"
                       " WHERE id = (%1) AND state = 'QUEUED'"
                       " AND (lease_until IS NULL OR lease_until <= ?)"
                       " RETURNING id, recipient, recipient_name, subject, body, message_id,"
                       " created_at, attempts")
            .arg(pick);
    static const QString postgresql =
        QStringLiteral("UPDATE outbox SET lease_until = ?, lease_token = ?, attempts = attempts + 1"
                       " WHERE id = (%1 FOR UPDATE SKIP LOCKED) AND state = 'QUEUED'"
                       " AND (lease_until IS NULL OR lease_until <= ?)"
                       " RETURNING id, recipient, recipient_name, subject, body, message_id,"
                       " created_at, attempts")
            .arg(pick);
    return db.transaction([&]() -> std::optional<Entry> {
        // Values follow the order of the placeholders: lease and token, three times nowMs for the
        // pick, and one more for the outer lease check.
        QSqlQuery& q =
            db.exec(db.dialect(sqlite, postgresql), {leaseUntil, token, nowMs, nowMs, nowMs, nowMs});
        if (!q.next())
            return std::nullopt;
        Entry e{q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(),
                q.value(3).toString(),   q.value(4).toString(), q.value(5).toString(),
                q.value(6).toLongLong(), q.value(7).toInt()};
        // The row is copied out by now. The statement must end before the transaction does, as
        // SQLite does not commit while a writing statement is still running.
        q.finish();
        return e;
    });
}

// If the lease ran out and another sender claimed the row with its own token, the token test
// matches nothing and this late report changes nothing. The caller is not told. The same holds for
// retryAt and giveUp.
void markSent(Database& db, const Entry& entry, const QString& token, qint64 nowMs) {
    db.exec(QStringLiteral("UPDATE outbox SET state = 'SENT', body = '', sent_at = ?, lease_until = NULL,"
                           " last_error = NULL WHERE id = ? AND lease_token = ?"),
            {nowMs, entry.id, token});
}

// The row stays QUEUED and keeps its body for the next attempt. If atMs is not before the expiry,
// claim never picks it again and sweep ends it.
void retryAt(Database& db, const Entry& entry, const QString& token, qint64 atMs, const QString& error) {
    db.exec(QStringLiteral("UPDATE outbox SET next_attempt_at = ?, lease_until = NULL, last_error = ?"
                           " WHERE id = ? AND lease_token = ?"),
            {atMs, error, entry.id, token});
}

// FAILED is final, since claim takes only QUEUED rows; the error stays readable until sweep
// deletes the row.
void giveUp(Database& db, const Entry& entry, const QString& token, const QString& error) {
    db.exec(QStringLiteral("UPDATE outbox SET state = 'FAILED', body = '', lease_until = NULL, last_error = ?"
                           " WHERE id = ? AND lease_token = ?"),
            {error, entry.id, token});
}

std::optional<qint64> nextDue(Database& db, qint64 nowMs) {
    const auto due =
        db.scalar(QStringLiteral("SELECT MIN(next_attempt_at) FROM outbox WHERE state = 'QUEUED'"
                                 " AND expires_at > ? AND (lease_until IS NULL OR lease_until <= ?)"),
                  {nowMs, nowMs});
    // MIN over no rows still yields one row holding NULL. Mails under a running lease are left
    // out, so nullopt does not mean the outbox is empty. The time may lie in the past when a mail
    // is overdue.
    if (!due || due->isNull())
        return std::nullopt;
    return due->toLongLong();
}

int sweep(Database& db, qint64 nowMs) {
    return db.transaction([&] {
        // A row under a running lease is spared, so the sender holding it can still report its
        // result.
        QSqlQuery& expired = db.exec(
            QStringLiteral(
                "UPDATE outbox SET state = 'FAILED', body = '', last_error = 'no longer worth sending'"
                " WHERE state = 'QUEUED' AND expires_at <= ? AND (lease_until IS NULL OR lease_until <= ?)"),
            {nowMs, nowMs});
        const int given = expired.numRowsAffected();
        // Age counts from creation, not from the end: a mail queued eight days ago and expired
        // just above is deleted in this same sweep, yet still counted in the result.
        db.exec(QStringLiteral("DELETE FROM outbox WHERE state <> 'QUEUED' AND created_at < ?"),
                {nowMs - keepFinishedMs});
        return given;
    });
}
} // namespace outbox
