#pragma once

#include "serviceerror.h"

#include <QList>
#include <QString>
#include <QTime>

#include <optional>

// An office's settings as an administrator types them (command flags, console fields): each
// one a text, unset when it is not given (an edit then keeps the current value).
struct OfficeFields {
    std::optional<QString> name;
    std::optional<QString> lat;
    std::optional<QString> lng;
    std::optional<QString> radius;   // whole metres
    std::optional<QString> hours;    // HH:MM-HH:MM, opening before closing
    std::optional<QString> days;     // Mon-Fri, Mon,Wed,Fri, or both: Mon-Wed,Fri
    std::optional<QString> timeZone; // an IANA zone Qt knows
};

// The same settings, read and checked.
struct OfficeSettings {
    QString name;
    double latitude = 0;
    double longitude = 0;
    qint64 radiusMeters = 0;
    QTime opens;
    QTime closes;
    int workingDays = 0; // bit (dayOfWeek - 1), Monday = bit 0
    QString timeZone;

    static constexpr qint64 minRadiusMeters = 10;
    static constexpr qint64 maxRadiusMeters = 10000;

    // Reads every field that is set into this, and lists each one that cannot be used, by the
    // field's name. With `all`, a field that is not set is a problem too.
    QList<FieldProblem> apply(const OfficeFields& fields, bool all);

    friend bool operator==(const OfficeSettings&, const OfficeSettings&) = default;
};

// Days as the commands print them: runs of three or more as ranges ("Mon-Fri", "Mon,Wed,Fri").
QString workingDaysText(int workingDays);
QString hoursText(const QTime& opens, const QTime& closes);
