#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

// A failure of the database itself (cannot open, corrupt, a statement refused); never a refusal
// of the request.
class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One SQLite connection: WAL journal, foreign keys on, schema brought up to date on open.
// Every statement goes through prepare-and-bind; values never become SQL text. A connection
// belongs to the thread that opened it. Statements are prepared once per connection and kept, so
// the result of exec() is valid until the same statement text runs again on this connection.
class Database {
public:
    // Opens (creating if needed) the file at `path`, or a private in-memory database for ":memory:".
    // Throws DatabaseError with a sentence fit for the command line.
    static std::unique_ptr<Database> open(const QString& path);
    ~Database();

    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const QString& path() const { return m_path; }
    int schemaVersion();

    // Prepares `sql`, binds `values` to its ? placeholders in order and runs it. Throws DatabaseError.
    QSqlQuery& exec(const QString& sql, const QVariantList& values = {});
    // Ends the reads of every kept statement. An unfinished read holds its snapshot open, so a
    // worker calls this after each request; a transaction does it before it begins.
    void finishStatements();
    // The first column of the first row, or nullopt when there is no row.
    std::optional<QVariant> scalar(const QString& sql, const QVariantList& values = {});

    // Runs `work` inside one transaction: committed when it returns, rolled back when it throws.
    template <class F> auto transaction(F&& work) -> decltype(work()) {
        begin();
        try {
            if constexpr (std::is_void_v<decltype(work())>) {
                work();
                commit();
            } else {
                auto result = work();
                commit();
                return result;
            }
        } catch (...) {
            rollback();
            throw;
        }
    }

private:
    Database(QString connectionName, QString path);
    void begin();
    void commit();
    void rollback();
    void migrate();

    QString m_connectionName;
    QString m_path;
    int m_depth = 0;
    std::map<QString, QSqlQuery> m_statements; // a node map: a returned query stays where it is
};
