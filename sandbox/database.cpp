#include "database.h"

#include "schema.h"

#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>

namespace {
QAtomicInt connectionCounter;

QString describe(const QSqlError& error) {
    QString text = error.databaseText();
    if (text.isEmpty())
        text = error.driverText();
    return text.isEmpty() ? QStringLiteral("unknown database error") : text;
}
} // namespace

Database::Database(QString connectionName, QString path)
    : m_connectionName(std::move(connectionName)), m_path(std::move(path)) {}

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
    const QString name = QStringLiteral("sandbox-%1").arg(connectionCounter.fetchAndAddRelaxed(1));
    std::unique_ptr<Database> database(new Database(name, path));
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

// Preparing costs more than running most of these statements, so each is prepared once.
QSqlQuery& Database::exec(const QString& sql, const QVariantList& values) {
    // A write on its own starts from the database as it stands: a read left open would pin an
    // older snapshot, and SQLite refuses to write from one once another connection has written.
    if (m_depth == 0 && !sql.startsWith(QLatin1String("SELECT")) && !sql.startsWith(QLatin1String("PRAGMA")))
        finishStatements();
    auto found = m_statements.find(sql);
    if (found == m_statements.end()) {
        QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
        if (!query.prepare(sql))
            throw DatabaseError(describe(query.lastError()).toStdString());
        found = m_statements.emplace(sql, std::move(query)).first;
    }
    QSqlQuery& query = found->second;
    query.finish(); // ends the previous run's read, so the statement leaves no lock behind
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values[i]);
    if (!query.exec()) {
        const std::string text = describe(query.lastError()).toStdString();
        query.finish();
        throw DatabaseError(text);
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
    return scalar(QStringLiteral("PRAGMA user_version")).value_or(QVariant(0)).toInt();
}

// Nested transactions join the outer one; SQLite has no nesting of plain BEGIN.
void Database::begin() {
    if (m_depth == 0) {
        finishStatements(); // a read left open would make the write lock wait on an old snapshot
        exec(QStringLiteral("BEGIN IMMEDIATE"));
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
            for (const QString& statement : steps[version - 1].statements)
                exec(statement);
            // PRAGMA takes no bound values; the version is our own integer.
            exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
        });
    }
}
