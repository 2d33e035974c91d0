/*
 * Holds one working day as a value type that C++ code copies and compares and QML reads through
 * the gadget's properties. decode() fills the fields and toJson() writes them back. Fields that
 * may be missing are std::optional in C++ and reach QML as QVariant through the qml accessors, so
 * a new optional field needs a property, an accessor and a line in both conversions.
 */
#pragma once

#include "jsonpath.h"
#include "jsonview.h"
#include "lenientdouble.h"
#include "optionalvariant.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

// One working day; identified by its id.
struct AttendanceRecord {
    // Q_GADGET leaves the access level at private, so the "public:" after the properties is needed
    // even in a struct.
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString workDate MEMBER workDate)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(QVariant checkInAt READ qmlCheckInAt)
    Q_PROPERTY(QVariant checkOutAt READ qmlCheckOutAt)
    Q_PROPERTY(QVariant lateMinutes READ qmlLateMinutes)
    Q_PROPERTY(QVariant earlyLeaveMinutes READ qmlEarlyLeaveMinutes)
    Q_PROPERTY(QVariant workingMinutes READ qmlWorkingMinutes)
    Q_PROPERTY(QVariant checkInDistanceMeters READ qmlCheckInDistanceMeters)
    Q_PROPERTY(QVariant checkOutDistanceMeters READ qmlCheckOutDistanceMeters)

public:
    QString id;
    // Kept as the text received, unlike the check times, which are decoded to QDateTime.
    QString workDate;
    QString status;
    // Empty is distinct from a value: lateMinutes of 0 is a known zero, while an empty one says
    // nothing was given.
    std::optional<QDateTime> checkInAt;
    std::optional<QDateTime> checkOutAt;
    std::optional<qint64> lateMinutes;
    std::optional<qint64> earlyLeaveMinutes;
    std::optional<qint64> workingMinutes;
    std::optional<LenientDouble> checkInDistanceMeters;
    std::optional<LenientDouble> checkOutDistanceMeters;

    static AttendanceRecord fromJson(const QJsonValue& v, const QString& path = {});
    // The decoder's entry: the JSON value as Qt holds it after parsing.
    static AttendanceRecord decode(const JsonValueView& v, const JsonPath& path);
    QJsonObject toJson() const;

    // These accessors have no setters, so QML can only read the optional fields, whereas the
    // MEMBER properties are writable on a gadget value.
    QVariant qmlCheckInAt() const { return optionalVariant(checkInAt); }
    QVariant qmlCheckOutAt() const { return optionalVariant(checkOutAt); }
    QVariant qmlLateMinutes() const { return optionalVariant(lateMinutes); }
    QVariant qmlEarlyLeaveMinutes() const { return optionalVariant(earlyLeaveMinutes); }
    QVariant qmlWorkingMinutes() const { return optionalVariant(workingMinutes); }
    QVariant qmlCheckInDistanceMeters() const { return optionalVariant(checkInDistanceMeters); }
    QVariant qmlCheckOutDistanceMeters() const { return optionalVariant(checkOutDistanceMeters); }

    // Compares all fields, not just the id: two states of the same day with different check-out
    // times are unequal.
    friend bool operator==(const AttendanceRecord&, const AttendanceRecord&) = default;
};

Q_DECLARE_METATYPE(AttendanceRecord)
