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
    if (auto* app = qGuiApp) {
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

void DayClock::armTick() {
    m_ticker.stop();
    if (!m_autoTick)
        return;
    // Wake just after the next whole minute: hours and days turn on minute boundaries.
    using namespace std::chrono;
    constexpr qint64 minute = duration_cast<milliseconds>(1min).count();
    const qint64 intoMinute = QDateTime::currentMSecsSinceEpoch() % minute;
    m_ticker.start(milliseconds(minute - intoMinute + 5));
}
