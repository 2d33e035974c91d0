#pragma once

#include "office.h"

#include <QDate>
#include <QDateTime>
#include <QString>

// How a day's times become its status and minutes: the one rule behind the punch, a
// correction and the demo history. Minutes are whole minutes, counted down, so 09:00:59 is on
// time for a 09:00 start.
// The statuses are AttendanceService's.
namespace AttendanceRules {
struct CheckIn {
    QString status; // ON_TIME or LATE
    qint64 lateMinutes = 0;
};
CheckIn checkIn(const Office& office, const QDate& day, const QDateTime& at);

struct CheckOut {
    QString status; // the check-in's status, or HALF_DAY
    qint64 workingMinutes = 0;
    qint64 earlyLeaveMinutes = 0;
};
// Under half the office's hours is a half day; otherwise the day keeps its check-in status.
CheckOut checkOut(const Office& office, const QDate& day, const QDateTime& checkInAt,
                  const QString& checkInStatus, const QDateTime& at);
} // namespace AttendanceRules
