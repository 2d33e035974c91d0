/*
 * Runs calls of the app's own client to completion from plain test code and turns each outcome
 * into a value a test can compare. AppClient methods start a coroutine on APIClient, and await
 * blocks on it and files the result, or the refusal, in a CallResult. Bearer calls depend on
 * tokens that an earlier login put in the client's own token store, so login comes first.
 * rawRequest goes around that client and shows a single HTTP answer untouched, while enrol chains
 * sign-up, code, verification, approval and login against one server.
 */
#pragma once

#include "apiclient.h"
#include "loginresponse.h"
#include "memorysecretstore.h"
#include "messageresponse.h"
#include "serverprocess.h"
#include "signupresponse.h"
#include "taskoutcome.h"
#include "tokenaccess.h"
#include "tokenstore.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTest>

#include <memory>
#include <optional>

// What a call through the app's client came to: the decoded value, or the refusal.
template<class T>
struct CallResult {
    // await fills exactly one of these three: value on success, apiError for a refusal by the
    // server, otherError for a timeout or any other failure.
    std::optional<T> value;
    std::optional<APIError> apiError;
    QString otherError;

    // The 200 is assumed from success, not read from the reply. A timeout, or an error without an
    // HTTP status, gives -1, so it cannot pass for a real status in a comparison.
    int status() const { return apiError && apiError->httpStatus ? *apiError->httpStatus : (value ? 200 : -1); }
    QString code() const { return apiError && apiError->code ? *apiError->code : QString(); }
    QString describe() const {
        if (value)
            return QStringLiteral("succeeded");
        if (apiError)
            return QStringLiteral("APIError %1 %2: %3")
                .arg(apiError->httpStatus.value_or(-1))
                .arg(apiError->code.value_or(QStringLiteral("-")), apiError->message);
        return otherError;
    }
};

// Stands in for void, since std::optional<void> cannot exist and CallResult needs something to
// hold.
struct Done {};

template<class T>
CallResult<T> await(QCoro::Task<T> task) {
    auto outcome = TaskOutcome<T>::start(std::move(task));
    CallResult<T> result;
    // Bounds a hung server to 30 seconds, after which the test gets a describable failure instead
    // of blocking for good.
    if (!outcome->waitDone(30000)) {
        result.otherError = QStringLiteral("timed out");
        return result;
    }
    if (outcome->succeeded()) {
        result.value = *outcome->value();
    } else if (const auto* api = outcome->template errorAs<APIError>()) {
        result.apiError = *api;
    } else if (const auto* other = outcome->template errorAs<UserFacingError>()) {
        result.otherError = other->errorDescription();
    } else {
        result.otherError = QStringLiteral("an unexpected exception");
    }
    return result;
}

// Takes the task by value, so the coroutine frame owns it while it is suspended. An exception from
// the inner task passes through co_await to whoever awaits the Done.
inline QCoro::Task<Done> asDone(QCoro::Task<void> task) {
    co_await std::move(task);
    co_return Done{};
}

inline CallResult<Done> await(QCoro::Task<void> task) {
    return await<Done>(asDone(std::move(task)));
}

// The app's own client with an in-memory token store, pointed at one server.
struct AppClient {
    // The order of the members matters: tokens is built from secrets and api from tokens, so each
    // must be declared after the one it is built from.
    explicit AppClient(const QUrl& baseURL) : api(std::make_unique<APIClient>(baseURL, tokens)) {}

    // The same session on a restarted server (which listens on a new port).
    AppClient(const QUrl& baseURL, const AppClient& session) : AppClient(baseURL) {
        storeToken(tokens, TokenStore::accessToken, storedToken(session.tokens, TokenStore::accessToken));
        storeToken(tokens, TokenStore::refreshToken, storedToken(session.tokens, TokenStore::refreshToken));
    }

    MemorySecretStore secrets;
    TokenStore tokens{secrets};
    std::unique_ptr<APIClient> api;

    CallResult<LoginResponse> login(const QString& email, const QString& password) {
        auto r = await(api->send<LoginResponse>(
            QStringLiteral("auth/login"), QStringLiteral("POST"), {},
            QJsonObject{{"email", email}, {"password", password}, {"deviceId", "TEST-DEVICE"}},
            APIClient::Auth::none));
        // A refused login leaves earlier tokens in the store, so a test can still use the old
        // session after a failed sign-in.
        if (r.value) {
            storeToken(tokens, TokenStore::accessToken, r.value->accessToken);
            storeToken(tokens, TokenStore::refreshToken, r.value->refreshToken);
        }
        return r;
    }

    CallResult<SignupResponse> signup(const QString& email, const QString& password,
                                      const std::optional<QString>& instituteCode = {},
                                      const QString& fullName = QStringLiteral("Test Employee")) {
        QJsonObject body{{"fullName", fullName}, {"email", email},        {"password", password},
                         {"deviceId", "TEST-DEVICE"}, {"deviceModel", "Test"}, {"osVersion", "iOS 17.4"}};
        // Without a code the key is left out of the body altogether, not sent as null.
        if (instituteCode)
            body.insert("instituteCode", *instituteCode);
        return await(api->send<SignupResponse>(QStringLiteral("auth/signup"), QStringLiteral("POST"), {},
                                               body, APIClient::Auth::none));
    }

    CallResult<MessageResponse> message(const QString& path, const QJsonObject& body) {
        return await(
            api->send<MessageResponse>(path, QStringLiteral("POST"), {}, body, APIClient::Auth::none));
    }

    template<class T>
    CallResult<T> get(const QString& path, APIClient::Query query = {}) {
        return await(api->send<T>(path, QStringLiteral("GET"), std::move(query), std::nullopt,
                                  APIClient::Auth::bearer));
    }

    template<class T>
    CallResult<T> post(const QString& path, const QJsonObject& body, bool auth = true) {
        return await(api->send<T>(path, QStringLiteral("POST"), {}, body,
                                  (auth ? APIClient::Auth::bearer : APIClient::Auth::none)));
    }
};

inline const QString testPassword = QStringLiteral("Secret-2024");

// Sign-up, the code from the server's log, verification, approval and sign-in: an employee ready
// for bearer calls. Empty on success, else what went wrong. Needs a server on a database file.
inline QString enrol(ServerProcess& server, AppClient& client, const QString& email,
                     const std::optional<QString>& instituteCode = QStringLiteral("DEMO")) {
    const auto signup = client.signup(email, testPassword, instituteCode);
    if (!signup.value)
        return QStringLiteral("sign-up: ") + signup.describe();
    // Must follow the sign-up, which is what makes the server log a code for this address.
    const auto code = server.lastCode(email);
    if (!code)
        return QStringLiteral("no code logged for ") + email;
    const auto verify = client.message(QStringLiteral("auth/verify-otp"), {{"email", email}, {"code", *code}});
    if (!verify.value)
        return QStringLiteral("verify: ") + verify.describe();
    const auto approve = server.admin(QStringLiteral("approve"), email);
    if (approve.exitCode != 0)
        return QStringLiteral("approve: ") + approve.standardError;
    const auto login = client.login(email, testPassword);
    if (!login.value)
        return QStringLiteral("login: ") + login.describe();
    return {};
}

// A request exactly as given, for what the app's client would never send.
struct RawReply {
    // Stays 0 when no HTTP answer came, for instance after a timeout.
    int status = 0;
    QByteArray body;
    QJsonDocument json;
    // Names are stored in lower case, so lookup ignores letter case. A header that was not sent
    // gives an empty array.
    QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
    QHash<QByteArray, QByteArray> headers;
};

inline RawReply rawRequest(const QUrl& url, const QByteArray& method, const QByteArray& body = {},
                           const QString& bearer = {}) {
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    // Null and empty differ here: the default argument is null and sends no content type, whereas
    // an empty but non-null body would be labelled as JSON.
    if (!body.isNull())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!bearer.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
    QNetworkReply* reply = network.sendCustomRequest(request, method, body);
    RawReply result;
    // Waits by running the event loop, which the reply needs to make progress. An HTTP error such
    // as 401 also counts as finished and is read below like any other answer.
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 30000)) {
        reply->abort();
        reply->deleteLater();
        return result;
    }
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    result.json = QJsonDocument::fromJson(result.body);
    for (const auto& pair : reply->rawHeaderPairs())
        result.headers.insert(pair.first.toLower(), pair.second);
    reply->deleteLater();
    return result;
}

inline QUrl endpoint(const ServerProcess& server, const QString& path) {
    QUrl url = server.baseURL();
    // setPath treats its argument as a path only, so a question mark in it would be
    // percent-encoded; a path with a query needs a URL built from text.
    url.setPath(url.path() + QLatin1Char('/') + path);
    return url;
}
