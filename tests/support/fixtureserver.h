#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHash>
#include <QJsonDocument>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTcpSocket;

// One request as the fixture server received it.
struct FixtureRequest {
    QByteArray method;                            // "GET", "POST", ...
    QString path;                                 // the full path, e.g. "/api/auth/login"
    QString rawQuery;                             // as sent, still percent-encoded; empty without "?"
    bool hasQuery = false;                        // whether the URL had a "?" at all
    QUrlQuery query;                              // decoded items
    QList<QPair<QByteArray, QByteArray>> headers; // in the order received
    QByteArray body;

    // Header value by case-insensitive name; absent when the header was not sent.
    std::optional<QByteArray> header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const { return header(name).has_value(); }
    // The body parsed as a JSON document (null document when it is not JSON).
    QJsonDocument json() const { return QJsonDocument::fromJson(body); }
};

// Holds back the answers that name it until the test opens it, so a test can act while a
// request is in flight and decide when its answer arrives.
class FixtureGate : public QObject {
    Q_OBJECT

public:
    bool isOpen() const { return m_open; }
    void open() {
        m_open = true;
        emit opened();
    }

signals:
    void opened();

private:
    bool m_open = false;
};

// One scripted answer.
struct FixtureResponse {
    int status = 200;
    QByteArray body;
    // Extra headers. "Content-Type: application/json" is added when a body is given without one;
    // "Content-Length" is always set by the server.
    QList<QPair<QByteArray, QByteArray>> headers;
    // Wait this long before answering (the connection stays open meanwhile).
    std::chrono::milliseconds delay{0};
    // Close the connection without answering anything.
    bool dropConnection = false;
    // When set, the answer goes out once the gate is open (at once when it already is).
    std::shared_ptr<FixtureGate> gate;

    static FixtureResponse json(int status, const QByteArray& body) {
        return {status, body, {}, {}, false, {}};
    }
    static FixtureResponse json(int status, const QJsonDocument& body) {
        return json(status, body.toJson(QJsonDocument::Compact));
    }
    FixtureResponse& after(std::chrono::milliseconds wait) {
        delay = wait;
        return *this;
    }
    FixtureResponse& heldBy(std::shared_ptr<FixtureGate> until) {
        gate = std::move(until);
        return *this;
    }
    FixtureResponse& withHeader(QByteArray name, QByteArray value) {
        headers.append({std::move(name), std::move(value)});
        return *this;
    }
};

// A scripted HTTP server on 127.0.0.1 and a free port. Each route (method + path) answers from a
// queue of scripted answers, then from its fallback answer or handler; a request nothing was
// scripted for gets 404 with a JSON body naming the route, so a test fails loudly. Every request
// is recorded.
//
// Paths not starting with "/" are taken relative to the API root, so "auth/login" means
// "/api/auth/login".
class FixtureServer : public QAbstractHttpServer {
    Q_OBJECT

public:
    using Handler = std::function<FixtureResponse(const FixtureRequest&)>;

    explicit FixtureServer(QObject* parent = nullptr);
    // Speaks https only, presenting the configuration's certificate; its URLs say https.
    explicit FixtureServer(const QSslConfiguration& tls, QObject* parent = nullptr);

    bool isListening() const { return m_port != 0; }
    quint16 port() const { return m_port; }
    QUrl rootURL() const; // http://127.0.0.1:<port> (https in TLS mode)
    QUrl baseURL() const; // http://127.0.0.1:<port>/api (https in TLS mode)
    // The full URL of a route path, e.g. for a redirect target.
    QUrl url(const QString& path) const;

    // Answers the next request on the route; answers queue up in order.
    void enqueue(const QByteArray& method, const QString& path, FixtureResponse response);
    // Answers every request on the route once its queue is empty.
    void setFallback(const QByteArray& method, const QString& path, FixtureResponse response);
    // Computes the answer for every request on the route once its queue is empty.
    void setHandler(const QByteArray& method, const QString& path, Handler handler);
    // Forgets the script and the recorded requests.
    void reset();

    QList<FixtureRequest> requests() const { return m_requests; }
    QList<FixtureRequest> requests(const QByteArray& method, const QString& path) const;
    int count(const QByteArray& method, const QString& path) const;
    // Runs the event loop until the route has received at least `n` requests.
    bool waitForRequests(const QByteArray& method, const QString& path, int n,
                         std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

    static QString fullPath(const QString& path);

signals:
    void requestReceived(const FixtureRequest& request);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct Route {
        QList<FixtureResponse> queue;
        std::optional<FixtureResponse> fallback;
        Handler handler;
    };
    static QString key(const QByteArray& method, const QString& path);
    FixtureResponse answerFor(const FixtureRequest& request);
    static void write(QTcpSocket* socket, const FixtureResponse& response);

    quint16 m_port = 0;
    bool m_tls = false;
    QHash<QString, Route> m_routes;
    QList<FixtureRequest> m_requests;
};
