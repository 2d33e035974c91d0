#pragma once

#include "authuser.h"
#include "errors.h"
#include "loginresponse.h"
#include "messageresponse.h"
#include "signupresponse.h"
#include "tokenstore.h"

#include <QCoro/QCoroQmlTask>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <chrono>
#include <functional>
#include <optional>

class APIClient;

// A sign-in the server accepted but whose tokens the secret store would not keep.
class SessionNotKeptError : public UserFacingError {
public:
    QString errorDescription() const override;
};

// The signed-in state and every account operation. Published fields notify on every assignment;
// `user` is always assigned before `phase`, so whoever reacts to signedIn finds the user.
//
// Only the server's refusal (isSessionRefusal) ends a session. A start that cannot reach the
// server, or gets a server error, shows the session of the stored tokens (without a user until
// the server answers), says why in `notice` and checks again, after growing pauses and on
// retry(). `notice` also asks for the keyring to be unlocked while the session's tokens live in
// memory only.
class AuthStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(QVariant user READ userValue NOTIFY userChanged)
    // Empty when there is nothing to say.
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)

public:
    enum Phase { loading, signedOut, signedIn };
    Q_ENUM(Phase)

    explicit AuthStore(QObject* parent = nullptr);
    explicit AuthStore(APIClient& api, QObject* parent = nullptr);

    Phase phase() const { return m_phase; }
    const std::optional<AuthUser>& user() const { return m_user; }
    QVariant userValue() const { return optionalVariant(m_user); }
    QString notice() const;

    static constexpr std::chrono::milliseconds defaultCheckDelay{2000};
    static constexpr std::chrono::milliseconds maxCheckDelay{60000};
    // The first pause before the session is checked again after a passing failure; it doubles
    // up to maxCheckDelay.
    void setCheckDelay(std::chrono::milliseconds first) { m_firstCheckDelay = m_checkDelay = first; }

    // What a restore found: the user of the stored session, or none (signed out). It belongs to
    // the generation it was found under and means nothing once that has ended.
    struct Restored {
        TokenStore::Generation generation = 0;
        // Whether there is a session: a user, or stored tokens the server could not check.
        bool session = false;
        std::optional<AuthUser> user;
        // Why the server could not check the session.
        std::optional<QString> problem;
    };

    // Restores the session from the stored tokens, or ends signed out. Never fails.
    QCoro::Task<void> bootstrap();
    // Whether a restore also asks for today's state beside the session check (TodayHandoff), for
    // the first screen of the restored session.
    enum class Prefetch { none, today };

    // bootstrap() in two halves, for a host that shows the outcome only once its screens exist:
    // restore() reads the tokens, asks the server and discards a refused session, changing no
    // published field; publish() then shows the outcome, unless its generation has ended.
    // `storedSession`, when given, runs once stored tokens are found, before the session check
    // goes out: the host then prepares what a restored session shows first.
    QCoro::Task<Restored> restore(Prefetch prefetch = Prefetch::none,
                                  std::function<void()> storedSession = {});
    void publish(Restored restored);
    // Fails with the request's error and then changes nothing, or with SessionNotKeptError when
    // the tokens cannot be stored (nothing is kept then either).
    QCoro::Task<void> login(QString email, QString password);
    // Reloads the user; failures are dropped.
    QCoro::Task<void> refreshUser();
    Q_INVOKABLE void logout();

    // Account operations: no bearer token, no state change, every failure passed on unchanged.
    QCoro::Task<SignupResponse> signup(QString fullName, QString email, QString phone, QString password,
                                       QString instituteCode);
    QCoro::Task<MessageResponse> verifyOtp(QString email, QString code);
    QCoro::Task<MessageResponse> resendOtp(QString email);
    QCoro::Task<MessageResponse> forgotPassword(QString email);
    QCoro::Task<MessageResponse> resetPassword(QString email, QString code, QString newPassword);

    // For QML: runs refreshUser(); the task resolves when it has ended.
    Q_INVOKABLE QCoro::QmlTask refreshUserAsync();
    // Tries now what the notice is about: the session check, the keeping of the tokens.
    Q_INVOKABLE void retry();

signals:
    void phaseChanged();
    void userChanged();
    void noticeChanged();

private:
    void setPhase(Phase phase);
    void setUser(std::optional<AuthUser> user);
    void setProblem(std::optional<QString> problem);
    void checkLater();
    QCoro::Task<void> checkSession();

    APIClient* m_api;
    Phase m_phase = loading;
    std::optional<AuthUser> m_user;
    // Why the session of the stored tokens is not confirmed yet; absent once it is.
    std::optional<QString> m_problem;
    QTimer m_check;
    std::chrono::milliseconds m_firstCheckDelay = defaultCheckDelay;
    std::chrono::milliseconds m_checkDelay = defaultCheckDelay;
    bool m_checking = false;
};
