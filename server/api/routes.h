#pragma once

#include "authservice.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrlQuery>

#include <functional>

class AdminDirectory;
class AdminSessionService;
class AttendanceService;
class AuditLog;
class CorrectionService;
class OrganisationService;
class ReportService;
class DatabaseError;
class Logger;
class Readiness;
class ServiceError;
struct AdminRoute;

// What the console's calls are answered with, beside the app's services.
struct AdminServices {
    AuthService& auth;
    AttendanceService& attendance;
    AdminSessionService& sessions;
    AdminDirectory& directory;
    OrganisationService& organisations;
    ReportService& reports;
    CorrectionService& corrections;
    AuditLog& audit;
};

struct ApiRequest {
    QByteArray method;
    QString path; // below /api/, e.g. "auth/login"
    QUrlQuery query;
    QByteArray body;
    QByteArray authorization;
    QString client;       // the peer's address, for limits per client
    QByteArray cookie;    // the console's session travels here
    QByteArray csrfToken; // X-CSRF-Token, required on the console's changes
    bool secure = false;  // over https, directly or behind a trusted proxy that says so
};

struct ApiReply {
    int status = 200;
    QByteArray body;
    QByteArray allow;   // for 405
    int retryAfter = 0; // seconds, for 503; 0: none
    QByteArray contentType = QByteArrayLiteral("application/json");
    QList<std::pair<QByteArray, QByteArray>> headers; // more, such as Set-Cookie
    QByteArray cacheControl = QByteArrayLiteral("no-store");
};

// The table of calls: which path and method, whether a bearer token is needed, and which
// service operation answers. Every answer is a model record encoded by the record itself.
class Routes {
public:
    Routes(AuthService& auth, AttendanceService& attendance, Readiness& readiness, AdminServices admin);
    ~Routes();

    // Throws ServiceError for every refusal.
    ApiReply handle(const ApiRequest& request);
    // handle() with every refusal and failure turned into its answer; failures are logged.
    ApiReply answer(const ApiRequest& request, Logger& log);

    static ApiReply errorReply(const ServiceError& error);
    static ApiReply errorReply(int status, const QString& code, const QString& message);
    // The answer to a failure of the database; a cause the operator must see is logged.
    static ApiReply failureReply(const DatabaseError& error, Logger& log);

private:
    using Handler = std::function<ApiReply(const ApiRequest&, const Caller& caller, const QJsonObject& body)>;
    struct Route {
        QByteArray method;
        QString path;
        bool bearer;
        Handler handler;
        // The handler finds the bearer's session in its own statement (and refuses it there).
        bool findsSessionItself = false;
    };

    ApiReply handleAdmin(const ApiRequest& request);

    QList<Route> m_routes;
    QList<AdminRoute> m_adminRoutes;
    AuthService& m_auth;
    AdminServices m_admin;
};
