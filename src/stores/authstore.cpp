#include "authstore.h"

#include "apiclient.h"
#include "deviceidentity.h"
#include "qmltasks.h"
#include "todayhandoff.h"
#include "tokenstore.h"

#include <QJsonObject>
#include <QPointer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QString reasonOf(const std::exception& error) {
    if (const auto* shown = dynamic_cast<const UserFacingError*>(&error))
        return shown->errorDescription();
    return QString::fromUtf8(error.what());
}

} // namespace

AuthStore::AuthStore(QObject* parent) : AuthStore(APIClient::shared(), parent) {}

AuthStore::AuthStore(APIClient& api, QObject* parent) : QObject(parent), m_api(&api) {
    m_check.setSingleShot(true);
    connect(&m_check, &QTimer::timeout, this, [this] { checkSession(); });
    connect(&api.tokens(), &TokenStore::unsavedChanged, this, &AuthStore::noticeChanged);
}

QString AuthStore::notice() const {
    // The keyring first: until it is unlocked, the session ends with the app.
    if (m_api->tokens().unsaved())
        return SessionNotKeptError().errorDescription();
    return m_problem.value_or(QString());
}

void AuthStore::setProblem(std::optional<QString> problem) {
    if (m_problem == problem)
        return;
    m_problem = std::move(problem);
    emit noticeChanged();
}

void AuthStore::checkLater() {
    if (m_check.isActive() || m_checking)
        return;
    m_check.start(m_checkDelay);
    m_checkDelay = std::min(m_checkDelay * 2, maxCheckDelay);
}

void AuthStore::retry() {
    m_api->tokens().retryNow();
    if (m_problem && !m_checking) {
        m_check.stop();
        checkSession();
    }
}

QCoro::Task<void> AuthStore::checkSession() {
    QPointer<AuthStore> self(this);
    TokenStore& tokens = m_api->tokens();
    const TokenStore::Generation generation = tokens.generation();
    m_checking = true;
    std::optional<AuthUser> confirmed;
    std::optional<QString> problem;
    bool refused = false;
    try {
        confirmed =
            co_await m_api->send<AuthUser>(u"auth/me"_s, u"GET"_s, {}, std::nullopt, APIClient::Auth::bearer);
    } catch (const std::exception& error) {
        refused = isSessionRefusal(error);
        if (!refused)
            problem = reasonOf(error);
    }
    if (!self)
        co_return;
    m_checking = false;
    // A sign-out or another sign-in came first: nothing of this session is left to check.
    if (!tokens.isCurrent(generation) || !m_problem)
        co_return;
    if (refused) {
        logout();
        co_return;
    }
    if (confirmed) {
        m_checkDelay = m_firstCheckDelay;
        setUser(std::move(confirmed));
        setProblem(std::nullopt);
        co_return;
    }
    setProblem(std::move(problem));
    checkLater();
}

void AuthStore::setPhase(Phase phase) {
    m_phase = phase;
    emit phaseChanged();
}

void AuthStore::setUser(std::optional<AuthUser> user) {
    m_user = std::move(user);
    emit userChanged();
}

QString SessionNotKeptError::errorDescription() const {
    return u"Couldn't store your session securely. Unlock your keyring and try again."_s;
}

QCoro::Task<void> AuthStore::bootstrap() {
    QPointer<AuthStore> self(this);
    Restored restored = co_await restore();
    if (self)
        publish(std::move(restored));
}

QCoro::Task<AuthStore::Restored> AuthStore::restore(Prefetch prefetch, std::function<void()> storedSession) {
    QPointer<AuthStore> self(this);
    TokenStore& tokens = m_api->tokens();
    const TokenStore::Generation generation = tokens.generation();
    // The secret store answers asynchronously; the phase stays loading (the spinner) meanwhile.
    const TokenStore::StoredPair stored = co_await tokens.getPair(generation);
    if (!self || !tokens.isCurrent(generation) || !stored.any())
        co_return Restored{generation, false, std::nullopt, std::nullopt};
    if (storedSession)
        storedSession();
    // Goes out beside auth/me; a 401 on both runs one shared refresh.
    if (prefetch == Prefetch::today)
        TodayHandoff::ask(*m_api, generation);
    std::optional<AuthUser> restored;
    std::optional<QString> problem;
    bool refused = false;
    try {
        // With only the refresh token stored this goes out without a bearer token; the 401 then
        // runs the client's refresh and repeat.
        restored =
            co_await m_api->send<AuthUser>(u"auth/me"_s, u"GET"_s, {}, std::nullopt, APIClient::Auth::bearer);
    } catch (const std::exception& error) {
        // Only the server's refusal ends the stored session; no network, a server error or an
        // answer the app cannot read keep it, to be checked again.
        refused = isSessionRefusal(error);
        if (!refused)
            problem = reasonOf(error);
    }
    // A session that did not come about: nothing asked for it is ever shown.
    if (refused && prefetch == Prefetch::today)
        TodayHandoff::drop();
    if (!self || !tokens.isCurrent(generation) || !refused)
        co_return Restored{generation, !refused, std::move(restored), std::move(problem)};
    co_await tokens.discardTokens(generation);
    co_return Restored{generation, false, std::nullopt, std::nullopt};
}

void AuthStore::publish(Restored restored) {
    if (!m_api->tokens().isCurrent(restored.generation))
        return;
    if (restored.session) {
        if (restored.user)
            setUser(std::move(restored.user));
        // Before the phase, so the signed-in screens come up with their banner.
        setProblem(restored.problem);
        setPhase(signedIn);
        if (restored.problem)
            checkLater();
        return;
    }
    setPhase(signedOut);
}

QCoro::Task<void> AuthStore::login(QString email, QString password) {
    struct Body {
        QString email;
        QString password;
        QString deviceId;
        QJsonObject toJson() const {
            return {{u"email"_s, email}, {u"password"_s, password}, {u"deviceId"_s, deviceId}};
        }
    };
    QPointer<AuthStore> self(this);
    TokenStore& tokens = m_api->tokens();
    const TokenStore::Generation startedUnder = tokens.generation();
    const Body body{email, password, currentDeviceId()};
    LoginResponse answer = co_await m_api->send<LoginResponse>(u"auth/login"_s, u"POST"_s, {}, body.toJson(),
                                                               APIClient::Auth::none);
    // Another sign-in or a sign-out came first: this answer is dropped.
    if (!self || !tokens.isCurrent(startedUnder))
        co_return;
    QCoro::Task<bool> storing = tokens.beginSession(answer.accessToken, answer.refreshToken);
    const TokenStore::Generation session = tokens.generation();
    const bool kept = co_await storing;
    if (!self || !tokens.isCurrent(session))
        co_return;
    // Without its tokens kept the session would end at the next request or start: no session.
    if (!kept)
        throw SessionNotKeptError();
    m_check.stop();
    m_checkDelay = m_firstCheckDelay;
    setProblem(std::nullopt);
    setUser(std::move(answer.user));
    setPhase(signedIn);
}

QCoro::Task<void> AuthStore::refreshUser() {
    QPointer<AuthStore> self(this);
    TokenStore& tokens = m_api->tokens();
    const TokenStore::Generation generation = tokens.generation();
    std::optional<AuthUser> fresh;
    try {
        fresh = co_await m_api->send<std::optional<AuthUser>>(u"auth/me"_s, u"GET"_s, {}, std::nullopt,
                                                              APIClient::Auth::bearer);
    } catch (...) {
        // Keep the previous user; an incurable 401 ends the session through the expiry announcement.
        co_return;
    }
    // A null answer leaves the user in place: only logout() clears it. An answer for an ended
    // session is another user's.
    if (self && fresh && tokens.isCurrent(generation))
        setUser(std::move(fresh));
}

void AuthStore::logout() {
    // The generation ends now; the removal itself completes in the background, after any write
    // already under way.
    m_api->tokens().endSession();
    m_check.stop();
    m_checkDelay = m_firstCheckDelay;
    setProblem(std::nullopt);
    setUser(std::nullopt);
    setPhase(signedOut);
}

QCoro::QmlTask AuthStore::refreshUserAsync() {
    return qmltasks::forQml(refreshUser());
}

// The account operations read the store only before their one co_await and touch nothing of it
// afterwards, so they stay safe when the store goes away meanwhile.

QCoro::Task<SignupResponse> AuthStore::signup(QString fullName, QString email, QString phone,
                                              QString password, QString instituteCode) {
    struct Body {
        QString fullName;
        QString email;
        std::optional<QString> phone;
        QString password;
        QString deviceId;
        QString deviceModel;
        QString osVersion;
        std::optional<QString> instituteCode;
        QJsonObject toJson() const {
            QJsonObject o{{u"fullName"_s, fullName},       {u"email"_s, email},
                          {u"password"_s, password},       {u"deviceId"_s, deviceId},
                          {u"deviceModel"_s, deviceModel}, {u"osVersion"_s, osVersion}};
            if (phone)
                o.insert(u"phone"_s, *phone);
            if (instituteCode)
                o.insert(u"instituteCode"_s, *instituteCode);
            return o;
        }
    };
    // Only an empty text is absent; spaces and letter case go to the server as typed.
    const Body body{fullName,
                    email,
                    phone.isEmpty() ? std::nullopt : std::optional<QString>(phone),
                    password,
                    currentDeviceId(),
                    currentDeviceModel(),
                    currentSystemVersion(),
                    instituteCode.isEmpty() ? std::nullopt : std::optional<QString>(instituteCode)};
    APIClient& api = *m_api;
    co_return co_await api.send<SignupResponse>(u"auth/signup"_s, u"POST"_s, {}, body.toJson(),
                                                APIClient::Auth::none);
}

QCoro::Task<MessageResponse> AuthStore::verifyOtp(QString email, QString code) {
    struct Body {
        QString email;
        QString code;
        QJsonObject toJson() const { return {{u"email"_s, email}, {u"code"_s, code}}; }
    };
    const Body body{email, code};
    APIClient& api = *m_api;
    co_return co_await api.send<MessageResponse>(u"auth/verify-otp"_s, u"POST"_s, {}, body.toJson(),
                                                 APIClient::Auth::none);
}

QCoro::Task<MessageResponse> AuthStore::resendOtp(QString email) {
    struct Body {
        QString email;
        QJsonObject toJson() const { return {{u"email"_s, email}}; }
    };
    const Body body{email};
    APIClient& api = *m_api;
    co_return co_await api.send<MessageResponse>(u"auth/resend-otp"_s, u"POST"_s, {}, body.toJson(),
                                                 APIClient::Auth::none);
}

QCoro::Task<MessageResponse> AuthStore::forgotPassword(QString email) {
    struct Body {
        QString email;
        QJsonObject toJson() const { return {{u"email"_s, email}}; }
    };
    const Body body{email};
    APIClient& api = *m_api;
    co_return co_await api.send<MessageResponse>(u"auth/forgot-password"_s, u"POST"_s, {}, body.toJson(),
                                                 APIClient::Auth::none);
}

QCoro::Task<MessageResponse> AuthStore::resetPassword(QString email, QString code, QString newPassword) {
    struct Body {
        QString email;
        QString code;
        QString newPassword;
        QJsonObject toJson() const {
            return {{u"email"_s, email}, {u"code"_s, code}, {u"newPassword"_s, newPassword}};
        }
    };
    const Body body{email, code, newPassword};
    APIClient& api = *m_api;
    co_return co_await api.send<MessageResponse>(u"auth/reset-password"_s, u"POST"_s, {}, body.toJson(),
                                                 APIClient::Auth::none);
}
