// attendance correct EMAIL --date YYYY-MM-DD [--check-in HH:MM] [--check-out HH:MM] --reason TEXT
#include "commandcontext.h"
#include "correctionservice.h"

// Copies the flags into a request without reading their values. The two times stay optional, so a
// time that was not given differs from an empty one; the parser has made sure that at least one is
// there.
void runAttendanceCommand(CommandContext& c) {
    CorrectionService::Request request;
    request.email = c.command.positional.first();
    request.date = c.command.value(QStringLiteral("--date"));
    request.checkIn = c.command.optional(QStringLiteral("--check-in"));
    request.checkOut = c.command.optional(QStringLiteral("--check-out"));
    request.reason = c.command.value(QStringLiteral("--reason"));
    const auto outcome = CorrectionService(c.db, c.clock).correct(c.actor, request);
    const AttendanceRecord& r = outcome.value;
    // A missing count prints as a dash, which keeps it apart from a real 0.
    const auto minutes = [](const std::optional<qint64>& n) {
        return n ? QString::number(*n) : QStringLiteral("-");
    };
    c.print(QStringLiteral("%1 %2: %3, worked %4 min, late %5 min%6")
                .arg(request.email.trimmed().toLower(), r.workDate, r.status, minutes(r.workingMinutes),
                     minutes(r.lateMinutes),
                     outcome.changed ? QString() : QStringLiteral(" (already so, nothing changed)")));
}
