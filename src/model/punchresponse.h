/*
 * Holds the outcome of one punch: type and inside are plain values, the other seven fields are
 * optional. QML sees the plain ones as members and the optional ones through read-only getters,
 * where an invalid QVariant stands for an unset field.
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

// What a punch recorded; a type other than "IN" is a check-out.
struct PunchResponse {
    Q_GADGET
    Q_PROPERTY(QString type MEMBER type)
    Q_PROPERTY(bool inside MEMBER inside)
    Q_PROPERTY(QVariant status READ qmlStatus)
    Q_PROPERTY(QVariant lateMinutes READ qmlLateMinutes)
    Q_PROPERTY(QVariant workingMinutes READ qmlWorkingMinutes)
    Q_PROPERTY(QVariant office READ qmlOffice)
    Q_PROPERTY(QVariant distanceMeters READ qmlDistanceMeters)
    Q_PROPERTY(QVariant checkInAt READ qmlCheckInAt)
    Q_PROPERTY(QVariant checkOutAt READ qmlCheckOutAt)

public:
    QString type;
    bool inside = false;
    std::optional<QString> status;
    // Unset is not the same as zero: an optional holding 0 reaches QML as the number 0, an empty
    // one as an invalid QVariant.
    std::optional<qint64> lateMinutes;
    std::optional<qint64> workingMinutes;
    // Plain text here, whereas TodayResponse has an OfficeBlock under the same name.
    std::optional<QString> office;
    std::optional<double> distanceMeters;
    std::optional<QDateTime> checkInAt;
    std::optional<QDateTime> checkOutAt;

    static PunchResponse fromJson(const QJsonValue& v, const QString& path = {});
    // The decoder's entry: the JSON value as Qt holds it after parsing.
    static PunchResponse decode(const JsonValueView& v, const JsonPath& path);
    QJsonObject toJson() const;

    QVariant qmlStatus() const { return optionalVariant(status); }
    QVariant qmlLateMinutes() const { return optionalVariant(lateMinutes); }
    QVariant qmlWorkingMinutes() const { return optionalVariant(workingMinutes); }
    QVariant qmlOffice() const { return optionalVariant(office); }
    // A std::optional<double> takes the template overload of optionalVariant, not the one for
    // LenientDouble.
    QVariant qmlDistanceMeters() const { return optionalVariant(distanceMeters); }
    QVariant qmlCheckInAt() const { return optionalVariant(checkInAt); }
    QVariant qmlCheckOutAt() const { return optionalVariant(checkOutAt); }

    // QDateTime compares instants, so two times in different zones are equal when they name the
    // same moment. The distance is compared exactly, with no tolerance.
    friend bool operator==(const PunchResponse&, const PunchResponse&) = default;
};

Q_DECLARE_METATYPE(PunchResponse)
