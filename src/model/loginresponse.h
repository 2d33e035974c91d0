#pragma once

#include "authuser.h"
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

// The answer to a sign-in.
struct LoginResponse {
    Q_GADGET
    Q_PROPERTY(QString accessToken MEMBER accessToken)
    Q_PROPERTY(QString refreshToken MEMBER refreshToken)
    Q_PROPERTY(AuthUser user MEMBER user)

public:
    QString accessToken;
    QString refreshToken;
    AuthUser user;

    static LoginResponse fromJson(const QJsonValue& v, const QString& path = {});
    // The decoder's entry: the JSON value as Qt holds it after parsing.
    static LoginResponse decode(const JsonValueView& v, const JsonPath& path);
    QJsonObject toJson() const;

    friend bool operator==(const LoginResponse&, const LoginResponse&) = default;
};

Q_DECLARE_METATYPE(LoginResponse)
