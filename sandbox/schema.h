#pragma once

#include <QList>
#include <QStringList>

// One step of the schema; step N takes a database from user_version N-1 to N.
struct Migration {
    QStringList statements;
};

// Every step in order. Append new steps; never edit one that has shipped.
const QList<Migration>& schemaMigrations();
