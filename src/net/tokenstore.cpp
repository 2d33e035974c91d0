#include "tokenstore.h"

#include "bearertoken.h"
#include "secretstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QStringDecoder>

#include <algorithm>
#include <coroutine>
#include <deque>
#include <utility>

// Every operation holds the state, not the store, so one that resumes after the store is gone
// finds out instead of touching freed memory.
struct TokenStore::State {
    SecretStore* secrets = nullptr; // null once the store is gone
    Generation generation = 0;
    // The access token of the current generation, once known.
    std::optional<QString> cachedAccess;
    // A refreshed pair of the current generation, from the moment it arrives until the secret
    // store has kept it: reads are served from here, so no request goes out without its token.
    std::optional<std::pair<QString, QString>> memoryPair;
    // The store refused memoryPair; saving it is retried.
    bool saveFailed = false;
    // A sign-out whose removals have not all landed: no read hands out a token meanwhile, and the
    // marker file (when there is a path) keeps saying so across a restart.
    bool signedOut = false;
    QString markerPath;

    // One secret-store operation at a time.
    bool busy = false;
    std::deque<std::coroutine_handle<>> waiting;

    bool serves(Generation g) const { return secrets && generation == g; }
};

namespace {

using State = TokenStore::State;
using Generation = TokenStore::Generation;

// Waits for the turn of one secret-store operation; the turn passes on when the Turn ends.
class Turn {
public:
    explicit Turn(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    ~Turn() {
        if (!m_held)
            return;
        if (m_state->waiting.empty()) {
            m_state->busy = false;
            return;
        }
        // Handed straight to the next in line, so the store stays busy.
        const std::coroutine_handle<> next = m_state->waiting.front();
        m_state->waiting.pop_front();
        next.resume();
    }

    struct Awaiter {
        Turn& turn;
        bool await_ready() {
            if (turn.m_state->busy)
                return false;
            turn.m_state->busy = true;
            turn.m_held = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> handle) { turn.m_state->waiting.push_back(handle); }
        void await_resume() { turn.m_held = true; }
    };
    Awaiter taken() { return Awaiter{*this}; }

private:
    std::shared_ptr<State> m_state;
    bool m_held = false;
};

void writeMarker(const QString& path) {
    if (path.isEmpty())
        return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write("signed out\n");
}

void removeMarker(const QString& path) {
    if (!path.isEmpty())
        QFile::remove(path);
}

// The sign-out has landed: both items are gone.
void signOutLanded(State& state) {
    state.signedOut = false;
    removeMarker(state.markerPath);
}

std::optional<QString> tokenFromItem(const std::optional<QByteArray>& data) {
    if (!data)
        return std::nullopt;
    // Strict: a malformed or truncated sequence makes the item unreadable rather than a token
    // with replacement characters. A leading BOM is kept, and so fails the token rule.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(*data);
    if (decoder.hasError() || !isBearerToken(text))
        return std::nullopt;
    return text;
}

QCoro::Task<std::optional<QString>> read(std::shared_ptr<State> state, QString account,
                                         Generation generation) {
    if (state->generation != generation || state->signedOut)
        co_return std::nullopt;
    const bool isAccess = account == TokenStore::accessToken;
    if (state->memoryPair)
        co_return std::optional<QString>(isAccess ? state->memoryPair->first : state->memoryPair->second);
    // A copy: QCoro 0.8 moves from an lvalue given to co_return when its type differs from the
    // task's, which would empty the cache.
    if (isAccess && state->cachedAccess)
        co_return std::optional<QString>(state->cachedAccess);

    Turn turn(state);
    co_await turn.taken();
    if (!state->serves(generation))
        co_return std::nullopt;
    const std::optional<QByteArray> data = co_await state->secrets->read(TokenStore::service, account);
    if (!state->serves(generation))
        co_return std::nullopt;
    std::optional<QString> token = tokenFromItem(data);
    if (isAccess && token)
        state->cachedAccess = token;
    co_return token;
}

QCoro::Task<TokenStore::StoredPair> readPair(std::shared_ptr<State> state, Generation generation) {
    // A session whose user signed out is never restored, whatever the store still holds.
    if (state->generation != generation || state->signedOut)
        co_return TokenStore::StoredPair{};
    if (state->memoryPair)
        co_return TokenStore::StoredPair{state->memoryPair->first, state->memoryPair->second};
    Turn turn(state);
    co_await turn.taken();
    if (!state->serves(generation))
        co_return TokenStore::StoredPair{};
    // A cached access token was read or stored under this generation already.
    const std::optional<QString> cached = state->cachedAccess;
    // Started here, both run before either is awaited.
    std::optional<QCoro::Task<std::optional<QByteArray>>> accessRead;
    if (!cached)
        accessRead.emplace(state->secrets->read(TokenStore::service, TokenStore::accessToken));
    QCoro::Task<std::optional<QByteArray>> refreshRead =
        state->secrets->read(TokenStore::service, TokenStore::refreshToken);
    std::optional<QByteArray> accessData;
    if (accessRead)
        accessData = co_await *accessRead;
    const std::optional<QByteArray> refreshData = co_await refreshRead;
    if (!state->serves(generation) || state->signedOut)
        co_return TokenStore::StoredPair{};
    TokenStore::StoredPair pair{cached ? cached : tokenFromItem(accessData), tokenFromItem(refreshData)};
    if (pair.access)
        state->cachedAccess = pair.access;
    co_return pair;
}

QCoro::Task<bool> write(std::shared_ptr<State> state, QString account, std::optional<QString> value,
                        Generation generation) {
    Turn turn(state);
    co_await turn.taken();
    if (!state->serves(generation))
        co_return false;
    const bool isAccess = account == TokenStore::accessToken;
    if (isAccess)
        state->cachedAccess.reset();
    // Remove first, so there is never more than one item per account.
    const bool removed = co_await state->secrets->remove(TokenStore::service, account);
    if (!value)
        co_return removed;
    if (!state->serves(generation))
        co_return false;
    const bool added = co_await state->secrets->add(TokenStore::service, account, value->toUtf8());
    if (added && isAccess && state->serves(generation))
        state->cachedAccess = value;
    co_return added;
}

QCoro::Task<bool> writePair(std::shared_ptr<State> state, Generation generation, QString access,
                            QString refresh) {
    // Each co_await is a statement of its own: GCC 12 destroys the awaited task twice when the
    // co_await sits in a condition.
    const bool accessKept = co_await write(state, TokenStore::accessToken, std::move(access), generation);
    if (!accessKept)
        co_return false;
    co_return co_await write(state, TokenStore::refreshToken, std::move(refresh), generation);
}

// True when both removals landed.
QCoro::Task<bool> removePair(std::shared_ptr<State> state, Generation generation) {
    if (state->generation == generation)
        state->cachedAccess.reset();
    const bool accessGone = co_await write(state, TokenStore::accessToken, std::nullopt, generation);
    const bool refreshGone = co_await write(state, TokenStore::refreshToken, std::nullopt, generation);
    co_return accessGone && refreshGone;
}

QCoro::Task<void> discardPair(std::shared_ptr<State> state, Generation generation) {
    co_await removePair(state, generation);
}

QCoro::Task<bool> storeNewSession(std::shared_ptr<State> state, Generation generation, QString access,
                                  QString refresh) {
    const bool kept = co_await writePair(state, generation, std::move(access), std::move(refresh));
    if (kept) {
        // The new session's tokens replaced whatever a sign-out had left.
        if (state->serves(generation))
            signOutLanded(*state);
        co_return true;
    }
    // Half a session is no session: whatever got stored goes again.
    co_await removePair(state, generation);
    co_return false;
}

// A refresh's new pair: served from memory at once, then kept by the secret store if it will.
QCoro::Task<bool> keepPair(std::shared_ptr<State> state, QPointer<TokenStore> owner, Generation generation,
                           QString access, QString refresh) {
    const std::pair<QString, QString> pair{access, refresh};
    if (state->serves(generation))
        state->memoryPair = pair;
    const bool kept = co_await writePair(state, generation, std::move(access), std::move(refresh));
    if (!state->serves(generation) || state->memoryPair != pair)
        co_return kept;
    if (kept) {
        state->memoryPair.reset();
        state->cachedAccess = pair.first;
        if (std::exchange(state->saveFailed, false) && owner)
            emit owner->unsavedChanged();
        co_return true;
    }
    // The old refresh token is spent: this pair is the session now, in memory until it is saved.
    if (owner) {
        owner->retryLater();
        if (!std::exchange(state->saveFailed, true))
            emit owner->unsavedChanged();
    }
    co_return false;
}

QCoro::Task<void> finishSignOut(std::shared_ptr<State> state, QPointer<TokenStore> owner, Generation generation) {
    const bool removed = co_await removePair(state, generation);
    if (!state->signedOut || state->generation != generation)
        co_return;
    if (removed)
        signOutLanded(*state);
    else if (owner)
        owner->retryLater();
}

} // namespace

TokenStore::TokenStore(SecretStore& secrets, QString signOutMarker, std::chrono::milliseconds retryDelay)
    : m_state(std::make_shared<State>()), m_firstRetryDelay(retryDelay), m_retryDelay(retryDelay) {
    m_state->secrets = &secrets;
    m_state->markerPath = std::move(signOutMarker);
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, [this] { runRetry(); });
    // A sign-out of an earlier run that did not land: finish it as soon as the event loop runs.
    if (!m_state->markerPath.isEmpty() && QFile::exists(m_state->markerPath)) {
        m_state->signedOut = true;
        m_retry.start(0);
    }
}

TokenStore::~TokenStore() {
    // Operations waiting for their turn resume now, find the store gone and give up.
    m_state->secrets = nullptr;
    m_state->cachedAccess.reset();
    m_state->memoryPair.reset();
    const std::deque<std::coroutine_handle<>> waiting = std::exchange(m_state->waiting, {});
    for (std::coroutine_handle<> handle : waiting)
        handle.resume();
}

QString TokenStore::defaultSignOutMarker() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/signed-out");
}

TokenStore::Generation TokenStore::generation() const {
    return m_state->generation;
}

bool TokenStore::unsaved() const {
    return m_state->saveFailed;
}

bool TokenStore::removalPending() const {
    return m_state->signedOut;
}

void TokenStore::retryLater() {
    if (m_retrying || m_retry.isActive())
        return;
    m_retry.start(m_retryDelay);
    m_retryDelay = std::min(m_retryDelay * 2, maxRetryDelay);
}

void TokenStore::retryNow() {
    m_retry.stop();
    if (!m_retrying)
        runRetry();
}

void TokenStore::stopRetrying() {
    m_retry.stop();
}

QCoro::Task<void> TokenStore::runRetry() {
    QPointer<TokenStore> self(this);
    std::shared_ptr<State> state = m_state;
    m_retrying = true;
    bool pending = false;
    if (state->memoryPair && state->saveFailed) {
        const Generation generation = state->generation;
        const std::pair<QString, QString> pair = *state->memoryPair;
        const bool kept = co_await writePair(state, generation, pair.first, pair.second);
        if (!self)
            co_return;
        if (state->serves(generation) && state->memoryPair == pair) {
            if (kept) {
                state->memoryPair.reset();
                state->cachedAccess = pair.first;
                state->saveFailed = false;
                emit unsavedChanged();
            } else {
                pending = true;
            }
        }
    }
    if (state->signedOut) {
        const Generation generation = state->generation;
        const bool removed = co_await removePair(state, generation);
        if (!self)
            co_return;
        if (state->signedOut && state->generation == generation) {
            if (removed)
                signOutLanded(*state);
            else
                pending = true;
        }
    }
    m_retrying = false;
    if (pending)
        retryLater();
    else
        m_retryDelay = m_firstRetryDelay;
}

QCoro::Task<std::optional<QString>> TokenStore::get(QString account, Generation generation) const {
    return read(m_state, std::move(account), generation);
}

QCoro::Task<TokenStore::StoredPair> TokenStore::getPair(Generation generation) const {
    return readPair(m_state, generation);
}

QCoro::Task<bool> TokenStore::set(QString account, std::optional<QString> value, Generation generation) {
    return write(m_state, std::move(account), std::move(value), generation);
}

void TokenStore::forgetMemoryPair() {
    m_state->cachedAccess.reset();
    m_state->memoryPair.reset();
    if (std::exchange(m_state->saveFailed, false))
        emit unsavedChanged();
}

QCoro::Task<bool> TokenStore::beginSession(QString access, QString refresh) {
    const Generation generation = ++m_state->generation;
    forgetMemoryPair();
    return storeNewSession(m_state, generation, std::move(access), std::move(refresh));
}

QCoro::Task<void> TokenStore::endSession() {
    const Generation generation = ++m_state->generation;
    forgetMemoryPair();
    // Said before the removals are even asked for: a start from now on restores nothing.
    m_state->signedOut = true;
    writeMarker(m_state->markerPath);
    return finishSignOut(m_state, QPointer<TokenStore>(this), generation);
}

QCoro::Task<bool> TokenStore::replaceTokens(Generation generation, QString access, QString refresh) {
    return keepPair(m_state, QPointer<TokenStore>(this), generation, std::move(access), std::move(refresh));
}

QCoro::Task<void> TokenStore::discardTokens(Generation generation) {
    if (m_state->generation == generation)
        forgetMemoryPair();
    return discardPair(m_state, generation);
}
