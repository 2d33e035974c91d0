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

// A failure of the database itself (cannot open, corrupt, a statement refused, the server gone);
// never a refusal of the request.
class DatabaseError : public std::runtime_error {
public:
    enum class Kind {
        failure,
        // A transaction lost to another one (serialization failure, deadlock): running it again
        // from the start can succeed.
        lostRace,
        // The connection to the database server is gone (it restarted, the network failed): the
        // work was not done, or not known to be; a new connection may succeed.
        unavailable,
        // The disk (or the database's own size limit) is full: nothing was written.
        storageFull,
    };

    explicit DatabaseError(const std::string& what, Kind kind = Kind::failure)
        : std::runtime_error(what), m_kind(kind) {}
    Kind kind() const { return m_kind; }
    bool retryable() const { return m_kind == Kind::lostRace; }

private:
    Kind m_kind;
};

// One connection, to a SQLite file (WAL journal, foreign keys on) or to a PostgreSQL database
// shared by several server processes; the schema is brought up to date on open.
// Every statement goes through prepare-and-bind; values never become SQL text. A connection
// belongs to the thread that opened it. Statements are prepared once per connection and kept, so
// the result of exec() is valid until the same statement text runs again on this connection.
class Database {
public:
    enum class Engine { sqlite, postgresql };

    // Settings of the engines' libraries that hold for the whole process; called once, first thing,
    // before any connection is opened.
    static void configureProcess();

    // A postgresql:// (or postgres://) address names a PostgreSQL database; anything else is a file.
    static bool isServerAddress(const QString& location);
    // Why a PostgreSQL address cannot be used as given (it carries a password), or empty.
    static QString addressProblem(const QString& location);

    // Opens (creating if needed) the file at `path`, a private in-memory database for ":memory:",
    // or the PostgreSQL database a postgresql:// address names (its password comes from
    // PGPASSWORD or ~/.pgpass, as libpq finds it). Throws DatabaseError with a sentence fit for
    // the command line.
    static std::unique_ptr<Database> open(const QString& path);
    ~Database();

    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const QString& path() const { return m_path; }
    // Whether the connection was lost (a statement failed with DatabaseError::Kind::unavailable);
    // every later statement fails alike until reconnect() succeeds.
    bool unavailable() const { return m_unavailable; }
    // What the engine said when the connection was lost.
    const QString& lostCause() const { return m_lostCause; }
    // Opens the connection again; false, with the cause in `error`, while the database still
    // cannot be reached. Statements prepared before are dropped.
    bool reconnect(QString& error);
    // The version of the schema this server writes.
    static int currentSchemaVersion();
    Engine engine() const { return m_engine; }
    int schemaVersion();
    // The statement written for this engine, where the two differ.
    const QString& dialect(const QString& sqlite, const QString& postgresql) const {
        return m_engine == Engine::sqlite ? sqlite : postgresql;
    }
    // Inside a transaction: another process deciding for the same account waits until this
    // transaction ends. SQLite's BEGIN IMMEDIATE already holds the whole file.
    void lockAccount(const QString& accountId);
    // Inside a transaction: one process at a time for the work that `key` names (our own constant).
    void lockWork(qint64 key);

    // Prepares `sql`, binds `values` to its ? placeholders in order and runs it. Throws DatabaseError.
    QSqlQuery& exec(const QString& sql, const QVariantList& values = {});
    // Ends the reads of every kept statement. An unfinished read holds its snapshot open, so a
    // worker calls this after each request; a transaction does it before it begins.
    void finishStatements();
    // The first column of the first row, or nullopt when there is no row.
    std::optional<QVariant> scalar(const QString& sql, const QVariantList& values = {});

    // Runs `work` inside one transaction: committed when it returns, rolled back when it throws.
    // A transaction that lost to another one is run again, a few times, from the start.
    template <class F> auto transaction(F&& work) -> decltype(work()) {
        for (int attempt = 1;; ++attempt) {
            const bool outermost = m_depth == 0;
            begin();
            try {
                if constexpr (std::is_void_v<decltype(work())>) {
                    work();
                    commit();
                    return;
                } else {
                    auto result = work();
                    commit();
                    return result;
                }
            } catch (const DatabaseError& e) {
                rollback();
                if (!outermost || !e.retryable() || attempt >= maxAttempts)
                    throw;
                pauseBeforeRetry(attempt);
            } catch (...) {
                rollback();
                throw;
            }
        }
    }

    static constexpr int maxAttempts = 8;

private:
    // A few jittered milliseconds, more each attempt: a retry that starts at once can take the
    // rows back before the winner wakes up and deadlock with it again.
    static void pauseBeforeRetry(int attempt);
    Database(QString connectionName, QString path, Engine engine);
    // What a failed statement means, from the engine's own error code; marks the connection
    // lost when it is.
    DatabaseError failure(const QSqlError& error);
    static std::unique_ptr<Database> openServer(const QString& address);
    void begin();
    void commit();
    void rollback();
    void migrate();
    void migrateServer();
    void runStep(int version);

    QString m_connectionName;
    QString m_path;
    Engine m_engine;
    int m_depth = 0;
    bool m_unavailable = false;
    QString m_lostCause;
    std::map<QString, QSqlQuery> m_statements; // a node map: a returned query stays where it is
};
