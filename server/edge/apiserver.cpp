#include "apiserver.h"

#include "clock.h"
#include "connectiongate.h"
#include "consoleassets.h"
#include "logger.h"
#include "workerpool.h"

#include <QHttpServerRequest>
#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>

namespace {
// The method as the client sent it: Qt names only the common ones, the gate saw the rest.
QByteArray methodName(const QHttpServerRequest& request, const ConnectionGate& gate, QTcpSocket* socket) {
    switch (request.method()) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    case QHttpServerRequest::Method::Connect:
        return "CONNECT";
    case QHttpServerRequest::Method::Trace:
        return "TRACE";
    default:
        return gate.lastMethod(socket);
    }
}

const QByteArray apiPrefix = "/api/";
const QByteArray consolePrefix = "/admin/";
const QByteArray consoleApiPrefix = "/api/admin/";
} // namespace

// The answers a connection is owed, oldest first. A child of the socket, so it goes with it.
class AnswerLine : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    std::deque<std::unique_ptr<ApiServer::Pending>> pending;
    bool closing = false; // an answer said Connection: close; nothing more is read or answered

    static AnswerLine* of(QTcpSocket* socket) {
        return socket->findChild<AnswerLine*>(QString(), Qt::FindDirectChildrenOnly);
    }
};

ApiServer::ApiServer(WorkerPool& pool, ConnectionGate& gate, Logger& log, const Clock& clock,
                     TrustedProxies proxies, QObject* parent)
    : QAbstractHttpServer(parent), m_pool(pool), m_gate(gate), m_log(log), m_clock(clock),
      m_proxies(std::move(proxies)) {}

bool ApiServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    if (m_gate.isRefused(socket))
        return true; // the gate has answered this connection already
    if (const AnswerLine* line = AnswerLine::of(socket); line && line->closing)
        return true; // sent after a request that ended the connection
    const bool closeAfter = m_gate.requestStarted(socket);
    auto pending = std::unique_ptr<Pending>(new Pending{makeResponder(request, socket),
                                                        methodName(request, m_gate, socket),
                                                        {},
                                                        m_clock.now(),
                                                        {},
                                                        std::nullopt,
                                                        closeAfter});
    pending->timer.start();
    // Encoded, and without the query: the log line stays one line and carries no parameters.
    const QByteArray encodedPath = request.url().path(QUrl::FullyEncoded).toLatin1();
    pending->path = QString::fromLatin1(encodedPath);

    bool declaredOk = true;
    const qlonglong declared = request.value("content-length").toLongLong(&declaredOk);
    if ((declaredOk && declared > maxBodyBytes) || request.body().size() > maxBodyBytes) {
        answerNow(socket, std::move(pending),
                  Routes::errorReply(
                      413, QStringLiteral("PAYLOAD_TOO_LARGE"),
                      QStringLiteral("The request body is larger than %1 bytes.").arg(maxBodyBytes)));
        return true;
    }
    pending->console = encodedPath == "/admin" || encodedPath.startsWith(consolePrefix) ||
                       encodedPath.startsWith(consoleApiPrefix);
    if (encodedPath == "/admin") {
        ApiReply moved;
        moved.status = 308;
        moved.contentType.clear();
        moved.headers.append(std::pair<QByteArray, QByteArray>("Location", "/admin/"));
        answerNow(socket, std::move(pending), std::move(moved));
        return true;
    }
    // An encoded slash is part of a name, never a separator: no call has one.
    const bool encodedSlash = encodedPath.contains("%2F") || encodedPath.contains("%2f");
    if (encodedPath.startsWith(consolePrefix) && !encodedSlash) {
        answerAsset(socket, std::move(pending), request,
                    QUrl::fromPercentEncoding(encodedPath.mid(consolePrefix.size())));
        return true;
    }
    if (!encodedPath.startsWith(apiPrefix) || encodedSlash) {
        answerNow(
            socket, std::move(pending),
            Routes::errorReply(404, QStringLiteral("NOT_FOUND"), QStringLiteral("There is no such call.")));
        return true;
    }

    ApiRequest api;
    api.method = pending->method;
    api.path = QUrl::fromPercentEncoding(encodedPath.mid(apiPrefix.size()));
    // The process answers: said here, on the HTTP thread, however busy the workers or the database.
    if (api.path == QLatin1String("health") && (api.method == "GET" || api.method == "HEAD")) {
        ApiReply alive;
        alive.body = QByteArrayLiteral("{\"status\":\"ok\"}");
        answerNow(socket, std::move(pending), std::move(alive));
        return true;
    }
    api.query = request.query();
    api.body = request.body();
    api.authorization = request.value("authorization");
    api.client = m_proxies.clientOf(socket->peerAddress(), request.value("x-forwarded-for"));
    if (pending->console) {
        api.cookie = request.value("cookie");
        api.csrfToken = request.value("x-csrf-token");
        const auto* tls = qobject_cast<QSslSocket*>(socket);
        api.secure =
            (tls && tls->isEncrypted()) ||
            (m_proxies.contains(socket->peerAddress()) &&
             request.value("x-forwarded-proto").trimmed().compare("https", Qt::CaseInsensitive) == 0);
    }
    const WorkerPool::Lane lane = WorkerPool::laneFor(api);
    Pending* slot = pending.get();
    queue(socket, std::move(pending));
    QPointer<QTcpSocket> guarded(socket);
    m_pool.submit(lane, std::move(api), this, [this, guarded, slot](ApiReply reply) {
        if (!guarded)
            return; // the client left; its line went with it
        slot->reply = std::move(reply);
        writeReady(guarded);
    });
    return true;
}

// The console's files: GET or HEAD only, revalidated by their ETag.
void ApiServer::answerAsset(QTcpSocket* socket, std::unique_ptr<Pending> pending,
                            const QHttpServerRequest& request, const QString& path) {
    const ConsoleAsset* asset = consoleAsset(path);
    ApiReply reply;
    if (!asset) {
        reply =
            Routes::errorReply(404, QStringLiteral("NOT_FOUND"), QStringLiteral("There is no such page."));
    } else if (pending->method != "GET" && pending->method != "HEAD") {
        reply = Routes::errorReply(405, QStringLiteral("METHOD_NOT_ALLOWED"),
                                   QString::fromLatin1(pending->method) +
                                       QStringLiteral(" is not allowed here."));
        reply.allow = "GET, HEAD";
    } else {
        reply.cacheControl = "no-cache"; // kept, but asked again each time: a new server may bring new files
        reply.headers.append({"ETag", asset->etag});
        reply.contentType = asset->contentType;
        const QList<QByteArray> wanted = request.value("if-none-match").split(',');
        const bool unchanged = std::any_of(wanted.begin(), wanted.end(), [&](const QByteArray& tag) {
            const QByteArray t = tag.trimmed();
            return t == asset->etag || t == "W/" + asset->etag || t == "*";
        });
        if (unchanged)
            reply.status = 304;
        else
            reply.body = asset->body;
    }
    answerNow(socket, std::move(pending), std::move(reply));
}

void ApiServer::answerNow(QTcpSocket* socket, std::unique_ptr<Pending> pending, ApiReply reply) {
    pending->reply = std::move(reply);
    queue(socket, std::move(pending));
    writeReady(socket);
}

void ApiServer::queue(QTcpSocket* socket, std::unique_ptr<Pending> pending) {
    AnswerLine* line = AnswerLine::of(socket);
    if (!line)
        line = new AnswerLine(socket);
    if (pending->closeAfter)
        line->closing = true;
    line->pending.push_back(std::move(pending));
}

// Answers go out in the order their requests came, whichever worker finished first.
void ApiServer::writeReady(QTcpSocket* socket) {
    AnswerLine* line = AnswerLine::of(socket);
    if (!line)
        return;
    bool wrote = false;
    while (!line->pending.empty() && line->pending.front()->reply) {
        const std::unique_ptr<Pending> pending = std::move(line->pending.front());
        line->pending.pop_front();
        write(socket, *pending);
        wrote = true;
        m_gate.requestAnswered(socket);
        if (pending->closeAfter) {
            // Once the answer is written the connection ends, as the client asked.
            socket->disconnectFromHost();
            return;
        }
    }
    // Out now, not on the event loop's next turn, when the socket says it can take them.
    if (wrote && socket->state() == QAbstractSocket::ConnectedState)
        socket->flush();
}

void ApiServer::write(QTcpSocket* socket, Pending& pending) {
    const ApiReply& reply = *pending.reply;
    if (socket->state() == QAbstractSocket::ConnectedState) {
        QHttpServerResponder& responder = pending.responder;
        responder.writeStatusLine(QHttpServerResponder::StatusCode(reply.status));
        if (!reply.contentType.isEmpty() && reply.status != 304)
            responder.writeHeader("Content-Type", reply.contentType);
        if (reply.status != 304)
            responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
        // Every API answer is about one account at one moment: nothing may be kept by a cache.
        responder.writeHeader("Cache-Control", reply.cacheControl);
        if (!reply.allow.isEmpty())
            responder.writeHeader("Allow", reply.allow);
        if (reply.retryAfter > 0)
            responder.writeHeader("Retry-After", QByteArray::number(reply.retryAfter));
        if (pending.closeAfter)
            responder.writeHeader("Connection", "close");
        for (const auto& [name, value] : reply.headers)
            responder.writeHeader(name, value);
        if (pending.console)
            for (const auto& [name, value] : consoleSecurityHeaders())
                responder.writeHeader(name, value);
        responder.writeBody(pending.method == "HEAD" ? QByteArray() : reply.body);
    }
    m_log.request(pending.receivedAt, pending.method, pending.path, reply.status, pending.timer.elapsed());
}

// handleRequest answers everything, so nothing is ever missing.
void ApiServer::missingHandler(const QHttpServerRequest&, QTcpSocket*) {}

#include "apiserver.moc"
