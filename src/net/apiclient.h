#pragma once

#include "errors.h"
#include "jsoncodec.h"
#include "tokenstore.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

class QNetworkAccessManager;
class RefreshJob;

// The one way to the attendance server. Builds each request from a path under the base URL,
// attaches the bearer token when asked, and turns the answer into a decoded record or an error
// the screens can show as is. An authenticated request refused with 401 triggers one token
// refresh, shared by every request in flight, and is then repeated once.
//
// Everything runs on the main thread. A request gives the thread up while it waits, so several
// can be outstanding. Destroying the client cancels what is outstanding: those requests fail
// with a TransportError once the event loop resumes them.
//
// A POST goes out once: when its connection closes before an answer the server may have acted
// on it already, so it fails with a TransportError rather than being sent again (Qt's own habit,
// kept for GET).
//
// An answer larger than maxAnswerSize is cut off as it arrives (or at once, when its
// Content-Length says so) and fails with a TransportError.
//
// Errors thrown: APIError (the server refused, or answered something unexpected), TransportError
// (the request never got an answer, or one too large to read), EncodeError (a body JSON cannot
// carry; nothing is sent), and whatever the token refresh failed with (a DecodeError from a bad
// token pair passes through).
class APIClient : public QObject {
    Q_OBJECT

public:
    using Query = QList<std::pair<QString, QString>>;

    // A record with no members, for where a body or result type has to be named. Decoding it
    // accepts any answer and reads nothing.
    struct Empty {
        QJsonObject toJson() const { return {}; }
    };

    // The most of one answer that is read, body and all: a server that sends more is cut off.
    // Ten thousand history records come to about 2.2 MB.
    static constexpr qint64 maxAnswerSize = 16 * 1024 * 1024;

    struct Timeouts {
        // Longest silence on the connection before the request fails.
        std::chrono::milliseconds inactivity{25000};
        // Longest time one request may take in total, however steadily the server trickles.
        std::chrono::milliseconds request{60000};
    };

    // Throws std::invalid_argument when `baseURL` is not an absolute https URL; plain http is
    // accepted only for a loopback host (the local server). See baseURLProblem.
    APIClient(QUrl baseURL, TokenStore& tokens, QObject* parent = nullptr);
    APIClient(QUrl baseURL, TokenStore& tokens, Timeouts timeouts, QObject* parent = nullptr);
    ~APIClient() override;

    // The app-wide client: the installed one if any, else one built on first use from the
    // build's base URL with tokens in the platform's secret store.
    static APIClient& shared();
    // Puts `client` in place of the built one (not owned; null restores the default). For tests
    // and demo builds.
    static void installShared(APIClient* client);

    QUrl baseURL() const { return m_baseURL; }
    TokenStore& tokens() const { return m_tokens; }
    Timeouts timeouts() const { return m_timeouts; }

    // Whether a request carries the bearer token. Every call site says which, so that a
    // forgotten argument cannot send a signed-in request without its token.
    enum class Auth { none, bearer };

    // Sends one request and decodes a 2xx answer as T. T may be std::optional<R>: a JSON null
    // answer then yields absent.
    //
    // A bearer request belongs to the session generation it starts under: it reads only that
    // session's tokens, and once a sign-out or sign-in has ended the generation it neither
    // refreshes nor stores anything.
    template <class T>
    QCoro::Task<T> send(QString path, QString method, Query query, std::optional<QJsonObject> body, Auth auth,
                        bool isRetry = false);

    // Like send, for calls whose acceptance is all the caller needs: a 2xx body is never read.
    QCoro::Task<void> sendWithoutResult(QString path, QString method, Query query,
                                        std::optional<QJsonObject> body, Auth auth, bool isRetry = false);

    // Buys a new token pair with the stored refresh token, for the current session generation.
    // Joins the refresh in flight if there is one for that generation. A refused refresh
    // (isSessionRefusal) removes both tokens and announces the expiry on SessionEvents; any other
    // failure keeps the session and passes the error on.
    QCoro::Task<void> refreshTokens();

    static APIError errorFromResponse(const QByteArray& data, int status);

    // Why `url` cannot be a base URL (not absolute, or plain http to a host that is not a
    // loopback one), or absent when it can.
    static std::optional<QString> baseURLProblem(const QUrl& url);

    // The URL a path and query are sent to.
    QUrl endpoint(const QString& path, const Query& query = {}) const;

    // For the app's shutdown, when no event loop will run again: cancels every request still
    // out and lets each cancelled request, and whatever else already resumes from the event
    // loop (a location fix failed with its manager), run to its end now, so nothing is left
    // suspended when the process ends.
    void finishAtShutdown();

private:
    // A 2xx answer.
    struct Answer {
        int status = 0;
        QByteArray data;
    };
    // What came back: an HTTP status and body, or no HTTP response at all.
    struct Exchange {
        std::optional<int> status;
        QByteArray data;
    };

    static QUrl validatedBaseURL(QUrl url);
    void abortOutstanding();
    QNetworkRequest baseRequest(const QUrl& url) const;

    QCoro::Task<Answer> perform(QString path, QString method, Query query, std::optional<QJsonObject> body,
                                Auth auth, bool isRetry, bool readBody, quint64 generation);
    QCoro::Task<Exchange> exchange(QNetworkRequest request, QByteArray method, std::optional<QByteArray> payload,
                                   bool readSuccessBody);
    QCoro::Task<void> refreshTokensFor(quint64 generation);
    QCoro::Task<void> runRefresh(std::shared_ptr<RefreshJob> job);
    QCoro::Task<void> refreshOnce(quint64 generation);

    template<class T>
    static T decodeAnswer(const Answer& answer) {
        if constexpr (std::is_same_v<T, Empty>) {
            return Empty{};
        } else {
            try {
                return decodeJson<T>(answer.data);
            } catch (const std::exception&) {
                // The decoder's own error is dropped: a 2xx the app cannot read is the server's fault.
                throw APIError(QStringLiteral("Unexpected response from server."), std::nullopt, answer.status);
            }
        }
    }

    const QUrl m_baseURL;
    TokenStore& m_tokens;
    const Timeouts m_timeouts;
    QNetworkAccessManager* m_network;
    std::shared_ptr<RefreshJob> m_refreshJob;
};

template <class T>
QCoro::Task<T> APIClient::send(QString path, QString method, Query query, std::optional<QJsonObject> body,
                               Auth auth, bool isRetry) {
    const Answer answer =
        co_await perform(std::move(path), std::move(method), std::move(query), std::move(body), auth, isRetry,
                         !std::is_same_v<T, Empty>, m_tokens.generation());
    // Decoding touches nothing of the client, so it is safe even if the client is gone by now.
    co_return decodeAnswer<T>(answer);
}
