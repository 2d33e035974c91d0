/*
 * Implements the error types and the test for failures that end a session. Each error stores its
 * own text, and what() derives the narrow string from it on demand.
 */
#include "errors.h"

#include "problemsentences.h"

#include <utility>

// The bytes live in m_what, so the returned pointer holds only until the next what() call or the
// error's end. The catch keeps a failed allocation from leaving a noexcept function, which would
// terminate the program.
const char* UserFacingError::what() const noexcept {
    try {
        m_what = errorDescription().toUtf8();
    } catch (...) {
        return "error";
    }
    return m_what.constData();
}

APIError::APIError(QString message, std::optional<QString> code, std::optional<int> httpStatus,
                   QStringList problems)
    : message(std::move(message)), code(std::move(code)), httpStatus(httpStatus),
      problems(std::move(problems)) {}

QString APIError::shownMessage() const {
    // An empty list leaves nothing to say beyond what message (empty) says.
    return problems.isEmpty() ? message : problemSentences(problems);
}

DecodeError::DecodeError(QString path, QString description)
    : path(std::move(path)), description(std::move(description)) {}

UnusableTokenError::UnusableTokenError(QString path)
    : DecodeError(std::move(path), QStringLiteral("Not a usable bearer token")) {}

EncodeError::EncodeError(QString description) : description(std::move(description)) {}

EncodeError::EncodeError(QString path, QString description)
    : path(std::move(path)), description(std::move(description)) {}

// For example, 401 and 403 give true; 408, 429 and 500 give false.
bool isSessionRefusal(int httpStatus) {
    return httpStatus >= 400 && httpStatus <= 499 && httpStatus != 408 && httpStatus != 429;
}

// The pointer form of dynamic_cast yields null for other types, so a TransportError, a DecodeError
// or an APIError without a status is no refusal.
bool isSessionRefusal(const std::exception& error) {
    const auto* api = dynamic_cast<const APIError*>(&error);
    return api && api->httpStatus && isSessionRefusal(*api->httpStatus);
}

TransportError::TransportError(int networkError, QString description)
    : networkError(networkError), description(std::move(description)) {}
