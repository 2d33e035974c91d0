#pragma once

#include "apiclient.h"
#include "authstore.h"
#include "fixtureserver.h"
#include "memorysecretstore.h"
#include "taskoutcome.h"
#include "tokenstore.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTest>

#include <memory>

// The real client and session store against a scripted server on 127.0.0.1, fresh for each test.
struct AccountFormFixture {
    // Ends a test's fixture: requests still outstanding are cancelled by the client and finish on
    // the next turn of the event loop, which is given here so that nothing is left suspended.
    static void tearDown(std::unique_ptr<AccountFormFixture>& fixture) {
        fixture.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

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
    // Marks a scripted answer as none at all: the server is gone (see answer()).
    static FixtureResponse unreachable() {
        FixtureResponse r;
        r.dropConnection = true;
        return r;
    }

    // Scripts the next answer of a route. For unreachable() the server stops listening, so every
    // request fails with the client's own transport error (connection refused), the same each time.
    void answer(const QByteArray& method, const QString& path, const FixtureResponse& response) {
        if (response.dropConnection) {
            for (QTcpServer* listener : server.servers())
                listener->close();
        } else {
            server.enqueue(method, path, response);
        }
    }

    // What the platform says about the unreachable server, found by asking the client directly:
    // the screens must show exactly this sentence.
    QString transportDescription() {
        auto outcome = TaskOutcome<void>::start(
            api.sendWithoutResult(QStringLiteral("probe"), QStringLiteral("POST"), {},
                                  QJsonObject{{QStringLiteral("probe"), true}}, APIClient::Auth::none));
        if (!outcome->waitDone())
            return QStringLiteral("<no answer>");
        const auto* error = outcome->errorAs<TransportError>();
        return error ? error->errorDescription() : QStringLiteral("<not a transport error>");
    }

    QJsonObject lastBody(const QByteArray& method, const QString& path) const {
        const auto requests = server.requests(method, path);
        return requests.isEmpty() ? QJsonObject() : requests.last().json().object();
    }
};
