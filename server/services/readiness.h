#pragma once

#include <QJsonObject>

class Database;

// Whether this server can do its work: the database answers and its schema is the one this server
// writes. For the proxy and the supervisor; throws ServiceError (503) when not.
class Readiness {
public:
    explicit Readiness(Database& db) : m_db(db) {}
    QJsonObject check();

private:
    Database& m_db;
};
