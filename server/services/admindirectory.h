#pragma once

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
    bool hasOffice(const QString& instituteId, const QString& officeId);

private:
    QJsonArray employeeRows(const QString& where, const QVariantList& values);

    Database& m_db;
};
