#include "database.h"

#include "schema.h"

#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlError>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>
#include <thread>

#include <sqlite3.h>

namespace {
QAtomicInt connectionCounter;

// Held while the schema is brought up to date, so processes starting together migrate once.
constexpr qint64 migrationLockKey = 0x4f7276616e65; // "Orvane"

// SQLite's result code for a full disk or a file at its size limit.
constexpr int sqliteFull = 13;

// Statements PostgreSQL will not PREPARE (transaction control, schema changes, settings) run as
// they stand; they never take values.
bool preparable(const QString& sql) {
    for (const char* verb : {"SELECT", "INSERT", "UPDATE", "DELETE", "WITH"})
        if (sql.startsWith(QLatin1String(verb)))
            return true;
    return false;
}

// libpq's connection keywords, quoted as its conninfo string wants them.
QString conninfoValue(const QString& value) {
    QString quoted = value;
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString describe(const QSqlError& error) {
    QString text = error.databaseText();
    if (text.isEmpty())
        text = error.driverText();
    return text.isEmpty() ? QStringLiteral("unknown database error") : text;
}
} // namespace

void Database::configureProcess() {
    // SQLite keeps no statistics of its memory: with them every allocation, on every connection,
    // takes one lock of the whole process, and the workers queued on it. Nothing here reads them.
    // (Refused, harmlessly, once SQLite is in use.)
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
}

Database::Database(QString connectionName, QString path, Engine engine)
    : m_connectionName(std::move(connectionName)), m_path(std::move(path)), m_engine(engine) {}

bool Database::isServerAddress(const QString& location) {
    return location.startsWith(QLatin1String("postgresql://")) ||
           location.startsWith(QLatin1String("postgres://"));
}

QString Database::addressProblem(const QString& location) {
    if (!isServerAddress(location))
        return {};
    const QUrl url(location, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.path().size() < 2)
        return QStringLiteral("a PostgreSQL address reads postgresql://USER@HOST:PORT/DATABASE");
    // A password on the command line is visible to every user of the machine (ps, /proc).
    if (!url.password().isEmpty() || QUrlQuery(url).hasQueryItem(QStringLiteral("password")))
        return QStringLiteral("the PostgreSQL address carries a password: leave it out and set "
                              "PGPASSWORD or a ~/.pgpass file instead");
    static const QRegularExpression keyword(QStringLiteral("^[a-z_]+$"));
    for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
        if (!keyword.match(key).hasMatch())
            return QStringLiteral("the PostgreSQL address has an unknown parameter %1").arg(key);
    return {};
}

std::unique_ptr<Database> Database::openServer(const QString& address) {
    const QString problem = addressProblem(address);
    if (!problem.isEmpty())
        throw DatabaseError(problem.toStdString());
    const QUrl url(address, QUrl::StrictMode);
    // The address without its user, for messages.
    const QString shown =
        QStringLiteral("postgresql://%1:%2%3").arg(url.host()).arg(url.port(5432)).arg(url.path());
    const QString name = QStringLiteral("orvane-%1").arg(connectionCounter.fetchAndAddRelaxed(1));
    std::unique_ptr<Database> database(new Database(name, address, Engine::postgresql));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        if (!db.isValid())
            throw DatabaseError("the PostgreSQL driver of Qt (QPSQL) is not installed");
        db.setHostName(url.host());
        if (url.port() > 0)
            db.setPort(url.port());
        db.setUserName(url.userName(QUrl::FullyDecoded));
        db.setDatabaseName(url.path(QUrl::FullyDecoded).mid(1));
        QStringList options;
        for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
            options << key + QLatin1Char('=') + conninfoValue(value);
        // A worker reconnecting across a network cut must not wait on the connect for ever.
        if (!QUrlQuery(url).hasQueryItem(QStringLiteral("connect_timeout")))
            options << QStringLiteral("connect_timeout=10");
        db.setConnectOptions(options.join(QLatin1Char(';')));
        if (!db.open())
            throw DatabaseError(QStringLiteral("cannot open the database %1: %2")
                                    .arg(shown, describe(db.lastError()))
                                    .toStdString());
    }
    try {
        database->migrateServer();
        database->finishStatements();
    } catch (const DatabaseError& e) {
        throw DatabaseError(QStringLiteral("cannot use the database %1: %2")
                                .arg(shown, QString::fromStdString(e.what()))
                                .toStdString());
    }
    return database;
}

Database::~Database() {
    m_statements.clear();
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

std::unique_ptr<Database> Database::open(const QString& path) {
    if (isServerAddress(path))
        return openServer(path);
    const bool memory = path == QLatin1String(":memory:");
    if (!memory) {
        const QFileInfo info(path);
        if (info.isDir())
            throw DatabaseError(
                QStringLiteral("%1 is a directory, not a database file").arg(path).toStdString());
        if (!QDir().mkpath(info.absolutePath()))
            throw DatabaseError(
                QStringLiteral("cannot create the folder %1").arg(info.absolutePath()).toStdString());
    }
    const QString name = QStringLiteral("server-%1").arg(connectionCounter.fetchAndAddRelaxed(1));
    std::unique_ptr<Database> database(new Database(name, path, Engine::sqlite));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db.open())
            throw DatabaseError(QStringLiteral("cannot open the database %1: %2")
                                    .arg(path, describe(db.lastError()))
                                    .toStdString());
    }
    try {
        // The first real read is where SQLite notices a file that is not a database.
        database->exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        if (!memory) {
            QSqlQuery& mode = database->exec(QStringLiteral("PRAGMA journal_mode = WAL"));
            if (!mode.next() ||
                mode.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
                throw DatabaseError("the database does not accept the WAL journal");
            database->exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
        }
        database->migrate();
        database->finishStatements();
    } catch (const DatabaseError& e) {
        throw DatabaseError(QStringLiteral("cannot use the database %1: %2")
                                .arg(path, QString::fromStdString(e.what()))
                                .toStdString());
    }
    return database;
}

// PostgreSQL names the cause by SQLSTATE: 40001 serialization_failure and 40P01
// deadlock_detected lose a race; class 08 (connection exception), 57P01-57P03 (the server shuts
// down or is starting) and a failure without any SQLSTATE, which only the client library raises
// when the connection itself failed, mean the connection is gone; 53100 is disk_full.
DatabaseError Database::failure(const QSqlError& error) {
    const QString state = error.nativeErrorCode();
    const std::string text = describe(error).toStdString();
    if (m_engine == Engine::sqlite) {
        if (state.toInt() == sqliteFull)
            return DatabaseError(text, DatabaseError::Kind::storageFull);
        return DatabaseError(text);
    }
    if (state == QLatin1String("40001") || state == QLatin1String("40P01"))
        return DatabaseError(text, DatabaseError::Kind::lostRace);
    if (state == QLatin1String("53100"))
        return DatabaseError(text, DatabaseError::Kind::storageFull);
    if (state.isEmpty() || state.startsWith(QLatin1String("08")) || state == QLatin1String("57P01") ||
        state == QLatin1String("57P02") || state == QLatin1String("57P03")) {
        m_unavailable = true;
        m_lostCause = QString::fromStdString(text).trimmed();
        return DatabaseError(text, DatabaseError::Kind::unavailable);
    }
    return DatabaseError(text);
}

int Database::currentSchemaVersion() {
    return int(schemaMigrations().size());
}

bool Database::reconnect(QString& error) {
    m_statements.clear();
    m_depth = 0;
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    db.close();
    if (!db.open()) {
        error = describe(db.lastError());
        return false;
    }
    m_unavailable = false;
    return true;
}

// Preparing costs more than running most of these statements, so each is prepared once.
QSqlQuery& Database::exec(const QString& sql, const QVariantList& values) {
    if (m_unavailable)
        throw DatabaseError("the connection to the database was lost", DatabaseError::Kind::unavailable);
    // A write on its own starts from the database as it stands: a read left open would pin an
    // older snapshot, and SQLite refuses to write from one once another connection has written.
    if (m_depth == 0 && !sql.startsWith(QLatin1String("SELECT")) && !sql.startsWith(QLatin1String("PRAGMA")))
        finishStatements();
    auto found = m_statements.find(sql);
    if (m_engine == Engine::postgresql && !preparable(sql)) {
        if (found == m_statements.end())
            found =
                m_statements.emplace(sql, QSqlQuery(QSqlDatabase::database(m_connectionName, false))).first;
        QSqlQuery& query = found->second;
        if (!query.exec(sql))
            throw failure(query.lastError());
        return query;
    }
    if (found == m_statements.end()) {
        QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
        // Rows are read once, in order. Without this Qt's SQLite result sets up a cache of 128
        // rows on every run. (PostgreSQL's driver would fetch row by row instead, which ends a
        // read whenever another statement runs; it keeps the whole result.)
        if (m_engine == Engine::sqlite)
            query.setForwardOnly(true);
        if (!query.prepare(sql))
            throw failure(query.lastError());
        found = m_statements.emplace(sql, std::move(query)).first;
    }
    QSqlQuery& query = found->second;
    query.finish(); // ends the previous run's read, so the statement leaves no lock behind
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values[i]);
    if (!query.exec()) {
        const QSqlError error = query.lastError();
        query.finish();
        throw failure(error);
    }
    return query;
}

void Database::finishStatements() {
    for (auto& [sql, query] : m_statements)
        query.finish();
}

std::optional<QVariant> Database::scalar(const QString& sql, const QVariantList& values) {
    QSqlQuery& query = exec(sql, values);
    std::optional<QVariant> value;
    if (query.next())
        value = query.value(0);
    query.finish();
    return value;
}

int Database::schemaVersion() {
    if (m_engine == Engine::postgresql)
        return scalar(QStringLiteral("SELECT version FROM schema_version WHERE id = 1"))
            .value_or(QVariant(0))
            .toInt();
    return scalar(QStringLiteral("PRAGMA user_version")).value_or(QVariant(0)).toInt();
}

void Database::lockAccount(const QString& accountId) {
    if (m_engine == Engine::postgresql)
        exec(QStringLiteral("SELECT id FROM accounts WHERE id = ? FOR UPDATE"), {accountId});
}

void Database::lockWork(qint64 key) {
    if (m_engine == Engine::postgresql)
        exec(QStringLiteral("SELECT pg_advisory_xact_lock(?)"), {key});
}

// Nested transactions join the outer one; SQLite has no nesting of plain BEGIN. PostgreSQL
// decides the races by row locks and atomic statements, at its default READ COMMITTED.
void Database::begin() {
    if (m_depth == 0) {
        finishStatements(); // a read left open would make the write lock wait on an old snapshot
        exec(dialect(QStringLiteral("BEGIN IMMEDIATE"), QStringLiteral("BEGIN")));
    }
    ++m_depth;
}

void Database::commit() {
    if (m_depth == 1)
        exec(QStringLiteral("COMMIT")); // on failure the caller's rollback() ends the transaction
    --m_depth;
}

void Database::rollback() {
    if (--m_depth == 0) {
        QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
        query.exec(QStringLiteral("ROLLBACK"));
    }
}

void Database::migrate() {
    const QList<Migration>& steps = schemaMigrations();
    const int current = schemaVersion();
    if (current > steps.size())
        throw DatabaseError(QStringLiteral("it has schema version %1, newer than this server knows (%2)")
                                .arg(current)
                                .arg(steps.size())
                                .toStdString());
    for (int version = current + 1; version <= steps.size(); ++version) {
        transaction([&] {
            runStep(version);
            // PRAGMA takes no bound values; the version is our own integer.
            exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
        });
    }
}

void Database::runStep(int version) {
    for (const SchemaStatement& statement : schemaMigrations()[version - 1].statements)
        if (const QString& text = dialect(statement.sqlite, statement.postgresql); !text.isEmpty())
            exec(text);
}

// Processes started together wait on one lock; the first brings the schema up to date, the
// others then find it current. PostgreSQL changes its schema inside the transaction.
void Database::migrateServer() {
    const QList<Migration>& steps = schemaMigrations();
    transaction([&] {
        lockWork(migrationLockKey);
        exec(QStringLiteral("SET LOCAL client_min_messages = warning")); // no notice for the table we have
        exec(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version ("
                            " id INTEGER PRIMARY KEY CHECK (id = 1), version INTEGER NOT NULL)"));
        const int current = schemaVersion();
        if (current > steps.size())
            throw DatabaseError(QStringLiteral("it has schema version %1, newer than this server knows (%2)")
                                    .arg(current)
                                    .arg(steps.size())
                                    .toStdString());
        for (int version = current + 1; version <= steps.size(); ++version)
            runStep(version);
        if (current < steps.size())
            exec(QStringLiteral("INSERT INTO schema_version (id, version) VALUES (1, ?)"
                                " ON CONFLICT (id) DO UPDATE SET version = excluded.version"),
                 {int(steps.size())});
    });
}

void Database::pauseBeforeRetry(int attempt) {
    const int ceilingMs = 2 + 4 * attempt;
    std::this_thread::sleep_for(std::chrono::milliseconds(QRandomGenerator::global()->bounded(1, ceilingMs)));
}
