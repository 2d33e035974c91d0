#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

// Every error the app can show carries the sentence meant for the user.
class UserFacingError : public std::exception {
public:
    virtual QString errorDescription() const = 0;
    const char* what() const noexcept override;

private:
    mutable QByteArray m_what;
};

// The error value of every server operation; the screens show `message` verbatim, or the
// server's list of problems as sentences (shownMessage).
class APIError : public UserFacingError {
public:
    APIError(QString message, std::optional<QString> code = {}, std::optional<int> httpStatus = {},
             QStringList problems = {});
    QString errorDescription() const override { return message; }
    // What a screen shows: one sentence per field when the server listed problems, else `message`.
    QString shownMessage() const;

    QString message;
    std::optional<QString> code;
    std::optional<int> httpStatus;
    // The server's message one by one, when it sent a list of them (a refused form).
    QStringList problems;

    friend bool operator==(const APIError& a, const APIError& b) {
        return a.message == b.message && a.code == b.code && a.httpStatus == b.httpStatus &&
               a.problems == b.problems;
    }
};

// The decoder's own error: where in the answer it failed and why ("Bad date: ...").
class DecodeError : public UserFacingError {
public:
    DecodeError(QString path, QString description);
    QString errorDescription() const override { return description; }

    QString path;        // e.g. "record.checkInAt" or "[3].status"; empty for the whole answer
    QString description;
};

// A token in an answer that may not go into a header (see isBearerToken).
class UnusableTokenError : public DecodeError {
public:
    explicit UnusableTokenError(QString path);
};

// A body that JSON cannot carry, such as a NaN or infinite number.
class EncodeError : public UserFacingError {
public:
    explicit EncodeError(QString description);
    EncodeError(QString path, QString description);
    QString errorDescription() const override { return description; }

    QString path;
    QString description;
};

// The HTTP client's own failure (thrown by the network layer, defined here so every layer can catch it).
class TransportError : public UserFacingError {
public:
    TransportError(int networkError, QString description);
    QString errorDescription() const override { return description; }

    int networkError; // QNetworkReply::NetworkError
    QString description;
};

// Whether a refusal with this HTTP status ends the session it was sent in: every 4xx but 408 (the
// request was too slow) and 429 (too many at once), which say nothing of the session. A server
// error, a gateway's 502 during a deploy or no answer at all is a passing failure.
bool isSessionRefusal(int httpStatus);
// The same for the error an operation failed with: an APIError that carries such a status.
bool isSessionRefusal(const std::exception& error);

// Builds the error for a refused answer from its body and HTTP status. Never throws.
APIError errorFromResponse(const QByteArray& data, int status);
