/*
 * Writes administrative changes as rows of one table and reads them back in id order, storing the
 * before and after states as compact JSON. Absent values become NULL on the way in and turn back
 * into nullopt or empty text on the way out.
 */
#include "auditlog.h"

#include "clock.h"
#include "database.h"

#include <QJsonDocument>
#include <QSqlQuery>

namespace {
QVariant jsonText(const std::optional<QJsonObject>& object) {
    if (!object)
        return QVariant(QMetaType::fromType<QString>());
    return QString::fromUtf8(QJsonDocument(*object).toJson(QJsonDocument::Compact));
}

QVariant textOrNull(const QString& text) {
    return text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
}

// NULL means no state was recorded. Text that does not parse as a JSON object comes back as an
// empty object, not as nullopt.
std::optional<QJsonObject> objectFrom(const QVariant& v) {
    if (v.isNull())
        return std::nullopt;
    return QJsonDocument::fromJson(v.toString().toUtf8()).object();
}
} // namespace

void AuditLog::record(const Actor& actor, const Change& change) {
    // The time is taken from the clock here, so callers cannot supply their own.
    m_db.exec(QStringLiteral("INSERT INTO audit_log (at, actor, action, institute_id, subject, before_json,"
                             " after_json, reason) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
              {m_clock.now().toMSecsSinceEpoch(), actor.name, change.action, textOrNull(change.instituteId),
               change.subject, jsonText(change.before), jsonText(change.after), textOrNull(change.reason)});
}

QList<AuditEntry> AuditLog::list(const std::optional<QString>& instituteId) {
    // The left join keeps entries that belong to no organisation; their code reads as empty text.
    const QString select = QStringLiteral(
        "SELECT l.id, l.at, l.actor, l.action, i.code, l.subject, l.before_json, l.after_json, l.reason"
        " FROM audit_log l LEFT JOIN institutes i ON i.id = l.institute_id");
    QSqlQuery& q = instituteId ? m_db.exec(select + QStringLiteral(" WHERE l.institute_id = ? ORDER BY l.id"),
                                           {*instituteId})
                               : m_db.exec(select + QStringLiteral(" ORDER BY l.id"));
    QList<AuditEntry> entries;
    while (q.next())
        entries.append(
            {q.value(0).toLongLong(), QDateTime::fromMSecsSinceEpoch(q.value(1).toLongLong(), Qt::UTC),
             q.value(2).toString(), q.value(3).toString(), q.value(4).toString(), q.value(5).toString(),
             objectFrom(q.value(6)), objectFrom(q.value(7)), q.value(8).toString()});
    // Ends the read once the rows are copied, so the statement does not stay active.
    q.finish();
    return entries;
}
