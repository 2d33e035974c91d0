#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <chrono>

// The wall clock a long-lived screen reads. `now` moves when the minute turns and whenever the
// app becomes active again (timers sleep in the background), so texts bound to it follow the day.
// Tests switch the minute tick off and set `now` themselves.
class DayClock : public QObject {
    Q_OBJECT
    Q_PROPERTY(QDateTime now READ now WRITE setNow NOTIFY nowChanged)
    Q_PROPERTY(bool autoTick READ autoTick WRITE setAutoTick NOTIFY autoTickChanged)

public:
    explicit DayClock(QObject* parent = nullptr);

    QDateTime now() const { return m_now; }
    void setNow(const QDateTime& now);
    bool autoTick() const { return m_autoTick; }
    void setAutoTick(bool on);

    // Reads the current time.
    Q_INVOKABLE void refresh();

    // How long the minute tick sleeps from `nowMs` (ms since the epoch): until just after the
    // next whole minute, so that a waking read sees the new minute.
    static std::chrono::milliseconds untilNextMinute(qint64 nowMs);

signals:
    void nowChanged();
    void autoTickChanged();

private:
    void armTick();

    QDateTime m_now;
    QTimer m_ticker;
    bool m_autoTick = true;
};
