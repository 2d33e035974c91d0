#include "adminsessionservice.h"

#include "authservice.h"
#include "clock.h"
#include "database.h"
#include "fieldreader.h"
#include "secrets.h"
#include "serviceerror.h"

#include <QCryptographicHash>
#include <QSqlQuery>

AdminSessionService::SignedIn AdminSessionService::signIn(const QJsonObject& body) {
    FieldReader f(body);
    const QString email = f.requiredString(QStringLiteral("email"), limits::email);
    const QString password = f.requiredString(QStringLiteral("password"), limits::password);
    f.throwIfInvalid();

    const AuthUser user = m_auth.checkCredentials(email, password);
    if (user.role != adminRole || !user.instituteId)
        throw ServiceError(403, QStringLiteral("NOT_AN_ADMINISTRATOR"),
                           QStringLiteral("Only an organisation's administrators can sign in here."));

    const QString sessionId = newOpaqueToken();
    const qint64 now = m_clock.now().toMSecsSinceEpoch();
    m_db.transaction([&] {
        // Sessions that ran out are of no use to anyone; a sign-in sweeps them.
        m_db.exec(QStringLiteral("DELETE FROM admin_sessions WHERE last_seen_at <= ? OR created_at <= ?"),
                  {now - idleLimitMs, now - absoluteLimitMs});
        m_db.exec(QStringLiteral("INSERT INTO admin_sessions (id_hash, account_id, created_at, last_seen_at)"
                                 " VALUES (?, ?, ?, ?)"),
                  {tokenHash(sessionId), user.id, now, now});
    });
    return SignedIn{sessionId, *caller(user.id, sessionId)};
}

std::optional<AdminCaller> AdminSessionService::find(const QString& sessionId) {
    if (sessionId.isEmpty())
        return std::nullopt;
    const qint64 now = m_clock.now().toMSecsSinceEpoch();
    // One statement checks both limits and restarts the idle time, so two processes answering
    // the same session at once cannot revive one that ran out.
    const auto accountId = m_db.scalar(
        QStringLiteral("UPDATE admin_sessions SET last_seen_at = ? WHERE id_hash = ? AND last_seen_at > ?"
                       " AND created_at > ? RETURNING account_id"),
        {now, tokenHash(sessionId), now - idleLimitMs, now - absoluteLimitMs});
    if (!accountId)
        return std::nullopt;
    return caller(accountId->toString(), sessionId);
}

void AdminSessionService::signOut(const AdminCaller& caller) {
    m_db.exec(QStringLiteral("DELETE FROM admin_sessions WHERE id_hash = ?"), {caller.sessionHash});
}

QDateTime AdminSessionService::now() const {
    return m_clock.now();
}

QString AdminSessionService::csrfTokenFor(const QString& sessionId) {
    // A hash of the id under a label of its own: the page can be given it, the id stays HttpOnly.
    const QByteArray digest =
        QCryptographicHash::hash("orvane-admin-csrf:" + sessionId.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(
        digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Suspending or demoting an administrator ends their console sessions at their next call.
std::optional<AdminCaller> AdminSessionService::caller(const QString& accountId, const QString& sessionId) {
    QSqlQuery& q =
        m_db.exec(QStringLiteral("SELECT a.email, a.full_name, a.institute_id, i.code FROM accounts a"
                                 " JOIN institutes i ON i.id = a.institute_id"
                                 " WHERE a.id = ? AND a.role = ? AND a.status = ?"),
                  {accountId, adminRole, AuthService::approved});
    if (!q.next())
        return std::nullopt;
    return AdminCaller{accountId,
                       q.value(0).toString(),
                       q.value(1).toString(),
                       q.value(2).toString(),
                       q.value(3).toString(),
                       tokenHash(sessionId),
                       csrfTokenFor(sessionId)};
}
