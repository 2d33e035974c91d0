// employee assign EMAIL --office NAME [--org CODE], employee list [--org CODE] [--status STATUS]
#include "commandcontext.h"
#include "organisationservice.h"

// Serves both commands of the group. The full name is compared, because dispatch() has looked at
// its first word only; what is not "employee list" is an assignment.
void runEmployeeCommand(CommandContext& c) {
    OrganisationService organisations(c.db, c.clock);
    if (c.command.name == QLatin1String("employee list")) {
        c.print(QStringLiteral("EMAIL\tSTATUS\tVERIFIED\tNAME\tORG\tOFFICE"));
        const auto dash = [](const QString& text) { return text.isEmpty() ? QStringLiteral("-") : text; };
        // A filter that was not given is passed on as an empty optional, not as an empty text.
        for (const AccountListing& a : organisations.employees(
                 c.command.optional(QStringLiteral("--org")), c.command.optional(QStringLiteral("--status"))))
            c.print(QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6")
                        .arg(a.email, a.status,
                             a.emailVerified ? QStringLiteral("yes") : QStringLiteral("no"), a.fullName,
                             dash(a.organisationCode), dash(a.officeName)));
        return;
    }
    // The parser has made sure of one EMAIL and of --office. Without --org the service gets no
    // code, and the line printed below names the organisation it settled on.
    const auto outcome = organisations.assignEmployee(c.actor, c.command.positional.first(),
                                                      c.command.value(QStringLiteral("--office")),
                                                      c.command.optional(QStringLiteral("--org")));
    c.print(QStringLiteral("%1: office \"%2\" of %3%4")
                .arg(outcome.value.email, outcome.value.officeName, outcome.value.organisationCode,
                     outcome.changed ? QString() : QStringLiteral(" (already so, nothing changed)")));
}
