#pragma once

#include "attendancerecord.h"
#include "monthlysummary.h"

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariant>

// The presentation rules for QML. Records arrive as the stores publish them (an invalid
// QVariant for an absent value); dates use the device's locale and time zone.
class QmlPresentation : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Presentation)
    QML_SINGLETON

public:
    explicit QmlPresentation(QObject* parent = nullptr);

    // The today header at the instant `now` (a DayClock's).
    Q_INVOKABLE QString greeting(const QVariant& user, const QDateTime& now) const;
    Q_INVOKABLE QString longDateLine(const QDateTime& now) const;
    Q_INVOKABLE QString workedValue(const QVariant& workingMinutes) const;
    // "checkIn", "checkOut" or "complete".
    Q_INVOKABLE QString action(const QVariant& today) const;
    Q_INVOKABLE QString todayStatus(const QVariant& today) const;
    Q_INVOKABLE QString officeName(const QVariant& today) const;
    Q_INVOKABLE QString officeHoursLine(const QVariant& today) const;
    // Today's record, or an empty one (every optional field absent) when there is none.
    Q_INVOKABLE AttendanceRecord record(const QVariant& today) const;
    // Whether a record is there at all: the stores publish an absent one as an invalid QVariant.
    Q_INVOKABLE bool present(const QVariant& record) const;
    Q_INVOKABLE QString timeOfDay(const QVariant& instant) const;

    Q_INVOKABLE bool ringInside(const QVariant& live) const;
    Q_INVOKABLE QColor ringColor(const QVariant& live) const;
    Q_INVOKABLE QString ringIcon(const QVariant& live) const;
    Q_INVOKABLE QString ringCaption(const QVariant& live, bool checkingDistance) const;
    Q_INVOKABLE QString distanceText(const QVariant& live) const;
    Q_INVOKABLE QString nearestLine(const QVariant& live) const;
    Q_INVOKABLE bool locationOff(int authorization) const;

    Q_INVOKABLE QString bannerIcon(const QVariant& banner) const;
    Q_INVOKABLE QColor bannerColor(const QVariant& banner) const;
    Q_INVOKABLE QString bannerText(const QVariant& banner) const;
    Q_INVOKABLE QString bannerId(const QVariant& banner) const;
    // A message from the server or a store (a failure's reason, the session notice) as shown.
    Q_INVOKABLE QString messageText(const QString& notice) const;

    Q_INVOKABLE QString historyDateLine(const QString& workDate) const;
    // A history row (an AttendanceRecord) as a screen reader reads it; empty for anything else.
    Q_INVOKABLE QString historyRowSentence(const QVariant& record) const;
    Q_INVOKABLE QString minutesLine(const QVariant& workingMinutes, const QVariant& lateMinutes) const;
    Q_INVOKABLE bool minutesLineLate(const QVariant& workingMinutes, const QVariant& lateMinutes) const;

    // The month's summary, or an empty one (every count 0) when there is none.
    Q_INVOKABLE MonthlySummary monthlySummary(const QVariant& summary) const;
    // One count of a summary by its field's name ("presentDays"), as shown; empty when there is
    // no summary or no such count. The counts are 64-bit, which compiled QML cannot read.
    Q_INVOKABLE QString summaryCount(const QVariant& summary, const QString& counter) const;
    Q_INVOKABLE QString summaryTotalWorked(const QVariant& summary) const;
    Q_INVOKABLE QString currentMonth() const;
    Q_INVOKABLE QString monthTitle(const QString& month) const;
    Q_INVOKABLE QString totalWorked(qint64 minutes) const;

    Q_INVOKABLE bool rootSwitchAnimated(int fromPhase, int toPhase) const;
};
