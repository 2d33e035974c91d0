#pragma once

#include "actor.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

class Clock;
class Database;

// One administrative change as the audit log keeps it.
struct AuditEntry {
    qint64 id = 0;
    QDateTime at;
    QString actor;
    QString action;                    // "office.add", "account.approve", "attendance.correct", ...
    QString organisation;              // the organisation's code; empty for none
    QString subject;                   // what was changed: an e-mail, an office's name, a code
    std::optional<QJsonObject> before; // none for a record that did not exist
    std::optional<QJsonObject> after;  // none for a record removed
    QString reason;
};

// The audit table. record() runs inside the change's own transaction, so a change and its entry
// are written together or not at all.
class AuditLog {
public:
    AuditLog(Database& db, const Clock& clock) : m_db(db), m_clock(clock) {}

    struct Change {
        QString action;
        QString instituteId; // empty for none
        QString subject;
        std::optional<QJsonObject> before;
        std::optional<QJsonObject> after;
        QString reason;
    };
    void record(const Actor& actor, const Change& change);

    // Oldest first; only the organisation's entries when one is given.
    QList<AuditEntry> list(const std::optional<QString>& instituteId = std::nullopt);

private:
    Database& m_db;
    const Clock& m_clock;
};
