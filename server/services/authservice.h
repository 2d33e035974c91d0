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

#include <functional>
#include <optional>

class Clock;
class Database;
class Logger;

// Who a bearer call comes from: the account, and the session its token belongs to.
struct Caller {
    QString accountId;
    QString sessionId;
};

struct AuthSettings {
    bool discloseCodes = false;
    qint64 accessTtlSeconds = 900;
    // Codes go out by e-mail through the outbox instead of into the log; `mailQueued` is told
    // after a mail was written, so the sender need not wait for its next look.
    bool mailCodes = false;
    std::function<void()> mailQueued = {};
};

// Accounts, codes, sessions and tokens. Every public operation either returns the record the
// client gets or throws ServiceError with the refusal.
class AuthService {
public:
    // Account statuses; only APPROVED accounts may sign in.
    static inline const QString pending = QStringLiteral("PENDING");
    static inline const QString approved = QStringLiteral("APPROVED");
    static inline const QString rejected = QStringLiteral("REJECTED");
    static inline const QString suspended = QStringLiteral("SUSPENDED");

    static constexpr int maxFailedSignIns = 10;
    static constexpr qint64 lockoutMs = 15 * 60 * 1000;
    static constexpr qint64 codeLifetimeMs = 10 * 60 * 1000;
    static constexpr qint64 resendCooldownMs = 60 * 1000;
    static constexpr int maxCodeAttempts = 5;           // per address, until a new code is sent
    static constexpr int maxCodeAttemptsPerClient = 20; // per client address, whatever it tries
    static constexpr qint64 codeFailureWindowMs = 15 * 60 * 1000;
    static constexpr qint64 refreshLifetimeMs = 30LL * 24 * 60 * 60 * 1000;

    AuthService(Database& db, const Clock& clock, Logger& log, PasswordHasher hasher, AuthSettings settings);

    SignupResponse signup(const QJsonObject& body);
    // `client` is the caller's address: wrong codes are also limited per client.
    MessageResponse verifyOtp(const QJsonObject& body, const QString& client);
    MessageResponse resendOtp(const QJsonObject& body);
    MessageResponse forgotPassword(const QJsonObject& body);
    MessageResponse resetPassword(const QJsonObject& body, const QString& client);
    LoginResponse login(const QJsonObject& body);
    // The checks of a sign-in, under its limit on failed attempts: the account when the e-mail
    // and password are right and it may sign in, else the refusal. The console's sign-in uses
    // them too, so both sign-ins share one count per address.
    AuthUser checkCredentials(const QString& email, const QString& password);
    TokenPair refresh(const QJsonObject& body);

    // The account and session behind an "Authorization: Bearer ..." header, or 401.
    Caller authenticate(const QByteArray& authorizationHeader);
    // The joins and conditions that find the live session of an access token: tables `s` (the
    // token's session) and `a` (its account), with liveSessionParameters() in this order.
    // The refusal of a request without a live session (401).
    [[noreturn]] static void refuseSession();
    static const QString liveSessionFrom;
    static const QString liveSessionWhere;
    QVariantList liveSessionParameters(const QByteArray& authorizationHeader) const;
    AuthUser me(const QString& accountId);
    // Ends every other session of the account; wrong current passwords count as failed sign-ins.
    MessageResponse changePassword(const Caller& caller, const QJsonObject& body);

    // Ends every session of the account but `keep`, their tokens with them; inside the caller's
    // transaction.
    static void endSessions(Database& db, const QString& accountId, qint64 nowMs, const QString& keep = {});

private:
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

    std::optional<Account> findByEmail(const QString& email);
    std::optional<Account> findById(const QString& id);
    std::optional<QString> issueCode(const Account& account, const QString& purpose,
                                     std::optional<qint64>* wait = nullptr);
    std::optional<qint64> msSinceLastCode(const QString& accountId);
    // The name of the account's organisation for its mails; empty without one.
    QString organisationName(const Account& account);
    // Returns when the code is the address's live code for `purpose`; throws the refusal otherwise.
    void checkCode(const QString& email, const QString& purpose, const QString& code, const QString& client);
    // Takes one code check for `key`; its number within the window.
    int takeCodeAttempt(const QString& key, qint64 now);
    TokenPair issueTokens(const QString& sessionId);
    // Every session of the account, or all but `keep`.
    void revokeSessions(const QString& accountId, const QString& keep = {});
    // Takes one sign-in attempt for the address, or throws 429 when its limit is spent.
    void takeSignInAttempt(const QString& address, qint64 now);
    bool verifyPasswordOrDummy(const std::optional<Account>& account, const QString& password);
    qint64 nowMs() const;

    Database& m_db;
    const Clock& m_clock;
    Logger& m_log;
    PasswordHasher m_hasher;
    AuthSettings m_settings;
    QString m_dummyHash;
};
