/*
 * Holds the result of a distance check as a comparable value type, readable from QML through its
 * properties.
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

// The result of a distance check.
struct DistanceResponse {
    Q_GADGET
    Q_PROPERTY(bool inside MEMBER inside)
    Q_PROPERTY(double distanceMeters MEMBER distanceMeters)
    Q_PROPERTY(qint64 radiusMeters MEMBER radiusMeters)
    Q_PROPERTY(QVariant office READ qmlOffice)

public:
    // The defaults give a default-constructed result definite values: outside, at distance and
    // radius zero. decode() starts from such an object and overwrites each field.
    bool inside = false;
    double distanceMeters = 0.0;
    qint64 radiusMeters = 0;
    // The only optional field, hence the only one exposed through a QVariant accessor.
    std::optional<QString> office;

    static DistanceResponse fromJson(const QJsonValue& v, const QString& path = {});
    // The decoder's entry: the JSON value as Qt holds it after parsing.
    static DistanceResponse decode(const JsonValueView& v, const JsonPath& path);
    QJsonObject toJson() const;

    QVariant qmlOffice() const { return optionalVariant(office); }

    friend bool operator==(const DistanceResponse&, const DistanceResponse&) = default;
};

Q_DECLARE_METATYPE(DistanceResponse)
