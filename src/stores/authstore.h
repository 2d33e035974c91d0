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
#include <QVariant>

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
class AuthStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(QVariant user READ userValue NOTIFY userChanged)

public:
    enum Phase { loading, signedOut, signedIn };
    Q_ENUM(Phase)

    explicit AuthStore(QObject* parent = nullptr);
    explicit AuthStore(APIClient& api, QObject* parent = nullptr);

    Phase phase() const { return m_phase; }
    const std::optional<AuthUser>& user() const { return m_user; }
    QVariant userValue() const { return optionalVariant(m_user); }

    // What a restore found: the user of the stored session, or none (signed out). It belongs to
    // the generation it was found under and means nothing once that has ended.
    struct Restored {
        TokenStore::Generation generation = 0;
        std::optional<AuthUser> user;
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

signals:
    void phaseChanged();
    void userChanged();

private:
    void setPhase(Phase phase);
    void setUser(std::optional<AuthUser> user);

    APIClient* m_api;
    Phase m_phase = loading;
    std::optional<AuthUser> m_user;
};
