/*
 * Holds a sign-up answer in which only the message is a plain value. The other fields are
 * optional, and QML reads them through getters that give an invalid QVariant for an unset one.
 * Unlike MessageResponse, where the message too is optional, this type cannot tell a missing
 * message from an empty one.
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

// The answer to a sign-up.
struct SignupResponse {
    Q_GADGET
    Q_PROPERTY(QString message MEMBER message)
    Q_PROPERTY(QVariant status READ qmlStatus)
    Q_PROPERTY(QVariant emailVerified READ qmlEmailVerified)
    Q_PROPERTY(QVariant employeeId READ qmlEmployeeId)
    Q_PROPERTY(QVariant email READ qmlEmail)
    Q_PROPERTY(QVariant demoCode READ qmlDemoCode)

public:
    QString message;
    std::optional<QString> status;
    // Unset, false and true are distinct; look at the value, not just at whether there is one.
    std::optional<bool> emailVerified;
    std::optional<QString> employeeId;
    std::optional<QString> email;
    std::optional<QString> demoCode;

    static SignupResponse fromJson(const QJsonValue& v, const QString& path = {});
    // The decoder's entry: the JSON value as Qt holds it after parsing.
    static SignupResponse decode(const JsonValueView& v, const JsonPath& path);
    QJsonObject toJson() const;

    // These getters build a new QVariant on each read, so nothing has to be kept in step when a
    // field changes.
    QVariant qmlStatus() const { return optionalVariant(status); }
    QVariant qmlEmailVerified() const { return optionalVariant(emailVerified); }
    QVariant qmlEmployeeId() const { return optionalVariant(employeeId); }
    QVariant qmlEmail() const { return optionalVariant(email); }
    QVariant qmlDemoCode() const { return optionalVariant(demoCode); }

    friend bool operator==(const SignupResponse&, const SignupResponse&) = default;
};

Q_DECLARE_METATYPE(SignupResponse)
