/*
 * Carries an answer in which no field is certain to be there: the four members are optional, and a
 * default-constructed value has none of them set. C++ code reads the optionals directly, while QML
 * reads the same members through getters that turn an unset one into an invalid QVariant. The
 * properties have no setter, so QML cannot change them.
 */
#pragma once

#include "jsonpath.h"
#include "jsonview.h"
#include "optionalvariant.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

// The answer of the account-code and password-reset calls.
struct MessageResponse {
    Q_GADGET
    Q_PROPERTY(QVariant message READ qmlMessage)
    Q_PROPERTY(QVariant emailVerified READ qmlEmailVerified)
    Q_PROPERTY(QVariant status READ qmlStatus)
    Q_PROPERTY(QVariant demoCode READ qmlDemoCode)

public:
    std::optional<QString> message;
    // Three states: unset, false and true. Testing the optional itself only tells whether there is
    // a value, so an answer of false still tests as set.
    std::optional<bool> emailVerified;
    std::optional<QString> status;
    std::optional<QString> demoCode;

    static MessageResponse fromJson(const QJsonValue& v, const QString& path = {});
    // The decoder's entry: the JSON value as Qt holds it after parsing.
    static MessageResponse decode(const JsonValueView& v, const JsonPath& path);
    QJsonObject toJson() const;

    QVariant qmlMessage() const { return optionalVariant(message); }
    QVariant qmlEmailVerified() const { return optionalVariant(emailVerified); }
    QVariant qmlStatus() const { return optionalVariant(status); }
    QVariant qmlDemoCode() const { return optionalVariant(demoCode); }

    // An unset field equals only another unset one, so emailVerified unset and emailVerified false
    // make two answers differ.
    friend bool operator==(const MessageResponse&, const MessageResponse&) = default;
};

Q_DECLARE_METATYPE(MessageResponse)
