#pragma once

#include <QtGlobal>

#include <coroutine>
#include <exception>
#include <vector>

// The outcome of one token refresh, awaited by every request that met a 401 while it ran.
// Lives on the main thread; the client holds it (shared) while the refresh is in flight.
class RefreshJob {
public:
    explicit RefreshJob(quint64 generation) : m_generation(generation) {}
    RefreshJob(const RefreshJob&) = delete;
    RefreshJob& operator=(const RefreshJob&) = delete;

    // The session generation the refresh runs for; requests of another one never join it.
    quint64 generation() const { return m_generation; }

    // Records the outcome (null for success) and resumes every waiter, in the order they came.
    // The caller clears its own handle to the job first, so a waiter that needs another
    // refresh starts a new one.
    void finish(std::exception_ptr error);

    class Awaiter {
    public:
        explicit Awaiter(RefreshJob& job) : m_job(job) {}
        bool await_ready() const noexcept { return m_job.m_finished; }
        void await_suspend(std::coroutine_handle<> waiter) { m_job.m_waiters.push_back(waiter); }
        // Rethrows the refresh's error, or returns on success.
        void await_resume() const;

    private:
        RefreshJob& m_job;
    };

    Awaiter operator co_await() { return Awaiter(*this); }

private:
    const quint64 m_generation;
    bool m_finished = false;
    std::exception_ptr m_error;
    std::vector<std::coroutine_handle<>> m_waiters;
};
