/*
 * Turns JSON request bodies into typed replies over one database connection, with time taken from
 * a shared Clock. A worker thread builds its own instance, since a Database belongs to the thread
 * that opened it. The private helpers look accounts up, issue and check codes, and handle
 * sessions, while the public operations are what the routes call. References to the database,
 * clock and logger are kept, so those objects must outlive the service.
 */
#pragma once

#include "authuser.h"
#include "loginresponse.h"
#include "messageresponse.h"
#include "secrets.h"
#include "signupresponse.h"
#include "tokenpair.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

class Clock;
class Database;
class Logger;

struct AuthSettings {
    bool discloseCodes = false;
    // Seconds, unlike the millisecond constants of AuthService: 900 is 15 minutes.
    qint64 accessTtlSeconds = 900;
};

// Accounts, codes, sessions and tokens. Every public operation either returns the record the
// client gets or throws ServiceError with the refusal.
class AuthService {
public:
    // Account statuses; only APPROVED accounts may sign in.
    static inline const QString pending = QStringLiteral("PENDING");
    // The console's account routes accept exactly these four texts as a status filter, so a new
    // status has to be added there too.
    static inline const QString approved = QStringLiteral("APPROVED");
    static inline const QString rejected = QStringLiteral("REJECTED");
    static inline const QString suspended = QStringLiteral("SUSPENDED");

    static constexpr int maxFailedSignIns = 10;
    static constexpr qint64 lockoutMs = 15 * 60 * 1000;
    static constexpr qint64 codeLifetimeMs = 10 * 60 * 1000;
    static constexpr qint64 resendCooldownMs = 60 * 1000;
    static constexpr int maxCodeAttempts = 5;
    // LL makes the product 64-bit: it comes to 2,592,000,000, more than a 32-bit int can hold.
    static constexpr qint64 refreshLifetimeMs = 30LL * 24 * 60 * 60 * 1000;

    AuthService(Database& db, const Clock& clock, Logger& log, PasswordHasher hasher, AuthSettings settings);

    SignupResponse signup(const QJsonObject& body);
    MessageResponse verifyOtp(const QJsonObject& body);
    MessageResponse resendOtp(const QJsonObject& body);
    MessageResponse forgotPassword(const QJsonObject& body);
    MessageResponse resetPassword(const QJsonObject& body);
    LoginResponse login(const QJsonObject& body);
    TokenPair refresh(const QJsonObject& body);

    // The account behind an "Authorization: Bearer ..." header, or 401.
    QString authenticate(const QByteArray& authorizationHeader);
    AuthUser me(const QString& accountId);
    MessageResponse changePassword(const QString& accountId, const QJsonObject& body);

    // The administrator's side. Rejecting or suspending ends the account's sessions.
    AuthUser setStatus(const QString& email, const QString& status);
    struct Listing {
        AuthUser user;
        bool emailVerified = false;
        QString officeName; // empty without an office
    };
    QList<Listing> list();

private:
    // Holds the password hash and stays private; callers outside receive an AuthUser or a Listing
    // instead.
    struct Account {
        QString id;
        QString email;
        QString fullName;
        std::optional<QString> phone;
        QString passwordHash;
        QString role;
        QString status;
        bool emailVerified = false;
        std::optional<QString> instituteId;
        std::optional<QString> officeId;
        AuthUser user() const;
    };
    enum class CodeCheck { accepted, wrong, locked, expired, none };

    std::optional<Account> findByEmail(const QString& email);
    std::optional<Account> findById(const QString& id);
    QString issueCode(const Account& account, const QString& purpose);
    // An optional, so that "no code yet" stays distinct from a code sent 0 ms ago.
    std::optional<qint64> msSinceLastCode(const QString& accountId);
    CodeCheck checkCode(const Account& account, const QString& purpose, const QString& code);
    // Kept apart from checkCode because a throw inside Database::transaction rolls its writes
    // back. Anything the check must record has to be committed before the outcome becomes an
    // exception.
    void throwForCode(CodeCheck outcome);
    TokenPair issueTokens(const QString& sessionId);
    void revokeSessions(const QString& accountId);
    // Takes the optional as it is, so a caller can make the same call whether or not an account
    // was found.
    bool verifyPasswordOrDummy(const std::optional<Account>& account, const QString& password);
    qint64 nowMs() const;

    Database& m_db;
    const Clock& m_clock;
    Logger& m_log;
    PasswordHasher m_hasher;
    AuthSettings m_settings;
    QString m_dummyHash;
};
