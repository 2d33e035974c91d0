/*
 * Keeps the shift as a running total in the row with id 1; no row reads as zero, so a reset just
 * deletes.
 */
#include "clockshift.h"

#include "database.h"

qint64 ClockShift::read(Database& db) {
    return db.scalar(QStringLiteral("SELECT shift_ms FROM clock_shift WHERE id = 1"))
        .value_or(QVariant(0))
        .toLongLong();
}

void ClockShift::advance(Database& db, qint64 milliseconds) {
    // Adds in one statement, so concurrent advances both count: 1000 then 500 leaves 1500.
    db.exec(
        QStringLiteral("INSERT INTO clock_shift (id, shift_ms) VALUES (1, ?)"
                       " ON CONFLICT (id) DO UPDATE SET shift_ms = clock_shift.shift_ms + excluded.shift_ms"),
        {milliseconds});
}

void ClockShift::reset(Database& db) {
    db.exec(QStringLiteral("DELETE FROM clock_shift"));
}
