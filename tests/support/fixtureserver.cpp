/*
 * Answers HTTP requests on a loopback port with responses a test has prepared, and records each
 * request for later checks. Tests fill the routes; an arriving request is recorded, matched to a
 * route by method and path, and answered at once, after a delay, or when a gate opens. Recording
 * comes first, so waitForRequests() can return while the answer is still held back. Routes and
 * recorded requests are the state that reset() clears; the port stays the same.
 */
#include "fixtureserver.h"

#include <QHostAddress>
#include <QJsonObject>
#include <QHttpServerRequest>
#include <QPointer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

// Header names are compared without regard to case, as HTTP requires, and the first match wins. No
// value means the header was absent, which differs from a header that was sent empty.
std::optional<QByteArray> FixtureRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

namespace {

QByteArray methodText(QHttpServerRequest::Method method) {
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

// Clients go by the number, so an unlisted status still works: 418 is sent as "418 Status".
QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

} // namespace

FixtureServer::FixtureServer(QObject* parent) : QAbstractHttpServer(parent) {
    // Port 0 lets the system pick a free port, so test programs can run side by side; the chosen
    // one is kept for the URLs.
    m_port = listen(QHostAddress::LocalHost, 0);
}

FixtureServer::FixtureServer(const QSslConfiguration& tls, QObject* parent)
    : QAbstractHttpServer(parent), m_tls(true) {
    // Has to come before listen(), so that the very first connection already uses TLS.
    sslSetup(tls);
    m_port = listen(QHostAddress::LocalHost, 0);
}

QUrl FixtureServer::rootURL() const {
    return QUrl(QStringLiteral("%1://127.0.0.1:%2").arg(m_tls ? u"https" : u"http").arg(m_port));
}

QUrl FixtureServer::baseURL() const {
    QUrl u = rootURL();
    u.setPath(QStringLiteral("/api"));
    return u;
}

QUrl FixtureServer::url(const QString& path) const {
    QUrl u = rootURL();
    u.setPath(fullPath(path));
    return u;
}

// A leading slash means "take as is". "auth/login" becomes "/api/auth/login", while "/health"
// stays "/health".
QString FixtureServer::fullPath(const QString& path) {
    return path.startsWith(u'/') ? path : QStringLiteral("/api/") + path;
}

// Must give the same text that answerFor() builds from a received request: "post" and "auth/login"
// give "POST /api/auth/login".
QString FixtureServer::key(const QByteArray& method, const QString& path) {
    return QString::fromLatin1(method.toUpper()) + u' ' + fullPath(path);
}

// Queued responses are used once each, in the order they were added.
void FixtureServer::enqueue(const QByteArray& method, const QString& path, FixtureResponse response) {
    m_routes[key(method, path)].queue.append(std::move(response));
}

void FixtureServer::setFallback(const QByteArray& method, const QString& path, FixtureResponse response) {
    m_routes[key(method, path)].fallback = std::move(response);
}

void FixtureServer::setHandler(const QByteArray& method, const QString& path, Handler handler) {
    m_routes[key(method, path)].handler = std::move(handler);
}

// Answers already held by a gate or a timer are not cancelled; they are still written if their
// socket is alive.
void FixtureServer::reset() {
    m_routes.clear();
    m_requests.clear();
}

QList<FixtureRequest> FixtureServer::requests(const QByteArray& method, const QString& path) const {
    QList<FixtureRequest> out;
    const QString wanted = fullPath(path);
    for (const FixtureRequest& r : m_requests) {
        if (r.method == method.toUpper() && r.path == wanted)
            out.append(r);
    }
    return out;
}

int FixtureServer::count(const QByteArray& method, const QString& path) const {
    return int(requests(method, path).size());
}

bool FixtureServer::waitForRequests(const QByteArray& method, const QString& path, int n,
                                    std::chrono::milliseconds timeout) {
    // Runs the event loop while waiting, which lets a server in the same thread receive the
    // request. The count runs from the last reset(), so waiting for a second request takes n = 2.
    return QTest::qWaitFor([&] { return count(method, path) >= n; }, int(timeout.count()));
}

// The queue comes first, then the handler, then the fallback. With one 401 queued and a 200 as
// fallback, the first request gets 401 and all later ones 200.
FixtureResponse FixtureServer::answerFor(const FixtureRequest& request) {
    auto route = m_routes.find(QString::fromLatin1(request.method) + u' ' + request.path);
    if (route != m_routes.end()) {
        if (!route->queue.isEmpty())
            return route->queue.takeFirst();
        if (route->handler)
            return route->handler(request);
        if (route->fallback)
            return *route->fallback;
    }
    // An unplanned request gets a 404 that names it, so a forgotten route shows up in the client's
    // error.
    const QString message = QStringLiteral("No fixture answer for %1 %2").arg(QString::fromLatin1(request.method), request.path);
    return FixtureResponse::json(404, QJsonDocument(QJsonObject{{QStringLiteral("message"), message}}));
}

bool FixtureServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    FixtureRequest received;
    received.method = methodText(request.method());
    const QUrl url = request.url();
    received.path = url.path();
    received.hasQuery = url.hasQuery();
    received.rawQuery = url.query(QUrl::FullyEncoded);
    received.query = QUrlQuery(url);
    received.headers = request.headers();
    received.body = request.body();
    m_requests.append(received);

    // Chosen on arrival, not on sending: a held answer has already left the queue, and the next
    // request gets the one after it.
    const FixtureResponse response = answerFor(received);
    emit requestReceived(received);

    if (response.gate && !response.gate->isOpen()) {
        // The waiting answer must not hold the gate it waits on.
        FixtureResponse held = response;
        held.gate.reset();
        // With the socket as context, the connection goes away together with the socket. A
        // response held here is written as soon as the gate opens, without its delay; the delay
        // counts only when the gate is missing or already open.
        QObject::connect(
            response.gate.get(), &FixtureGate::opened, socket,
            [socket = QPointer<QTcpSocket>(socket), held] {
                if (socket)
                    write(socket, held);
            },
            Qt::SingleShotConnection);
    } else if (response.delay.count() > 0) {
        QTimer::singleShot(response.delay, socket, [socket = QPointer<QTcpSocket>(socket), response] {
            if (socket)
                write(socket, response);
        });
    } else {
        write(socket, response);
    }
    // Tells the base class that the request is taken care of, even if the answer follows later. As
    // this is always true, missingHandler() has nothing to do.
    return true;
}

void FixtureServer::missingHandler(const QHttpServerRequest&, QTcpSocket*) {}

void FixtureServer::write(QTcpSocket* socket, const FixtureResponse& response) {
    // Closes the connection without sending a byte, which the client sees as a network failure
    // rather than an HTTP error.
    if (response.dropConnection) {
        socket->disconnectFromHost();
        return;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    bool hasContentType = false;
    for (const auto& [name, value] : response.headers) {
        hasContentType = hasContentType || name.compare("Content-Type", Qt::CaseInsensitive) == 0;
        out += name + ": " + value + "\r\n";
    }
    if (!response.body.isEmpty() && !hasContentType)
        out += "Content-Type: application/json\r\n";
    // The length in bytes, not characters. It tells the client where the body ends, since the
    // connection stays open after the answer.
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n\r\n";
    out += response.body;
    socket->write(out);
}
