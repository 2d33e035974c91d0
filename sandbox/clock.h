#pragma once

#include <QDateTime>
#include <QElapsedTimer>

#include <optional>

// The server's notion of now: the wall clock, or a given start instant that runs on from there
// (so tests can pin lateness and days without waiting for them).
class Clock {
public:
    explicit Clock(std::optional<QDateTime> start = {});

    // Always UTC, millisecond precision.
    QDateTime now() const;

private:
    std::optional<QDateTime> m_start;
    QElapsedTimer m_elapsed;
};
