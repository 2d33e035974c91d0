#pragma once

#include <QDateTime>
#include <QElapsedTimer>

#include <atomic>
#include <optional>

// The server's notion of now: the wall clock, or a given start instant that runs on from there
// (so tests can pin lateness and days without waiting for them). A pinned clock can also be moved
// on while it runs (`advance-clock`), so tests step over waiting periods instead of sleeping.
// Safe to read from any thread.
class Clock {
public:
    explicit Clock(std::optional<QDateTime> start = {});

    // Always UTC, millisecond precision.
    QDateTime now() const;

    bool isPinned() const { return m_start.has_value(); }
    // How far a pinned clock has been moved on; the wall clock ignores it.
    void setShift(qint64 milliseconds) { m_shiftMs.store(milliseconds, std::memory_order_relaxed); }

private:
    std::optional<QDateTime> m_start;
    QElapsedTimer m_elapsed;
    std::atomic<qint64> m_shiftMs{0};
};
