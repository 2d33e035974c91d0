/*
 * Answers attendance questions and records punches by finding the employee's office, turning the
 * clock's instant into that office's local date and reading the rows for it. Rows pass through one
 * reader, which may replace the stored status with a missing check-out, so the figures built on
 * them count the replaced status. A punch has its input checked first and is then decided inside
 * one transaction, where the row already there chooses between check-in and check-out. Nothing is
 * remembered between calls: the object holds just references to the database, the clock and no
 * cached rows.
 */
#include "attendanceservice.h"

#include "attendancerules.h"
#include "authservice.h"
#include "clock.h"
#include "database.h"
#include "daytext.h"
#include "fieldreader.h"
#include "serviceerror.h"

#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace {
// recordFrom() reads these ten columns by position, so their order here, in the aliased list below
// and in that function must change together. A query that needs more columns appends them after
// these.
const QString recordColumns = QStringLiteral(
    "id, work_date, status, check_in_at, check_out_at, late_minutes, early_leave_minutes, working_minutes,"
    " check_in_distance, check_out_distance");
// The same, of the table aliased `r`.
const QString recordColumnsOfR = QStringLiteral(
    "r.id, r.work_date, r.status, r.check_in_at, r.check_out_at, r.late_minutes, r.early_leave_minutes,"
    " r.working_minutes, r.check_in_distance, r.check_out_distance");

// Callers round before comparing with the radius, so the distance shown and the decision agree:
// with a radius of 100 m, 100.004 becomes 100.00 and is inside, while 100.006 becomes 100.01 and
// is outside.
double roundToCentimetres(double meters) {
    return std::round(meters * 100.0) / 100.0;
}

// A NULL stays absent instead of turning into 0, which would read as the first instant of 1970.
std::optional<QDateTime> instant(const QVariant& v) {
    if (v.isNull())
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(v.toLongLong(), Qt::UTC);
}

std::optional<qint64> integer(const QVariant& v) {
    if (v.isNull())
        return std::nullopt;
    return v.toLongLong();
}

std::optional<LenientDouble> meters(const QVariant& v) {
    if (v.isNull())
        return std::nullopt;
    return LenientDouble{v.toDouble()};
}

// A past day with a check-in and no check-out reads as a missing check-out, whatever it was stored as.
AttendanceRecord recordFrom(const QSqlQuery& q, const QDate& today, int first = 0) {
    // `first` is the position of the record's id in the row, so the same reader serves a query
    // that selects other columns ahead of the record's.
    AttendanceRecord r;
    r.id = q.value(first).toString();
    r.workDate = q.value(first + 1).toString();
    r.status = q.value(first + 2).toString();
    r.checkInAt = instant(q.value(first + 3));
    r.checkOutAt = instant(q.value(first + 4));
    r.lateMinutes = integer(q.value(first + 5));
    r.earlyLeaveMinutes = integer(q.value(first + 6));
    r.workingMinutes = integer(q.value(first + 7));
    r.checkInDistanceMeters = meters(q.value(first + 8));
    r.checkOutDistanceMeters = meters(q.value(first + 9));
    // Today's open check-in keeps its stored status because the employee can still check out. Just
    // the returned copy changes; the row is not updated.
    if (r.checkInAt && !r.checkOutAt && QDate::fromString(r.workDate, dayFormat) < today)
        r.status = AttendanceService::missingCheckOut;
    return r;
}

// Query parameters are text; a coordinate must be a plain finite number within its range.
std::optional<double> coordinate(const QUrlQuery& query, const QString& name, double limit,
                                 QStringList& errors) {
    // A failure adds its message to the list and returns nothing, so the caller can read both
    // coordinates and report both problems in one answer.
    if (!query.hasQueryItem(name)) {
        errors << QStringLiteral("%1 is required").arg(name);
        return std::nullopt;
    }
    const QString text = query.queryItemValue(name, QUrl::FullyDecoded);
    bool ok = false;
    const double value = text.size() <= 64 ? text.toDouble(&ok) : 0.0;
    if (!ok || !std::isfinite(value) || value < -limit || value > limit) {
        errors << QStringLiteral("%1 must be a number between %2 and %3").arg(name).arg(-limit).arg(limit);
        return std::nullopt;
    }
    return value;
}
} // namespace

QJsonObject AttendanceService::encode(const AttendanceRecord& record) {
    QJsonObject json = record.toJson();
    const auto decimal = [&](const char* member, const std::optional<LenientDouble>& value) {
        // Both the outer optional and the one inside LenientDouble must hold a number; otherwise
        // the member stays as toJson() left it. A distance of 12.5 replaces its member with
        // "12.50".
        if (value && value->value)
            json.insert(QLatin1String(member), QString::number(*value->value, 'f', 2));
    };
    decimal("checkInDistanceMeters", record.checkInDistanceMeters);
    decimal("checkOutDistanceMeters", record.checkOutDistanceMeters);
    return json;
}

std::optional<Office> AttendanceService::officeOf(const QString& accountId) {
    return Office::ofAccount(m_db, accountId);
}

std::optional<AttendanceRecord> AttendanceService::recordOn(const QString& accountId, const QDate& day,
                                                            const QDate& today) {
    QSqlQuery& q = m_db.exec(
        QStringLiteral("SELECT %1 FROM attendance WHERE account_id = ? AND work_date = ?").arg(recordColumns),
        {accountId, day.toString(dayFormat)});
    // No row means nothing is recorded for that day, which callers treat differently from a row
    // without a check-in, such as a day of leave.
    if (!q.next())
        return std::nullopt;
    return recordFrom(q, today);
}

namespace {
TodayResponse todayAt(const Office& office, const QDate& day, std::optional<AttendanceRecord> record) {
    TodayResponse r;
    r.workDate = dayText(day);
    r.open = office.isOpenOn(day);
    r.office.name = office.name;
    r.office.checkInTime = timeOfDayText(office.checkInTime);
    r.office.checkOutTime = timeOfDayText(office.checkOutTime);
    r.office.radiusMeters = office.radiusMeters;
    r.record = std::move(record);
    // Any record blocks a check-in, including one of leave or absence. These two flags do not
    // cover the geofence or the one-minute guard, so a punch can still be refused when one of them
    // is true.
    r.canCheckIn = r.open && !r.record;
    r.canCheckOut = r.open && r.record && r.record->checkInAt && !r.record->checkOutAt;
    return r;
}
} // namespace

std::optional<TodayResponse> AttendanceService::today(const QString& accountId) {
    const auto office = officeOf(accountId);
    if (!office)
        return std::nullopt;
    // The date comes from the office's zone, not the server's. It is passed twice below, as the
    // day wanted and as today, so an open check-in keeps its status.
    const QDate day = office->localDate(m_clock.now());
    return todayAt(*office, day, recordOn(accountId, day, day));
}

std::optional<TodayResponse> AttendanceService::todayOfSession(const QVariantList& liveSession) {
    // The most asked call, in one statement: the session, its account's office and the records of
    // the days the office's own date can be (a zone is at most a day from UTC), so a database
    // across a network is crossed once.
    const QDateTime now = m_clock.now();
    const QDate utcDay = now.toUTC().date();
    // The order follows the placeholders in the statement: the two dates belong to the join, which
    // comes before the WHERE clause that takes the session's parameters. At 23:30 UTC on the 10th,
    // an office nine hours ahead is already on the 11th, which the range includes.
    QVariantList parameters{dayText(utcDay.addDays(-1)), dayText(utcDay.addDays(1))};
    parameters += liveSession;
    // A range, not a list of three days: SQLite builds a temporary table for every IN list it runs.
    static const QString statement =
        QStringLiteral("SELECT %1, %2").arg(Office::columns, recordColumnsOfR) +
        AuthService::liveSessionFrom +
        QStringLiteral(" LEFT JOIN offices o ON o.id = a.office_id"
                       " LEFT JOIN attendance r ON r.account_id = a.id AND r.work_date BETWEEN ? AND ?") +
        AuthService::liveSessionWhere;
    QSqlQuery& q = m_db.exec(statement, parameters);
    // The left joins keep a row for a live session even without an office or a record, so an empty
    // result means the session itself is not live.
    if (!q.next())
        AuthService::refuseSession();
    if (q.value(0).isNull()) // the office's id: the account has none
        return std::nullopt;
    const Office office = Office::fromRow(q, 0);
    const QDate day = office.localDate(now);
    const QString today = dayText(day);
    // The record's columns start right after those of Office::columns, so this index must move if
    // that list gains or loses a column.
    constexpr int recordFirst = 9;
    std::optional<AttendanceRecord> record;
    // The cursor already stands on the first row, which has to be examined before next() moves on.
    // Up to three days may come back, and the one equal to the office's own date is taken; a live
    // session without records has a NULL id here.
    do {
        if (!q.value(recordFirst).isNull() && q.value(recordFirst + 1).toString() == today)
            record = recordFrom(q, day, recordFirst);
    } while (!record && q.next());
    return todayAt(office, day, std::move(record));
}

std::optional<DistanceResponse> AttendanceService::distance(const QString& accountId,
                                                            const QUrlQuery& query) {
    QStringList errors;
    // Both coordinates are read before anything is thrown, and the dereferences further down rely
    // on that throw.
    const auto lat = coordinate(query, QStringLiteral("lat"), 90, errors);
    const auto lng = coordinate(query, QStringLiteral("lng"), 180, errors);
    if (!errors.isEmpty())
        throw ServiceError(400, QStringLiteral("VALIDATION_FAILED"), errors);
    const auto office = officeOf(accountId);
    if (!office)
        return std::nullopt;
    DistanceResponse r;
    r.distanceMeters = roundToCentimetres(office->distanceTo(*lat, *lng));
    // The edge counts as inside. recordPunch() rounds and compares in the same way, so this
    // preview and a punch from the same position agree.
    r.inside = r.distanceMeters <= double(office->radiusMeters);
    r.radiusMeters = office->radiusMeters;
    r.office = office->name;
    return r;
}

PunchResponse AttendanceService::punch(const QString& accountId, const QJsonObject& body) {
    FieldReader f(body);
    const auto lat = f.requiredNumber(QStringLiteral("lat"), -90, 90);
    const auto lng = f.requiredNumber(QStringLiteral("lng"), -180, 180);
    const auto accuracy = f.requiredNumber(QStringLiteral("accuracy"), 0, maxAccuracyMeters);
    const auto deviceId = f.optionalString(QStringLiteral("deviceId"), limits::device);
    const auto mock = f.optionalBool(QStringLiteral("isMockLocation"));
    // Must come before the coordinates are dereferenced, since a missing or out-of-range number
    // leaves them unusable.
    f.throwIfInvalid();
    // A request that leaves the flag out is treated as not mocked. This refusal comes before the
    // transaction, so it takes no lock.
    if (mock.value_or(false))
        throw ServiceError(403, QStringLiteral("MOCK_LOCATION"),
                           QStringLiteral("Mock locations are not allowed."));

    // One transaction holding the write lock (SQLite) or the employee's row (PostgreSQL) from the
    // first read: two punches sent together are decided one after the other, and the second
    // sees the first.
    return m_db.transaction([&] { return recordPunch(accountId, *lat, *lng, *accuracy, deviceId); });
}

PunchResponse AttendanceService::recordPunch(const QString& accountId, double lat, double lng,
                                             double accuracy, const std::optional<QString>& deviceId) {
    // Punches of one employee on other processes wait here until this one is decided.
    m_db.lockAccount(accountId);
    // Read after the lock, like everything else the decision depends on; reading earlier could let
    // two punches both find no record and both try to check in.
    const auto office = officeOf(accountId);
    if (!office)
        throw ServiceError(403, QStringLiteral("NO_OFFICE_ASSIGNED"),
                           QStringLiteral("No office is assigned to your account."));
    const QDateTime now = m_clock.now();
    const QDate day = office->localDate(now);
    if (!office->isOpenOn(day))
        throw ServiceError(403, QStringLiteral("OFFICE_CLOSED"),
                           QStringLiteral("%1 is closed today.").arg(office->name));
    // Takes the latest punch of any day, so the guard also holds across midnight. MAX over no rows
    // gives a NULL, which is why the value is tested for null as well as for being there.
    const auto last =
        m_db.scalar(QStringLiteral("SELECT MAX(COALESCE(check_out_at, check_in_at)) FROM attendance"
                                   " WHERE account_id = ? AND check_in_at IS NOT NULL"),
                    {accountId});
    // The absolute difference also refuses a punch when the clock has stepped back by less than a
    // minute. A gap of 59,999 ms is refused and one of 60,000 ms passes.
    if (last && !last->isNull() && std::abs(now.toMSecsSinceEpoch() - last->toLongLong()) < punchGuardMs)
        throw ServiceError(409, QStringLiteral("PUNCH_TOO_SOON"),
                           QStringLiteral("You punched a moment ago. Wait a minute before punching again."));
    const auto existing = recordOn(accountId, day, day);
    if (existing && existing->checkOutAt)
        throw ServiceError(409, QStringLiteral("ALREADY_COMPLETE"),
                           QStringLiteral("Today's attendance is already complete."));
    // Once past this test, an existing record has a check-in and no check-out, which the check-out
    // branch relies on when it dereferences checkInAt.
    if (existing && !existing->checkInAt) // a day of leave or absence recorded by the office
        throw ServiceError(409, QStringLiteral("ALREADY_COMPLETE"),
                           QStringLiteral("Today is already recorded as %1.").arg(existing->status));
    // The rounded value is compared, stored and returned, so the refusal's text cannot show a
    // distance that seems to lie within the radius.
    const double distance = roundToCentimetres(office->distanceTo(lat, lng));
    if (distance > double(office->radiusMeters))
        throw ServiceError(403, QStringLiteral("OUTSIDE_GEOFENCE"),
                           QStringLiteral("You are %1 m from %2; punches count within %3 m.")
                               .arg(QString::number(distance, 'f', 2), office->name)
                               .arg(office->radiusMeters));

    PunchResponse r;
    r.inside = true;
    r.office = office->name;
    r.distanceMeters = distance;
    // A typed null stores NULL for a device that was not given, keeping it apart from an empty
    // text.
    const QVariant device = deviceId ? QVariant(*deviceId) : QVariant(QMetaType::fromType<QString>());
    // With no row for today the punch is a check-in and inserts one; otherwise it is the check-out
    // and completes that row.
    if (!existing) {
        const auto [status, lateMinutes] = AttendanceRules::checkIn(*office, day, now);
        m_db.exec(QStringLiteral(
                      "INSERT INTO attendance (id, account_id, office_id, work_date, status, check_in_at,"
                      " late_minutes, check_in_distance, check_in_accuracy, device_id)"
                      " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  {QUuid::createUuid().toString(QUuid::WithoutBraces), accountId, office->id,
                   day.toString(dayFormat), status, now.toMSecsSinceEpoch(), lateMinutes, distance, accuracy,
                   device});
        r.type = QStringLiteral("IN");
        r.status = status;
        r.lateMinutes = lateMinutes;
        r.checkInAt = now;
        return r;
    }

    // The names bind by position to CheckOut's fields, and the two minute counts share a type, so
    // swapping them would compile and store each in the other's column. For a 480-minute day
    // ending at 17:00, in at 09:10 and out at 12:00 gives 170 worked, 300 early and a half day, as
    // 340 is under 480.
    const auto [status, workingMinutes, earlyLeaveMinutes] =
        AttendanceRules::checkOut(*office, day, *existing->checkInAt, existing->status, now);
    // A half day replaces LATE in the status, but late_minutes is left alone, so month() still
    // counts the day as late.
    m_db.exec(QStringLiteral(
                  "UPDATE attendance SET status = ?, check_out_at = ?, working_minutes = ?,"
                  " early_leave_minutes = ?, check_out_distance = ?, check_out_accuracy = ? WHERE id = ?"),
              {status, now.toMSecsSinceEpoch(), workingMinutes, earlyLeaveMinutes, distance, accuracy,
               existing->id});
    r.type = QStringLiteral("OUT");
    r.status = status;
    r.workingMinutes = workingMinutes;
    r.checkInAt = existing->checkInAt;
    r.checkOutAt = now;
    return r;
}

QList<AttendanceRecord> AttendanceService::history(const QString& accountId) {
    const auto office = officeOf(accountId);
    const QDateTime now = m_clock.now();
    // Without an office there is no zone to follow, so the date falls back to the one the clock's
    // own value carries.
    const QDate today = office ? office->localDate(now) : now.date();
    QSqlQuery& q =
        m_db.exec(QStringLiteral("SELECT %1 FROM attendance WHERE account_id = ? ORDER BY work_date DESC")
                      .arg(recordColumns),
                  {accountId});
    QList<AttendanceRecord> records;
    while (q.next())
        records.append(recordFrom(q, today));
    return records;
}

MonthlySummary AttendanceService::summary(const QString& accountId, const QUrlQuery& query) {
    // The month part admits 01 to 12 alone, so "2024-13" and "2024-3" are refused here instead of
    // producing an invalid date.
    static const QRegularExpression monthPattern(QStringLiteral(R"(^(\d{4})-(0[1-9]|1[0-2])$)"));
    const QString monthText = query.queryItemValue(QStringLiteral("month"), QUrl::FullyDecoded);
    const auto match = monthPattern.match(monthText);
    if (!match.hasMatch())
        throw ServiceError(400, QStringLiteral("VALIDATION_FAILED"),
                           QStringList{QStringLiteral("month must be a month as yyyy-MM")});
    return month(accountId, QDate(match.captured(1).toInt(), match.captured(2).toInt(), 1)).summary;
}

AttendanceService::Month AttendanceService::month(const QString& accountId, const QDate& first) {
    // Stepping to the next month and back one day copes with every month length: from 1 February
    // 2024 it goes to 1 March and then 29 February. `first` must be the first of a month.
    const QDate last = first.addMonths(1).addDays(-1);
    const auto office = officeOf(accountId);
    const QDateTime now = m_clock.now();
    const QDate today = office ? office->localDate(now) : now.date();

    Month m;
    MonthlySummary& s = m.summary;
    s.month = first.toString(QStringLiteral("yyyy-MM"));
    QSqlQuery& q = m_db.exec(
        QStringLiteral(
            "SELECT %1, office_id FROM attendance WHERE account_id = ? AND work_date BETWEEN ? AND ?")
            .arg(recordColumns),
        {accountId, first.toString(dayFormat), last.toString(dayFormat)});
    // Remembers which dates have a row of any status, so the pass over past days below does not
    // add an absence for them.
    QSet<QDate> recorded;
    while (q.next()) {
        const AttendanceRecord r = recordFrom(q, today);
        const QDate day = QDate::fromString(r.workDate, dayFormat);
        recorded.insert(day);
        // Position 10 is office_id, selected after the ten record columns. It is the office stored
        // with the record, which can differ from the employee's present one.
        m.days.append({day, r.status, r, q.value(10).toString()});
        // The counts overlap on purpose of the tests: a check-in 10 minutes late that ended as a
        // half day adds one to present, late and half days alike. Lateness goes by the minutes
        // because the status may no longer say LATE.
        if (r.checkInAt)
            ++s.presentDays;
        if (r.lateMinutes.value_or(0) > 0) {
            ++s.lateDays;
            s.totalLateMinutes += *r.lateMinutes;
        }
        if (r.status == halfDay)
            ++s.halfDays;
        if (r.status == onLeave)
            ++s.leaveDays;
        if (r.status == absent)
            ++s.absentDays;
        // A day still open has no working minutes and adds nothing to the total.
        s.totalWorkingMinutes += r.workingMinutes.value_or(0);
    }
    // Past working days since the employee started, with no record at all, were days of absence.
    if (office) {
        const auto started =
            m_db.scalar(QStringLiteral("SELECT start_date FROM accounts WHERE id = ?"), {accountId});
        // When the account is not found the start becomes today, so the loop below adds no
        // absences.
        const QDate start = started ? QDate::fromString(started->toString(), dayFormat) : today;
        // Today is left out because the employee may still punch. For March, with a start on the
        // 12th and today the 20th, the days looked at are the 12th to the 19th.
        for (QDate d = std::max(first, start); d <= last && d < today; d = d.addDays(1))
            if (office->isOpenOn(d) && !recorded.contains(d)) {
                ++s.absentDays;
                m.days.append({d, absent, std::nullopt, office->id});
            }
    }
    // The query sets no order and the absences were appended after the records, so sorting is what
    // puts the days oldest first.
    std::sort(m.days.begin(), m.days.end(), [](const Day& a, const Day& b) { return a.date < b.date; });
    return m;
}
