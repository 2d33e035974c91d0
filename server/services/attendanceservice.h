#pragma once

#include "attendancerecord.h"
#include "distanceresponse.h"
#include "monthlysummary.h"
#include "office.h"
#include "punchresponse.h"
#include "todayresponse.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrlQuery>

#include <optional>

class Clock;
class Database;

// The attendance rules: the day in the office's time zone, the geofence, check-in and check-out,
// lateness, half days, history and the month's figures.
class AttendanceService {
public:
    static inline const QString onTime = QStringLiteral("ON_TIME");
    static inline const QString late = QStringLiteral("LATE");
    static inline const QString halfDay = QStringLiteral("HALF_DAY");
    static inline const QString absent = QStringLiteral("ABSENT");
    static inline const QString onLeave = QStringLiteral("ON_LEAVE");
    static inline const QString missingCheckOut = QStringLiteral("MISSING_CHECK_OUT");

    // A punch this soon after the last one is a double tap or a retry, never a second punch.
    static constexpr qint64 punchGuardMs = 60 * 1000;
    // A position vaguer than this cannot place anyone inside a geofence.
    static constexpr double maxAccuracyMeters = 1000;

    AttendanceService(Database& db, const Clock& clock) : m_db(db), m_clock(clock) {}

    // nullopt for an employee without an office.
    std::optional<TodayResponse> today(const QString& accountId);
    // The same for the session whose AuthService::liveSessionParameters are given, found in the
    // same statement; a session that is not live is refused (401).
    std::optional<TodayResponse> todayOfSession(const QVariantList& liveSession);
    std::optional<DistanceResponse> distance(const QString& accountId, const QUrlQuery& query);
    PunchResponse punch(const QString& accountId, const QJsonObject& body);
    // Newest first.
    QList<AttendanceRecord> history(const QString& accountId);
    MonthlySummary summary(const QString& accountId, const QUrlQuery& query);

    // A month as the summary counts it: each day it counts (a record, or a past working day
    // without one, which is an absence), oldest first, and the counts themselves.
    struct Day {
        QDate date;
        QString status;
        std::optional<AttendanceRecord> record; // none for a day of absence nobody recorded
        QString officeId;                       // the record's office, or the employee's
    };
    struct Month {
        QList<Day> days;
        MonthlySummary summary;
    };
    Month month(const QString& accountId, const QDate& first);

    // Distances go out as two-decimal numeric strings, the way a decimal column reads back.
    static QJsonObject encode(const AttendanceRecord& record);

private:
    PunchResponse recordPunch(const QString& accountId, double lat, double lng, double accuracy,
                              const std::optional<QString>& deviceId);
    std::optional<Office> officeOf(const QString& accountId);
    std::optional<AttendanceRecord> recordOn(const QString& accountId, const QDate& day, const QDate& today);

    Database& m_db;
    const Clock& m_clock;
};
