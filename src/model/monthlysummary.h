/*
 * Holds one month's figures as plain values, with no way to mark one as absent. The fields are
 * exposed to QML directly as members, so they need no getters, and decode and toJson carry them
 * from and to JSON.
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

// The month's attendance counts.
struct MonthlySummary {
    Q_GADGET
    Q_PROPERTY(QString month MEMBER month)
    Q_PROPERTY(qint64 presentDays MEMBER presentDays)
    Q_PROPERTY(qint64 lateDays MEMBER lateDays)
    Q_PROPERTY(qint64 totalLateMinutes MEMBER totalLateMinutes)
    Q_PROPERTY(qint64 absentDays MEMBER absentDays)
    Q_PROPERTY(qint64 leaveDays MEMBER leaveDays)
    Q_PROPERTY(qint64 halfDays MEMBER halfDays)
    Q_PROPERTY(qint64 totalWorkingMinutes MEMBER totalWorkingMinutes)

public:
    // Kept as text and not parsed into a date here; empty until it is filled.
    QString month;
    // The counts start at zero, so a default-constructed summary cannot be told from a decoded
    // month whose text is empty and whose counts are all zero.
    qint64 presentDays = 0;
    qint64 lateDays = 0;
    qint64 totalLateMinutes = 0;
    qint64 absentDays = 0;
    qint64 leaveDays = 0;
    qint64 halfDays = 0;
    qint64 totalWorkingMinutes = 0;

    static MonthlySummary fromJson(const QJsonValue& v, const QString& path = {});
    // The decoder's entry: the JSON value as Qt holds it after parsing.
    static MonthlySummary decode(const JsonValueView& v, const JsonPath& path);
    QJsonObject toJson() const;

    friend bool operator==(const MonthlySummary&, const MonthlySummary&) = default;
};

Q_DECLARE_METATYPE(MonthlySummary)
