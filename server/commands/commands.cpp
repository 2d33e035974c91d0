/*
 * Runs a parsed administrator's command from start to exit code. It checks that the database
 * exists, opens it, and hands a CommandContext to the function for the command's group. That
 * function prints its result through the context, or throws to refuse. The two catch blocks here
 * turn what is thrown into lines on standard error and exit code 1.
 */
#include "commands.h"

#include "clock.h"
#include "clockshift.h"
#include "commandcontext.h"
#include "database.h"
#include "serviceerror.h"

#include <QFileInfo>

#include <cstdio>

namespace {
void printLine(std::FILE* out, const QString& text) {
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out);
}

void dispatch(CommandContext& context) {
    const QString& name = context.command.name;
    // The first word picks the group: "employee list" goes to the employee commands, while plain
    // "list" matches no group and falls to the account commands at the end. A new group needs its
    // own branch, or its commands would be taken for account changes.
    const QString group = name.section(QLatin1Char(' '), 0, 0);
    if (group == QLatin1String("org"))
        runOrgCommand(context);
    else if (group == QLatin1String("office"))
        runOfficeCommand(context);
    else if (group == QLatin1String("employee"))
        runEmployeeCommand(context);
    else if (group == QLatin1String("admin"))
        runAdminAccountCommand(context);
    else if (group == QLatin1String("report"))
        runReportCommand(context);
    else if (group == QLatin1String("attendance"))
        runAttendanceCommand(context);
    else if (group == QLatin1String("audit"))
        runAuditCommand(context);
    else
        runAccountCommand(context);
}
} // namespace

void CommandContext::print(const QString& line) const {
    printLine(stdout, line);
}

void CommandContext::note(const QString& line) const {
    printLine(stderr, line);
}

int runAdminCommand(const AdminCommand& command) {
    // An administrator names an existing database; creating an empty one would hide a typo.
    if (command.databasePath != QLatin1String(":memory:") &&
        !Database::isServerAddress(command.databasePath) && !QFileInfo::exists(command.databasePath)) {
        printLine(stderr, QStringLiteral("orvane-server: no database at %1").arg(command.databasePath));
        return 1;
    }
    try {
        const auto db = Database::open(command.databasePath);
        // Handled before dispatch(), whose last branch would take it for an account command.
        if (command.name == QLatin1String("advance-clock")) {
            ClockShift::advance(*db, command.seconds * 1000);
            printLine(stdout, QStringLiteral("clock moved on by %1 s").arg(command.seconds));
            return 0;
        }
        const Clock clock;
        // The context refers to command, database and clock without owning them, so they must
        // outlive it.
        CommandContext context{command, *db, clock, Actor::operatingSystemUser()};
        dispatch(context);
        return 0;
    } catch (const ServiceError& e) {
        // A value that cannot be used is named by its flag.
        if (!e.fields.isEmpty())
            for (const FieldProblem& p : e.fields)
                printLine(stderr, QStringLiteral("orvane-server: --%1 %2").arg(p.field, p.message));
        else
            printLine(stderr, QStringLiteral("orvane-server: %1").arg(e.messages.join(QStringLiteral(", "))));
        return 1;
    } catch (const DatabaseError& e) {
        printLine(stderr, QStringLiteral("orvane-server: %1").arg(QString::fromStdString(e.what())));
        return 1;
    }
}
