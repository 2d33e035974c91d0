/*
 * Serves the console's attendance: a JSON list over a range of days, a month as CSV, and the
 * correction of one record. ReportService works in whole months and names people by email and
 * offices by name, while the console works with ids, so AdminDirectory translates in both
 * directions. Parameters are checked first, and their problems are gathered so that one reply can
 * name several. Lookups stay within the administrator's own institute.
 */
#include "admindirectory.h"
#include "adminfields.h"
#include "adminroute.h"
#include "attendanceservice.h"
#include "correctionservice.h"
#include "jsonreply.h"
#include "office.h"
#include "reportservice.h"

#include <QDate>
#include <QJsonArray>

namespace {
// A report spans whole months; a range reads each month it touches. A year at most, so one
// call cannot ask the server to build years of rows.
constexpr qint64 maxRangeDays = 366;

// A missing parameter reads as an empty string, which is no valid date and is reported like a
// malformed one. The invalid day is still returned, so the caller must look at problems before
// using it.
QDate dayParameter(const ApiRequest& request, const QString& name, QList<FieldProblem>& problems) {
    const QDate day = QDate::fromString(request.query.queryItemValue(name), dayFormat);
    if (!day.isValid())
        problems.append({name, QStringLiteral("must be a day as YYYY-MM-DD")});
    return day;
}

// The office a call names by id, as the report names it: by its name. 404 when it is not one
// of the organisation's.
std::optional<QString> officeParameter(AdminDirectory& directory, const AdminCall& call) {
    // An empty "?officeId=" counts the same as leaving it out: no office is chosen and nothing is
    // looked up.
    const QString officeId = call.request.query.queryItemValue(QStringLiteral("officeId"));
    if (officeId.isEmpty())
        return std::nullopt;
    const auto name = directory.officeName(call.admin->instituteId, officeId);
    if (!name)
        throw ServiceError(404, QStringLiteral("NOT_FOUND"), QStringLiteral("There is no such office."));
    return name;
}

// A default QJsonValue is null, so the key stays in the row with null instead of disappearing.
QJsonValue orNull(const std::optional<qint64>& n) {
    return n ? QJsonValue(*n) : QJsonValue();
}

// Seconds are dropped, not rounded: 09:05:42 becomes "09:05".
QJsonValue orNull(const std::optional<QTime>& t) {
    return t ? QJsonValue(t->toString(QStringLiteral("HH:mm"))) : QJsonValue();
}

// From the names the correction service uses to the fields of the JSON body, so a problem with
// "check-in" reaches the client as "checkInAt".
const QHash<QString, QString> correctionFieldNames{
    {QStringLiteral("check-in"), QStringLiteral("checkInAt")},
    {QStringLiteral("check-out"), QStringLiteral("checkOutAt")},
};
} // namespace

QList<AdminRoute> adminAttendanceRoutes(AdminServices& s) {
    // Captured by value in the handlers, which run after this function has returned; the services
    // must outlive them.
    auto* directory = &s.directory;
    auto* reports = &s.reports;
    auto* corrections = &s.corrections;
    return {
        {"GET", QStringLiteral("admin/attendance"), true,
         [directory, reports](const AdminCall& call) {
             const AdminCaller& admin = *call.admin;
             QList<FieldProblem> problems;
             const QDate from = dayParameter(call.request, QStringLiteral("from"), problems);
             const QDate to = dayParameter(call.request, QStringLiteral("to"), problems);
             // Compared only when both days are valid, since an invalid date has no meaningful
             // distance. From 2024-01-01, 2024-12-31 is 365 days on and passes; 2025-01-01 is 366
             // days on and is refused.
             if (problems.isEmpty() && (to < from || from.daysTo(to) >= maxRangeDays))
                 problems.append(
                     {QStringLiteral("to"),
                      QStringLiteral("must be on or after from, at most %1 days on").arg(maxRangeDays - 1)});
             if (!problems.isEmpty())
                 throw ServiceError(problems);
             const auto office = officeParameter(*directory, call);
             // The lookup tables are fetched once for the whole range, so the loops below need no
             // directory query per row.
             const auto ids =
                 directory->ids(admin.instituteId, from.toString(dayFormat), to.toString(dayFormat));
             QJsonArray rows;
             // Starts on the first of the month so that the last month is not missed. From 20
             // January to 3 March it visits 1 January, 1 February and 1 March; stepping from the
             // 20th would reach 20 March and stop before reading March.
             for (QDate month(from.year(), from.month(), 1); month <= to; month = month.addMonths(1)) {
                 const MonthReport report =
                     reports->month(admin.instituteCode, month.toString(QStringLiteral("yyyy-MM")), office);
                 for (const ReportRow& row : report.rows) {
                     // The first and last month can reach beyond the range, so their extra days
                     // are dropped here.
                     if (row.date < from || row.date > to)
                         continue;
                     const QString accountId = ids.accountByEmail.value(row.email);
                     const QString day = row.date.toString(dayFormat);
                     // The key is the account id, a slash and the day, such as "a1/2024-03-05",
                     // and must match the way the directory builds it. A day without a record
                     // gives an empty string, sent as null below.
                     const QString recordId = ids.recordByDay.value(accountId + QLatin1Char('/') + day);
                     // A row without an office, or with a name the table lacks, gives an empty id,
                     // which also becomes null.
                     const QString officeId = ids.officeByName.value(row.office);
                     rows.append(QJsonObject{
                         {QStringLiteral("date"), day},
                         {QStringLiteral("accountId"), accountId},
                         {QStringLiteral("email"), row.email},
                         {QStringLiteral("fullName"), row.name},
                         {QStringLiteral("officeId"),
                          officeId.isEmpty() ? QJsonValue() : QJsonValue(officeId)},
                         {QStringLiteral("officeName"),
                          row.office.isEmpty() ? QJsonValue() : QJsonValue(row.office)},
                         {QStringLiteral("status"), row.status},
                         {QStringLiteral("checkIn"), orNull(row.checkIn)},
                         {QStringLiteral("checkOut"), orNull(row.checkOut)},
                         {QStringLiteral("workedMinutes"), orNull(row.workedMinutes)},
                         {QStringLiteral("lateMinutes"), orNull(row.lateMinutes)},
                         {QStringLiteral("recordId"),
                          recordId.isEmpty() ? QJsonValue() : QJsonValue(recordId)},
                     });
                 }
             }
             return json(rows);
         }},
        {"GET", QStringLiteral("admin/attendance.csv"), true,
         [directory, reports](const AdminCall& call) {
             // Resolved first, so an unknown office is refused before the month's report is built.
             const auto office = officeParameter(*directory, call);
             const MonthReport report =
                 reports->month(call.admin->instituteCode,
                                call.request.query.queryItemValue(QStringLiteral("month")), office);
             ApiReply reply;
             reply.body = report.csv();
             // Set explicitly because the body is CSV text and does not go through json().
             reply.contentType = "text/csv; charset=utf-8";
             // The month has been checked (yyyy-MM), so the name carries nothing of the caller's.
             reply.headers.append({"Content-Disposition", "attachment; filename=\"attendance-" +
                                                              report.month.toLatin1() + ".csv\""});
             return reply;
         }},
        {"POST", QStringLiteral("admin/attendance/*/correction"), true,
         [directory, corrections](const AdminCall& call) {
             const AdminCaller& admin = *call.admin;
             QList<FieldProblem> problems;
             CorrectionService::Request request;
             // Both times stay optional, so the service can tell an omitted time from one that was
             // given. A missing reason is passed on as an empty string.
             request.checkIn = text(call.body, QStringLiteral("checkInAt"), problems);
             request.checkOut = text(call.body, QStringLiteral("checkOutAt"), problems);
             request.reason = text(call.body, QStringLiteral("reason"), problems).value_or(QString());
             if (!problems.isEmpty())
                 throw ServiceError(problems);
             // The path gives only a record id, while the correction is made by email and day, so
             // both come from the record's owner. A record outside the institute gets a 404 before
             // any change.
             const auto owner = directory->recordOwner(admin.instituteId, call.ids[0]);
             if (!owner)
                 throw ServiceError(404, QStringLiteral("NOT_FOUND"),
                                    QStringLiteral("There is no such record."));
             request.email = owner->email;
             request.date = owner->workDate;
             // The correction runs inside the callback so that a refusal thrown by the service
             // passes through withFieldNames() and its fields can be renamed.
             const auto corrected = withFieldNames(correctionFieldNames, [&] {
                 return corrections->correct(Actor::administrator(admin.email), request, admin.instituteCode);
             });
             // Encodes the record the correction returned, so no second read is needed for the
             // reply.
             return json(AttendanceService::encode(corrected.value));
         }},
    };
}
