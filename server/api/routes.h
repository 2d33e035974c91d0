#pragma once

#include "authservice.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrlQuery>

#include <functional>

class AttendanceService;
class DatabaseError;
class Logger;
class Readiness;
class ServiceError;

struct ApiRequest {
    QByteArray method;
    QString path; // below /api/, e.g. "auth/login"
    QUrlQuery query;
    QByteArray body;
    QByteArray authorization;
    QString client; // the peer's address, for limits per client
};

struct ApiReply {
    int status = 200;
    QByteArray body;
    QByteArray allow;   // for 405
    int retryAfter = 0; // seconds, for 503; 0: none
};

// The table of calls: which path and method, whether a bearer token is needed, and which
// service operation answers. Every answer is a model record encoded by the record itself.
class Routes {
public:
    Routes(AuthService& auth, AttendanceService& attendance, Readiness& readiness);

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

    QList<Route> m_routes;
    AuthService& m_auth;
};
