#pragma once

#include "fixtureserver.h"
#include "locationmanager.h"

#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <memory>

class APIClient;
class AuthStore;
class MemorySecretStore;
class SessionExpiryWatcher;
class TokenStore;

// What the screen tests script from QML: the fixture server's answers, the stored tokens, the
// position platform every new LocationManager gets, and the session-expiry announcement.
class QuickFixture : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString baseURL READ baseURL CONSTANT)
    // Where the screenshot run writes its PNG files (ORVANE_SCREENSHOT_DIR); empty otherwise.
    Q_PROPERTY(QString screenshotDir READ screenshotDir CONSTANT)

public:
    QuickFixture();
    ~QuickFixture() override;

    QString baseURL() const;
    QString screenshotDir() const;
    // A fresh AuthStore (phase loading) for a new engine, with the app's expiry watcher beside it.
    AuthStore* newSession();

    // Answers: the body is JSON text; delayMs holds the answer back.
    Q_INVOKABLE void enqueue(const QString& method, const QString& path, int status, const QString& body,
                             int delayMs = 0);
    Q_INVOKABLE void setFallback(const QString& method, const QString& path, int status, const QString& body,
                                 int delayMs = 0);
    Q_INVOKABLE void reset();
    Q_INVOKABLE int count(const QString& method, const QString& path) const;
    // The JSON body of the last request on the route (an empty object when there is none).
    Q_INVOKABLE QVariant lastBody(const QString& method, const QString& path) const;
    // The decoded query item of the last request on the route.
    Q_INVOKABLE QString lastQueryItem(const QString& method, const QString& path, const QString& name) const;

    Q_INVOKABLE void storeTokens(const QString& access, const QString& refresh);
    Q_INVOKABLE void clearTokens();
    Q_INVOKABLE void announceExpiry();
    // What the app entry does once at start.
    Q_INVOKABLE void bootstrap();
    // Signs the session in directly, as a successful sign-in would.
    Q_INVOKABLE void signIn(const QString& fullName);

    // The platform of LocationManagers made from now on: permission state (AuthorizationStatus
    // code) and the position every request gets.
    Q_INVOKABLE void setLocation(int authorization, double latitude, double longitude, double accuracy);
    // Requests get no answer at all (the fix then runs into its time limit).
    Q_INVOKABLE void holdLocation(int authorization);

    // Puts a banner of the given kind (AttendanceStore::Banner::Kind code) on an AttendanceStore,
    // for the kinds no operation of the store raises. False when `store` is not one.
    Q_INVOKABLE bool showBanner(QObject* store, const QString& text, int kind);

    // The platform reports the app's state (Qt.ApplicationActive, ...), as on leaving and
    // coming back from the background.
    Q_INVOKABLE void setApplicationState(int state);

private:
    std::unique_ptr<FixtureServer> m_server;
    std::unique_ptr<MemorySecretStore> m_secrets;
    std::unique_ptr<TokenStore> m_tokens;
    std::unique_ptr<APIClient> m_api;
    std::unique_ptr<SessionExpiryWatcher> m_watcher;
    std::unique_ptr<AuthStore> m_auth;
    int m_authorization = 4;
    std::optional<Position> m_position;
};
