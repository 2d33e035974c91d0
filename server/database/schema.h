#pragma once

#include <QList>
#include <QString>

// One statement of a step: the same text for both engines, or each engine's own where the types
// or the syntax differ.
struct SchemaStatement {
    SchemaStatement(const QString& both) : sqlite(both), postgresql(both) {}
    SchemaStatement(const QString& sqliteText, const QString& postgresqlText)
        : sqlite(sqliteText), postgresql(postgresqlText) {}

    QString sqlite;
    QString postgresql;
};

// One step of the schema; step N takes a database from version N-1 to N (SQLite keeps the
// version in PRAGMA user_version, PostgreSQL in the schema_version table).
struct Migration {
    QList<SchemaStatement> statements;
};

// Every step in order. Append new steps; never edit one that has shipped.
const QList<Migration>& schemaMigrations();
