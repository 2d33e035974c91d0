#pragma once

#include "authorizationstatus.h"
#include "locationerror.h"
#include "pendingresult.h"
#include "position.h"
#include "positionplatform.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The app's one door to location services: publishes the permission state and hands out one
// position fix on request, within a time limit. It never tracks the position continuously.
// Lives on the main thread; the platform's reports are handled as jobs queued there.
class LocationManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(int authorization READ authorizationCode NOTIFY authorizationChanged)
    Q_PROPERTY(QVariant lastFix READ lastFixValue NOTIFY lastFixChanged)

public:
    using PlatformFactory = std::function<std::unique_ptr<PositionPlatform>()>;

    // The limit both the distance check and the punch pass to currentFix().
    static constexpr std::chrono::duration<double> standardTimeout{15.0};

    // Uses the platform the factory makes (the build flavour's own unless one was installed).
    explicit LocationManager(QObject* parent = nullptr);
    explicit LocationManager(std::unique_ptr<PositionPlatform> platform, QObject* parent = nullptr);
    ~LocationManager() override;

    // Tests and the demo install their own platform; an empty factory restores the build's one.
    static void setPlatformFactory(PlatformFactory factory);

    AuthorizationStatus authorization() const { return m_authorization; }
    const std::optional<Position>& lastFix() const { return m_lastFix; }

    int authorizationCode() const { return static_cast<int>(m_authorization); }
    QVariant lastFixValue() const { return m_lastFix ? QVariant::fromValue(*m_lastFix) : QVariant(); }

    // Asks for permission only while none was ever given or refused; a refusal the platform can
    // only recheck by trying is rechecked. Never fails.
    QCoro::Task<AuthorizationStatus> requestPermission();
    // One position within `timeout`, counted from this call even when it joins a fix already
    // pending; throws LocationError (denied, timeout, unavailable).
    QCoro::Task<Position> currentFix(std::chrono::duration<double> timeout);

signals:
    void authorizationChanged();
    void lastFixChanged();

private:
    void setAuthorization(AuthorizationStatus status);
    void setLastFix(const Position& position);

    void handleAuthorizationChange();
    void handleLocations(const QList<Position>& positions);
    void handleFailure(bool denied);

    // One caller of currentFix waiting for the platform's answer, with its own limit.
    struct FixWaiter {
        std::shared_ptr<PendingResult<Position>> result;
        QPointer<QTimer> timer;
    };

    QPointer<QTimer> startTimeout(const std::shared_ptr<PendingResult<Position>>& result,
                                  std::chrono::duration<double> timeout);
    void timeoutExpired(const PendingResult<Position>* result);
    std::vector<FixWaiter> takeFixWaiters();
    void failPendingFix(LocationError::Kind kind);

    AuthorizationStatus m_authorization = AuthorizationStatus::notDetermined;
    std::optional<Position> m_lastFix;
    std::unique_ptr<PositionPlatform> m_platform;
    std::shared_ptr<PendingResult<AuthorizationStatus>> m_authContinuation;
    // Everyone waiting for the one position request in flight (none in flight when empty).
    std::vector<FixWaiter> m_fixWaiters;
};
