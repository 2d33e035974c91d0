#pragma once

#include <QString>

class Clock;
class Database;
class PasswordHasher;

// The demo organisation, office and employee, with four weeks of varied history before today.
// Seeded once: a later run finds the employee and leaves everything, the password included, as it is.
struct DemoSeed {
    static inline const QString instituteCode = QStringLiteral("DEMO");
    static inline const QString officeName = QStringLiteral("Head Office");
    static inline const QString email = QStringLiteral("demo@orvane.test");
    static inline const QString defaultPassword = QStringLiteral("Demo-1234");
    static inline const QString timeZone = QStringLiteral("Europe/Amsterdam");
    // The coordinate the app's recorded walk ends at; keep the two in step.
    static constexpr double latitude = 52.3731;
    static constexpr double longitude = 4.8922;
    static constexpr int radiusMeters = 150;
    static constexpr int historyDays = 28;

    // True when this call created the employee.
    static bool apply(Database& db, const Clock& clock, const PasswordHasher& hasher, const QString& password);
};
