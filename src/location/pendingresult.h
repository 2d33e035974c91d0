#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// A result that one or more coroutines wait for and that is settled at most once, with a value
// or an error. Waiters are resumed from the event loop, never from inside the call that settles
// it, so whoever settles it (a callback, or a destructor) finishes before any waiter runs on.
// Everything happens on the main thread.
template <class T> class PendingResult : public std::enable_shared_from_this<PendingResult<T>> {
public:
    bool isSettled() const { return m_value.has_value() || m_error; }

    void complete(T value) {
        if (isSettled())
            return;
        m_value = std::move(value);
        resumeWaiters();
    }

    void fail(std::exception_ptr error) {
        if (isSettled())
            return;
        m_error = std::move(error);
        resumeWaiters();
    }

    // co_await pending->wait(): yields the value or rethrows the error.
    auto wait() {
        struct Awaiter {
            std::shared_ptr<PendingResult> state; // keeps the result alive while suspended
            bool await_ready() const noexcept { return state->isSettled(); }
            void await_suspend(std::coroutine_handle<> waiter) { state->m_waiters.push_back(waiter); }
            T await_resume() const {
                if (state->m_error)
                    std::rethrow_exception(state->m_error);
                return *state->m_value;
            }
        };
        return Awaiter{this->shared_from_this()};
    }

private:
    void resumeWaiters() {
        for (std::coroutine_handle<> waiter : std::exchange(m_waiters, {}))
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }

    std::optional<T> m_value;
    std::exception_ptr m_error;
    std::vector<std::coroutine_handle<>> m_waiters;
};
