#pragma once

#include "notices.h"

#include <QString>

#include <optional>

class Database;

// The mails waiting to go out, in the database, so that a mail written in the transaction that
// makes what it tells (a code, a status change) goes out when and only when that commits, and
// survives a mail server that is down and a restart of the server. A body (which may hold a
// code) is kept only until the mail is sent or given up. Times are the wall clock's.
namespace outbox {
// Writes the mail; call it inside the transaction whose change it tells of.
void enqueue(Database& db, const OutgoingMail& mail, qint64 nowMs);

struct Entry {
    qint64 id = 0;
    QString recipient;
    QString recipientName;
    QString subject;
    QString body;
    QString messageId; // the local part; the sender's domain follows it
    qint64 createdAt = 0;
    int attempts = 0; // this one included
};

// Takes the oldest due mail for one attempt: leased to `token` until `leaseUntil`, so that no
// other sender (in this process or another) takes it meanwhile; a sender that dies while it
// holds one leaves it to be taken again when the lease is over.
std::optional<Entry> claim(Database& db, qint64 nowMs, qint64 leaseUntil, const QString& token);
void markSent(Database& db, const Entry& entry, const QString& token, qint64 nowMs);
void retryAt(Database& db, const Entry& entry, const QString& token, qint64 atMs, const QString& error);
void giveUp(Database& db, const Entry& entry, const QString& token, const QString& error);
// When the next mail that no sender holds is due, if there is one worth sending.
std::optional<qint64> nextDue(Database& db, qint64 nowMs);
// Gives up the mails no longer worth sending and forgets finished ones after a while; how many
// it gave up.
int sweep(Database& db, qint64 nowMs);
} // namespace outbox
