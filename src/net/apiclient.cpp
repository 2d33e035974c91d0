#include "apiclient.h"

#include "bearertoken.h"
#include "libsecretstore.h"
#include "refreshjob.h"
#include "sessionevents.h"
#include "tokenpair.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <cstring>
#include <stdexcept>

namespace {

const char* const deadlineProperty = "orvaneDeadlinePassed";
const char* const tooLargeProperty = "orvaneAnswerTooLarge";

QString timedOutText() {
    return QStringLiteral("The request timed out.");
}

QString connectionLostText() {
    return QStringLiteral("The connection was lost before the server answered.");
}

QString tooLargeText() {
    return QStringLiteral("The server's answer is too large.");
}

// Stops reading an answer the moment it is known to exceed the cap: from its declared length
// before the body, or from what has piled up in the reply's buffer while it arrives.
void capAnswerSize(QNetworkReply* reply) {
    const auto cutOff = [reply] {
        if (reply->property(tooLargeProperty).toBool())
            return;
        reply->setProperty(tooLargeProperty, true);
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, cutOff] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > APIClient::maxAnswerSize)
            cutOff();
    });
    QObject::connect(reply, &QIODevice::readyRead, reply, [reply, cutOff] {
        if (reply->bytesAvailable() > APIClient::maxAnswerSize)
            cutOff();
    });
}

TransportError cancelled() {
    return TransportError(QNetworkReply::OperationCanceledError, QStringLiteral("The request was cancelled."));
}

bool isLoopbackHost(const QString& host) {
    const QString h = host.toLower();
    if (h == u"localhost" || h == u"localhost." || h.endsWith(u".localhost"))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Failures below HTTP: the connection, TLS, redirects, proxies, cancellation. Qt also flags
// every refused status (400 as a protocol error, 404 as a content error, 407 as a proxy
// error, ...); those answers are judged by their status.
bool isTransportFailure(QNetworkReply::NetworkError error, bool answered) {
    if (answered && error == QNetworkReply::ProxyAuthenticationRequiredError)
        return false;
    return error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

// Methods that may run twice with the effect of running once. Qt re-sends a request on a new
// connection when the old one closes before any answer, even though the server may already
// have acted on it; only these are left to that.
bool mayBeSentTwice(const QByteArray& method) {
    static const QByteArrayList idempotent{"GET", "HEAD", "PUT", "DELETE", "OPTIONS", "TRACE"};
    return idempotent.contains(method);
}

// A request body Qt can read once and cannot rewind, so that it fails the request
// (ContentReSendError) rather than re-sending it. The one rewind allowed is after a 307 or 308:
// the server asking for the same request elsewhere has not acted on it.
class OneShotBody : public QIODevice {
public:
    explicit OneShotBody(QByteArray data) : m_data(std::move(data)) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_data.size() - m_read; }
    bool atEnd() const override { return m_read >= m_data.size(); }
    bool reset() override {
        if (!m_rewindAllowed)
            return false;
        m_rewindAllowed = false;
        m_read = 0;
        return true;
    }
    void allowOneRewind() { m_rewindAllowed = true; }

protected:
    qint64 readData(char* out, qint64 max) override {
        if (atEnd())
            return -1;
        const qint64 n = std::min(max, qint64(m_data.size()) - m_read);
        std::memcpy(out, m_data.constData() + m_read, size_t(n));
        m_read += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const QByteArray m_data;
    qint64 m_read = 0;
    bool m_rewindAllowed = false;
};

// Waits for a reply to finish, then resumes the coroutine from the event loop rather than from
// inside the reply's own signal, since the resumed code may well delete what emitted it.
class ReplyFinished {
public:
    explicit ReplyFinished(QNetworkReply* reply) : m_reply(reply), m_state(std::make_shared<State>()) {}

    bool await_ready() const noexcept { return !m_reply || m_reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> handle) {
        m_state->handle = handle;
        State* state = m_state.get();
        QObject::connect(m_reply, &QNetworkReply::finished, state, [state] { state->schedule(); });
        // A reply deleted unfinished must not strand the coroutine.
        QObject::connect(m_reply, &QObject::destroyed, state, [state] { state->schedule(); });
    }
    void await_resume() const noexcept {}

private:
    // Shared, so the awaiter stays copyable; connections die with it.
    struct State : QObject {
        std::coroutine_handle<> handle;
        bool scheduled = false;

        void schedule() {
            if (scheduled)
                return;
            scheduled = true;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [h = handle] { h.resume(); }, Qt::QueuedConnection);
        }
    };

    QPointer<QNetworkReply> m_reply;
    std::shared_ptr<State> m_state;
};

QPointer<APIClient>& installedClient() {
    static QPointer<APIClient> client;
    return client;
}

} // namespace

APIClient::APIClient(QUrl baseURL, TokenStore& tokens, QObject* parent)
    : APIClient(std::move(baseURL), tokens, Timeouts{}, parent) {}

APIClient::APIClient(QUrl baseURL, TokenStore& tokens, Timeouts timeouts, QObject* parent)
    : QObject(parent),
      m_baseURL(validatedBaseURL(std::move(baseURL))),
      m_tokens(tokens),
      m_timeouts(timeouts),
      m_network(new QNetworkAccessManager(this)) {
    // Qt's default policy follows redirects to other hosts with the Authorization header on.
    m_network->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    m_network->setTransferTimeout(int(m_timeouts.inactivity.count()));
}

APIClient::~APIClient() {
    // Each outstanding request resumes later from the event loop, finds the client gone and
    // fails with a cancellation; the replies themselves go with the network manager.
    abortOutstanding();
}

void APIClient::abortOutstanding() {
    const QList<QNetworkReply*> replies = m_network->findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly);
    for (QNetworkReply* reply : replies)
        reply->abort();
}

void APIClient::finishAtShutdown() {
    m_tokens.stopRetrying();
    abortOutstanding();
    // Resumptions are queued to the application object. A resumed coroutine may queue the next
    // one (a store's second step), so a few rounds; each round is short.
    for (int round = 0; round < 8; ++round) {
        QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

APIClient& APIClient::shared() {
    if (QPointer<APIClient>& installed = installedClient())
        return *installed;
    static LibsecretStore secrets;
    static TokenStore tokens(secrets, TokenStore::defaultSignOutMarker());
    static QPointer<APIClient> built;
    if (!built)
        built = new APIClient(QUrl(QStringLiteral(ORVANE_BASE_URL)), tokens, QCoreApplication::instance());
    return *built;
}

void APIClient::installShared(APIClient* client) {
    installedClient() = client;
}

std::optional<QString> APIClient::baseURLProblem(const QUrl& url) {
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return QStringLiteral("The server's base URL must be an absolute https URL, got '") + url.toString() +
               QStringLiteral("'.");
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https")
        return std::nullopt;
    if (scheme == u"http" && isLoopbackHost(url.host()))
        return std::nullopt;
    return QStringLiteral(
               "The server's base URL must use https (plain http only for a loopback host), got '") +
           url.toString() + QStringLiteral("'.");
}

QUrl APIClient::validatedBaseURL(QUrl url) {
    if (const std::optional<QString> problem = baseURLProblem(url))
        throw std::invalid_argument(problem->toStdString());
    return url;
}

QUrl APIClient::endpoint(const QString& path, const Query& query) const {
    QStringView trimmed(path);
    while (trimmed.startsWith(u'/'))
        trimmed = trimmed.sliced(1);
    while (trimmed.endsWith(u'/'))
        trimmed.chop(1);

    QUrl url = m_baseURL;
    QString fullPath = url.path(QUrl::FullyEncoded);
    while (fullPath.endsWith(u'/'))
        fullPath.chop(1);
    if (!trimmed.isEmpty()) {
        // Each segment is encoded, so a path can never smuggle in a query or a fragment.
        for (QStringView segment : trimmed.split(u'/'))
            fullPath += u'/' + QString::fromLatin1(QUrl::toPercentEncoding(segment.toString(), "!$&'()*+,;=:@"));
    }
    url.setPath(fullPath, QUrl::TolerantMode);

    if (query.isEmpty()) {
        url.setQuery(QString());
    } else {
        QByteArray encoded;
        for (const auto& [name, value] : query) {
            if (!encoded.isEmpty())
                encoded += '&';
            encoded += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
        }
        url.setQuery(QString::fromLatin1(encoded), QUrl::TolerantMode);
    }
    url.setFragment(QString());
    return url;
}

QNetworkRequest APIClient::baseRequest(const QUrl& url) const {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferNetwork);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setTransferTimeout(int(m_timeouts.inactivity.count()));
    return request;
}

APIError APIClient::errorFromResponse(const QByteArray& data, int status) {
    return ::errorFromResponse(data, status);
}

QCoro::Task<void> APIClient::sendWithoutResult(QString path, QString method, Query query,
                                               std::optional<QJsonObject> body, Auth auth, bool isRetry) {
    co_await perform(std::move(path), std::move(method), std::move(query), std::move(body), auth, isRetry,
                     false, m_tokens.generation());
}

QCoro::Task<APIClient::Answer> APIClient::perform(QString path, QString method, Query query,
                                                  std::optional<QJsonObject> body, Auth auth, bool isRetry,
                                                  bool readBody, quint64 generation) {
    QPointer<APIClient> guard(this);
    TokenStore& tokens = m_tokens;
    const bool bearer = auth == Auth::bearer;

    QNetworkRequest request = baseRequest(endpoint(path, query));
    request.setRawHeader("Accept", "application/json");
    std::optional<QByteArray> payload;
    if (body) {
        payload = encodeJson(*body); // throws EncodeError before anything is sent
        request.setRawHeader("Content-Type", "application/json");
    }
    if (bearer) {
        const std::optional<QString> token = co_await tokens.get(TokenStore::accessToken, generation);
        if (!guard)
            throw cancelled();
        // The store hands out only header-safe tokens; checked once more where the header is made.
        if (token && isBearerToken(*token))
            request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    }

    const Exchange result = co_await exchange(request, method.toLatin1(), payload, readBody);
    if (!guard)
        throw cancelled();
    if (!result.status)
        throw APIError(QStringLiteral("No response from server."));
    const int status = *result.status;

    // An ended session's request finds no refresh token, so it never refreshes.
    bool mayRefresh = false;
    if (status == 401 && bearer && !isRetry) {
        const std::optional<QString> refreshToken = co_await tokens.get(TokenStore::refreshToken, generation);
        mayRefresh = refreshToken.has_value();
        if (!guard)
            throw cancelled();
    }
    if (mayRefresh) {
        co_await refreshTokensFor(generation);
        if (!guard || !tokens.isCurrent(generation))
            throw cancelled();
        // A new request, so it picks up the new access token.
        co_return co_await perform(std::move(path), std::move(method), std::move(query), std::move(body),
                                   auth, true, readBody, generation);
    }
    if (status < 200 || status > 299)
        throw errorFromResponse(result.data, status);
    co_return Answer{status, result.data};
}

QCoro::Task<APIClient::Exchange> APIClient::exchange(QNetworkRequest request, QByteArray method,
                                                     std::optional<QByteArray> payload, bool readSuccessBody) {
    QPointer<APIClient> guard(this);

    const bool oneShot = !mayBeSentTwice(method);
    QNetworkReply* sent = nullptr;
    if (oneShot) {
        const QByteArray data = payload.value_or(QByteArray());
        auto* body = new OneShotBody(data);
        // Without these Qt copies the body into a buffer of its own, which it can rewind.
        request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        request.setHeader(QNetworkRequest::ContentLengthHeader, qint64(data.size()));
        sent = method == "POST" ? m_network->post(request, body)
                                : m_network->sendCustomRequest(request, method, body);
        body->setParent(sent);
        // A redirect's headers arrive before Qt rewinds the body to follow it.
        QObject::connect(sent, &QNetworkReply::metaDataChanged, body, [sent, body] {
            const int status = sent->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status == 307 || status == 308)
                body->allowOneRewind();
        });
    } else if (method == "GET" && !payload) {
        sent = m_network->get(request);
    } else if (payload) {
        sent = m_network->sendCustomRequest(request, method, *payload);
    } else {
        sent = m_network->sendCustomRequest(request, method);
    }
    capAnswerSize(sent);
    const QPointer<QNetworkReply> reply(sent);
    const auto release = qScopeGuard([reply] {
        if (reply)
            reply->deleteLater();
    });

    // The transfer timeout only measures silence; this bounds the whole request.
    auto* deadline = new QTimer(sent);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, sent, [sent] {
        // The answer may be in already, its coroutine not yet resumed: then it stands.
        if (sent->isFinished())
            return;
        sent->setProperty(deadlineProperty, true);
        sent->abort();
    });
    deadline->start(m_timeouts.request);

    co_await ReplyFinished(sent);
    if (!guard || !reply)
        throw cancelled();
    deadline->stop();

    const QNetworkReply::NetworkError error = reply->error();
    // Qt has no error code of its own for an answer cut off by its reader.
    if (reply->property(tooLargeProperty).toBool())
        throw TransportError(QNetworkReply::UnknownContentError, tooLargeText());
    if (reply->property(deadlineProperty).toBool())
        throw TransportError(QNetworkReply::TimeoutError, timedOutText());
    // Qt reports its transfer (inactivity) timeout as a cancellation; nothing else aborts a reply
    // while the client lives.
    if (error == QNetworkReply::OperationCanceledError)
        throw TransportError(QNetworkReply::TimeoutError, timedOutText());
    // The connection of a one-shot request closed before the answer: Qt either wanted to send it
    // again (its text for that says nothing to a user) or, its allowance for re-sending spent,
    // gave up at once. One sentence for both.
    if (oneShot
        && (error == QNetworkReply::ContentReSendError || error == QNetworkReply::RemoteHostClosedError))
        throw TransportError(QNetworkReply::RemoteHostClosedError, connectionLostText());
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (isTransportFailure(error, status.isValid()))
        throw TransportError(error, reply->errorString());

    if (!status.isValid()) {
        if (error != QNetworkReply::NoError)
            throw TransportError(error, reply->errorString());
        co_return Exchange{std::nullopt, {}};
    }
    const int code = status.toInt();
    const bool success = code >= 200 && code <= 299;
    co_return Exchange{code, success && !readSuccessBody ? QByteArray() : reply->readAll()};
}

QCoro::Task<void> APIClient::refreshTokens() {
    return refreshTokensFor(m_tokens.generation());
}

QCoro::Task<void> APIClient::refreshTokensFor(quint64 generation) {
    // Checking for a running job and starting one happen without a suspension in between, so
    // requests meeting a 401 together share one job. A job of an ended session is left to end
    // on its own.
    std::shared_ptr<RefreshJob> job = m_refreshJob;
    if (!job || job->generation() != generation) {
        job = std::make_shared<RefreshJob>(generation);
        m_refreshJob = job;
        runRefresh(job);
    }
    co_await *job;
}

QCoro::Task<void> APIClient::runRefresh(std::shared_ptr<RefreshJob> job) {
    QPointer<APIClient> guard(this);
    std::exception_ptr error;
    try {
        co_await refreshOnce(job->generation());
    } catch (...) {
        error = std::current_exception();
    }
    if (guard && m_refreshJob == job)
        m_refreshJob.reset();
    job->finish(error);
}

QCoro::Task<void> APIClient::refreshOnce(quint64 generation) {
    struct Body {
        QString refreshToken;
        QJsonObject toJson() const { return QJsonObject{{QStringLiteral("refreshToken"), refreshToken}}; }
    };

    QPointer<APIClient> guard(this);
    TokenStore& tokens = m_tokens;
    const std::optional<QString> refreshToken = co_await tokens.get(TokenStore::refreshToken, generation);
    if (!guard)
        throw cancelled();
    if (!refreshToken)
        throw APIError(QStringLiteral("Session expired."), QStringLiteral("NO_REFRESH"), 401);

    QNetworkRequest request = baseRequest(endpoint(QStringLiteral("auth/refresh")));
    request.setRawHeader("Content-Type", "application/json");
    const QByteArray payload = encodeJson(Body{*refreshToken}.toJson());

    const Exchange result = co_await exchange(request, "POST", payload, true);
    // The session signed out (or another signed in) meanwhile: the answer belongs to nobody.
    if (!guard || !tokens.isCurrent(generation))
        throw cancelled();

    // A passing failure (no answer, a server error, a gateway during a deploy) leaves the session
    // as it was: only the server's refusal of the refresh token ends it.
    if (!result.status)
        throw APIError(QStringLiteral("No response from server."));
    if (*result.status >= 200 && *result.status <= 299) {
        TokenPair pair;
        try {
            pair = decodeJson<TokenPair>(result.data); // any other DecodeError passes through as is
        } catch (const UnusableTokenError&) {
            throw APIError(QStringLiteral("Unexpected response from server."), std::nullopt, *result.status);
        }
        co_await tokens.replaceTokens(generation, pair.accessToken, pair.refreshToken);
        co_return;
    }

    if (!isSessionRefusal(*result.status))
        throw errorFromResponse(result.data, *result.status);
    // Refused: the session is over. The body is not read for a message.
    co_await tokens.discardTokens(generation);
    if (tokens.isCurrent(generation))
        SessionEvents::shared().setExpiredAt(QDateTime::currentDateTimeUtc());
    throw APIError(QStringLiteral("Session expired. Please sign in again."), QStringLiteral("REFRESH_FAILED"), 401);
}
