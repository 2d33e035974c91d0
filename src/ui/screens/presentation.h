#pragma once

#include "attendancerecord.h"
#include "attendancestore.h"
#include "distanceresponse.h"
#include "officeblock.h"
#include "todayresponse.h"

#include <QColor>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringView>
#include <QTimeZone>

#include <optional>

// The texts of the attendance screens that follow a rule. The screens only bind to these.
namespace presentation {

// The fixed date patterns, written in UTS #35 syntax as the screens name them.
namespace patterns {
inline constexpr QStringView longDate = u"EEEE, d MMM yyyy";
inline constexpr QStringView shortDate = u"EEE, d MMM yyyy";
inline constexpr QStringView timeOfDay = u"h:mm a";
inline constexpr QStringView monthTitle = u"MMMM yyyy";
inline constexpr QStringView month = u"yyyy-MM";
inline constexpr QStringView workDate = u"yyyy-MM-dd";
// How a screen reader hears a history row's date and times ("Monday 14 December", "09:02").
inline constexpr QStringView spokenDate = u"EEEE d MMMM";
inline constexpr QStringView spokenTime = u"HH:mm";
} // namespace patterns

// The one translation from UTS #35 pattern letters to Qt's format letters.
QString qtDatePattern(QStringView uts35);

// "Good morning" / "Good afternoon" / "Good evening" by hour (0..23), then ", " and the first
// space-separated word of the full name when there is one.
QString greeting(int hour, const std::optional<QString>& fullName);

// "8h 5m" for 485; "—" when absent, zero or negative.
QString workedValue(std::optional<qint64> workingMinutes);

// What the today screen's action area offers.
enum class TodayAction { checkIn, checkOut, complete };
TodayAction todayAction(const std::optional<TodayResponse>& today);

// The history row's third line: "Worked 8h 5m · late 12m", "Late 12m" (in warning colour), or none.
struct MinutesLine {
    QString text;
    bool late = false; // only lateness to report: drawn in the warning colour
    friend bool operator==(const MinutesLine&, const MinutesLine&) = default;
};
std::optional<MinutesLine> minutesLine(std::optional<qint64> workingMinutes, std::optional<qint64> lateMinutes);

// A history row's date ("Fri, 7 Mar 2025"), or the work date unchanged when it is not yyyy-MM-dd.
QString historyDateLine(const QString& workDate, const QLocale& locale);
// A history row as one sentence for a screen reader, every fact the card shows:
// "Monday 14 December, on time, in 09:02, out 17:45, worked 8h 43m, late 2m". A time or a
// minutes count that is absent is left out; a work date that is not yyyy-MM-dd is read as is.
QString historyRowSentence(const AttendanceRecord& record, const QLocale& locale, const QTimeZone& zone);
// The summary's month title ("March 2025"), or the month unchanged when it is not yyyy-MM.
QString monthTitle(const QString& month, const QLocale& locale);
// The month the summary asks the server for, as "yyyy-MM" in the given zone.
QString currentMonth(const QDateTime& now, const QTimeZone& zone);
// The today header's date line ("Friday, 7 Mar 2025").
QString longDateLine(const QDateTime& now, const QLocale& locale, const QTimeZone& zone);
// An instant as "9:05 AM", or "—" when absent.
QString timeOfDay(const std::optional<QDateTime>& instant, const QLocale& locale, const QTimeZone& zone);

// Whole metres, truncated toward zero: "37m" for 37.9.
QString distanceText(double meters);
// "Hours 09:00–18:00 · within 150m".
QString officeHoursLine(const OfficeBlock& office);
// "Nearest: Head Office · radius 150m".
QString nearestLine(const DistanceResponse& live);
// The summary's total: "1h 30m" for 90, "0h 0m" for 0.
QString totalWorked(qint64 minutes);

// The today card's badge code: the record's status, or "MISSING_PUNCH" without a record.
QString todayStatus(const std::optional<TodayResponse>& today);
// The distance ring: green with the shield only when a check found the phone inside.
bool ringInside(const std::optional<DistanceResponse>& live);
QColor ringColor(const std::optional<DistanceResponse>& live);
QString ringIcon(const std::optional<DistanceResponse>& live);
// The ring's caption: "Inside geofence" / "Outside" after a check, else "Locating…" / "Tap refresh".
QString ringCaption(const std::optional<DistanceResponse>& live, bool checkingDistance);
// Whether the red location-off line shows: permission restricted (1) or denied (2).
bool locationOff(int authorization);

// The banner's icon and colour by kind.
QString bannerIcon(AttendanceStore::Banner::Kind kind);
QColor bannerColor(AttendanceStore::Banner::Kind kind);

// The root animates its switch exactly when the signed-in tabs come or go (phases as AuthStore's).
bool rootSwitchAnimated(int fromPhase, int toPhase);

} // namespace presentation
