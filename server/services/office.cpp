/*
 * Loads offices from the database and measures how far a position lies from one. Both loaders
 * select the same column list and pass the row to fromRow, which depends on the order of that
 * list. Time zones are cached per thread, and an office with an unknown zone is refused with an
 * exception instead of being returned.
 */
#include "office.h"

#include "database.h"
#include "daytext.h"

#include <QHash>
#include <QSqlQuery>

#include <cmath>
#include <numbers>

double Office::distanceTo(double lat, double lng) const {
    constexpr double earthRadiusMeters = 6371008.8; // mean radius
    const auto radians = [](double degrees) { return degrees * std::numbers::pi / 180.0; };
    const double phi1 = radians(latitude);
    const double phi2 = radians(lat);
    const double dPhi = radians(lat - latitude);
    const double dLambda = radians(lng - longitude);
    const double a = std::sin(dPhi / 2) * std::sin(dPhi / 2) +
                     std::cos(phi1) * std::cos(phi2) * std::sin(dLambda / 2) * std::sin(dLambda / 2);
    // Rounding can lift the root slightly above 1 for points on opposite sides of the earth, where
    // asin would give NaN; min prevents that. One degree of latitude comes out at about 111,195 m.
    return 2 * earthRadiusMeters * std::asin(std::min(1.0, std::sqrt(a)));
}

namespace {
// Building a zone reads and parses its tz file; each worker keeps the zones it has met.
QTimeZone zoneNamed(const QByteArray& name) {
    // One cache per thread needs no lock. Unknown names are kept too, as invalid zones.
    thread_local QHash<QByteArray, QTimeZone> zones;
    auto found = zones.constFind(name);
    if (found == zones.cend())
        found = zones.insert(name, QTimeZone(name));
    return *found;
}
} // namespace

const QString Office::columns =
    QStringLiteral("o.id, o.name, o.latitude, o.longitude, o.radius_meters, o.check_in_time,"
                   " o.check_out_time, o.time_zone, o.working_days");

// The offsets follow the order of `columns`; a column added or moved there must be changed here as
// well.
Office Office::fromRow(const QSqlQuery& q, int first) {
    Office office;
    office.id = q.value(first).toString();
    office.name = q.value(first + 1).toString();
    office.latitude = q.value(first + 2).toDouble();
    office.longitude = q.value(first + 3).toDouble();
    office.radiusMeters = q.value(first + 4).toLongLong();
    office.checkInTime = timeOfDayFromText(q.value(first + 5).toString());
    office.checkOutTime = timeOfDayFromText(q.value(first + 6).toString());
    office.timeZone = zoneNamed(q.value(first + 7).toString().toUtf8());
    office.workingDays = q.value(first + 8).toInt();
    // Checked here because day and hour calculations on an invalid zone would give meaningless
    // results.
    if (!office.timeZone.isValid())
        throw DatabaseError("office " + office.id.toStdString() + " names an unknown time zone");
    return office;
}

namespace {
std::optional<Office> officeFrom(QSqlQuery& q) {
    if (!q.next())
        return std::nullopt;
    return Office::fromRow(q, 0);
}
} // namespace

std::optional<Office> Office::load(Database& db, const QString& officeId) {
    return officeFrom(
        db.exec(QStringLiteral("SELECT %1 FROM offices o WHERE o.id = ?").arg(Office::columns), {officeId}));
}

// The inner join yields no row for an unknown account or one without an office, so both give
// nullopt.
std::optional<Office> Office::ofAccount(Database& db, const QString& accountId) {
    return officeFrom(db.exec(
        QStringLiteral("SELECT %1 FROM accounts a JOIN offices o ON o.id = a.office_id WHERE a.id = ?")
            .arg(Office::columns),
        {accountId}));
}
