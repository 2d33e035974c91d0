#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

class Database;

// What an administrator may see of their own organisation, and the lookups that keep every
// console call inside it: an id of another organisation is found exactly as a missing one is,
// not at all.
class AdminDirectory {
public:
    explicit AdminDirectory(Database& db) : m_db(db) {}

    // The organisation's employees, oldest sign-up first; of one status when given.
    QJsonArray employees(const QString& instituteId, const std::optional<QString>& status);
    // One employee as employees() lists them, or nullopt.
    std::optional<QJsonObject> employee(const QString& instituteId, const QString& accountId);
    // The organisation's offices in their order.
    QJsonArray offices(const QString& instituteId);
    // The office's name, when it is one of the organisation's.
    std::optional<QString> officeName(const QString& instituteId, const QString& officeId);

    // A day's record of one of the organisation's employees: whose and which day.
    struct RecordOwner {
        QString email;
        QString workDate;
    };
    std::optional<RecordOwner> recordOwner(const QString& instituteId, const QString& recordId);
    // The ids the report's rows lack: employees by e-mail, offices by name, records by
    // employee id and day ("ID/yyyy-MM-dd").
    struct Ids {
        QHash<QString, QString> accountByEmail;
        QHash<QString, QString> officeByName;
        QHash<QString, QString> recordByDay;
    };
    Ids ids(const QString& instituteId, const QString& from, const QString& to);

private:
    QJsonArray employeeRows(const QString& where, const QVariantList& values);

    Database& m_db;
};
