// office add | edit | list | remove, all of one organisation (--org CODE).
#include "commandcontext.h"
#include "organisationservice.h"
#include "serviceerror.h"

namespace {
// Passes the values on as text. A flag that was not given stays empty, which lets an edit tell
// what to leave alone. The name is not set here, since add takes it from --name and edit from
// --rename.
OfficeFields fieldsOf(const AdminCommand& command) {
    OfficeFields f;
    f.lat = command.optional(QStringLiteral("--lat"));
    f.lng = command.optional(QStringLiteral("--lng"));
    f.radius = command.optional(QStringLiteral("--radius"));
    f.hours = command.optional(QStringLiteral("--hours"));
    f.days = command.optional(QStringLiteral("--days"));
    f.timeZone = command.optional(QStringLiteral("--time-zone"));
    return f;
}

QString describe(const OfficeListing& o) {
    const OfficeSettings& s = o.settings;
    // Coordinates get up to ten significant digits without trailing zeros, so 52.50 shows as 52.5.
    return QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\t%7\t%8")
        .arg(s.name, QString::number(s.latitude, 'g', 10), QString::number(s.longitude, 'g', 10))
        .arg(s.radiusMeters)
        .arg(hoursText(s.opens, s.closes), workingDaysText(s.workingDays), s.timeZone)
        .arg(o.employees);
}
} // namespace

void runOfficeCommand(CommandContext& c) {
    OrganisationService organisations(c.db, c.clock);
    const QString& name = c.command.name;
    // The parser requires --org for all four commands and --name for all but the list, which
    // returns before the office name is used.
    const QString org = c.command.value(QStringLiteral("--org"));
    const QString office = c.command.value(QStringLiteral("--name"));
    if (name == QLatin1String("office list")) {
        c.print(QStringLiteral("NAME\tLAT\tLNG\tRADIUS\tHOURS\tDAYS\tTIME-ZONE\tEMPLOYEES"));
        for (const OfficeListing& o : organisations.offices(org))
            c.print(describe(o));
        return;
    }
    if (name == QLatin1String("office remove")) {
        organisations.removeOffice(c.actor, org, office);
        // The code is looked up again to print it as the service gives it, not as it was typed.
        c.print(QStringLiteral("office \"%1\" removed from %2")
                    .arg(office, organisations.organisation(org).code));
        return;
    }
    OfficeFields fields = fieldsOf(c.command);
    if (name == QLatin1String("office add")) {
        fields.name = office;
        const auto outcome = organisations.addOffice(c.actor, org, fields);
        c.print(QStringLiteral("office \"%1\" of %2 %3")
                    .arg(outcome.value.settings.name, outcome.value.organisationCode,
                         outcome.changed ? QStringLiteral("added")
                                         : QStringLiteral("already exists (nothing changed)")));
        return;
    }
    // What is left is office edit: --name finds the office, and --rename, if given, is its new
    // name.
    fields.name = c.command.optional(QStringLiteral("--rename"));
    // The runner puts two dashes before a problem's field, so a bad new name must be reported as
    // "rename" to point at the flag the user typed. The exception is caught by a reference that is
    // not const, and the bare throw passes on that same changed object.
    try {
        const auto outcome = organisations.editOffice(c.actor, org, office, fields);
        c.print(QStringLiteral("office \"%1\" of %2 %3")
                    .arg(outcome.value.settings.name, outcome.value.organisationCode,
                         outcome.changed ? QStringLiteral("changed")
                                         : QStringLiteral("already so (nothing changed)")));
    } catch (ServiceError& e) {
        // Here the new name comes from --rename.
        for (FieldProblem& p : e.fields)
            if (p.field == QLatin1String("name"))
                p.field = QStringLiteral("rename");
        throw;
    }
}
