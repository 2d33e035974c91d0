#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QTimeZone>

#include <optional>

class Database;
class QSqlQuery;

// An office as the attendance rules see it: where it is, how far its geofence reaches, its
// hours and open days in its own time zone.
struct Office {
    QString id;
    QString name;
    double latitude = 0;
    double longitude = 0;
    qint64 radiusMeters = 0;
    QTime checkInTime;
    QTime checkOutTime;
    QTimeZone timeZone;
    int workingDays = 0; // bit (dayOfWeek - 1), Monday = bit 0

    static constexpr int everyDay = 0x7f;

    bool isOpenOn(const QDate& day) const { return workingDays & (1 << (day.dayOfWeek() - 1)); }
    QDate localDate(const QDateTime& instant) const { return instant.toTimeZone(timeZone).date(); }
    QDateTime startOf(const QDate& day) const { return QDateTime(day, checkInTime, timeZone); }
    QDateTime endOf(const QDate& day) const { return QDateTime(day, checkOutTime, timeZone); }
    // Length of the working day in minutes (taken on `day`, so a change of clocks counts).
    qint64 workingDayMinutes(const QDate& day) const { return startOf(day).secsTo(endOf(day)) / 60; }

    // Great-circle (haversine) distance in metres from the given position to the office.
    double distanceTo(double latitude, double longitude) const;

    static std::optional<Office> load(Database& db, const QString& officeId);
    // The columns an office is read from, of the table aliased `o`, and the office read from them
    // where they begin at column `first` of the current row.
    static const QString columns;
    static Office fromRow(const QSqlQuery& q, int first);
    // The office the account is assigned to, in one statement; nullopt without one.
    static std::optional<Office> ofAccount(Database& db, const QString& accountId);
};

inline const QString timeOfDayFormat = QStringLiteral("HH:mm:ss");
inline const QString dayFormat = QStringLiteral("yyyy-MM-dd");
