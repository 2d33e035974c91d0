#pragma once

#include "actor.h"
#include "attendancerecord.h"
#include "organisationservice.h"

#include <QString>

#include <optional>

class Clock;
class Database;

// An administrator's correction of one day's attendance (the usual case: a forgotten
// check-out). The status and minutes are derived again by the rules the punch uses, and the
// change goes into the audit log with its reason.
class CorrectionService {
public:
    // The values as typed: the office-local day and times of day.
    struct Request {
        QString email;
        QString date;                    // yyyy-MM-dd
        std::optional<QString> checkIn;  // HH:MM
        std::optional<QString> checkOut; // HH:MM
        QString reason;
    };

    CorrectionService(Database& db, const Clock& clock) : m_db(db), m_clock(clock) {}

    // The day's record as it now stands. With `orgCode`, only an employee of that organisation
    // is found.
    Outcome<AttendanceRecord> correct(const Actor& actor, const Request& request,
                                      const std::optional<QString>& orgCode = std::nullopt);

    static constexpr int maxReasonLength = 500;

private:
    Database& m_db;
    const Clock& m_clock;
};
