/*
 * Answers the console's request for the audit log of one institute, optionally narrowed to a range
 * of days. The handler reads both query days first and collects their problems, so a bad request
 * is refused before the log is read. It then filters the institute's entries itself and writes the
 * rest as JSON, with null for a missing before, after or reason.
 */
#include "adminroute.h"
#include "auditlog.h"
#include "jsonreply.h"
#include "office.h"

#include <QDate>

QList<AdminRoute> adminAuditRoutes(AdminServices& s) {
    auto* audit = &s.audit;
    return {
        {"GET", QStringLiteral("admin/audit"), true,
         [audit](const AdminCall& call) {
             // Days in UTC, both ends included; either may be left out.
             QList<FieldProblem> problems;
             // Gives nullopt for a missing or empty day, which leaves that end of the range open.
             // An unreadable day is recorded under its parameter name and still returned, as the
             // throw below comes before either value is compared.
             const auto day = [&](const QString& name) -> std::optional<QDate> {
                 const QString text = call.request.query.queryItemValue(name);
                 if (text.isEmpty())
                     return std::nullopt;
                 const QDate d = QDate::fromString(text, dayFormat);
                 if (!d.isValid())
                     problems.append({name, QStringLiteral("must be a day as YYYY-MM-DD")});
                 return d;
             };
             const auto from = day(QStringLiteral("from"));
             const auto to = day(QStringLiteral("to"));
             if (!problems.isEmpty())
                 throw ServiceError(problems);
             QJsonArray entries;
             for (const AuditEntry& entry : audit->list(call.admin->instituteId)) {
                 const QDate on = entry.at.toUTC().date();
                 // An entry at 23:59 UTC on the `to` day stays; one a minute later is dropped.
                 if ((from && on < *from) || (to && on > *to))
                     continue;
                 entries.append(QJsonObject{
                     {QStringLiteral("id"), entry.id},
                     {QStringLiteral("at"), entry.at.toUTC().toString(Qt::ISODateWithMs)},
                     {QStringLiteral("actor"), entry.actor},
                     {QStringLiteral("action"), entry.action},
                     {QStringLiteral("subject"), entry.subject},
                     {QStringLiteral("before"), entry.before ? QJsonValue(*entry.before) : QJsonValue()},
                     {QStringLiteral("after"), entry.after ? QJsonValue(*entry.after) : QJsonValue()},
                     {QStringLiteral("reason"),
                      entry.reason.isEmpty() ? QJsonValue() : QJsonValue(entry.reason)},
                 });
             }
             return json(entries);
         }},
    };
}
