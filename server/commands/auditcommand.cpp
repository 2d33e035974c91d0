// audit list [--org CODE]: every administrative change, oldest first.
#include "auditlog.h"
#include "commandcontext.h"
#include "organisationservice.h"

#include <QJsonDocument>

namespace {
// No object prints as a dash, an empty one as {}. The compact form has no line breaks, so an entry
// stays on one line.
QString json(const std::optional<QJsonObject>& object) {
    return object ? QString::fromUtf8(QJsonDocument(*object).toJson(QJsonDocument::Compact))
                  : QStringLiteral("-");
}
} // namespace

void runAuditCommand(CommandContext& c) {
    // Left empty, it asks for the entries of every organisation. With --org the code is first
    // looked up, since the log is filtered by id.
    std::optional<QString> instituteId;
    if (const auto org = c.command.optional(QStringLiteral("--org")))
        instituteId = OrganisationService(c.db, c.clock).organisation(*org).id;
    c.print(QStringLiteral("TIME\tACTOR\tACTION\tORG\tSUBJECT\tREASON\tBEFORE\tAFTER"));
    const auto dash = [](const QString& text) { return text.isEmpty() ? QStringLiteral("-") : text; };
    for (const AuditEntry& e : AuditLog(c.db, c.clock).list(instituteId))
        c.print(QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\t%7\t%8")
                    .arg(e.at.toString(Qt::ISODate), e.actor, e.action, dash(e.organisation), e.subject,
                         dash(e.reason), json(e.before), json(e.after)));
}
