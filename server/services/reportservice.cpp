/*
 * Builds an organisation's attendance report for one month and writes it out as CSV or JSON.
 * ReportService::month checks the month text, resolves the optional office name, then walks the
 * employees in email order, turning the days and summary that AttendanceService gives for each
 * into day rows and one total. The finished MonthReport holds plain values, so csv and toJson
 * format it without going back to the database. A malformed month or an unknown office name throws
 * ServiceError before any attendance is read.
 */
#include "reportservice.h"

#include "attendanceservice.h"
#include "authservice.h"
#include "csv.h"
#include "database.h"
#include "office.h"
#include "organisationservice.h"
#include "serviceerror.h"

#include <QHash>
#include <QJsonArray>
#include <QRegularExpression>

#include <algorithm>

namespace {
// An absent time gives empty text and so a blank CSV cell; seconds are cut off, not rounded, so
// 08:05:40 reads 08:05.
QString clockText(const std::optional<QTime>& t) {
    return t ? t->toString(QStringLiteral("HH:mm")) : QString();
}

QString number(const std::optional<qint64>& n) {
    return n ? QString::number(*n) : QString();
}

// Absent becomes JSON null, which keeps a day without a count apart from a count of 0.
QJsonValue jsonOf(const std::optional<qint64>& n) {
    return n ? QJsonValue(*n) : QJsonValue();
}

QJsonValue jsonOf(const std::optional<QTime>& t) {
    return t ? QJsonValue(clockText(t)) : QJsonValue();
}
} // namespace

QByteArray MonthReport::csv() const {
    QByteArray out =
        csvRecord({"date", "email", "name", "office", "status", "check_in", "check_out", "worked_minutes",
                   "late_minutes", "present_days", "late_days", "absent_days", "leave_days", "half_days"});
    // A day fills the first nine of the header's 14 columns and leaves the five day counts blank.
    // A new column has to go into the header and both kinds of record at the same position.
    for (const ReportRow& r : rows)
        out += csvRecord({r.date.toString(dayFormat),
                          r.email,
                          r.name,
                          r.office,
                          r.status,
                          clockText(r.checkIn),
                          clockText(r.checkOut),
                          number(r.workedMinutes),
                          number(r.lateMinutes),
                          {},
                          {},
                          {},
                          {},
                          {}});
    // Totals share the day rows' columns: the month stands in the date column, the clock times are
    // blank, and TOTAL in the status column tells the two kinds apart.
    for (const ReportTotals& t : totals) {
        const MonthlySummary& s = t.summary;
        out += csvRecord({month,
                          t.email,
                          t.name,
                          t.office,
                          QStringLiteral("TOTAL"),
                          {},
                          {},
                          QString::number(s.totalWorkingMinutes),
                          QString::number(s.totalLateMinutes),
                          QString::number(s.presentDays),
                          QString::number(s.lateDays),
                          QString::number(s.absentDays),
                          QString::number(s.leaveDays),
                          QString::number(s.halfDays)});
    }
    return out;
}

QJsonObject MonthReport::toJson() const {
    QJsonArray days;
    for (const ReportRow& r : rows)
        days.append(QJsonObject{{"date", r.date.toString(dayFormat)},
                                {"email", r.email},
                                {"name", r.name},
                                {"office", r.office},
                                {"status", r.status},
                                {"checkIn", jsonOf(r.checkIn)},
                                {"checkOut", jsonOf(r.checkOut)},
                                {"workedMinutes", jsonOf(r.workedMinutes)},
                                {"lateMinutes", jsonOf(r.lateMinutes)}});
    QJsonArray sums;
    for (const ReportTotals& t : totals) {
        // The summary's own keys stay at the top level; a key named email, name or office among
        // them would be overwritten here.
        QJsonObject json = t.summary.toJson();
        json.insert("email", t.email);
        json.insert("name", t.name);
        json.insert("office", t.office);
        sums.append(json);
    }
    return {{"organisation", organisationCode},
            {"month", month},
            {"office", office.isEmpty() ? QJsonValue() : QJsonValue(office)},
            {"rows", days},
            {"totals", sums}};
}

MonthReport ReportService::month(const QString& orgCode, const QString& monthText,
                                 const std::optional<QString>& officeName) {
    // The month needs its leading zero and must be 01 to 12, so 2024-3 and 2024-13 are both
    // refused.
    static const QRegularExpression monthPattern(QStringLiteral(R"(^(\d{4})-(0[1-9]|1[0-2])$)"));
    const auto match = monthPattern.match(monthText.trimmed());
    if (!match.hasMatch())
        throw ServiceError(QList<FieldProblem>{
            {QStringLiteral("month"),
             QStringLiteral("must be a month as YYYY-MM, not \"%1\"").arg(monthText.left(32))}});
    // The first day stands for the whole month: "2024-03" becomes 1 March 2024. The report's month
    // text is formatted from this date, so spaces around the input do not reach it.
    const QDate first(match.captured(1).toInt(), match.captured(2).toInt(), 1);

    OrganisationService organisations(m_db, m_clock);
    MonthReport report;
    report.organisationCode = organisations.organisation(orgCode).code;
    report.month = first.toString(QStringLiteral("yyyy-MM"));
    QHash<QString, QString> officeNames; // id -> name
    QHash<QString, Office> officesById;
    for (const OfficeListing& o : organisations.offices(orgCode))
        officeNames.insert(o.id, o.settings.name);
    if (officeName) {
        // The requested name is trimmed, then must match exactly, case included.
        const auto found = std::find_if(officeNames.cbegin(), officeNames.cend(),
                                        [&](const QString& name) { return name == officeName->trimmed(); });
        if (found == officeNames.cend())
            throw ServiceError(
                404, QStringLiteral("NOT_FOUND"),
                QStringLiteral("%1 has no office named \"%2\".").arg(report.organisationCode, *officeName));
        report.office = *found;
    }
    // Loads an office at its first use and keeps it for the rest of the report. The pointer leads
    // into the hash, where a later insert may move entries, so it must be used before the next
    // call. A failed load gives nullptr and is not remembered.
    const auto officeOf = [&](const QString& id) -> const Office* {
        auto it = officesById.find(id);
        if (it == officesById.end()) {
            const auto loaded = Office::load(m_db, id);
            if (!loaded)
                return nullptr;
            it = officesById.insert(id, *loaded);
        }
        return &*it;
    };

    AttendanceService attendance(m_db, m_clock);
    QList<AccountListing> people = organisations.employees(orgCode);
    // This one sort orders both rows and totals, since the loop below appends to both.
    std::sort(people.begin(), people.end(),
              [](const AccountListing& a, const AccountListing& b) { return a.email < b.email; });
    for (const AccountListing& person : people) {
        // The filter looks at the employee's listed office, not at each day's, so a day belonging
        // to another office still appears under that office's name.
        if (!report.office.isEmpty() && person.officeName != report.office)
            continue;
        const AttendanceService::Month days = attendance.month(person.id, first);
        // Accounts that have never been let in and have nothing this month have no place here.
        if (days.days.isEmpty() && person.status != AuthService::approved)
            continue;
        for (const AttendanceService::Day& d : days.days) {
            // An office id not in the organisation's list leaves the name empty. Times and minutes
            // start absent and stay so on a day without a record.
            ReportRow row{
                d.date, person.email, person.fullName, officeNames.value(d.officeId), d.status, {}, {}, {},
                {}};
            if (d.record) {
                const Office* office = officeOf(d.officeId);
                // Turns a stored instant into the office's wall-clock time: 07:30 UTC reads 08:30
                // where the zone is an hour ahead. Without a loaded office the times stay absent,
                // while the minutes are still filled in.
                const auto local = [&](const std::optional<QDateTime>& at) -> std::optional<QTime> {
                    if (!at || !office)
                        return std::nullopt;
                    return at->toTimeZone(office->timeZone).time();
                };
                row.checkIn = local(d.record->checkInAt);
                row.checkOut = local(d.record->checkOutAt);
                row.workedMinutes = d.record->workingMinutes;
                row.lateMinutes = d.record->lateMinutes;
            }
            report.rows.append(row);
        }
        // An approved employee with no days still gets a total, so totals can name people who have
        // no rows.
        report.totals.append({person.email, person.fullName, person.officeName, days.summary});
    }
    return report;
}
