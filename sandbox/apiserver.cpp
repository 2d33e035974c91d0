/*
 * Answers HTTP requests with JSON. A request first passes a size check and a path check, then goes
 * as a plain ApiRequest to the routes, which know nothing of sockets. Refusals and exceptions
 * become an ApiReply too, so one block at the end writes and logs every outcome the same way.
 */
#include "apiserver.h"

#include "clock.h"
#include "database.h"
#include "logger.h"
#include "routes.h"
#include "serviceerror.h"

#include <QElapsedTimer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QMetaEnum>

namespace {
QByteArray methodName(QHttpServerRequest::Method method) {
    switch (method) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    case QHttpServerRequest::Method::Connect: return "CONNECT";
    case QHttpServerRequest::Method::Trace: return "TRACE";
    default: return "UNKNOWN";
    }
}

// The closing slash counts: "/api" alone does not match and gets the 404.
const QString apiPrefix = QStringLiteral("/api/");
}

ApiServer::ApiServer(Routes& routes, Logger& log, const Clock& clock, QObject* parent)
    : QAbstractHttpServer(parent), m_routes(routes), m_log(log), m_clock(clock) {}

bool ApiServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    QElapsedTimer timer;
    timer.start();
    const QDateTime receivedAt = m_clock.now();
    const QByteArray method = methodName(request.method());
    // Encoded, and without the query: the log line stays one line and carries no parameters.
    const QString path = request.url().path(QUrl::FullyEncoded);

    // Filled by exactly one branch or catch below; nothing is written to the socket until the try
    // block is over.
    ApiReply reply;
    try {
        // A missing or unreadable content-length clears declaredOk, and the size of the body
        // received then decides alone. A body of exactly maxBodyBytes still passes.
        bool declaredOk = true;
        const qlonglong declared = request.value("content-length").toLongLong(&declaredOk);
        if ((declaredOk && declared > maxBodyBytes) || request.body().size() > maxBodyBytes) {
            reply = Routes::errorReply(413, QStringLiteral("PAYLOAD_TOO_LARGE"),
                                       QStringLiteral("The request body is larger than %1 bytes.").arg(maxBodyBytes));
        } else if (!path.startsWith(apiPrefix)) {
            reply = Routes::errorReply(404, QStringLiteral("NOT_FOUND"), QStringLiteral("There is no such call."));
        } else {
            ApiRequest api;
            api.method = method;
            // Decoded, unlike the logged path, and without the prefix: "/api/attendance/today"
            // reaches the routes as "attendance/today".
            api.path = request.url().path().mid(apiPrefix.size());
            api.query = request.query();
            api.body = request.body();
            api.authorization = request.value("authorization");
            reply = m_routes.handle(api);
        }
    } catch (const ServiceError& e) {
        // A ServiceError carries its own answer for the client. The two catches below put the
        // details in the log and send only a fixed text with status 500.
        reply = Routes::errorReply(e);
    } catch (const DatabaseError& e) {
        m_log.line(QStringLiteral("database error: %1").arg(QString::fromUtf8(e.what())));
        reply = Routes::errorReply(500, QStringLiteral("INTERNAL_ERROR"), QStringLiteral("The server failed to answer."));
    } catch (const std::exception& e) {
        m_log.line(QStringLiteral("error: %1").arg(QString::fromUtf8(e.what())));
        reply = Routes::errorReply(500, QStringLiteral("INTERNAL_ERROR"), QStringLiteral("The server failed to answer."));
    }

    QHttpServerResponse response(QByteArrayLiteral("application/json"), reply.body,
                                 QHttpServerResponse::StatusCode(reply.status));
    if (reply.noStore)
        response.setHeader("Cache-Control", "no-store");
    if (!reply.allow.isEmpty())
        response.setHeader("Allow", reply.allow);
    // Written before the log line, so the elapsed time covers handling and handing over the
    // response, not its delivery to the client.
    response.write(makeResponder(request, socket));
    m_log.request(receivedAt, method, path, reply.status, timer.elapsed());
    // True tells QAbstractHttpServer that the request is taken; false would send it on to
    // missingHandler, which writes no response.
    return true;
}

// handleRequest answers everything, so nothing is ever missing.
void ApiServer::missingHandler(const QHttpServerRequest&, QTcpSocket*) {}
