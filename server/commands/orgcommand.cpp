// org add --name NAME --code CODE
#include "commandcontext.h"
#include "organisationservice.h"

// Adds an organisation from the two flags and prints the outcome; a repeat that changes nothing is
// reported as such, with the code and name the service returned, not those typed.
void runOrgCommand(CommandContext& c) {
    OrganisationService organisations(c.db, c.clock);
    const auto outcome = organisations.addOrganisation(c.actor, c.command.value(QStringLiteral("--name")),
                                                       c.command.value(QStringLiteral("--code")));
    c.print(outcome.changed
                ? QStringLiteral("organisation %1 added: %2").arg(outcome.value.code, outcome.value.name)
                : QStringLiteral("organisation %1 already exists: %2 (nothing changed)")
                      .arg(outcome.value.code, outcome.value.name));
}
