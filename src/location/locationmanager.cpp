#include "locationmanager.h"

#include <cmath>
#include <limits>
#include <utility>

namespace {

LocationManager::PlatformFactory& installedFactory() {
    static LocationManager::PlatformFactory factory;
    return factory;
}

std::unique_ptr<PositionPlatform> makePlatform() {
    if (const auto& factory = installedFactory())
        return factory();
    return makeDefaultPositionPlatform();
}

// The limit in whole nanoseconds (truncated), then rounded up to the timer's milliseconds so a
// fix is never given up early. Limits that are not a positive finite number expire at once.
std::chrono::milliseconds timerInterval(std::chrono::duration<double> timeout) {
    using namespace std::chrono;
    constexpr double longest = static_cast<double>(std::numeric_limits<int>::max()) / 1000.0;
    const double seconds = timeout.count();
    if (!(seconds > 0))
        return milliseconds(0);
    if (seconds >= longest)
        return milliseconds(std::numeric_limits<int>::max());
    return ceil<milliseconds>(duration_cast<nanoseconds>(timeout));
}

} // namespace

LocationManager::LocationManager(QObject* parent) : LocationManager(makePlatform(), parent) {}

LocationManager::LocationManager(std::unique_ptr<PositionPlatform> platform, QObject* parent)
    : QObject(parent), m_platform(std::move(platform)) {
    m_authorization = m_platform->authorizationStatus();
    // Queued even on this thread: platforms may report from inside the call that asked, and the
    // work must not run in the middle of ours.
    connect(m_platform.get(), &PositionPlatform::authorizationChanged, this,
            &LocationManager::handleAuthorizationChange, Qt::QueuedConnection);
    connect(m_platform.get(), &PositionPlatform::locationsUpdated, this, &LocationManager::handleLocations,
            Qt::QueuedConnection);
    connect(
        m_platform.get(), &PositionPlatform::failed, this,
        [this](bool denied, const QString&) { handleFailure(denied); }, Qt::QueuedConnection);
}

LocationManager::~LocationManager() {
    // Nobody may wait forever on a manager that is gone: the waiters resume later, from the
    // event loop, and find it gone (a fix then fails with `unavailable`).
    if (auto pending = std::exchange(m_authContinuation, nullptr))
        pending->complete(m_platform->authorizationStatus());
    if (auto pending = std::exchange(m_fixContinuation, nullptr))
        pending->fail(std::make_exception_ptr(LocationError(LocationError::unavailable)));
}

void LocationManager::setPlatformFactory(PlatformFactory factory) {
    installedFactory() = std::move(factory);
}

void LocationManager::setAuthorization(AuthorizationStatus status) {
    m_authorization = status;
    emit authorizationChanged();
}

void LocationManager::setLastFix(const Position& position) {
    m_lastFix = position;
    emit lastFixChanged();
}

// A second call while the prompt is up joins the pending request: one prompt, one answer for all.
QCoro::Task<AuthorizationStatus> LocationManager::requestPermission() {
    const AuthorizationStatus status = m_platform->authorizationStatus();
    if (status != AuthorizationStatus::notDetermined)
        co_return status;
    std::shared_ptr<PendingResult<AuthorizationStatus>> pending = m_authContinuation;
    if (!pending) {
        pending = std::make_shared<PendingResult<AuthorizationStatus>>();
        m_authContinuation = pending;
        m_platform->requestWhenInUseAuthorization();
    }
    co_return co_await pending->wait();
}

// A second call while a fix is pending joins it: no second platform request, the same outcome
// for every caller, decided within the first call's limit. (Ending the earlier call instead
// would give its caller a failure it did not cause.)
QCoro::Task<Position> LocationManager::currentFix(std::chrono::duration<double> timeout) {
    QPointer<LocationManager> self(this);
    const AuthorizationStatus status = co_await requestPermission();
    if (!self)
        throw LocationError(LocationError::unavailable);
    if (!isGranted(status))
        throw LocationError(LocationError::denied);

    std::shared_ptr<PendingResult<Position>> pending = m_fixContinuation;
    if (!pending) {
        // From here to the timer's start nothing else runs: the platform's answer is queued.
        pending = std::make_shared<PendingResult<Position>>();
        m_fixContinuation = pending;
        m_platform->requestLocation();
        startTimeout(timeout);
    }
    co_return co_await pending->wait();
}

void LocationManager::startTimeout(std::chrono::duration<double> timeout) {
    const quint64 generation = ++m_fixGeneration;
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    // Only a weak reference, and only ever this request's fix: a timer that fires late (or after
    // the manager is gone) does nothing.
    connect(timer, &QTimer::timeout, timer, [manager = QPointer<LocationManager>(this), generation] {
        if (manager)
            manager->timeoutExpired(generation);
    });
    timer->start(timerInterval(timeout));
    m_timeoutTask = timer; // no earlier timer is running: every end of a fix cancels its own
}

void LocationManager::cancelTimeout() {
    if (QTimer* timer = m_timeoutTask.data()) {
        timer->stop();
        timer->deleteLater(); // it may be the one whose signal is being handled right now
    }
    m_timeoutTask = nullptr;
}

void LocationManager::timeoutExpired(quint64 generation) {
    if (generation != m_fixGeneration || !m_fixContinuation)
        return;
    failPendingFix(LocationError::timeout);
}

void LocationManager::failPendingFix(LocationError::Kind kind) {
    cancelTimeout();
    if (auto pending = std::exchange(m_fixContinuation, nullptr))
        pending->fail(std::make_exception_ptr(LocationError(kind)));
}

void LocationManager::handleAuthorizationChange() {
    setAuthorization(m_platform->authorizationStatus());
    // A report of "not determined" leaves the prompt's caller waiting for the real answer.
    if (m_authContinuation && m_platform->authorizationStatus() != AuthorizationStatus::notDetermined) {
        auto pending = std::exchange(m_authContinuation, nullptr);
        pending->complete(m_platform->authorizationStatus());
    }
}

void LocationManager::handleLocations(const QList<Position>& positions) {
    if (positions.isEmpty())
        return;
    // The newest position wins; neither its accuracy nor its age is judged here.
    const Position newest = positions.last();
    setLastFix(newest);
    cancelTimeout();
    if (auto pending = std::exchange(m_fixContinuation, nullptr))
        pending->complete(newest);
}

void LocationManager::handleFailure(bool denied) {
    if (denied)
        failPendingFix(LocationError::denied);
    else if (m_fixContinuation)
        failPendingFix(LocationError::unavailable);
}
