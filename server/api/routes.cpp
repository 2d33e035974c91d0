/*
 * Maps each request to a handler and turns the outcome into a reply. Calls enter at answer, which
 * runs handle inside its catch blocks; handle passes paths under admin/ to handleAdmin and looks
 * up the rest in m_routes. Both go through their table in the same order: path, method, session,
 * body, handler. Failures thrown on the way become error replies in answer, while a wrong method
 * gets its 405 directly. The constructor fills both tables.
 */
#include "routes.h"

#include "adminaccess.h"
#include "adminroute.h"
#include "jsonreply.h"

#include "attendanceservice.h"
#include "authservice.h"
#include "database.h"
#include "logger.h"
#include "readiness.h"
#include "requestbody.h"
#include "serviceerror.h"
#include "todayreply.h"

#include <QJsonArray>
#include <QJsonDocument>

Routes::Routes(AuthService& auth, AttendanceService& attendance, Readiness& readiness, AdminServices admin)
    : m_auth(auth), m_admin(admin) {
    // The handlers keep these pointers for as long as the table exists, so the three services must
    // outlive this object.
    auto* a = &auth;
    auto* t = &attendance;
    auto* ready = &readiness;
    // The bool after the path says whether the call needs a session. The optional one at the end
    // says that the handler finds the session itself, which makes handle skip authenticate.
    m_routes = {
        // The HTTP thread answers this one itself (see ApiServer); listed so its other methods are 405.
        {"GET", QStringLiteral("health"), false,
         [](const ApiRequest&, const Caller&, const QJsonObject&) {
             return json(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}});
         }},
        {"GET", QStringLiteral("ready"), false,
         [ready](const ApiRequest&, const Caller&, const QJsonObject&) { return json(ready->check()); }},
        {"POST", QStringLiteral("auth/signup"), false,
         [a](const ApiRequest&, const Caller&, const QJsonObject& b) {
             return json(a->signup(b).toJson(), 201);
         }},
        {"POST", QStringLiteral("auth/verify-otp"), false,
         [a](const ApiRequest& r, const Caller&, const QJsonObject& b) {
             return json(a->verifyOtp(b, r.client).toJson());
         }},
        {"POST", QStringLiteral("auth/resend-otp"), false,
         [a](const ApiRequest&, const Caller&, const QJsonObject& b) {
             return json(a->resendOtp(b).toJson());
         }},
        {"POST", QStringLiteral("auth/forgot-password"), false,
         [a](const ApiRequest&, const Caller&, const QJsonObject& b) {
             return json(a->forgotPassword(b).toJson());
         }},
        {"POST", QStringLiteral("auth/reset-password"), false,
         [a](const ApiRequest& r, const Caller&, const QJsonObject& b) {
             return json(a->resetPassword(b, r.client).toJson());
         }},
        {"POST", QStringLiteral("auth/login"), false,
         [a](const ApiRequest&, const Caller&, const QJsonObject& b) { return json(a->login(b).toJson()); }},
        {"POST", QStringLiteral("auth/refresh"), false,
         [a](const ApiRequest&, const Caller&, const QJsonObject& b) {
             return json(a->refresh(b).toJson());
         }},
        {"GET", QStringLiteral("auth/me"), true,
         [a](const ApiRequest&, const Caller& caller, const QJsonObject&) {
             return json(a->me(caller.accountId).toJson());
         }},
        {"POST", QStringLiteral("auth/change-password"), true,
         [a](const ApiRequest&, const Caller& caller, const QJsonObject& b) {
             return json(a->changePassword(caller, b).toJson());
         }},
        {"GET", QStringLiteral("attendance/today"), true,
         [a, t](const ApiRequest& r, const Caller&, const QJsonObject&) {
             // The lookup starts from the session's own parameters, as handle has not
             // authenticated this call. The handler is therefore given an empty Caller, whose
             // accountId must not be used here.
             const auto today = t->todayOfSession(a->liveSessionParameters(r.authorization));
             if (!today)
                 return optionalJson(today);
             // todayReplyBody gives the finished bytes, so json() is not needed; the empty case
             // above has already answered null.
             ApiReply reply;
             reply.body = todayReplyBody(*today);
             return reply;
         },
         true},
        {"GET", QStringLiteral("attendance/distance"), true,
         [t](const ApiRequest& r, const Caller& caller, const QJsonObject&) {
             return optionalJson(t->distance(caller.accountId, r.query));
         }},
        {"POST", QStringLiteral("attendance/punch"), true,
         [t](const ApiRequest&, const Caller& caller, const QJsonObject& b) {
             return json(t->punch(caller.accountId, b).toJson());
         }},
        {"GET", QStringLiteral("attendance/me"), true,
         [t](const ApiRequest&, const Caller& caller, const QJsonObject&) {
             QJsonArray list;
             for (const AttendanceRecord& record : t->history(caller.accountId))
                 list.append(AttendanceService::encode(record));
             return json(list);
         }},
        {"GET", QStringLiteral("attendance/me/summary"), true,
         [t](const ApiRequest& r, const Caller& caller, const QJsonObject&) {
             return json(t->summary(caller.accountId, r.query).toJson());
         }},
    };
    // The tables get m_admin, not the parameter, because their handlers keep pointers taken from
    // it after the constructor has returned.
    for (const auto& table :
         {adminSessionRoutes, adminAccountRoutes, adminOfficeRoutes, adminAttendanceRoutes, adminAuditRoutes})
        m_adminRoutes += table(m_admin);
}

Routes::~Routes() = default;

ApiReply Routes::handle(const ApiRequest& request) {
    // Tested before the table is searched, so a path under admin/ never reaches m_routes.
    if (request.path.startsWith(QLatin1String("admin/")))
        return handleAdmin(request);
    // Collects the methods of entries whose path matches. If it is still empty after the loop, the
    // path is unknown and the answer is 404, not 405.
    QByteArray allowed;
    // HEAD is GET without the body; the transport leaves the body out.
    const QByteArray method = request.method == "HEAD" ? QByteArrayLiteral("GET") : request.method;
    for (const Route& route : m_routes) {
        if (route.path != request.path)
            continue;
        // The search goes on, since a later entry may have the same path and the right method. A
        // DELETE on attendance/punch ends with "POST", a POST on attendance/me with "GET, HEAD".
        if (route.method != method) {
            allowed += (allowed.isEmpty() ? "" : ", ") + route.method;
            if (route.method == "GET")
                allowed += ", HEAD";
            continue;
        }
        // Authentication comes first: without a session nothing about the request is looked at.
        const Caller caller = route.bearer && !route.findsSessionItself ? m_auth.authenticate(request.authorization)
                                                                        : Caller{};
        // Only POST reads a body, and an empty one is refused here, unlike in handleAdmin.
        const QJsonObject body = route.method == "POST" ? readRequestBody(request.body) : QJsonObject();
        return route.handler(request, caller, body);
    }
    if (!allowed.isEmpty()) {
        // Built here and not thrown, because the list of allowed methods has to be set on the
        // reply.
        ApiReply reply =
            errorReply(405, QStringLiteral("METHOD_NOT_ALLOWED"),
                       QString::fromLatin1(request.method) + QStringLiteral(" is not allowed here."));
        reply.allow = allowed;
        return reply;
    }
    throw ServiceError(404, QStringLiteral("NOT_FOUND"), QStringLiteral("There is no such call."));
}

// Works as handle does, but compares paths segment by segment so that the pattern's stars yield
// ids, and has authorize find the administrator in place of authenticate.
ApiReply Routes::handleAdmin(const ApiRequest& request) {
    const QByteArray method = request.method == "HEAD" ? QByteArrayLiteral("GET") : request.method;
    const QStringList segments = request.path.split(QLatin1Char('/'));
    QByteArray allowed;
    for (const AdminRoute& route : m_adminRoutes) {
        const auto ids = route.match(segments);
        if (!ids)
            continue;
        // A PATCH on admin/session passes the three entries of adminSessionRoutes and collects
        // "POST, GET, HEAD, DELETE" from them.
        if (route.method != method) {
            allowed += (allowed.isEmpty() ? "" : ", ") + route.method;
            if (route.method == "GET")
                allowed += ", HEAD";
            continue;
        }
        // Who asks comes first, then whether a change carries the session's token, and only
        // then is anything about the request itself looked at.
        std::optional<AdminCaller> admin;
        // The last argument asks for the token check on calls other than GET; HEAD already counts
        // as GET here. Signing in skips this, so its handler gets a null admin.
        if (route.signedIn)
            admin = adminaccess::authorize(request, m_admin.sessions, method != "GET");
        // An action (approve, sign-out) may come without a body; a body there is read as the app's are.
        const bool readsBody = (method == "POST" || method == "PATCH") && !request.body.trimmed().isEmpty();
        // A body of blanks alone counts as none and gives an empty object; anything else must be a
        // JSON object.
        const QJsonObject body = readsBody ? readRequestBody(request.body) : QJsonObject();
        // The call refers to the request and points to the local admin, so a handler must not keep
        // either beyond its return.
        return route.handler(AdminCall{request, admin ? &*admin : nullptr, body, *ids});
    }
    if (!allowed.isEmpty()) {
        ApiReply reply =
            errorReply(405, QStringLiteral("METHOD_NOT_ALLOWED"),
                       QString::fromLatin1(request.method) + QStringLiteral(" is not allowed here."));
        reply.allow = allowed;
        return reply;
    }
    throw ServiceError(404, QStringLiteral("NOT_FOUND"), QStringLiteral("There is no such call."));
}

// A ServiceError's text goes to the client; that of other exceptions goes at most to the log, with
// a general message in its place. The two specific catches stand before std::exception, which
// would otherwise take any type derived from it.
ApiReply Routes::answer(const ApiRequest& request, Logger& log) {
    try {
        return handle(request);
    } catch (const ServiceError& e) {
        return errorReply(e);
    } catch (const DatabaseError& e) {
        return failureReply(e, log);
    } catch (const std::exception& e) {
        log.line(QStringLiteral("error: ") + QString::fromUtf8(e.what()));
    }
    // Reached only from the last catch, as the try block and the other catches return.
    return errorReply(500, QStringLiteral("INTERNAL_ERROR"), QStringLiteral("The server failed to answer."));
}

ApiReply Routes::failureReply(const DatabaseError& error, Logger& log) {
    // An unreachable database is not logged here, the other kinds are. Both 503 answers carry a
    // retry time, 1 against 60 for full storage; the default case is a plain 500 without one.
    switch (error.kind()) {
    case DatabaseError::Kind::unavailable: {
        // The worker says when it tries again; the answer's pause is its.
        ApiReply reply = errorReply(503, QStringLiteral("DATABASE_UNAVAILABLE"),
                                    QStringLiteral("The database cannot be reached. Try again shortly."));
        reply.retryAfter = 1;
        return reply;
    }
    case DatabaseError::Kind::storageFull: {
        log.line(QStringLiteral("storage full: ") + QString::fromUtf8(error.what()));
        ApiReply reply = errorReply(503, QStringLiteral("STORAGE_FULL"),
                                    QStringLiteral("The server's storage is full. Try again later."));
        reply.retryAfter = 60;
        return reply;
    }
    default:
        log.line(QStringLiteral("database error: ") + QString::fromUtf8(error.what()));
        return errorReply(500, QStringLiteral("INTERNAL_ERROR"),
                          QStringLiteral("The server failed to answer."));
    }
}

// Builds the one body form that all error replies share. The message is an array or a single
// string depending on isList, so clients must accept both; value(0) gives an empty string when
// there are no messages.
ApiReply Routes::errorReply(const ServiceError& error) {
    QJsonObject body{{QStringLiteral("statusCode"), error.status}, {QStringLiteral("error"), error.code}};
    if (error.isList)
        body.insert(QStringLiteral("message"), QJsonArray::fromStringList(error.messages));
    else
        body.insert(QStringLiteral("message"), error.messages.value(0));
    // Each problem by its field too, for a form to show beside the field.
    if (!error.fields.isEmpty()) {
        QJsonObject fields;
        // The first problem of a field wins: two bad entries in workingDays report that field
        // twice, but the object holds one message for it.
        for (const FieldProblem& problem : error.fields)
            if (!fields.contains(problem.field))
                fields.insert(problem.field, problem.message);
        body.insert(QStringLiteral("fields"), fields);
    }
    return json(body, error.status);
}

// Goes through ServiceError so that errors made here get the same body as thrown ones.
ApiReply Routes::errorReply(int status, const QString& code, const QString& message) {
    return errorReply(ServiceError(status, code, message));
}
