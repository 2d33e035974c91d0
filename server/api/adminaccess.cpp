/*
 * Builds and reads the console's session cookie and decides whether a request may act as an
 * administrator. authorize() takes the session id from the cookie, looks the session up and, for
 * changes, also compares the CSRF token. The same secure flag must be used for setting, reading
 * and clearing, because it selects the cookie's name.
 */
#include "adminaccess.h"

#include "fieldreader.h"
#include "secrets.h"
#include "serviceerror.h"

namespace adminaccess {

QByteArray cookieName(bool secure) {
    return secure ? QByteArrayLiteral("__Host-orvane_admin") : QByteArrayLiteral("orvane_admin");
}

QString sessionIdFrom(const QByteArray& cookieHeader, bool secure) {
    const QByteArray name = cookieName(secure);
    for (const QByteArray& part : cookieHeader.split(';')) {
        const QByteArray pair = part.trimmed();
        const qsizetype equals = pair.indexOf('=');
        // Names are compared whole and the first match wins; a part without "=" or with nothing
        // before it is skipped. The value is cut at limits::token characters.
        if (equals > 0 && pair.left(equals) == name)
            return QString::fromLatin1(pair.mid(equals + 1).left(limits::token));
    }
    return {};
}

QByteArray sessionCookie(const QString& sessionId, bool secure) {
    // Browsers accept a __Host- cookie only with Secure, Path=/ and no Domain attribute.
    return cookieName(secure) + '=' + sessionId.toLatin1() + "; Path=/; HttpOnly; SameSite=Strict" +
           (secure ? "; Secure" : "");
}

QByteArray clearedCookie(bool secure) {
    // Name and path must equal those of sessionCookie(), or the browser would keep the old cookie.
    return cookieName(secure) + "=; Path=/; Max-Age=0; HttpOnly; SameSite=Strict" +
           (secure ? "; Secure" : "");
}

AdminCaller authorize(const ApiRequest& request, AdminSessionService& sessions, bool change) {
    // The cookie is tried first, so an Authorization header matters only when no session is found.
    const auto admin = sessions.find(sessionIdFrom(request.cookie, request.secure));
    if (!admin) {
        // An app's session is no administrator's, whoever holds it.
        if (!request.authorization.isEmpty())
            throw ServiceError(403, QStringLiteral("FORBIDDEN"),
                               QStringLiteral("The console's calls take an administrator's session."));
        throw ServiceError(401, QStringLiteral("UNAUTHORIZED"), QStringLiteral("Sign in to continue."));
    }
    if (change && !constantTimeEquals(request.csrfToken, admin->csrfToken.toLatin1()))
        throw ServiceError(
            403, QStringLiteral("CSRF_TOKEN_MISMATCH"),
            QStringLiteral("The page's session token is missing or out of date. Reload the page."));
    return *admin;
}

} // namespace adminaccess
