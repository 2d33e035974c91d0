#include "authservice.h"

#include "clientgroup.h"
#include "clock.h"
#include "database.h"
#include "fieldreader.h"
#include "logger.h"
#include "notices.h"
#include "office.h"
#include "outbox.h"
#include "serviceerror.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace {
const QString verifyPurpose = QStringLiteral("VERIFY_EMAIL");
const QString resetPurpose = QStringLiteral("RESET_PASSWORD");
const QString employeeRole = QStringLiteral("EMPLOYEE");

const QString accountColumns = QStringLiteral(
    "id, email, full_name, phone, password_hash, role, status, email_verified, institute_id, office_id");

QString newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

std::optional<QString> optionalText(const QVariant& v) {
    if (v.isNull())
        return std::nullopt;
    return v.toString();
}

QVariant nullable(const std::optional<QString>& text) {
    return text ? QVariant(*text) : QVariant(QMetaType::fromType<QString>());
}

// The app lets every Unicode decimal digit into its code field; compare them as 0-9.
std::optional<QString> sixDigitCode(const QString& text) {
    if (text.size() != 6)
        return std::nullopt;
    QString digits;
    for (const QChar c : text) {
        if (!c.isDigit())
            return std::nullopt;
        digits.append(QChar(u'0' + c.digitValue()));
    }
    return digits;
}

bool isPhoneNumber(const QString& phone) {
    static const QRegularExpression pattern(QStringLiteral(R"(^\+?[0-9 ().-]+$)"));
    static const QRegularExpression digit(QStringLiteral("[0-9]"));
    return pattern.match(phone).hasMatch() && phone.count(digit) >= 3;
}

[[noreturn]] void unauthorized() {
    throw ServiceError(401, QStringLiteral("UNAUTHORIZED"), QStringLiteral("Sign in to continue."));
}

[[noreturn]] void refreshRefused(const QString& code) {
    throw ServiceError(401, code, QStringLiteral("Session expired. Please sign in again."));
}
} // namespace

AuthUser AuthService::Account::user() const {
    AuthUser u;
    u.id = id;
    u.fullName = fullName;
    u.email = email;
    u.phone = phone;
    u.role = role;
    u.status = status;
    u.instituteId = instituteId;
    u.officeLocationId = officeId;
    return u;
}

AuthService::AuthService(Database& db, const Clock& clock, Logger& log, PasswordHasher hasher,
                         AuthSettings settings)
    : m_db(db), m_clock(clock), m_log(log), m_hasher(hasher), m_settings(settings) {}

qint64 AuthService::nowMs() const {
    return m_clock.now().toMSecsSinceEpoch();
}

std::optional<AuthService::Account> AuthService::findByEmail(const QString& email) {
    QSqlQuery& q = m_db.exec(QStringLiteral("SELECT %1 FROM accounts WHERE email = ?").arg(accountColumns),
                             {normalizedEmail(email)});
    if (!q.next())
        return std::nullopt;
    return Account{q.value(0).toString(),    q.value(1).toString(), q.value(2).toString(),
                   optionalText(q.value(3)), q.value(4).toString(), q.value(5).toString(),
                   q.value(6).toString(),    q.value(7).toBool(),   optionalText(q.value(8)),
                   optionalText(q.value(9))};
}

std::optional<AuthService::Account> AuthService::findById(const QString& id) {
    const auto email = m_db.scalar(QStringLiteral("SELECT email FROM accounts WHERE id = ?"), {id});
    if (!email)
        return std::nullopt;
    return findByEmail(email->toString());
}

// A new code voids every earlier one of the account, so only the latest can ever be used.
// With a pause, no code is sent within it of the last one: decided under the account's lock, so
// requests reaching two processes at once send one code, and `wait` says how long is left.
std::optional<QString> AuthService::issueCode(const Account& account, const QString& purpose,
                                              std::optional<qint64>* wait) {
    const QString code = newNumericCode();
    const QByteArray salt = randomBytes(16);
    const qint64 now = nowMs();
    const bool sent = m_db.transaction([&] {
        m_db.lockAccount(account.id);
        if (wait) {
            *wait = std::nullopt;
            if (const auto since = msSinceLastCode(account.id); since && *since < resendCooldownMs) {
                *wait = resendCooldownMs - *since;
                return false;
            }
        }
        m_db.exec(
            QStringLiteral("UPDATE codes SET state = 'VOIDED' WHERE account_id = ? AND state = 'ACTIVE'"),
            {account.id});
        m_db.exec(
            QStringLiteral("INSERT INTO codes (account_id, purpose, salt, code_hash, created_at, expires_at)"
                           " VALUES (?, ?, ?, ?, ?, ?)"),
            {account.id, purpose, salt, codeHash(salt, code), now, now + codeLifetimeMs});
        // The mail commits with the code, or neither does.
        if (m_settings.mailCodes)
            outbox::enqueue(m_db,
                            notices::code(purpose == resetPurpose ? notices::CodePurpose::resetPassword
                                                                  : notices::CodePurpose::verifyEmail,
                                          organisationName(account), account.email, account.fullName, code,
                                          codeLifetimeMs),
                            QDateTime::currentMSecsSinceEpoch());
        return true;
    });
    if (!sent)
        return std::nullopt;
    if (!m_settings.mailCodes)
        m_log.codeSent(account.email, code);
    else if (m_settings.mailQueued)
        m_settings.mailQueued();
    return code;
}

QString AuthService::organisationName(const Account& account) {
    if (account.instituteId)
        if (const auto name = m_db.scalar(QStringLiteral("SELECT name FROM institutes WHERE id = ?"),
                                          {*account.instituteId}))
            return name->toString();
    return {};
}

std::optional<qint64> AuthService::msSinceLastCode(const QString& accountId) {
    const auto last =
        m_db.scalar(QStringLiteral("SELECT MAX(created_at) FROM codes WHERE account_id = ?"), {accountId});
    if (!last || last->isNull())
        return std::nullopt;
    return nowMs() - last->toLongLong();
}

// Every refusal of a code reads the same, whether the address is unknown, has no code, or the
// code is wrong, old or used: the answer tells nobody who is registered. Each check takes its
// attempt, per address (registered or not) and per client, in committed statements of their own
// before the code is compared: of any number of checks at once, on any processes, no more than
// the limit are ever compared, and the refusal that follows does not roll the count back.
void AuthService::checkCode(const QString& email, const QString& purpose, const QString& code,
                            const QString& client) {
    const QString address = normalizedEmail(email);
    const qint64 now = nowMs();
    const QString addressKey = QStringLiteral("email:") + address;
    const QString clientKey = QStringLiteral("client:") + clientGroup(client);
    const int attempt = takeCodeAttempt(addressKey, now);
    const int clientAttempt = takeCodeAttempt(clientKey, now);
    if (attempt > maxCodeAttempts || clientAttempt > maxCodeAttemptsPerClient)
        throw ServiceError(429, QStringLiteral("TOO_MANY_ATTEMPTS"),
                           QStringLiteral("Too many wrong codes. Ask for a new code."));

    const auto account = findByEmail(address);
    if (account) {
        QSqlQuery& q = m_db.exec(QStringLiteral("SELECT id, purpose, salt, code_hash, expires_at, state"
                                                " FROM codes WHERE account_id = ? ORDER BY id DESC LIMIT 1"),
                                 {account->id});
        if (q.next() && q.value(1).toString() == purpose &&
            q.value(5).toString() == QLatin1String("ACTIVE") && q.value(4).toLongLong() > now &&
            constantTimeEquals(codeHash(q.value(2).toByteArray(), code), q.value(3).toByteArray())) {
            const qint64 id = q.value(0).toLongLong();
            // Only one of two checks of the same code at once (on two processes) may use it.
            QSqlQuery& used = m_db.exec(
                QStringLiteral("UPDATE codes SET state = 'USED' WHERE id = ? AND state = 'ACTIVE'"), {id});
            if (used.numRowsAffected() == 1) {
                // Only wrong codes count: the attempts this check took are given back.
                m_db.exec(QStringLiteral("UPDATE code_check_failures SET failures = failures - 1"
                                         " WHERE key IN (?, ?) AND failures > 0"),
                          {addressKey, clientKey});
                return;
            }
        }
    }

    if (attempt >= maxCodeAttempts) {
        if (account) // the code is spent: only a new one can be used now
            m_db.exec(
                QStringLiteral("UPDATE codes SET state = 'LOCKED' WHERE account_id = ? AND state = 'ACTIVE'"),
                {account->id});
        throw ServiceError(429, QStringLiteral("TOO_MANY_ATTEMPTS"),
                           QStringLiteral("Too many wrong codes. Ask for a new code."));
    }
    throw ServiceError(400, QStringLiteral("INVALID_CODE"),
                       QStringLiteral("That code is not valid. Ask for a new code."));
}

// One statement that reads and writes the count, so attempts taken at the same moment, on two
// workers or two processes, each get a number of their own. A window that is over starts again
// at one.
int AuthService::takeCodeAttempt(const QString& key, qint64 now) {
    const auto failures = m_db.scalar(
        QStringLiteral("INSERT INTO code_check_failures (key, failures, window_started_at) VALUES (?, 1, ?)"
                       " ON CONFLICT (key) DO UPDATE SET"
                       " failures = CASE WHEN ? - code_check_failures.window_started_at < ?"
                       " THEN code_check_failures.failures + 1 ELSE 1 END,"
                       " window_started_at = CASE WHEN ? - code_check_failures.window_started_at < ?"
                       " THEN code_check_failures.window_started_at ELSE excluded.window_started_at END"
                       " RETURNING failures"),
        {key, now, now, codeFailureWindowMs, now, codeFailureWindowMs});
    return failures ? failures->toInt() : 1;
}

SignupResponse AuthService::signup(const QJsonObject& body) {
    FieldReader f(body);
    const QString fullName = f.requiredString(QStringLiteral("fullName"), limits::fullName).trimmed();
    const QString email = f.requiredString(QStringLiteral("email"), limits::email);
    const auto phone = f.optionalString(QStringLiteral("phone"), limits::phone);
    const QString password = f.requiredString(QStringLiteral("password"), limits::password);
    const auto deviceId = f.optionalString(QStringLiteral("deviceId"), limits::device);
    const auto deviceModel = f.optionalString(QStringLiteral("deviceModel"), limits::device);
    const auto osVersion = f.optionalString(QStringLiteral("osVersion"), limits::device);
    const auto instituteCode = f.optionalString(QStringLiteral("instituteCode"), limits::instituteCode);
    if (hasControlCharacters(fullName))
        f.fail(QStringLiteral("fullName must not contain control characters"));
    if (!email.isEmpty() && !isEmailAddress(normalizedEmail(email)))
        f.fail(QStringLiteral("email must be an email address"));
    if (phone && !isPhoneNumber(*phone))
        f.fail(QStringLiteral("phone must be a phone number"));
    if (!password.isEmpty())
        for (const QString& problem : passwordProblems(password, QStringLiteral("password")))
            f.fail(problem);
    for (const auto* device : {&deviceId, &deviceModel, &osVersion})
        if (*device && hasControlCharacters(**device))
            f.fail(QStringLiteral("device details must not contain control characters"));
    f.throwIfInvalid();

    std::optional<QString> instituteId;
    std::optional<QString> officeId;
    if (instituteCode) {
        QSqlQuery& q =
            m_db.exec(m_db.dialect(QStringLiteral("SELECT id FROM institutes WHERE code = ?"),
                                   QStringLiteral("SELECT id FROM institutes WHERE lower(code) = lower(?)")),
                      {instituteCode->trimmed()});
        if (!q.next())
            throw ServiceError(400, QStringLiteral("UNKNOWN_INSTITUTE"),
                               QStringLiteral("No organisation has that company code."));
        instituteId = q.value(0).toString();
        // PostgreSQL has no rowid: offices of one position are told apart by id there.
        QSqlQuery& office = m_db.exec(
            m_db.dialect(
                QStringLiteral(
                    "SELECT id FROM offices WHERE institute_id = ? ORDER BY position, rowid LIMIT 1"),
                QStringLiteral(
                    "SELECT id FROM offices WHERE institute_id = ? ORDER BY position, id LIMIT 1")),
            {*instituteId});
        if (office.next())
            officeId = office.value(0).toString();
    }
    const QString address = normalizedEmail(email);
    if (findByEmail(address))
        throw ServiceError(409, QStringLiteral("EMAIL_TAKEN"),
                           QStringLiteral("An account with that email already exists."));

    const QDateTime now = m_clock.now();
    QDate startDate = now.date();
    if (officeId)
        if (const auto office = Office::load(m_db, *officeId))
            startDate = office->localDate(now);
    Account account{newId(),      address, fullName, phone,       m_hasher.hash(password),
                    employeeRole, pending, false,    instituteId, officeId};
    m_db.exec(QStringLiteral("INSERT INTO accounts (id, email, full_name, phone, password_hash, role, status,"
                             " email_verified, institute_id, office_id, device_id, device_model, os_version,"
                             " created_at, start_date) VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?)"),
              {account.id, account.email, account.fullName, nullable(account.phone), account.passwordHash,
               account.role, account.status, nullable(instituteId), nullable(officeId), nullable(deviceId),
               nullable(deviceModel), nullable(osVersion), now.toMSecsSinceEpoch(),
               startDate.toString(dayFormat)});
    const QString code = *issueCode(account, verifyPurpose);

    SignupResponse r;
    r.message =
        QStringLiteral("Account created. Enter the code sent to your email to verify it; an administrator "
                       "then approves the account.");
    r.status = account.status;
    r.emailVerified = false;
    r.employeeId = account.id;
    r.email = account.email;
    if (m_settings.discloseCodes)
        r.demoCode = code;
    return r;
}

MessageResponse AuthService::verifyOtp(const QJsonObject& body, const QString& client) {
    FieldReader f(body);
    const QString email = f.requiredString(QStringLiteral("email"), limits::email);
    const QString codeText = f.requiredString(QStringLiteral("code"), limits::code);
    const auto code = sixDigitCode(codeText);
    if (!codeText.isEmpty() && !code)
        f.fail(QStringLiteral("code must be 6 digits"));
    f.throwIfInvalid();

    checkCode(email, verifyPurpose, *code, client);
    const auto account = findByEmail(email);
    if (!account) // deleted in between
        throw ServiceError(400, QStringLiteral("INVALID_CODE"),
                           QStringLiteral("That code is not valid. Ask for a new code."));
    m_db.exec(QStringLiteral("UPDATE accounts SET email_verified = 1 WHERE id = ?"), {account->id});

    MessageResponse r;
    r.message = QStringLiteral("Email verified. An administrator will approve your account.");
    r.emailVerified = true;
    r.status = account->status;
    return r;
}

MessageResponse AuthService::resendOtp(const QJsonObject& body) {
    FieldReader f(body);
    const QString email = f.requiredString(QStringLiteral("email"), limits::email);
    if (!email.isEmpty() && !isEmailAddress(normalizedEmail(email)))
        f.fail(QStringLiteral("email must be an email address"));
    f.throwIfInvalid();

    MessageResponse r;
    r.message = QStringLiteral("If that address is waiting for a code, a new code was sent.");
    const auto account = findByEmail(email);
    if (!account)
        return r;
    // The new code serves the flow the latest one served: a pending reset, else verification.
    const auto latestPurpose =
        m_db.scalar(QStringLiteral("SELECT purpose FROM codes WHERE account_id = ? ORDER BY id DESC LIMIT 1"),
                    {account->id});
    QString purpose;
    if (latestPurpose && latestPurpose->toString() == resetPurpose)
        purpose = resetPurpose;
    else if (!account->emailVerified)
        purpose = verifyPurpose;
    else
        return r;
    // Inside the resend pause nothing new is sent, silently: a refusal would tell that the address
    // is registered, which every other answer here keeps to itself.
    std::optional<qint64> wait;
    const auto code = issueCode(*account, purpose, &wait);
    if (code && m_settings.discloseCodes)
        r.demoCode = *code;
    return r;
}

MessageResponse AuthService::forgotPassword(const QJsonObject& body) {
    FieldReader f(body);
    const QString email = f.requiredString(QStringLiteral("email"), limits::email);
    if (!email.isEmpty() && !isEmailAddress(normalizedEmail(email)))
        f.fail(QStringLiteral("email must be an email address"));
    f.throwIfInvalid();

    // One answer for every address; a request inside the resend pause sends nothing new, silently,
    // since a refusal here would tell that the address is registered.
    MessageResponse r;
    r.message = QStringLiteral("If that email is registered, a code was sent.");
    const auto account = findByEmail(email);
    if (!account)
        return r;
    std::optional<qint64> wait;
    const auto code = issueCode(*account, resetPurpose, &wait);
    if (code && m_settings.discloseCodes)
        r.demoCode = *code;
    return r;
}

MessageResponse AuthService::resetPassword(const QJsonObject& body, const QString& client) {
    FieldReader f(body);
    const QString email = f.requiredString(QStringLiteral("email"), limits::email);
    const QString codeText = f.requiredString(QStringLiteral("code"), limits::code);
    const QString newPassword = f.requiredString(QStringLiteral("newPassword"), limits::password);
    const auto code = sixDigitCode(codeText);
    if (!codeText.isEmpty() && !code)
        f.fail(QStringLiteral("code must be 6 digits"));
    if (!newPassword.isEmpty())
        for (const QString& problem : passwordProblems(newPassword, QStringLiteral("newPassword")))
            f.fail(problem);
    f.throwIfInvalid();

    checkCode(email, resetPurpose, *code, client);
    const auto account = findByEmail(email);
    if (!account) // deleted in between
        throw ServiceError(400, QStringLiteral("INVALID_CODE"),
                           QStringLiteral("That code is not valid. Ask for a new code."));
    const QString hash = m_hasher.hash(newPassword);
    m_db.transaction([&] {
        // The code arrived by email, which proves the address as well as verify-otp would.
        m_db.exec(QStringLiteral("UPDATE accounts SET password_hash = ?, email_verified = 1 WHERE id = ?"),
                  {hash, account->id});
        m_db.exec(QStringLiteral("DELETE FROM sign_in_failures WHERE email = ?"), {account->email});
        revokeSessions(account->id);
    });

    MessageResponse r;
    r.message = QStringLiteral("Password updated. Sign in with your new password.");
    r.emailVerified = true;
    r.status = account->status;
    return r;
}

bool AuthService::verifyPasswordOrDummy(const std::optional<Account>& account, const QString& password) {
    if (account)
        return m_hasher.verify(password, account->passwordHash);
    // Spend the same work on an unknown address, so timing does not tell it apart.
    if (m_dummyHash.isEmpty())
        m_dummyHash = m_hasher.hash(newOpaqueToken());
    m_hasher.verify(password, m_dummyHash);
    return false;
}

LoginResponse AuthService::login(const QJsonObject& body) {
    FieldReader f(body);
    const QString email = f.requiredString(QStringLiteral("email"), limits::email);
    const QString password = f.requiredString(QStringLiteral("password"), limits::password);
    const auto deviceId = f.optionalString(QStringLiteral("deviceId"), limits::device);
    f.throwIfInvalid();

    const AuthUser user = checkCredentials(email, password);
    const QString sessionId = newId();
    const qint64 now = nowMs();
    const TokenPair pair = m_db.transaction([&] {
        m_db.exec(QStringLiteral(
                      "INSERT INTO sessions (id, account_id, device_id, created_at) VALUES (?, ?, ?, ?)"),
                  {sessionId, user.id, nullable(deviceId), now});
        return issueTokens(sessionId);
    });
    LoginResponse r;
    r.accessToken = pair.accessToken;
    r.refreshToken = pair.refreshToken;
    r.user = user;
    return r;
}

AuthUser AuthService::checkCredentials(const QString& email, const QString& password) {
    const QString address = normalizedEmail(email);
    const qint64 now = nowMs();
    takeSignInAttempt(address, now);
    const auto account = findByEmail(address);
    if (!verifyPasswordOrDummy(account, password)) {
        throw ServiceError(401, QStringLiteral("INVALID_CREDENTIALS"),
                           QStringLiteral("Incorrect email or password."));
    }
    m_db.exec(QStringLiteral("DELETE FROM sign_in_failures WHERE email = ?"), {address});

    if (!account->emailVerified)
        throw ServiceError(403, QStringLiteral("EMAIL_NOT_VERIFIED"),
                           QStringLiteral("Verify your email address before signing in."));
    if (account->status == pending)
        throw ServiceError(403, QStringLiteral("ACCOUNT_PENDING"),
                           QStringLiteral("Your account is waiting for an administrator's approval."));
    if (account->status == rejected)
        throw ServiceError(403, QStringLiteral("ACCOUNT_REJECTED"),
                           QStringLiteral("Your account request was rejected."));
    if (account->status != approved)
        throw ServiceError(403, QStringLiteral("ACCOUNT_SUSPENDED"),
                           QStringLiteral("Your account is suspended. Contact your administrator."));
    return account->user();
}

TokenPair AuthService::issueTokens(const QString& sessionId) {
    TokenPair pair;
    pair.accessToken = newOpaqueToken();
    pair.refreshToken = newOpaqueToken();
    const qint64 now = nowMs();
    m_db.exec(
        QStringLiteral("INSERT INTO access_tokens (token_hash, session_id, expires_at) VALUES (?, ?, ?)"),
        {tokenHash(pair.accessToken), sessionId, now + m_settings.accessTtlSeconds * 1000});
    m_db.exec(QStringLiteral("INSERT INTO refresh_tokens (token_hash, session_id, created_at, expires_at)"
                             " VALUES (?, ?, ?, ?)"),
              {tokenHash(pair.refreshToken), sessionId, now, now + refreshLifetimeMs});
    return pair;
}

void AuthService::revokeSessions(const QString& accountId, const QString& keep) {
    endSessions(m_db, accountId, nowMs(), keep);
}

void AuthService::endSessions(Database& db, const QString& accountId, qint64 nowMs, const QString& keep) {
    db.exec(QStringLiteral("UPDATE access_tokens SET revoked = 1 WHERE session_id IN"
                           " (SELECT id FROM sessions WHERE account_id = ? AND id <> COALESCE(?, ''))"),
            {accountId, keep});
    db.exec(QStringLiteral("UPDATE sessions SET revoked_at = ? WHERE account_id = ? AND id <> COALESCE(?, '')"
                           " AND revoked_at IS NULL"),
            {nowMs, accountId, keep});
}

// Takes the attempt before the password is compared, in one statement, so that of any number of
// attempts at once, on any processes, no more than the limit are ever compared; a wrong password
// then leaves its attempt counted, a right one clears the count. The attempt that reaches the
// limit locks the address at once (a right password clears that lock too), every later one is
// refused. A lockout that is over starts a fresh count.
void AuthService::takeSignInAttempt(const QString& address, qint64 now) {
    QSqlQuery& q = m_db.exec(
        QStringLiteral("INSERT INTO sign_in_failures (email, failures, locked_until) VALUES (?, 1, NULL)"
                       " ON CONFLICT (email) DO UPDATE SET"
                       " failures = CASE WHEN sign_in_failures.locked_until <= ? THEN 1"
                       " ELSE sign_in_failures.failures + 1 END,"
                       " locked_until = CASE WHEN sign_in_failures.locked_until <= ? THEN NULL"
                       " WHEN sign_in_failures.locked_until IS NULL AND sign_in_failures.failures + 1 >= ?"
                       " THEN ? ELSE sign_in_failures.locked_until END"
                       " RETURNING failures, locked_until"),
        {address, now, now, maxFailedSignIns, now + lockoutMs});
    if (!q.next())
        throw DatabaseError("the sign-in attempt was not counted");
    const int attempt = q.value(0).toInt();
    const qint64 lockedUntil = q.value(1).isNull() ? now + lockoutMs : q.value(1).toLongLong();
    q.finish();
    if (attempt > maxFailedSignIns) {
        const qint64 minutes = (std::max(lockedUntil - now, qint64(0)) + 59'999) / 60'000;
        throw ServiceError(429, QStringLiteral("TOO_MANY_ATTEMPTS"),
                           QStringLiteral("Too many failed sign-ins. Try again in %1 minutes.").arg(minutes));
    }
}

TokenPair AuthService::refresh(const QJsonObject& body) {
    FieldReader f(body);
    const QString token = f.requiredString(QStringLiteral("refreshToken"), limits::token);
    f.throwIfInvalid();

    const qint64 now = nowMs();
    QSqlQuery& q =
        m_db.exec(QStringLiteral("SELECT r.session_id, r.expires_at, r.used_at, s.revoked_at, a.status"
                                 " FROM refresh_tokens r JOIN sessions s ON s.id = r.session_id"
                                 " JOIN accounts a ON a.id = s.account_id WHERE r.token_hash = ?"),
                  {tokenHash(token)});
    if (!q.next())
        refreshRefused(QStringLiteral("INVALID_REFRESH_TOKEN"));
    const QString sessionId = q.value(0).toString();
    // A rotated token came back: someone holds a copy. End the whole session, the live access
    // token included, so neither holder keeps it.
    const auto endSession = [&] {
        m_db.transaction([&] {
            m_db.exec(QStringLiteral("UPDATE access_tokens SET revoked = 1 WHERE session_id = ?"),
                      {sessionId});
            m_db.exec(
                QStringLiteral("UPDATE sessions SET revoked_at = ? WHERE id = ? AND revoked_at IS NULL"),
                {now, sessionId});
        });
        refreshRefused(QStringLiteral("REFRESH_TOKEN_REUSED"));
    };
    if (!q.value(2).isNull())
        endSession();
    if (!q.value(3).isNull() || q.value(1).toLongLong() <= now || q.value(4).toString() != approved)
        refreshRefused(QStringLiteral("INVALID_REFRESH_TOKEN"));

    // The token is spent by one statement: of two refreshes with it at once, on any processes,
    // one rotates and the other is the reuse.
    const auto pair = m_db.transaction([&]() -> std::optional<TokenPair> {
        QSqlQuery& spent = m_db.exec(
            QStringLiteral("UPDATE refresh_tokens SET used_at = ? WHERE token_hash = ? AND used_at IS NULL"),
            {now, tokenHash(token)});
        if (spent.numRowsAffected() != 1)
            return std::nullopt;
        m_db.exec(QStringLiteral("UPDATE access_tokens SET revoked = 1 WHERE session_id = ?"), {sessionId});
        return issueTokens(sessionId);
    });
    if (!pair)
        endSession();
    return *pair;
}

void AuthService::refuseSession() {
    unauthorized();
}

// The token is looked up on its own, first, by its key: joined like the other tables, it left
// PostgreSQL free to start from the accounts instead, which it does while it has no statistics.
const QString AuthService::liveSessionFrom =
    QStringLiteral(" FROM sessions s JOIN accounts a ON a.id = s.account_id");
const QString AuthService::liveSessionWhere =
    QStringLiteral(" WHERE s.id = (SELECT t.session_id FROM access_tokens t"
                   " WHERE t.token_hash = ? AND t.revoked = 0 AND t.expires_at > ?)"
                   " AND s.revoked_at IS NULL AND a.status = ?");

QVariantList AuthService::liveSessionParameters(const QByteArray& authorizationHeader) const {
    static const QByteArray scheme = "bearer ";
    if (authorizationHeader.size() <= scheme.size() ||
        authorizationHeader.size() > scheme.size() + limits::token ||
        !authorizationHeader.left(scheme.size()).toLower().startsWith(scheme))
        unauthorized();
    const QString token = QString::fromLatin1(authorizationHeader.mid(scheme.size()).trimmed());
    return {tokenHash(token), nowMs(), approved};
}

Caller AuthService::authenticate(const QByteArray& authorizationHeader) {
    QSqlQuery& q = m_db.exec(QStringLiteral("SELECT s.account_id, s.id") + liveSessionFrom + liveSessionWhere,
                             liveSessionParameters(authorizationHeader));
    if (!q.next())
        unauthorized();
    return Caller{q.value(0).toString(), q.value(1).toString()};
}

AuthUser AuthService::me(const QString& accountId) {
    const auto account = findById(accountId);
    if (!account)
        unauthorized();
    return account->user();
}

MessageResponse AuthService::changePassword(const Caller& caller, const QJsonObject& body) {
    FieldReader f(body);
    const QString current = f.requiredString(QStringLiteral("currentPassword"), limits::password);
    const QString newPassword = f.requiredString(QStringLiteral("newPassword"), limits::password);
    if (!newPassword.isEmpty())
        for (const QString& problem : passwordProblems(newPassword, QStringLiteral("newPassword")))
            f.fail(problem);
    f.throwIfInvalid();

    const auto account = findById(caller.accountId);
    if (!account)
        unauthorized();
    // A stolen session must not become a way round the sign-in limit to guess the password.
    takeSignInAttempt(account->email, nowMs());
    // Two changes at once are ordered by the account's row: each is judged against the password
    // stored when it takes the row, so the second is judged against the one the first set. The
    // hashing is done outside the lock; a change that finds the stored hash moved on judges again.
    QString judged = account->passwordHash;
    for (;;) {
        // Not 401: the session is fine, only the typed password is wrong.
        if (!m_hasher.verify(current, judged))
            throw ServiceError(400, QStringLiteral("INVALID_PASSWORD"),
                               QStringLiteral("The current password is not correct."));
        const QString hash = m_hasher.hash(newPassword);
        const std::optional<QString> movedOn = m_db.transaction([&]() -> std::optional<QString> {
            m_db.lockAccount(account->id);
            const auto stored =
                m_db.scalar(QStringLiteral("SELECT password_hash FROM accounts WHERE id = ?"), {account->id});
            if (!stored)
                unauthorized();
            if (stored->toString() != judged)
                return stored->toString();
            // A change that ended this session first leaves it nothing to change.
            const auto revoked = m_db.scalar(QStringLiteral("SELECT revoked_at FROM sessions WHERE id = ?"),
                                             {caller.sessionId});
            if (!revoked || !revoked->isNull())
                unauthorized();
            m_db.exec(QStringLiteral("UPDATE accounts SET password_hash = ? WHERE id = ?"),
                      {hash, account->id});
            m_db.exec(QStringLiteral("DELETE FROM sign_in_failures WHERE email = ?"), {account->email});
            // Whoever else holds a session of the account signed in with the old password.
            revokeSessions(account->id, caller.sessionId);
            return std::nullopt;
        });
        if (!movedOn)
            break;
        judged = *movedOn;
    }
    MessageResponse r;
    r.message = QStringLiteral("Password changed.");
    return r;
}
