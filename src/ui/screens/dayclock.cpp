#include "dayclock.h"

#include <QGuiApplication>

#include <chrono>

DayClock::DayClock(QObject* parent) : QObject(parent), m_now(QDateTime::currentDateTime()) {
    m_ticker.setSingleShot(true);
    m_ticker.setTimerType(Qt::PreciseTimer);
    connect(&m_ticker, &QTimer::timeout, this, [this] {
        refresh();
        armTick();
    });
    // qGuiApp casts blindly; a process without a GUI (a unit test) has a plain QCoreApplication.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive)
                return;
            refresh();
            armTick();
        });
    }
    armTick();
}

void DayClock::setNow(const QDateTime& now) {
    if (now == m_now)
        return;
    m_now = now;
    emit nowChanged();
}

void DayClock::setAutoTick(bool on) {
    if (on == m_autoTick)
        return;
    m_autoTick = on;
    armTick();
    emit autoTickChanged();
}

void DayClock::refresh() {
    setNow(QDateTime::currentDateTime());
}

std::chrono::milliseconds DayClock::untilNextMinute(qint64 nowMs) {
    using namespace std::chrono;
    constexpr qint64 minute = duration_cast<milliseconds>(1min).count();
    // Timers may fire a little early; the margin keeps the wake past the boundary.
    constexpr qint64 margin = 5;
    const qint64 intoMinute = ((nowMs % minute) + minute) % minute;
    return milliseconds(minute - intoMinute + margin);
}

void DayClock::armTick() {
    m_ticker.stop();
    // Hours and days turn on minute boundaries.
    if (m_autoTick)
        m_ticker.start(untilNextMinute(QDateTime::currentMSecsSinceEpoch()));
}
