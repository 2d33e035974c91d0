#include "locationmanager.h"

#include <algorithm>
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
    for (const FixWaiter& waiter : takeFixWaiters())
        waiter.result->fail(std::make_exception_ptr(LocationError(LocationError::unavailable)));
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

// A second call while the prompt (or a recheck) is up joins the pending request: one prompt, one
// answer for all.
QCoro::Task<AuthorizationStatus> LocationManager::requestPermission() {
    const AuthorizationStatus status = m_platform->authorizationStatus();
    if (status != AuthorizationStatus::notDetermined && status != AuthorizationStatus::denied)
        co_return status;
    std::shared_ptr<PendingResult<AuthorizationStatus>> pending = m_authContinuation;
    if (!pending) {
        pending = std::make_shared<PendingResult<AuthorizationStatus>>();
        m_authContinuation = pending;
        if (status == AuthorizationStatus::notDetermined) {
            m_platform->requestWhenInUseAuthorization();
        } else if (!m_platform->recheckAuthorization()) {
            m_authContinuation = nullptr;
            co_return status;
        }
    }
    co_return co_await pending->wait();
}

// A second call while a fix is pending joins it: no second platform request, the same position
// for every caller, but each caller's own limit, counted from its own call. (A punch tapped late
// into a distance check must not fail for want of the time the check has used up.)
QCoro::Task<Position> LocationManager::currentFix(std::chrono::duration<double> timeout) {
    QPointer<LocationManager> self(this);
    const AuthorizationStatus status = co_await requestPermission();
    if (!self)
        throw LocationError(LocationError::unavailable);
    if (!isGranted(status))
        throw LocationError(LocationError::denied);

    // From here to the timer's start nothing else runs: the platform's answer is queued.
    auto mine = std::make_shared<PendingResult<Position>>();
    const bool first = m_fixWaiters.empty();
    m_fixWaiters.push_back(FixWaiter{mine, nullptr});
    if (first)
        m_platform->requestLocation();
    m_fixWaiters.back().timer = startTimeout(mine, timeout);
    co_return co_await mine->wait();
}

QPointer<QTimer> LocationManager::startTimeout(const std::shared_ptr<PendingResult<Position>>& result,
                                               std::chrono::duration<double> timeout) {
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    // Only weak references, and only ever its own caller: a timer that fires late (or after the
    // manager is gone) does nothing.
    connect(
        timer, &QTimer::timeout, timer,
        [manager = QPointer<LocationManager>(this), weak = std::weak_ptr<PendingResult<Position>>(result)] {
            const std::shared_ptr<PendingResult<Position>> result = weak.lock();
            if (manager && result)
                manager->timeoutExpired(result.get());
        });
    timer->start(timerInterval(timeout));
    return timer;
}

void LocationManager::timeoutExpired(const PendingResult<Position>* result) {
    const auto found =
        std::find_if(m_fixWaiters.begin(), m_fixWaiters.end(),
                     [result](const FixWaiter& waiter) { return waiter.result.get() == result; });
    if (found == m_fixWaiters.end())
        return;
    const FixWaiter waiter = *found;
    // The platform request stays in flight for the others; with nobody left, the next call asks
    // the platform again.
    m_fixWaiters.erase(found);
    if (QTimer* timer = waiter.timer.data())
        timer->deleteLater(); // its signal is being handled right now
    waiter.result->fail(std::make_exception_ptr(LocationError(LocationError::timeout)));
}

std::vector<LocationManager::FixWaiter> LocationManager::takeFixWaiters() {
    std::vector<FixWaiter> waiters = std::exchange(m_fixWaiters, {});
    for (const FixWaiter& waiter : waiters) {
        if (QTimer* timer = waiter.timer.data()) {
            timer->stop();
            timer->deleteLater(); // it may be the one whose signal is being handled right now
        }
    }
    return waiters;
}

void LocationManager::failPendingFix(LocationError::Kind kind) {
    for (const FixWaiter& waiter : takeFixWaiters())
        waiter.result->fail(std::make_exception_ptr(LocationError(kind)));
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
    for (const FixWaiter& waiter : takeFixWaiters())
        waiter.result->complete(newest);
}

void LocationManager::handleFailure(bool denied) {
    if (denied)
        failPendingFix(LocationError::denied);
    else if (!m_fixWaiters.empty())
        failPendingFix(LocationError::unavailable);
}
