#pragma once

#include "taskoutcome.h"
#include "tokenstore.h"

#include <QtGlobal>

#include <optional>

// Runs a task to its end, spinning the event loop, and hands back its value: for arranging and
// inspecting state between the steps of a test. Aborts the test program if it does not end.
template <class T> T settled(QCoro::Task<T> task) {
    auto outcome = TaskOutcome<T>::start(std::move(task));
    if (!outcome->waitDone())
        qFatal("a task did not end");
    if (outcome->error())
        std::rethrow_exception(outcome->error());
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome->value());
}

// The token stored under the current session generation.
inline std::optional<QString> storedToken(const TokenStore& tokens, const QString& account) {
    return settled(tokens.get(account, tokens.generation()));
}

// Stores (or removes, when absent) a token under the current session generation.
inline void storeToken(TokenStore& tokens, const QString& account, const std::optional<QString>& value) {
    settled(tokens.set(account, value, tokens.generation()));
}
