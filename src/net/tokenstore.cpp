#include "tokenstore.h"

#include "bearertoken.h"
#include "secretstore.h"

#include <QStringDecoder>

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
    if (state->generation != generation)
        co_return std::nullopt;
    const bool isAccess = account == TokenStore::accessToken;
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
    if (state->generation != generation)
        co_return TokenStore::StoredPair{};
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
    if (!state->serves(generation))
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

QCoro::Task<void> removePair(std::shared_ptr<State> state, Generation generation) {
    if (state->generation == generation)
        state->cachedAccess.reset();
    co_await write(state, TokenStore::accessToken, std::nullopt, generation);
    co_await write(state, TokenStore::refreshToken, std::nullopt, generation);
}

QCoro::Task<bool> storeNewSession(std::shared_ptr<State> state, Generation generation, QString access,
                                  QString refresh) {
    const bool kept = co_await writePair(state, generation, std::move(access), std::move(refresh));
    if (kept)
        co_return true;
    // Half a session is no session: whatever got stored goes again.
    co_await removePair(state, generation);
    co_return false;
}

} // namespace

TokenStore::TokenStore(SecretStore& secrets) : m_state(std::make_shared<State>()) {
    m_state->secrets = &secrets;
}

TokenStore::~TokenStore() {
    // Operations waiting for their turn resume now, find the store gone and give up.
    m_state->secrets = nullptr;
    m_state->cachedAccess.reset();
    const std::deque<std::coroutine_handle<>> waiting = std::exchange(m_state->waiting, {});
    for (std::coroutine_handle<> handle : waiting)
        handle.resume();
}

TokenStore::Generation TokenStore::generation() const {
    return m_state->generation;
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

QCoro::Task<bool> TokenStore::beginSession(QString access, QString refresh) {
    const Generation generation = ++m_state->generation;
    m_state->cachedAccess.reset();
    return storeNewSession(m_state, generation, std::move(access), std::move(refresh));
}

QCoro::Task<void> TokenStore::endSession() {
    const Generation generation = ++m_state->generation;
    m_state->cachedAccess.reset();
    return removePair(m_state, generation);
}

QCoro::Task<bool> TokenStore::replaceTokens(Generation generation, QString access, QString refresh) {
    return writePair(m_state, generation, std::move(access), std::move(refresh));
}

QCoro::Task<void> TokenStore::discardTokens(Generation generation) {
    return removePair(m_state, generation);
}
