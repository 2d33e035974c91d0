#pragma once

#include "apiclient.h"
#include "authuser.h"
#include "fixtureserver.h"
#include "memorysecretstore.h"
#include "taskoutcome.h"
#include "tokenaccess.h"
#include "tokenstore.h"

#include <QNetworkReply>
#include <QStringList>

#include <functional>
#include <memory>

using namespace std::chrono_literals;

// A memory secret store that logs every operation, so a test can see what was read and written
// and in which order. `onRead` runs after each read, to change the store between two reads.
class RecordingSecretStore : public MemorySecretStore {
public:
    QCoro::Task<std::optional<QByteArray>> read(QString service, QString account) override {
        log.append(QStringLiteral("read ") + account);
        std::optional<QByteArray> data = item(service, account);
        if (onRead)
            onRead(account);
        co_return data;
    }
    QCoro::Task<bool> remove(QString service, QString account) override {
        log.append(QStringLiteral("remove ") + account);
        removeItem(service, account);
        co_return true;
    }
    QCoro::Task<bool> add(QString service, QString account, QByteArray data) override {
        log.append(QStringLiteral("add ") + account + u' ' + QString::fromUtf8(data));
        addItem(service, account, data);
        co_return true;
    }

    QStringList log;
    std::function<void(const QString& account)> onRead;
};

inline const QByteArray userJson =
    R"({"id":"u1","fullName":"Ada Obi","email":"ada@example.com","role":"EMPLOYEE","status":"APPROVED"})";

inline FixtureResponse userAnswer() {
    return FixtureResponse::json(200, userJson);
}

inline FixtureResponse refusal(int status, const QByteArray& message) {
    return FixtureResponse::json(status, R"({"message":")" + message + R"("})");
}

// A fixture server, a token store over a recording secret store, and a client pointed at both.
struct NetFixture {
    explicit NetFixture(APIClient::Timeouts timeouts = {}) : tokens(secrets), api(server.baseURL(), tokens, timeouts) {}

    // The secret store as an earlier run left it: the client has read nothing yet.
    void storeTokens(const std::optional<QString>& access, const std::optional<QString>& refresh) {
        for (const auto& [account, value] :
             {std::pair{TokenStore::accessToken, access}, std::pair{TokenStore::refreshToken, refresh}}) {
            secrets.removeItem(TokenStore::service, account);
            if (value)
                secrets.addItem(TokenStore::service, account, value->toUtf8());
        }
        secrets.log.clear();
    }

    // Requests still held by the client once deferred deletions have run (should be none).
    int liveReplies() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return int(api.findChildren<QNetworkReply*>().size());
    }

    FixtureServer server;
    RecordingSecretStore secrets;
    TokenStore tokens;
    APIClient api;
};
