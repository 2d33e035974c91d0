#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

class SecretStore;

// The two session tokens, one secret item per account under one service name, and the session
// generation they belong to.
//
// Every sign-in and every sign-out starts a new generation. Whoever reads or writes tokens names
// the generation it started under; once that generation has ended its reads answer absent and its
// writes are dropped, so a request of an ended session can neither pick up the next session's
// tokens nor bring its own back.
//
// The secret store is asynchronous. Its operations run one at a time, in the order they were
// asked for, so a sign-out's removal always lands after a write that began before it. The access
// token is kept in memory once read or stored, until the session ends or its refresh is refused.
//
// A token is only ever handed out when it may go into a header (isBearerToken); a stored value
// that may not counts as absent.
//
// A locked or failing store changes none of that for the session in memory:
// - a refreshed pair the store will not keep is kept in memory for its session and served from
//   there (the old refresh token is spent), and saving it is tried again until it lands;
// - a sign-out is final: both removals are tried again until they land, and until they have, a
//   marker file says the session ended, so that no later start restores it. The marker is the
//   one thing besides the tokens the app keeps; it holds nothing secret.
// Retries come after `retryDelay`, doubling up to a minute, and whenever retryNow() is called.
class TokenStore : public QObject {
    Q_OBJECT

public:
    using Generation = quint64;

    static inline const QString service = QStringLiteral("io.vantrel.app.tokens");
    static inline const QString accessToken = QStringLiteral("accessToken");
    static inline const QString refreshToken = QStringLiteral("refreshToken");

    static constexpr std::chrono::milliseconds defaultRetryDelay{2000};
    static constexpr std::chrono::milliseconds maxRetryDelay{60000};

    // `signOutMarker` is the marker file's path; empty keeps the marker in memory only.
    explicit TokenStore(SecretStore& secrets, QString signOutMarker = {},
                        std::chrono::milliseconds retryDelay = defaultRetryDelay);
    ~TokenStore() override;
    TokenStore(const TokenStore&) = delete;
    TokenStore& operator=(const TokenStore&) = delete;

    Generation generation() const;
    bool isCurrent(Generation generation) const { return generation == this->generation(); }

    // The stored token, or absent when there is none, the store cannot serve the read, the item
    // is not valid UTF-8 or not a bearer token, or `generation` has ended.
    QCoro::Task<std::optional<QString>> get(QString account, Generation generation) const;

    struct StoredPair {
        std::optional<QString> access;
        std::optional<QString> refresh;
        bool any() const { return access || refresh; }
    };
    // Both tokens by get()'s rules, the two secret-store reads under way at once: at start-up the
    // refresh token is needed whenever the access token is missing, and a second read after the
    // first would double the wait.
    QCoro::Task<StoredPair> getPair(Generation generation) const;
    // Replaces the item with `value`, or removes it when `value` is absent. False when the store
    // refused or `generation` had ended (nothing is written then).
    QCoro::Task<bool> set(QString account, std::optional<QString> value, Generation generation);

    // A sign-in: starts a new generation and stores both tokens. When the store cannot keep them
    // both are removed again and the answer is false.
    QCoro::Task<bool> beginSession(QString access, QString refresh);
    // A sign-out: the generation ends at once, then both tokens are removed.
    QCoro::Task<void> endSession();
    // A refresh's new pair, stored only while `generation` is current.
    QCoro::Task<bool> replaceTokens(Generation generation, QString access, QString refresh);
    // A refused refresh: both tokens removed, while `generation` is current.
    QCoro::Task<void> discardTokens(Generation generation);

    // Whether the current session's tokens live in memory only, the store having refused them.
    bool unsaved() const;
    // Whether a sign-out's removal has yet to land.
    bool removalPending() const;
    // Tries what is pending now (an unlock prompt may show), instead of at the next retry.
    void retryNow();
    // Stops retrying, for the app's shutdown.
    void stopRetrying();
    // Schedules the next retry of what is pending (for the store's own operations).
    void retryLater();
    // Where the app keeps its marker: a file in the app's data folder.
    static QString defaultSignOutMarker();

    // Shared with every operation in flight (opaque outside the .cpp).
    struct State;

signals:
    void unsavedChanged();

private:
    QCoro::Task<void> runRetry();
    void forgetMemoryPair();

    std::shared_ptr<State> m_state;
    QTimer m_retry;
    const std::chrono::milliseconds m_firstRetryDelay;
    std::chrono::milliseconds m_retryDelay;
    bool m_retrying = false;
};
