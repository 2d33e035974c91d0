#pragma once

#include <QString>
#include <QStringList>

#include <exception>

// A refusal, answered as {"statusCode": N, "error": CODE, "message": TEXT or [TEXT, ...]}.
class ServiceError : public std::exception {
public:
    ServiceError(int status, QString code, QString message)
        : status(status), code(std::move(code)), messages{std::move(message)} {}
    // Field validation: the message goes out as a list, one entry per problem.
    ServiceError(int status, QString code, QStringList messages)
        : status(status), code(std::move(code)), messages(std::move(messages)), isList(true) {}

    const char* what() const noexcept override { return "refused request"; }

    int status;
    QString code;
    QStringList messages;
    bool isList = false;
};
