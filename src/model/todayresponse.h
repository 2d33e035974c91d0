/*
 * Bundles the day's office, an optional attendance record and three flags into one value. The
 * office is held by value and is exposed as a member, while the record goes to QML through a
 * getter, since it may be unset.
 */
#pragma once

#include "attendancerecord.h"
#include "jsonpath.h"
#include "jsonview.h"
#include "officeblock.h"
#include "optionalvariant.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

// Today's office, record and what the punch button may do.
struct TodayResponse {
    Q_GADGET
    Q_PROPERTY(QString workDate MEMBER workDate)
    Q_PROPERTY(bool open MEMBER open)
    Q_PROPERTY(OfficeBlock office MEMBER office)
    Q_PROPERTY(QVariant record READ qmlRecord)
    Q_PROPERTY(bool canCheckIn MEMBER canCheckIn)
    Q_PROPERTY(bool canCheckOut MEMBER canCheckOut)

public:
    QString workDate;
    bool open = false;
    OfficeBlock office;
    std::optional<AttendanceRecord> record;
    // Both permissions start as false, so a default-constructed value allows neither action.
    bool canCheckIn = false;
    bool canCheckOut = false;

    static TodayResponse fromJson(const QJsonValue& v, const QString& path = {});
    // The decoder's entry: the JSON value as Qt holds it after parsing.
    static TodayResponse decode(const JsonValueView& v, const JsonPath& path);
    QJsonObject toJson() const;

    QVariant qmlRecord() const { return optionalVariant(record); }

    // Compares the nested office and record by their own operators too.
    friend bool operator==(const TodayResponse&, const TodayResponse&) = default;
};

Q_DECLARE_METATYPE(TodayResponse)
