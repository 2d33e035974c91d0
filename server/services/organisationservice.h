#pragma once

#include "actor.h"
#include "officesettings.h"
#include "secrets.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

class Clock;
class Database;

struct Organisation {
    QString id;
    QString code;
    QString name;
    QJsonObject toJson() const;
};

struct OfficeListing {
    QString id;
    QString organisationCode;
    OfficeSettings settings;
    qint64 employees = 0; // accounts assigned to it
    QJsonObject toJson() const;
};

struct AccountListing {
    QString id;
    QString email;
    QString fullName;
    QString role;
    QString status;
    bool emailVerified = false;
    QString organisationCode; // empty for none
    QString officeName;       // empty for none
    QJsonObject toJson() const;
};

// What an operation came to: the record as it now stands, and whether this call changed it
// (false: it was already so, and nothing was written).
template <class T> struct Outcome {
    T value;
    bool changed = true;
};

// Setting up an organisation: its offices, its people and their accounts' status. The set-up
// commands, the console and the demo seed all come here, so each rule and its audit entry exist
// once. Every change validates all its values first (ServiceError with field problems), then
// writes itself and its audit entry in one transaction. `orgCode` arguments are compared
// ignoring case; an unknown one is 404 NOT_FOUND.
class OrganisationService {
public:
    static inline const QString employeeRole = QStringLiteral("EMPLOYEE");
    static inline const QString adminRole = QStringLiteral("ADMIN");

    OrganisationService(Database& db, const Clock& clock, PasswordHasher hasher = PasswordHasher());

    // The same name and code again is no change; the code of another organisation is 409 CODE_TAKEN.
    Outcome<Organisation> addOrganisation(const Actor& actor, const QString& name, const QString& code);
    Organisation organisation(const QString& orgCode);

    // Every field is required. The same office again is no change; another office of that name
    // is 409 OFFICE_EXISTS.
    Outcome<OfficeListing> addOffice(const Actor& actor, const QString& orgCode, const OfficeFields& fields);
    // Changes the fields that are set; `changes.name` renames.
    Outcome<OfficeListing> editOffice(const Actor& actor, const QString& orgCode, const QString& officeName,
                                      const OfficeFields& changes);
    // Refused (409 OFFICE_IN_USE) while accounts are assigned to it or records name it.
    void removeOffice(const Actor& actor, const QString& orgCode, const QString& officeName);
    // In the order employees are given one at sign-up: the first is where new sign-ups go.
    QList<OfficeListing> offices(const QString& orgCode);

    // The account must belong to the office's organisation; one without an organisation joins
    // `orgCode`'s, which it then needs.
    Outcome<AccountListing> assignEmployee(const Actor& actor, const QString& email,
                                           const QString& officeName,
                                           const std::optional<QString>& orgCode = std::nullopt);
    // Employees (not administrators), oldest first; `status` is one of the account statuses.
    QList<AccountListing> employees(const std::optional<QString>& orgCode = std::nullopt,
                                    const std::optional<QString>& status = std::nullopt);
    // Every account, oldest first.
    QList<AccountListing> accounts();

    // An approved, verified ADMIN account of the organisation. The same address as an
    // administrator of the organisation already is no change (its password stays).
    Outcome<AccountListing> addAdministrator(const Actor& actor, const QString& orgCode, const QString& email,
                                             const QString& fullName, const QString& password);

    // Approve, reject or suspend: the one place an account's status changes. Anything but
    // APPROVED ends the account's sessions. With `orgCode`, only an account of that
    // organisation is found.
    Outcome<AccountListing> setAccountStatus(const Actor& actor, const QString& email, const QString& status,
                                             const QString& reason = {},
                                             const std::optional<QString>& orgCode = std::nullopt);

private:
    std::optional<Organisation> findOrganisation(const QString& code);
    std::optional<OfficeListing> findOffice(const QString& instituteId, const QString& name);
    std::optional<AccountListing> findAccount(const QString& email);

    Database& m_db;
    const Clock& m_clock;
    PasswordHasher m_hasher;
};
