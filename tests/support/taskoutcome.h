#pragma once

#include <QTest>

#include <QCoroTask>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

// Runs a coroutine to its end from a QtTest function without a nested event loop of its own:
// start it, let the test spin the loop (waitDone, QTRY_VERIFY), then look at what it produced.
//
//   auto outcome = TaskOutcome<AuthUser>::start(api.send<AuthUser>("auth/me", "GET", {}, std::nullopt,
//   APIClient::Auth::none)); QVERIFY(outcome->waitDone()); const APIError* error =
//   outcome->errorAs<APIError>();
template<class T>
class TaskOutcome {
    struct Nothing {};
    using Value = std::conditional_t<std::is_void_v<T>, Nothing, T>;

public:
    static std::shared_ptr<TaskOutcome> start(QCoro::Task<T> task) {
        auto outcome = std::make_shared<TaskOutcome>();
        run(std::move(task), outcome);
        return outcome;
    }

    bool done() const { return m_done; }
    bool waitDone(int timeoutMs = 10000) const {
        return QTest::qWaitFor([this] { return m_done; }, timeoutMs);
    }
    bool succeeded() const { return m_done && !m_error; }
    const std::optional<Value>& value() const { return m_value; }
    std::exception_ptr error() const { return m_error; }

    // The error as E (it lives as long as this outcome), or null when there is none or it is
    // of another type.
    template<class E>
    const E* errorAs() const {
        if (!m_error)
            return nullptr;
        try {
            std::rethrow_exception(m_error);
        } catch (const E& e) {
            return &e;
        } catch (...) {
            return nullptr;
        }
    }

private:
    static QCoro::Task<void> run(QCoro::Task<T> task, std::shared_ptr<TaskOutcome> outcome) {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await task;
                outcome->m_value.emplace();
            } else {
                outcome->m_value.emplace(co_await task);
            }
        } catch (...) {
            outcome->m_error = std::current_exception();
        }
        outcome->m_done = true;
    }

    bool m_done = false;
    std::optional<Value> m_value;
    std::exception_ptr m_error;
};
