#pragma once

#include <QtGlobal>

class Database;

// How far the administrator moved a pinned test clock on, kept in the database so that the
// command line can move a running server's clock (`advance-clock`).
namespace ClockShift {
qint64 read(Database& db);
void advance(Database& db, qint64 milliseconds);
void reset(Database& db);
} // namespace ClockShift
