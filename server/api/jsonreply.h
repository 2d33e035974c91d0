#pragma once

#include "routes.h"
#include "serviceerror.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <optional>

// How the routes turn records into answers and request bodies into objects.

inline ApiReply json(const QJsonObject& object, int status = 200) {
    ApiReply reply;
    reply.status = status;
    reply.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return reply;
}

inline ApiReply json(const QJsonArray& array) {
    ApiReply reply;
    reply.body = QJsonDocument(array).toJson(QJsonDocument::Compact);
    return reply;
}

// The app asks for these as optional records: nothing there is a JSON null, not an error.
template <class T> ApiReply optionalJson(const std::optional<T>& value) {
    if (!value) {
        ApiReply reply;
        reply.body = QByteArrayLiteral("null");
        return reply;
    }
    return json(value->toJson());
}

inline QJsonObject parseBody(const QByteArray& body) {
    if (body.trimmed().isEmpty())
        return {};
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw ServiceError(400, QStringLiteral("INVALID_JSON"),
                           QStringLiteral("The request body must be a JSON object."));
    return document.object();
}
