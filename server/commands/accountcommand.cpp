// approve | reject | suspend EMAIL [--reason TEXT], and list: every account.
#include "authservice.h"
#include "commandcontext.h"
#include "organisationservice.h"

// Handles the commands that dispatch() sends to no other group. The parser has already made sure
// that approve, reject and suspend come with exactly one EMAIL, which is why first() needs no
// check.
void runAccountCommand(CommandContext& c) {
    OrganisationService organisations(c.db, c.clock);
    if (c.command.name == QLatin1String("list")) {
        c.print(QStringLiteral("EMAIL\tSTATUS\tVERIFIED\tNAME\tOFFICE"));
        // One arg() call fills all five places in a single pass, so a name containing %1 is
        // printed as it is.
        for (const AccountListing& a : organisations.accounts())
            c.print(QStringLiteral("%1\t%2\t%3\t%4\t%5")
                        .arg(a.email, a.status,
                             a.emailVerified ? QStringLiteral("yes") : QStringLiteral("no"), a.fullName,
                             a.officeName.isEmpty() ? QStringLiteral("-") : a.officeName));
        return;
    }
    // Whatever is neither approve nor reject suspends the account, so a new command must not reach
    // this line by falling through.
    const QString status = c.command.name == QLatin1String("approve")  ? AuthService::approved
                           : c.command.name == QLatin1String("reject") ? AuthService::rejected
                                                                       : AuthService::suspended;
    const auto outcome = organisations.setAccountStatus(c.actor, c.command.positional.first(), status,
                                                        c.command.value(QStringLiteral("--reason")));
    c.print(QStringLiteral("%1: %2%3")
                .arg(outcome.value.email, outcome.value.status,
                     outcome.changed ? QString() : QStringLiteral(" (already so, nothing changed)")));
}
