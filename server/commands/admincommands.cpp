/*
 * Carries out an account command given as AdminOptions and turns the outcome into an exit code. It
 * first makes sure the database exists, then opens it and takes one of three paths: moving the
 * clock, listing accounts or setting an account's status. Moving the clock needs the database
 * alone, while the other two go through an AuthService built for this one run. Results go to
 * standard output with code 0, service and database errors to standard error with code 1.
 */
#include "admincommands.h"

#include "authservice.h"
#include "clock.h"
#include "clockshift.h"
#include "database.h"
#include "logger.h"
#include "serviceerror.h"

#include <QFileInfo>

#include <cstdio>

namespace {
// Writes the UTF-8 bytes by their length, so a percent sign in the text is never read as a format.
void printLine(std::FILE* out, const QString& text) {
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out);
}
} // namespace

int runAdminCommand(const AdminOptions& options) {
    // An administrator names an existing database; creating an empty one would hide a typo.
    if (options.databasePath != QLatin1String(":memory:") &&
        !Database::isServerAddress(options.databasePath) && !QFileInfo::exists(options.databasePath)) {
        printLine(stderr, QStringLiteral("orvane-server: no database at %1").arg(options.databasePath));
        return 1;
    }
    try {
        const auto db = Database::open(options.databasePath);
        if (options.command == QLatin1String("advance-clock")) {
            // Seconds become milliseconds here: 90 moves the clock by 90000.
            ClockShift::advance(*db, options.seconds * 1000);
            printLine(stdout, QStringLiteral("clock moved on by %1 s").arg(options.seconds));
            return 0;
        }
        Clock clock;
        Logger log(stderr);
        AuthService auth(*db, clock, log, PasswordHasher(), AuthSettings{});
        if (options.command == QLatin1String("list")) {
            printLine(stdout, QStringLiteral("EMAIL\tSTATUS\tVERIFIED\tNAME\tOFFICE"));
            // Empty office names are shown as a dash, so the last column is never blank.
            for (const auto& row : auth.list())
                printLine(stdout, QStringLiteral("%1\t%2\t%3\t%4\t%5")
                                      .arg(row.user.email, row.user.status,
                                           row.emailVerified ? QStringLiteral("yes") : QStringLiteral("no"),
                                           row.user.fullName,
                                           row.officeName.isEmpty() ? QStringLiteral("-") : row.officeName));
            return 0;
        }
        // Only approve and reject are compared; any other name that gets this far means suspend.
        const QString status = options.command == QLatin1String("approve")  ? AuthService::approved
                               : options.command == QLatin1String("reject") ? AuthService::rejected
                                                                            : AuthService::suspended;
        const AuthUser user = auth.setStatus(options.email, status);
        printLine(stdout, QStringLiteral("%1: %2").arg(user.email, user.status));
        return 0;
    } catch (const ServiceError& e) {
        printLine(stderr, QStringLiteral("orvane-server: %1").arg(e.messages.join(QStringLiteral(", "))));
        return 1;
    } catch (const DatabaseError& e) {
        printLine(stderr, QStringLiteral("orvane-server: %1").arg(QString::fromStdString(e.what())));
        return 1;
    }
}
