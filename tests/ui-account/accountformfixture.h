#pragma once

#include "apiclient.h"
#include "authstore.h"
#include "fixtureserver.h"
#include "memorysecretstore.h"
#include "taskoutcome.h"
#include "tokenstore.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>

// The real client and session store against a scripted server on 127.0.0.1, fresh for each test.
struct AccountFormFixture {
    FixtureServer server;
    MemorySecretStore secrets;
    TokenStore tokens{secrets};
    APIClient api{server.baseURL(), tokens};
    AuthStore auth{api};

    // A refusal worded as the server words it.
    static FixtureResponse refusal(int status, const QString& message) {
        return FixtureResponse::json(
            status, QJsonDocument(QJsonObject{{QStringLiteral("statusCode"), status},
                                              {QStringLiteral("message"), message},
                                              {QStringLiteral("error"), QStringLiteral("Bad Request")}}));
    }
    static FixtureResponse message(const QString& text) {
        return FixtureResponse::json(200, QJsonDocument(QJsonObject{{QStringLiteral("message"), text}}));
    }
    // The connection closes without an answer: the client's own transport error. The HTTP client
    // may resend once on a dropped connection, so a route scripted with answer() drops them all.
    static FixtureResponse dropped() {
        FixtureResponse r;
        r.dropConnection = true;
        return r;
    }

    // What the platform says about a dropped connection, found by asking the client directly:
    // the screens must show exactly this sentence.
    QString droppedDescription() {
        server.setFallback("POST", QStringLiteral("probe/drop"), dropped());
        auto outcome = TaskOutcome<void>::start(api.sendWithoutResult(QStringLiteral("probe/drop"), QStringLiteral("POST")));
        if (!outcome->waitDone())
            return QStringLiteral("<no answer>");
        const auto* error = outcome->errorAs<TransportError>();
        return error ? error->errorDescription() : QStringLiteral("<not a transport error>");
    }

    // Scripts the next answer of a route; a dropped connection is scripted for every attempt.
    void answer(const QByteArray& method, const QString& path, const FixtureResponse& response) {
        if (response.dropConnection)
            server.setFallback(method, path, response);
        else
            server.enqueue(method, path, response);
    }

    QJsonObject lastBody(const QByteArray& method, const QString& path) const {
        const auto requests = server.requests(method, path);
        return requests.isEmpty() ? QJsonObject() : requests.last().json().object();
    }
};
