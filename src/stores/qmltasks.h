#pragma once

#include <QCoro/QCoroQmlTask>
#include <QCoro/QCoroTask>

// Glue for the invokable wrappers: QML gets a QmlTask it can `.then()`, and never an exception.
namespace qmltasks {

// Runs `task` to its end and drops whatever it throws.
inline QCoro::Task<void> swallowing(QCoro::Task<void> task) {
    try {
        co_await task;
    } catch (...) {
    }
}

// An already finished task, for calls that have nothing to do.
inline QCoro::Task<void> finished() {
    co_return;
}

inline QCoro::QmlTask forQml(QCoro::Task<void> task) {
    return QCoro::QmlTask(swallowing(std::move(task)));
}

} // namespace qmltasks
