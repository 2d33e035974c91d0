#pragma once

#include "jsonpath.h"
#include "jsonview.h"

#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

// The body of a refused answer. Every member is optional, but one present with the wrong type
// ("statusCode" not an integer, "error" not a string) fails the whole body.
struct APIErrorBody {
    // The explanation, sent either as one string or as a list of strings.
    struct MessageField {
        QString text;
        // The strings one by one when the server sent a list; empty for one string.
        QStringList parts;

        // A string as is; a list of strings joined with ", "; anything else "Request failed".
        static MessageField fromJson(const QJsonValue& v);
        static MessageField decode(const JsonValueView& v);

        friend bool operator==(const MessageField&, const MessageField&) = default;
    };

    std::optional<qint64> statusCode; // read but never used: the answer's own status wins
    std::optional<QString> error;
    std::optional<MessageField> message;

    static APIErrorBody fromJson(const QJsonValue& v, const QString& path = {});
    static APIErrorBody decode(const JsonValueView& v, const JsonPath& path);

    friend bool operator==(const APIErrorBody&, const APIErrorBody&) = default;
};

using MessageField = APIErrorBody::MessageField;
