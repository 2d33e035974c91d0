#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

class AuthService;
class Clock;
class Database;

// The administrator behind a console call: who, of which organisation, and their session.
struct AdminCaller {
    QString accountId;
    QString email;
    QString fullName;
    QString instituteId;
    QString instituteCode;
    QByteArray sessionHash; // the stored form of the cookie's id
    QString csrfToken;
};

// The console's sessions, kept in the database so any server process can answer them. The
// cookie carries a random id; only its hash is stored, and the CSRF token is derived from the
// id, so nothing a stolen table holds can act as either.
class AdminSessionService {
public:
    static inline const QString adminRole = QStringLiteral("ADMIN");
    static constexpr qint64 idleLimitMs = 30 * 60 * 1000;
    static constexpr qint64 absoluteLimitMs = 12LL * 60 * 60 * 1000;

    AdminSessionService(Database& db, const Clock& clock, AuthService& auth)
        : m_db(db), m_clock(clock), m_auth(auth) {}

    struct SignedIn {
        QString sessionId; // the cookie's value; never stored
        AdminCaller caller;
    };
    // {email, password}: the app's sign-in checks and limit, then the role. Throws the refusal.
    SignedIn signIn(const QJsonObject& body);
    // The live session the cookie's id names, its idle time restarted; nullopt when there is
    // none, it has run out, or its account may no longer administer.
    std::optional<AdminCaller> find(const QString& sessionId);
    void signOut(const AdminCaller& caller);

    static QString csrfTokenFor(const QString& sessionId);
    // The server's now, which the console's "today" follows (a test server's clock may be pinned).
    QDateTime now() const;

private:
    std::optional<AdminCaller> caller(const QString& accountId, const QString& sessionId);

    Database& m_db;
    const Clock& m_clock;
    AuthService& m_auth;
};
