/*
 * Runs the attendance operations against the server and keeps their results for the screens. A
 * load notes the session generation and takes a number from its QueryOrder before its first wait,
 * then applies the outcome if that session is still current and the number is admitted. The
 * distance check is split into fetchDistance and settleDistance, so that punch can send the
 * request early and show its outcome later. A coroutine may outlive the store, so a QPointer is
 * tested before members are touched after a wait. QML calls go through startForQml, whose returned
 * number ended() later carries.
 */
#include "attendancestore.h"

#include "apiclient.h"
#include "deviceidentity.h"
#include "errors.h"
#include "locationerror.h"
#include "locationmanager.h"
#include "qmltasks.h"
#include "todayhandoff.h"

#include <QJsonObject>
#include <QLocale>
#include <QPointer>

#include <cmath>

using namespace Qt::StringLiterals;

// The fresh id takes part in the defaulted comparison, so two banners with the same text and kind
// are still different banners.
AttendanceBanner AttendanceBanner::make(QString text, Kind kind) {
    return AttendanceBanner{QUuid::createUuid(), std::move(text), kind};
}

AttendanceStore::AttendanceStore(QObject* parent) : AttendanceStore(APIClient::shared(), parent) {}

AttendanceStore::AttendanceStore(APIClient& api, QObject* parent) : QObject(parent), m_api(&api) {}

QVariant AttendanceStore::todayValue() const {
    return optionalVariant(m_today);
}
QVariant AttendanceStore::liveValue() const {
    return optionalVariant(m_live);
}
QVariant AttendanceStore::summaryValue() const {
    return optionalVariant(m_summary);
}
QVariant AttendanceStore::bannerValue() const {
    return optionalVariant(m_banner);
}

// Wraps the records one by one, because QML reads the list as variants; the order of m_history is
// kept.
QVariantList AttendanceStore::historyValue() const {
    QVariantList rows;
    rows.reserve(m_history.size());
    for (const AttendanceRecord& record : m_history)
        rows.append(QVariant::fromValue(record));
    return rows;
}

// Notifies on every call, even when the new value equals the old one; the other plain setters
// below do the same, and only setLoadError compares first.
void AttendanceStore::setToday(std::optional<TodayResponse> today) {
    m_today = std::move(today);
    emit todayChanged();
}

void AttendanceStore::setLive(std::optional<DistanceResponse> live) {
    m_live = std::move(live);
    emit liveChanged();
}

void AttendanceStore::setHistory(QList<AttendanceRecord> history) {
    m_history = std::move(history);
    emit historyChanged();
}

void AttendanceStore::setSummary(std::optional<MonthlySummary> summary) {
    m_summary = std::move(summary);
    emit summaryChanged();
}

void AttendanceStore::setLoadingToday(bool on) {
    m_loadingToday = on;
    emit loadingTodayChanged();
}

void AttendanceStore::setPunching(bool on) {
    m_punching = on;
    emit punchingChanged();
}

void AttendanceStore::setCheckingDistance(bool on) {
    m_checkingDistance = on;
    emit checkingDistanceChanged();
}

void AttendanceStore::setBanner(std::optional<Banner> banner) {
    m_banner = std::move(banner);
    emit bannerChanged();
}

// The caller passes the signal that belongs to the field, so one method serves the three errors. A
// null and an empty QString compare equal, so clearing an error that is already empty emits
// nothing.
void AttendanceStore::setLoadError(QString& field, QString value, void (AttendanceStore::*changed)()) {
    if (field == value)
        return;
    field = std::move(value);
    emit(this->*changed)();
}

void AttendanceStore::clearBanner() {
    setBanner(std::nullopt);
}

// The first cast that matches decides the text, so the order of the tests matters for an error
// that fits more than one type. An exception that fits none of them gives its what(), read as
// UTF-8.
QString AttendanceStore::errorText(const std::exception& error) {
    if (const auto* api = dynamic_cast<const APIError*>(&error))
        return api->shownMessage();
    if (const auto* location = dynamic_cast<const LocationError*>(&error))
        return location->errorDescription();
    if (const auto* shown = dynamic_cast<const UserFacingError*>(&error))
        return shown->errorDescription();
    return QString::fromUtf8(error.what());
}

void AttendanceStore::showError(const std::exception& error) {
    setBanner(Banner::make(errorText(error), Banner::error));
}

// QString::number ignores the user's locale, so the decimal separator is a dot wherever the app
// runs: 12.5 becomes "12.5". Very small values come out in exponent form, 0.00001 as "1e-05".
QString AttendanceStore::coordinateText(double degrees) {
    return QString::number(degrees, 'g', QLocale::FloatingPointShortest);
}

QString AttendanceStore::punchSuccessText(const PunchResponse& answer) {
    static const QString dot = u" \u00B7 "_s;
    if (answer.type == u"IN"_s) {
        QString text = u"Checked in at "_s + answer.office.value_or(u"office"_s) + dot +
                       answer.status.value_or(QString());
        // A missing, zero or negative lateness adds nothing; 7 adds "7m late" after another dot.
        if (answer.lateMinutes && *answer.lateMinutes >= 1)
            text += dot + QString::number(*answer.lateMinutes) + u"m late"_s;
        return text;
    }
    // Anything but exactly "IN" was a check-out.
    const qint64 worked = answer.workingMinutes.value_or(0);
    // Integer division drops the rest, which the minutes part then recovers: 125 gives 2 hours and
    // 125 - 120 = 5, so "worked 2h 5m". A missing working time counts as 0 and reads "0h 0m".
    const qint64 hours = worked / 60;
    return u"Checked out"_s + dot + u"worked "_s + QString::number(hours) + u"h "_s +
           QString::number(worked - 60 * hours) + u"m"_s;
}

bool AttendanceStore::inSession(quint64 generation) const {
    return m_api->tokens().isCurrent(generation);
}

// The generation and the number must be taken before the first co_await: they describe the moment
// the load began, and are compared with the state at the moment the answer arrives.
QCoro::Task<void> AttendanceStore::loadToday() {
    QPointer<AttendanceStore> self(this);
    const quint64 generation = m_api->tokens().generation();
    const quint64 number = m_todayOrder.next();
    setLoadingToday(true);
    try {
        // The first load of a restored session finds its request sent already, beside the
        // session check.
        std::optional<TodayHandoff::Answer> early = TodayHandoff::take(*m_api, generation);
        // Declared outside the branches so that an early answer and an ordinary one pass through
        // the same checks below.
        std::optional<TodayResponse> answer;
        if (early)
            answer = co_await std::move(*early);
        else
            answer = co_await m_api->send<std::optional<TodayResponse>>(
                u"attendance/today"_s, u"GET"_s, {}, std::nullopt, APIClient::Auth::bearer);
        if (!self)
            co_return;
        // The session test comes first, so an answer from an ended session never reaches admit().
        if (inSession(generation) && m_todayOrder.admit(number)) {
            setToday(std::move(answer));
            setLoadError(m_todayError, QString(), &AttendanceStore::todayErrorChanged);
        }
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        // A failure needs admission just like an answer, so an error arriving late from an older
        // load cannot cover a newer result. m_today is left as it was.
        if (inSession(generation) && m_todayOrder.admit(number)) {
            setLoadError(m_todayError, errorText(error), &AttendanceStore::todayErrorChanged);
            showError(error);
        }
    }
    // Also reached when the outcome was discarded, otherwise an outdated answer would leave the
    // busy flag on.
    setLoadingToday(false);
}

// A QCoro task starts running when it is called, so the fix is already being sought when
// settleDistance takes the task over. No member is used after the co_await, hence no QPointer
// here.
QCoro::Task<void> AttendanceStore::refreshDistance(LocationManager& location) {
    const quint64 generation = m_api->tokens().generation();
    const quint64 number = m_distanceOrder.next();
    setCheckingDistance(true);
    co_await settleDistance(fetchDistance(location), generation, number);
}

// Catches nothing: a failed fix or request stays in the task and is thrown where the task is
// awaited, in settleDistance. The busy flag and the order number are the caller's business.
QCoro::Task<std::optional<DistanceResponse>> AttendanceStore::fetchDistance(LocationManager& location) {
    QPointer<AttendanceStore> self(this);
    const Position fix = co_await location.currentFix(LocationManager::standardTimeout);
    if (!self)
        co_return std::nullopt; // nobody is left to apply it
    // Only the coordinate goes along; the store keeps no position.
    APIClient::Query query;
    query.append({u"lat"_s, coordinateText(fix.latitude)});
    query.append({u"lng"_s, coordinateText(fix.longitude)});
    co_return co_await m_api->send<std::optional<DistanceResponse>>(
        u"attendance/distance"_s, u"GET"_s, std::move(query), std::nullopt, APIClient::Auth::bearer);
}

// The caller sets the busy flag and takes the number beforehand; this half clears the flag. The
// task is taken by value so that this coroutine owns it across the wait.
QCoro::Task<void> AttendanceStore::settleDistance(QCoro::Task<std::optional<DistanceResponse>> fetch,
                                                  quint64 generation, quint64 number) {
    QPointer<AttendanceStore> self(this);
    try {
        // Awaited inside the try, since this is where an error from fetchDistance surfaces.
        auto answer = co_await std::move(fetch);
        if (!self)
            co_return;
        if (inSession(generation) && m_distanceOrder.admit(number))
            setLive(std::move(answer));
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        // A failed check shows a banner but leaves the previous distance in m_live.
        if (inSession(generation) && m_distanceOrder.admit(number))
            showError(error);
    }
    setCheckingDistance(false);
}

QCoro::Task<void> AttendanceStore::loadHistory() {
    QPointer<AttendanceStore> self(this);
    const quint64 generation = m_api->tokens().generation();
    const quint64 number = m_historyOrder.next();
    // The error thrown below for an unreadable list lands in this method's own catch. With 0 items
    // and 3 skipped it is thrown and the old history stays; with 0 items and 0 skipped the list is
    // truly empty and replaces the history.
    try {
        // A record the app cannot read fails only itself; the rest of the days stand.
        auto answer = co_await m_api->send<SkippingList<AttendanceRecord>>(
            u"attendance/me"_s, u"GET"_s, {}, std::nullopt, APIClient::Auth::bearer);
        // Not one day readable is no answer: the screen keeps what it had.
        if (answer.items.isEmpty() && answer.skipped > 0)
            throw APIError(u"Unexpected response from server."_s, std::nullopt, 200);
        if (!self)
            co_return;
        if (inSession(generation) && m_historyOrder.admit(number)) {
            setHistory(std::move(answer.items));
            setLoadError(m_historyError, QString(), &AttendanceStore::historyErrorChanged);
        }
    } catch (const std::exception& error) {
        // The screen keeps what it had, and offers to try again.
        if (self && inSession(generation) && m_historyOrder.admit(number))
            setLoadError(m_historyError, errorText(error), &AttendanceStore::historyErrorChanged);
    }
}

// The month is taken by value because the coroutine may still run after the caller's string is
// gone. It is sent as given, without a check of its format.
QCoro::Task<void> AttendanceStore::loadSummary(QString month) {
    QPointer<AttendanceStore> self(this);
    const quint64 generation = m_api->tokens().generation();
    const quint64 number = m_summaryOrder.next();
    try {
        APIClient::Query query;
        query.append({u"month"_s, month});
        auto answer = co_await m_api->send<std::optional<MonthlySummary>>(
            u"attendance/me/summary"_s, u"GET"_s, std::move(query), std::nullopt, APIClient::Auth::bearer);
        if (!self)
            co_return;
        if (inSession(generation) && m_summaryOrder.admit(number)) {
            setSummary(std::move(answer));
            setLoadError(m_summaryError, QString(), &AttendanceStore::summaryErrorChanged);
        }
    } catch (const std::exception& error) {
        // The screen keeps what it had, and offers to try again.
        if (self && inSession(generation) && m_summaryOrder.admit(number))
            setLoadError(m_summaryError, errorText(error), &AttendanceStore::summaryErrorChanged);
    }
}

// Takes a fix, posts it, and after a recorded punch reloads today and the distance. Failures of
// the fix or the post end in the error banner, and no reload follows them.
QCoro::Task<void> AttendanceStore::punch(LocationManager& location) {
    struct Body {
        double lat;
        double lng;
        double accuracy;
        QString deviceId;
        bool isMockLocation;
        QJsonObject toJson() const {
            return {{u"lat"_s, lat},
                    {u"lng"_s, lng},
                    {u"accuracy"_s, accuracy},
                    {u"deviceId"_s, deviceId},
                    {u"isMockLocation"_s, isMockLocation}};
        }
    };
    QPointer<AttendanceStore> self(this);
    // The reference cannot tell whether the manager still exists after a wait; this pointer can,
    // and is tested before each later use.
    QPointer<LocationManager> manager(&location);
    const quint64 generation = m_api->tokens().generation();
    setPunching(true);
    // The reloads after a recorded punch. The second fix and its distance request go out beside
    // the today request, but the check only shows (its busy flag, its answer or its error) once
    // today's outcome is in, as if it had started then.
    std::optional<QCoro::Task<void>> today;
    std::optional<QCoro::Task<std::optional<DistanceResponse>>> distance;
    try {
        const Position fix = co_await location.currentFix(LocationManager::standardTimeout);
        if (!self)
            co_return;
        // Platforms mark an unknown accuracy with a negative number (or NaN, which JSON cannot carry).
        const double accuracy =
            std::isnan(fix.horizontalAccuracy) || fix.horizontalAccuracy <= 0 ? 0.0 : fix.horizontalAccuracy;
        // The accuracy sent is never negative or NaN: -1 goes out as 0.0, while 12.5 stays 12.5.
        const Body body{fix.latitude, fix.longitude, accuracy, currentDeviceId(), false};
        const PunchResponse answer = co_await m_api->send<PunchResponse>(
            u"attendance/punch"_s, u"POST"_s, {}, body.toJson(), APIClient::Auth::bearer);
        if (!self)
            co_return;
        // If the session ended meanwhile, the answer gets neither a banner nor reloads.
        if (inSession(generation)) {
            // Sent before the banner is built: the banner's view takes a moment to make, and the
            // requests need none of it. No reload can show anything before the banner: each
            // outcome waits for its answer, which comes from the event loop.
            today = loadToday();
            if (manager)
                distance = fetchDistance(*manager);
            setBanner(Banner::make(punchSuccessText(answer), Banner::success));
        }
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        if (inSession(generation))
            showError(error);
    }
    // Holds a task only when the punch succeeded within its session, so after a failure control
    // goes straight to clearing the busy flag.
    if (today) {
        // Stay busy until the refreshed state is on screen; a failing reload replaces the banner.
        co_await std::move(*today);
        if (!self)
            co_return;
        if (distance && manager) {
            // Taken now and not when the request was sent, so this check ranks after a
            // refreshDistance begun while today was loading. The generation is still the punch's
            // own, so a change of session in between discards the outcome.
            const quint64 number = m_distanceOrder.next();
            setCheckingDistance(true);
            co_await settleDistance(std::move(*distance), generation, number);
            if (!self)
                co_return;
        }
    }
    setPunching(false);
}

// loadToday turns its errors into a banner instead of throwing them, so the distance check follows
// a failed load too.
QCoro::Task<void> AttendanceStore::loadTodayThenDistanceTask(LocationManager& location) {
    QPointer<AttendanceStore> self(this);
    QPointer<LocationManager> manager(&location);
    co_await loadToday();
    if (!self || !manager)
        co_return;
    co_await refreshDistance(*manager);
}

// The first call gets number 1. The task is already under way when it arrives here and may even
// have finished.
int AttendanceStore::startForQml(QCoro::Task<void> task) {
    const int call = ++m_qmlCalls;
    // Runs on by itself: a task's coroutine outlives its handle until it has finished.
    endForQml(std::move(task), call);
    return call;
}

// The store is the context object of the queued call, so an announcement still pending when the
// store is destroyed is dropped.
QCoro::Task<void> AttendanceStore::endForQml(QCoro::Task<void> task, int call) {
    QPointer<AttendanceStore> self(this);
    co_await qmltasks::swallowing(std::move(task));
    // Queued, so that the caller has the number before it hears of the end.
    if (self)
        QMetaObject::invokeMethod(
            self.data(), [this, call] { emit ended(call); }, Qt::QueuedConnection);
}

int AttendanceStore::loadTodayAsync() {
    return startForQml(loadToday());
}

// Without a manager a finished task takes the operation's place, so the caller still receives a
// number and the matching ended().
int AttendanceStore::refreshDistanceWith(LocationManager* location) {
    return startForQml(location ? refreshDistance(*location) : qmltasks::finished());
}

int AttendanceStore::loadTodayThenDistance(LocationManager* location) {
    return startForQml(location ? loadTodayThenDistanceTask(*location) : qmltasks::finished());
}

int AttendanceStore::loadHistoryAsync() {
    return startForQml(loadHistory());
}

// The reference is copied into loadSummary's own parameter before this returns, so the caller's
// string need not live on.
int AttendanceStore::loadSummaryAsync(const QString& month) {
    return startForQml(loadSummary(month));
}

int AttendanceStore::punchWith(LocationManager* location) {
    return startForQml(location ? punch(*location) : qmltasks::finished());
}
