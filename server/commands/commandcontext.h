#pragma once

#include "actor.h"
#include "options.h"

#include <QString>

class Clock;
class Database;

// What every administrator's command works with: the database it names, the clock, who runs
// it (for the audit log), and its two outputs. A command refuses by throwing ServiceError (or
// DatabaseError); the runner prints it and exits 1.
struct CommandContext {
    const AdminCommand& command;
    Database& db;
    const Clock& clock;
    Actor actor;

    // A line on standard output: the command's result.
    void print(const QString& line) const;
    // A line on standard error: what the user should know besides the result.
    void note(const QString& line) const;
};

// One function per command group; each handles the commands of its group.
void runAccountCommand(CommandContext& context);      // approve, reject, suspend, list
void runOrgCommand(CommandContext& context);          // org add
void runOfficeCommand(CommandContext& context);       // office add | edit | list | remove
void runEmployeeCommand(CommandContext& context);     // employee assign | list
void runAdminAccountCommand(CommandContext& context); // admin add
void runReportCommand(CommandContext& context);       // report
void runAttendanceCommand(CommandContext& context);   // attendance correct
void runAuditCommand(CommandContext& context);        // audit list
