#pragma once

#include "adminsessionservice.h"
#include "routes.h"

#include <QByteArray>
#include <QString>

// The console's session cookie and what every console call must bring. Over https (directly or
// behind a trusted proxy that says so) the cookie is Secure and carries the __Host- prefix, so
// no plain-http page or sibling domain can set or read it.
namespace adminaccess {
QByteArray cookieName(bool secure);
// The cookie's value in a Cookie header, or empty.
QString sessionIdFrom(const QByteArray& cookieHeader, bool secure);
QByteArray sessionCookie(const QString& sessionId, bool secure);
QByteArray clearedCookie(bool secure);

// The administrator behind the request. Refusals: an app's bearer token is 403, no live session
// 401, and a change (`change`) whose X-CSRF-Token does not match the session 403.
AdminCaller authorize(const ApiRequest& request, AdminSessionService& sessions, bool change);
} // namespace adminaccess
