#pragma once

#include "locationerror.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

// What a LocationManager operation ended with, collected without a nested event loop: start
// it, let QTRY_ spin the loop, then look.
template <class T> struct Outcome {
    bool done = false;
    std::optional<T> value;
    std::optional<LocationError::Kind> error;
    bool otherError = false; // anything but a LocationError escaped
};

template <class T>
QCoro::Task<void> collectOutcome(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome) {
    try {
        outcome->value = co_await task;
    } catch (const LocationError& error) {
        outcome->error = error.kind;
    } catch (...) {
        outcome->otherError = true;
    }
    outcome->done = true;
}

template <class T> std::shared_ptr<Outcome<T>> startOutcome(QCoro::Task<T> task) {
    auto outcome = std::make_shared<Outcome<T>>();
    collectOutcome(std::move(task), outcome);
    return outcome;
}
