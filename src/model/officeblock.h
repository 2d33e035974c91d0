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

// The office assigned for the day, with its working hours.
struct OfficeBlock {
    Q_GADGET
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString checkInTime MEMBER checkInTime)
    Q_PROPERTY(QString checkOutTime MEMBER checkOutTime)
    Q_PROPERTY(qint64 radiusMeters MEMBER radiusMeters)

public:
    QString name;
    QString checkInTime;
    QString checkOutTime;
    qint64 radiusMeters = 0;

    static OfficeBlock fromJson(const QJsonValue& v, const QString& path = {});
    // The decoder's entry: the JSON value as Qt holds it after parsing.
    static OfficeBlock decode(const JsonValueView& v, const JsonPath& path);
    QJsonObject toJson() const;

    friend bool operator==(const OfficeBlock&, const OfficeBlock&) = default;
};

Q_DECLARE_METATYPE(OfficeBlock)
