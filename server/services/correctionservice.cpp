/*
 * Rewrites one employee's attendance for one day from typed times, working out status and minutes
 * instead of taking them from the administrator. The text of the request is checked first; the
 * rest runs in one database transaction that finds the employee, locks the account, picks the
 * office, merges typed times with recorded ones, applies AttendanceRules and writes the row with
 * its audit entry. The helpers turn typed times into QTime, optional values into bindable nulls,
 * and a record into the JSON that serves both the audit entry and the test for an unchanged day.
 */
#include "correctionservice.h"

#include "attendancerules.h"
#include "attendanceservice.h"
#include "auditlog.h"
#include "clock.h"
#include "database.h"
#include "fieldreader.h"
#include "office.h"
#include "serviceerror.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QUuid>

namespace {
// The hour needs two digits: "09:05" is taken, while "9:05" and "24:00" give nullopt. Surrounding
// blanks are dropped first.
std::optional<QTime> clockTime(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral(R"(^([01]\d|2[0-3]):([0-5]\d)$)"));
    const auto m = pattern.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    return QTime(m.captured(1).toInt(), m.captured(2).toInt());
}

// A missing instant is bound as a null of integer type; a 0 in its place would read as the start
// of 1970.
QVariant instantOrNull(const std::optional<QDateTime>& at) {
    return at ? QVariant(at->toMSecsSinceEpoch()) : QVariant(QMetaType::fromType<qint64>());
}

// Keeps "no minutes known" (null) apart from a real count of 0.
QVariant minutesOrNull(const std::optional<qint64>& minutes) {
    return minutes ? QVariant(*minutes) : QVariant(QMetaType::fromType<qint64>());
}

// The day as an administrator reads it: times in the office's own zone.
QJsonObject dayJson(const AttendanceRecord& r, const Office& office) {
    // Seconds are dropped here, so two instants within the same minute look alike to whoever
    // compares the JSON.
    const auto local = [&](const std::optional<QDateTime>& at) {
        return at ? QJsonValue(at->toTimeZone(office.timeZone).toString(QStringLiteral("HH:mm")))
                  : QJsonValue();
    };
    const auto number = [](const std::optional<qint64>& n) { return n ? QJsonValue(*n) : QJsonValue(); };
    return {{"date", r.workDate},
            {"office", office.name},
            {"status", r.status},
            {"checkIn", local(r.checkInAt)},
            {"checkOut", local(r.checkOutAt)},
            {"workedMinutes", number(r.workingMinutes)},
            {"lateMinutes", number(r.lateMinutes)},
            {"earlyLeaveMinutes", number(r.earlyLeaveMinutes)}};
}
} // namespace

// Problems are gathered in two rounds: first those the text alone shows, then, inside the
// transaction, those that need the office, the clock and the recorded day. Each round throws its
// whole list at once.
Outcome<AttendanceRecord> CorrectionService::correct(const Actor& actor, const Request& request,
                                                     const std::optional<QString>& orgCode) {
    QList<FieldProblem> problems;
    // A day that is not in the calendar, such as 30 February, also comes out invalid and is
    // refused.
    const QDate day = QDate::fromString(request.date.trimmed(), dayFormat);
    if (!day.isValid())
        problems.append(
            {QStringLiteral("date"),
             QStringLiteral("must be a day as YYYY-MM-DD, not \"%1\"").arg(request.date.left(32))});
    // Both stay empty for a time that was not typed as well as for a malformed one. The malformed
    // case ends at the throw below, so inside the transaction empty means "not given".
    std::optional<QTime> in, out;
    const auto time = [&](const std::optional<QString>& text, const char* field, std::optional<QTime>& into) {
        if (!text)
            return;
        into = clockTime(*text);
        if (!into)
            problems.append({QLatin1String(field),
                             QStringLiteral("must be a time of day as HH:MM (24-hour clock), not \"%1\"")
                                 .arg(text->left(32))});
    };
    time(request.checkIn, "check-in", in);
    time(request.checkOut, "check-out", out);
    if (!request.checkIn && !request.checkOut)
        problems.append({QStringLiteral("check-in"), QStringLiteral("or check-out must be given")});
    // Trimmed before the checks, so a reason of blanks counts as empty and a trailing line break
    // does no harm.
    const QString reason = request.reason.trimmed();
    if (reason.isEmpty() || reason.size() > maxReasonLength || hasControlCharacters(reason))
        problems.append(
            {QStringLiteral("reason"),
             QStringLiteral("must say why, in 1 to %1 characters on one line").arg(maxReasonLength)});
    // Thrown before the transaction starts, so a badly typed request takes no lock. Past this
    // point the list is empty and can be used again for the second round.
    if (!problems.isEmpty())
        throw ServiceError(problems);

    return m_db.transaction([&]() -> Outcome<AttendanceRecord> {
        OrganisationService organisations(m_db, m_clock);
        // The search covers just the employees of `orgCode` when one is given, so someone from
        // another organisation gets the same 404 as an unknown address. Only the typed address is
        // normalised; the listed one is compared as it stands.
        const auto account = [&] {
            for (const AccountListing& a : organisations.employees(orgCode))
                if (a.email == normalizedEmail(request.email))
                    return std::optional<AccountListing>(a);
            return std::optional<AccountListing>();
        }();
        if (!account)
            throw ServiceError(
                404, QStringLiteral("NOT_FOUND"),
                QStringLiteral("No employee has the email %1.").arg(normalizedEmail(request.email)));
        // Punches of the employee wait until the correction is decided, and the other way round.
        m_db.lockAccount(account->id);

        // The day's row is read after the lock. Read earlier, it could miss a punch that the
        // update below would then overwrite.
        AttendanceService attendance(m_db, m_clock);
        const auto office = Office::ofAccount(m_db, account->id);
        QSqlQuery& q = m_db.exec(
            QStringLiteral("SELECT office_id FROM attendance WHERE account_id = ? AND work_date = ?"),
            {account->id, day.toString(dayFormat)});
        const std::optional<QString> recordOffice =
            q.next() ? std::optional<QString>(q.value(0).toString()) : std::nullopt;
        // The office id has been copied out, so the result set can be released before further
        // statements run.
        q.finish();
        // A record keeps the office it was made at; a new one is made at the employee's office.
        const auto dayOffice = recordOffice ? Office::load(m_db, *recordOffice) : office;
        // Reached when a new record is needed and the employee has no office, or when the office
        // named by the record cannot be loaded.
        if (!dayOffice)
            throw ServiceError(409, QStringLiteral("NO_OFFICE_ASSIGNED"),
                               QStringLiteral("%1 has no office; assign one first.").arg(account->email));
        // Read once, so that "today" and the "later than now" check rest on the same instant.
        const QDateTime now = m_clock.now();
        // The office's zone decides the day: at 23:30 UTC it is already tomorrow in Amsterdam.
        const QDate today = dayOffice->localDate(now);
        const auto before = [&]() -> std::optional<AttendanceRecord> {
            for (const AttendanceRecord& r : attendance.history(account->id))
                if (r.workDate == day.toString(dayFormat))
                    return r;
            return std::nullopt;
        }();

        // A typed time replaces the recorded one; a time left out keeps it. Typed times are placed
        // on `day` in the office's zone, so 09:00 in Amsterdam in winter becomes 08:00 UTC. A
        // check-out after midnight cannot be typed: 01:00 falls before a 22:00 check-in and is
        // refused below.
        const std::optional<QDateTime> checkIn =
            in ? std::optional<QDateTime>(QDateTime(day, *in, dayOffice->timeZone).toUTC())
               : (before ? before->checkInAt : std::nullopt);
        const std::optional<QDateTime> checkOut =
            out ? std::optional<QDateTime>(QDateTime(day, *out, dayOffice->timeZone).toUTC())
                : (before ? before->checkOutAt : std::nullopt);
        // The order matters: the later branches dereference checkIn, so its absence must be caught
        // before them. At most one problem is reported from this chain.
        if (day > today)
            problems.append({QStringLiteral("date"), QStringLiteral("must not be after today (%1 at %2)")
                                                         .arg(today.toString(dayFormat), dayOffice->name)});
        else if (!checkIn)
            problems.append(
                {QStringLiteral("check-in"), QStringLiteral("is required: %1 has no check-in on %2")
                                                 .arg(account->email, day.toString(dayFormat))});
        else if (checkOut && *checkOut <= *checkIn)
            problems.append(
                {QStringLiteral("check-out"),
                 QStringLiteral("must be after the check-in (%1)")
                     .arg(checkIn->toTimeZone(dayOffice->timeZone).toString(QStringLiteral("HH:mm")))});
        else if ((checkOut && *checkOut > now) || *checkIn > now)
            problems.append({QLatin1String(checkOut && *checkOut > now ? "check-out" : "check-in"),
                             QStringLiteral("must not be later than now")});
        if (!problems.isEmpty())
            throw ServiceError(problems);

        // Starting from the existing record keeps its id and whatever else is not set below. For a
        // new day the id is filled in just before the insert.
        AttendanceRecord after = before.value_or(AttendanceRecord{});
        after.workDate = day.toString(dayFormat);
        after.checkInAt = checkIn;
        after.checkOutAt = checkOut;
        const auto arrival = AttendanceRules::checkIn(*dayOffice, day, *checkIn);
        after.status = arrival.status;
        after.lateMinutes = arrival.lateMinutes;
        // Both figures depend on the check-out, so old ones must not survive when there is none.
        after.workingMinutes = std::nullopt;
        after.earlyLeaveMinutes = std::nullopt;
        if (checkOut) {
            // The rules get the arrival's status as well, because the final status is worked out
            // from both ends of the day.
            const auto leaving =
                AttendanceRules::checkOut(*dayOffice, day, *checkIn, arrival.status, *checkOut);
            after.status = leaving.status;
            after.workingMinutes = leaving.workingMinutes;
            after.earlyLeaveMinutes = leaving.earlyLeaveMinutes;
        } else if (day < today) {
            after.status = AttendanceService::missingCheckOut; // as the history reads it
        }
        // Compared as the administrator reads it, to the minute. Typing 09:00 over a punch at
        // 09:00:40 changes nothing when the other values agree: no row is written, no audit entry
        // is made, and the flag is false.
        if (before && dayJson(*before, *dayOffice) == dayJson(after, *dayOffice))
            return {after, false};
        // The stored status is the check-in's or the check-out's; a past day without a
        // check-out reads as a missing one whatever is stored.
        const QString stored =
            after.status == AttendanceService::missingCheckOut ? arrival.status : after.status;
        if (before) {
            m_db.exec(
                QStringLiteral(
                    "UPDATE attendance SET status = ?, check_in_at = ?, check_out_at = ?, late_minutes = ?,"
                    " early_leave_minutes = ?, working_minutes = ? WHERE id = ?"),
                {stored, instantOrNull(checkIn), instantOrNull(checkOut), minutesOrNull(after.lateMinutes),
                 minutesOrNull(after.earlyLeaveMinutes), minutesOrNull(after.workingMinutes), before->id});
        } else {
            // Set on `after` too, so the returned record carries the id of the new row.
            after.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            m_db.exec(QStringLiteral(
                          "INSERT INTO attendance (id, account_id, office_id, work_date, status, check_in_at,"
                          " check_out_at, late_minutes, early_leave_minutes, working_minutes)"
                          " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                      {after.id, account->id, dayOffice->id, after.workDate, stored, instantOrNull(checkIn),
                       instantOrNull(checkOut), minutesOrNull(after.lateMinutes),
                       minutesOrNull(after.earlyLeaveMinutes), minutesOrNull(after.workingMinutes)});
        }
        // An employee without an organisation is logged with a null institute id instead of being
        // looked up by an empty code.
        const QString instituteId = account->organisationCode.isEmpty()
                                        ? QString()
                                        : organisations.organisation(account->organisationCode).id;
        // Recorded inside the same transaction, so the correction and its audit entry are
        // committed together. A day that had no record is logged without a "before" state.
        AuditLog(m_db, m_clock)
            .record(actor, {QStringLiteral("attendance.correct"), instituteId,
                            account->email + QLatin1Char(' ') + after.workDate,
                            before ? std::optional<QJsonObject>(dayJson(*before, *dayOffice)) : std::nullopt,
                            dayJson(after, *dayOffice), reason});
        return {after, true};
    });
}
