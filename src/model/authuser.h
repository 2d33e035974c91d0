/*
 * Holds the signed-in person as a comparable value type for C++ and QML. Plain strings are exposed
 * directly, and the three optional ones go through accessors that turn them into QVariant. The
 * conversions to and from JSON cover the same fields, so a change here has to be carried into
 * both.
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

// The signed-in person.
struct AuthUser {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString fullName MEMBER fullName)
    Q_PROPERTY(QString email MEMBER email)
    Q_PROPERTY(QVariant phone READ qmlPhone)
    Q_PROPERTY(QString role MEMBER role)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(QVariant instituteId READ qmlInstituteId)
    Q_PROPERTY(QVariant officeLocationId READ qmlOfficeLocationId)

public:
    QString id;
    QString fullName;
    QString email;
    std::optional<QString> phone;
    // Role and status stay plain strings, so a value unknown to this code is carried along
    // unchanged.
    QString role;
    QString status;
    std::optional<QString> instituteId;
    std::optional<QString> officeLocationId;

    static AuthUser fromJson(const QJsonValue& v, const QString& path = {});
    // The decoder's entry: the JSON value as Qt holds it after parsing.
    static AuthUser decode(const JsonValueView& v, const JsonPath& path);
    QJsonObject toJson() const;

    QVariant qmlPhone() const { return optionalVariant(phone); }
    QVariant qmlInstituteId() const { return optionalVariant(instituteId); }
    QVariant qmlOfficeLocationId() const { return optionalVariant(officeLocationId); }

    // Equality covers every field, so a changed phone number makes the same person compare
    // unequal.
    friend bool operator==(const AuthUser&, const AuthUser&) = default;
};

Q_DECLARE_METATYPE(AuthUser)
