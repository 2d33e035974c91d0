/*
 * Signs administrators in and out and tells the console who is signed in. Signing in and asking
 * for the session answer with the same JSON, so the console can take up its state either way; the
 * session id travels in the cookie and is not part of that JSON.
 */
#include "adminaccess.h"
#include "adminroute.h"
#include "jsonreply.h"

namespace {
// The csrfToken goes out here because Routes::handleAdmin has calls other than GET checked for the
// session's token.
QJsonObject whoIsSignedIn(const AdminCaller& admin, const AdminSessionService& sessions) {
    return QJsonObject{
        {QStringLiteral("now"), sessions.now().toString(Qt::ISODateWithMs)},
        {QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), admin.accountId},
                                             {QStringLiteral("email"), admin.email},
                                             {QStringLiteral("fullName"), admin.fullName}}},
        {QStringLiteral("csrfToken"), admin.csrfToken},
    };
}
} // namespace

QList<AdminRoute> adminSessionRoutes(AdminServices& s) {
    auto* sessions = &s.sessions;
    return {
        {"POST", QStringLiteral("admin/session"), false,
         [sessions](const AdminCall& call) {
             const auto signedIn = sessions->signIn(call.body);
             ApiReply reply = json(whoIsSignedIn(signedIn.caller, *sessions));
             reply.headers.append(
                 {"Set-Cookie", adminaccess::sessionCookie(signedIn.sessionId, call.request.secure)});
             return reply;
         }},
        {"GET", QStringLiteral("admin/session"), true,
         [sessions](const AdminCall& call) { return json(whoIsSignedIn(*call.admin, *sessions)); }},
        {"DELETE", QStringLiteral("admin/session"), true,
         [sessions](const AdminCall& call) {
             // If this throws, the reply below is never built, so the client gets no cookie that
             // clears the old one.
             sessions->signOut(*call.admin);
             ApiReply reply = json(QJsonObject{{QStringLiteral("message"), QStringLiteral("Signed out.")}});
             reply.headers.append({"Set-Cookie", adminaccess::clearedCookie(call.request.secure)});
             return reply;
         }},
    };
}
