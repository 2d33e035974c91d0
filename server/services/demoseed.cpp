/*
 * Fills a database with a demo organisation, office and employee, plus an attendance row for each
 * of the 28 days before today. The organisation and office are reused when they exist and
 * otherwise made through OrganisationService; the account and the attendance rows are inserted
 * directly. The day pattern supplies times and distances, while AttendanceRules turns the times
 * into statuses and minutes, so the history follows the same rules as a correction. The employee's
 * e-mail marks the work as done: once it exists, nothing more is written.
 */
#include "demoseed.h"

#include "attendancerules.h"
#include "attendanceservice.h"
#include "clock.h"
#include "database.h"
#include "office.h"
#include "organisationservice.h"
#include "secrets.h"
#include "serviceerror.h"

#include <QUuid>

#include <algorithm>

namespace {
QString newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// One day of the demo history: what happened, and when (local office time).
struct DemoDay {
    // Just A and V steer the seeding. For the other letters the status comes from the times, so
    // changing a letter without its times changes nothing in the database.
    char kind;      // O on time, L late, H half day, A absent, V on leave, M missing check-out
    int inMinute;   // minutes after midnight
    int outMinute;  // minutes after midnight; 0 for none
    // Both distances are stored as given here; they are not computed from a position.
    double inMeters;
    double outMeters;
};

// Oldest first; the last entry is yesterday.
constexpr DemoDay pattern[DemoSeed::historyDays] = {
    {'O', 8 * 60 + 52, 18 * 60 + 4, 12.4, 18.75},  {'O', 8 * 60 + 57, 18 * 60 + 1, 8.1, 22.0},
    {'L', 9 * 60 + 14, 18 * 60 + 20, 31.55, 14.2}, {'O', 8 * 60 + 45, 17 * 60 + 58, 5.0, 9.9},
    {'O', 8 * 60 + 59, 18 * 60 + 10, 44.3, 40.12}, {'V', 0, 0, 0, 0},
    {'V', 0, 0, 0, 0},                             {'O', 8 * 60 + 50, 18 * 60 + 2, 16.0, 11.5},
    {'H', 9 * 60 + 0, 12 * 60 + 40, 20.25, 25.0},  {'O', 8 * 60 + 55, 18 * 60 + 0, 7.7, 12.3},
    {'A', 0, 0, 0, 0},                             {'L', 9 * 60 + 32, 18 * 60 + 30, 60.1, 38.0},
    {'O', 8 * 60 + 48, 18 * 60 + 6, 10.0, 10.0},   {'M', 8 * 60 + 56, 0, 27.4, 0},
    {'O', 8 * 60 + 53, 18 * 60 + 3, 13.37, 19.0},  {'O', 8 * 60 + 58, 17 * 60 + 45, 9.05, 33.3},
    {'L', 9 * 60 + 7, 18 * 60 + 5, 22.2, 12.0},    {'O', 8 * 60 + 41, 18 * 60 + 15, 3.6, 6.45},
    {'A', 0, 0, 0, 0},                             {'O', 8 * 60 + 54, 18 * 60 + 0, 18.0, 21.2},
    {'O', 8 * 60 + 49, 18 * 60 + 12, 11.11, 15.0}, {'H', 10 * 60 + 5, 13 * 60 + 30, 35.0, 29.9},
    {'O', 8 * 60 + 57, 18 * 60 + 2, 14.5, 16.8},   {'L', 9 * 60 + 21, 18 * 60 + 25, 48.0, 20.0},
    {'V', 0, 0, 0, 0},                             {'O', 8 * 60 + 52, 18 * 60 + 8, 6.6, 7.25},
    {'M', 8 * 60 + 59, 0, 19.9, 0},                {'O', 8 * 60 + 50, 17 * 60 + 55, 12.0, 14.0},
};

constexpr qint64 demoSeedLockKey = 0x44656d6f; // "Demo"

// Splits minutes after midnight into a time: 554 gives 9 and 14, so 09:14 in the office's zone.
// The value must stay below 1440, or the QTime is invalid.
QDateTime at(const Office& office, const QDate& day, int minute) {
    return QDateTime(day, QTime(minute / 60, minute % 60), office.timeZone);
}
}

bool DemoSeed::apply(Database& db, const Clock& clock, const PasswordHasher& hasher, const QString& password) {
    // Spares a later run the costly hash and the lock. The answer can be out of date by the time
    // the lock is held, so the same question is asked again there.
    if (db.scalar(QStringLiteral("SELECT 1 FROM accounts WHERE email = ?"), {email}))
        return false;
    // Hash outside the transaction: with the real cost it takes a moment.
    const QString passwordHash = hasher.hash(password);
    return db.transaction([&] {
        // Processes started together with --demo seed once: the second finds the first's work.
        db.lockWork(demoSeedLockKey);
        if (db.scalar(QStringLiteral("SELECT 1 FROM accounts WHERE email = ?"), {email}))
            return false;
        // The organisation and its office go through the administrators' own operations, so the
        // demo holds nothing they could not have made.
        const Actor seed{QStringLiteral("system:demo")};
        OrganisationService organisations(db, clock, hasher);
        Organisation org;
        // The lookup reports an unknown code by throwing, which here simply means that the
        // organisation has still to be made.
        try {
            org = organisations.organisation(instituteCode);
        } catch (const ServiceError&) {
            org = organisations.addOrganisation(seed, QStringLiteral("Orvane Demo"), instituteCode).value;
        }
        const QString instituteId = org.id;
        QString officeId;
        const auto offices = organisations.offices(instituteCode);
        // An office with this name is taken as it is, even if its hours or zone have been changed;
        // the history below then follows those settings.
        const auto found = std::find_if(offices.begin(), offices.end(),
                                        [](const OfficeListing& o) { return o.settings.name == officeName; });
        if (found != offices.end()) {
            officeId = found->id;
        } else {
            OfficeFields fields;
            fields.name = officeName;
            // 17 significant digits are enough for a double to survive the trip through text
            // unchanged.
            fields.lat = QString::number(latitude, 'g', 17);
            fields.lng = QString::number(longitude, 'g', 17);
            fields.radius = QString::number(radiusMeters);
            fields.hours = QStringLiteral("09:00-18:00");
            // Every weekday is open, so none of the 28 days falls on a closed day, whatever day
            // the seeding runs.
            fields.days = QStringLiteral("Mon-Sun");
            fields.timeZone = timeZone;
            officeId = organisations.addOffice(seed, instituteCode, fields).value.id;
        }
        // Dereferenced without a test because the office was found or made just above, in this
        // same transaction.
        const Office office = *Office::load(db, officeId);
        const QDateTime now = clock.now();
        const QDate today = office.localDate(now);
        // With today the 29th of a month, the rows run from the 1st to the 28th: index 0 is the
        // oldest day and index 27 is yesterday.
        const QDate firstDay = today.addDays(-historyDays);

        const QString accountId = newId();
        // Inserted as approved and with a verified e-mail, so the employee can sign in without a
        // code or an approval. start_date is the first day of the history, so no seeded row lies
        // before it.
        db.exec(QStringLiteral("INSERT INTO accounts (id, email, full_name, phone, password_hash, role, status,"
                               " email_verified, institute_id, office_id, created_at, start_date)"
                               " VALUES (?, ?, 'Demo Employee', '+31 20 555 0100', ?, 'EMPLOYEE', 'APPROVED', 1, ?, ?, ?, ?)"),
                {accountId, email, passwordHash, instituteId, officeId, now.toMSecsSinceEpoch(),
                 firstDay.toString(dayFormat)});

        // Typed nulls for values a day does not have. Each row starts out with them, so absence
        // and leave keep no times, minutes or distances.
        const QVariant none(QMetaType::fromType<qint64>());
        const QVariant noDistance(QMetaType::fromType<double>());
        for (int i = 0; i < historyDays; ++i) {
            const DemoDay& d = pattern[i];
            const QDate day = firstDay.addDays(i);
            QString status = AttendanceService::onTime;
            QVariant checkIn = none, checkOut = none, late = none, early = none, worked = none;
            QVariant inMeters = noDistance, outMeters = noDistance;
            if (d.kind == 'A')
                status = AttendanceService::absent;
            else if (d.kind == 'V')
                status = AttendanceService::onLeave;
            else {
                const QDateTime in = at(office, day, d.inMinute);
                const auto arrival = AttendanceRules::checkIn(office, day, in);
                status = arrival.status;
                checkIn = in.toMSecsSinceEpoch();
                late = arrival.lateMinutes;
                inMeters = d.inMeters;
                // A 0 marks a missing check-out. The row then keeps the status of the check-in,
                // and the attendance history reads such a past day as a missing check-out.
                if (d.outMinute) {
                    const QDateTime out = at(office, day, d.outMinute);
                    // `status` still holds the arrival's result here and is an input to the rules;
                    // it may be replaced only after this call.
                    const auto leaving = AttendanceRules::checkOut(office, day, in, status, out);
                    checkOut = out.toMSecsSinceEpoch();
                    worked = leaving.workingMinutes;
                    early = leaving.earlyLeaveMinutes;
                    outMeters = d.outMeters;
                    status = leaving.status;
                }
            }
            db.exec(QStringLiteral("INSERT INTO attendance (id, account_id, office_id, work_date, status, check_in_at,"
                                   " check_out_at, late_minutes, early_leave_minutes, working_minutes,"
                                   " check_in_distance, check_out_distance) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    {newId(), accountId, officeId, day.toString(dayFormat), status, checkIn, checkOut, late, early,
                     worked, inMeters, outMeters});
        }
        return true;
    });
}
