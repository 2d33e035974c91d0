/*
 * Gives the wall clock's time, or a UTC start plus the milliseconds elapsed and the current shift.
 */
#include "clock.h"

Clock::Clock(std::optional<QDateTime> start) : m_start(std::move(start)) {
    if (m_start)
        *m_start = m_start->toUTC();
    m_elapsed.start();
}

QDateTime Clock::now() const {
    if (!m_start)
        return QDateTime::currentDateTimeUtc();
    return m_start->addMSecs(m_elapsed.elapsed() + m_shiftMs.load(std::memory_order_relaxed));
}
