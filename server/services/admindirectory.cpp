/*
 * Reads an institute's employees, offices and attendance records for administration, as JSON rows
 * or as lookup tables from readable names to ids. Every query is limited to the institute id
 * passed in, so an id that belongs to another institute gives the same empty result as an unknown
 * one. The employee lookups share employeeRows(), which holds the one SELECT and the JSON shape
 * and takes only the filter from its callers. Nothing here writes to the database.
 */
#include "admindirectory.h"

#include "database.h"

#include <QSqlQuery>

namespace {
// employeeRows() and recordOwner() filter on this role, so accounts with another role do not show
// up there; ids() takes accounts of every role.
const QString employeeRole = QStringLiteral("EMPLOYEE");

// A database NULL becomes a JSON null rather than an empty string, so a client can tell "not set"
// from "empty".
QJsonValue optionalText(const QVariant& value) {
    return value.isNull() ? QJsonValue() : QJsonValue(value.toString());
}

// The position is the bit number in offices.working_days, so changing the order would change the
// meaning of stored values.
const char* const dayNames[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
} // namespace

// `where` becomes part of the SQL text, so it must be fixed text from the code, with a "?" for
// each value. The values are bound in order after the role, whose "?" comes first in the
// statement.
QJsonArray AdminDirectory::employeeRows(const QString& where, const QVariantList& values) {
    QSqlQuery& q = m_db.exec(
        QStringLiteral("SELECT a.id, a.email, a.full_name, a.phone, a.status, a.email_verified, a.office_id,"
                       " o.name, a.created_at FROM accounts a LEFT JOIN offices o ON o.id = a.office_id"
                       " WHERE a.role = ? AND %1 ORDER BY a.created_at, a.email")
            .arg(where),
        QVariantList{employeeRole} + values);
    // The LEFT JOIN keeps employees without an office; their officeId and officeName are null.
    // Times are stored as milliseconds since 1970 and sent as UTC text: 0 becomes
    // 1970-01-01T00:00:00.000Z.
    QJsonArray rows;
    while (q.next())
        rows.append(QJsonObject{
            {QStringLiteral("id"), q.value(0).toString()},
            {QStringLiteral("email"), q.value(1).toString()},
            {QStringLiteral("fullName"), q.value(2).toString()},
            {QStringLiteral("phone"), optionalText(q.value(3))},
            {QStringLiteral("status"), q.value(4).toString()},
            {QStringLiteral("emailVerified"), q.value(5).toBool()},
            {QStringLiteral("officeId"), optionalText(q.value(6))},
            {QStringLiteral("officeName"), optionalText(q.value(7))},
            {QStringLiteral("createdAt"),
             QDateTime::fromMSecsSinceEpoch(q.value(8).toLongLong(), Qt::UTC).toString(Qt::ISODateWithMs)},
        });
    return rows;
}

// Without a status, employees of every status are listed. The status is compared as given, so an
// unknown one yields an empty array.
QJsonArray AdminDirectory::employees(const QString& instituteId, const std::optional<QString>& status) {
    if (status)
        return employeeRows(QStringLiteral("a.institute_id = ? AND a.status = ?"), {instituteId, *status});
    return employeeRows(QStringLiteral("a.institute_id = ?"), {instituteId});
}

std::optional<QJsonObject> AdminDirectory::employee(const QString& instituteId, const QString& accountId) {
    // The id is matched together with institute and role, so the account of an administrator is
    // not found here either.
    const QJsonArray rows =
        employeeRows(QStringLiteral("a.institute_id = ? AND a.id = ?"), {instituteId, accountId});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first().toObject();
}

QJsonArray AdminDirectory::offices(const QString& instituteId) {
    // The two texts differ only in what decides between offices of equal position: SQLite has a
    // rowid, PostgreSQL does not and uses the id.
    QSqlQuery& q = m_db.exec(
        m_db.dialect(
            QStringLiteral(
                "SELECT id, name, latitude, longitude, radius_meters, check_in_time, check_out_time,"
                " time_zone, working_days FROM offices WHERE institute_id = ? ORDER BY position, rowid"),
            QStringLiteral(
                "SELECT id, name, latitude, longitude, radius_meters, check_in_time, check_out_time,"
                " time_zone, working_days FROM offices WHERE institute_id = ? ORDER BY position, id")),
        {instituteId});
    QJsonArray rows;
    while (q.next()) {
        QJsonArray days;
        // Bit 0 is Monday and bit 6 Sunday: 31 (binary 0011111) gives Mon to Fri, 96 gives Sat and
        // Sun, and 0 an empty array.
        for (int d = 0; d < 7; ++d)
            if (q.value(8).toInt() & (1 << d))
                days.append(QLatin1String(dayNames[d]));
        // The times are cut to hours and minutes, so "09:00:00" and "09:00" both go out as
        // "09:00".
        rows.append(QJsonObject{
            {QStringLiteral("id"), q.value(0).toString()},
            {QStringLiteral("name"), q.value(1).toString()},
            {QStringLiteral("latitude"), q.value(2).toDouble()},
            {QStringLiteral("longitude"), q.value(3).toDouble()},
            {QStringLiteral("radiusMeters"), q.value(4).toLongLong()},
            {QStringLiteral("checkInTime"), q.value(5).toString().left(5)},
            {QStringLiteral("checkOutTime"), q.value(6).toString().left(5)},
            {QStringLiteral("timeZone"), q.value(7).toString()},
            {QStringLiteral("workingDays"), days},
        });
    }
    return rows;
}

std::optional<QString> AdminDirectory::officeName(const QString& instituteId, const QString& officeId) {
    const auto name =
        m_db.scalar(QStringLiteral("SELECT name FROM offices WHERE id = ? AND institute_id = ?"),
                    {officeId, instituteId});
    if (!name)
        return std::nullopt;
    return name->toString();
}

std::optional<AdminDirectory::RecordOwner> AdminDirectory::recordOwner(const QString& instituteId,
                                                                       const QString& recordId) {
    // An attendance row is tied to an institute only through its account, so the join is what
    // keeps records of other institutes out.
    QSqlQuery& q = m_db.exec(QStringLiteral("SELECT a.email, r.work_date FROM attendance r"
                                            " JOIN accounts a ON a.id = r.account_id"
                                            " WHERE r.id = ? AND a.institute_id = ? AND a.role = ?"),
                             {recordId, instituteId, employeeRole});
    if (!q.next())
        return std::nullopt;
    return RecordOwner{q.value(0).toString(), q.value(1).toString()};
}

// Both `from` and `to` are included, as BETWEEN takes in its ends. The range limits only the
// attendance records; accounts and offices are loaded in full.
AdminDirectory::Ids AdminDirectory::ids(const QString& instituteId, const QString& from, const QString& to) {
    Ids ids;
    QSqlQuery& accounts =
        m_db.exec(QStringLiteral("SELECT email, id FROM accounts WHERE institute_id = ?"), {instituteId});
    while (accounts.next())
        ids.accountByEmail.insert(accounts.value(0).toString(), accounts.value(1).toString());
    QSqlQuery& offices =
        m_db.exec(QStringLiteral("SELECT name, id FROM offices WHERE institute_id = ?"), {instituteId});
    while (offices.next())
        ids.officeByName.insert(offices.value(0).toString(), offices.value(1).toString());
    QSqlQuery& records =
        m_db.exec(QStringLiteral("SELECT r.account_id, r.work_date, r.id FROM attendance r"
                                 " JOIN accounts a ON a.id = r.account_id"
                                 " WHERE a.institute_id = ? AND r.work_date BETWEEN ? AND ?"),
                  {instituteId, from, to});
    // The key joins account id and work date with a slash, such as "a1/2024-03-05", so a caller
    // has to build it the same way to find a record.
    while (records.next())
        ids.recordByDay.insert(records.value(0).toString() + QLatin1Char('/') + records.value(1).toString(),
                               records.value(2).toString());
    return ids;
}
