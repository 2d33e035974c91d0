/*
 * Turns the instants of a punch into a status and whole minutes from its arguments alone, keeping
 * no state between calls.
 */
#include "attendancerules.h"

#include "attendanceservice.h"

#include <algorithm>

namespace AttendanceRules {
CheckIn checkIn(const Office& office, const QDate& day, const QDateTime& at) {
    const qint64 lateMinutes = std::max<qint64>(0, office.startOf(day).secsTo(at) / 60);
    return {lateMinutes > 0 ? AttendanceService::late : AttendanceService::onTime, lateMinutes};
}

CheckOut checkOut(const Office& office, const QDate& day, const QDateTime& checkInAt,
                  const QString& checkInStatus, const QDateTime& at) {
    CheckOut r;
    r.workingMinutes = std::max<qint64>(0, checkInAt.secsTo(at) / 60);
    r.earlyLeaveMinutes = std::max<qint64>(0, at.secsTo(office.endOf(day)) / 60);
    // Doubling avoids rounding half of an odd total: of 481 minutes, 240 worked is a half day and
    // 241 is not.
    r.status =
        r.workingMinutes * 2 < office.workingDayMinutes(day) ? AttendanceService::halfDay : checkInStatus;
    return r;
}
} // namespace AttendanceRules
