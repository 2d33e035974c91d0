/*
 * Turns attendance data, dates and states into the texts, icons and colours the screens show. The
 * functions keep no state; locale, time zone and current time come in as arguments. Date patterns
 * are written in UTS 35 syntax and pass through qtDatePattern() before Qt sees them. Server dates
 * are parsed in the C locale and then written in the caller's, and a date that does not parse is
 * shown as text. Missing values become a dash, a default or a part left out.
 */
#include "presentation.h"

#include "authstore.h"
#include "displaytext.h"
#include "statusvocabulary.h"
#include "theme.h"

#include <QDate>

#include <cmath>
#include <limits>

namespace presentation {

namespace {

const QString emDash = QStringLiteral("\u2014");
const QString middleDot = QStringLiteral(" \u00B7 ");

// Hours are not folded into days and minutes are not padded: 65 gives "1h 5m", 1500 gives "25h
// 0m".
QString hoursAndMinutes(qint64 minutes) {
    return QStringLiteral("%1h %2m").arg(minutes / 60).arg(minutes % 60);
}

// Machine-readable dates (the server's yyyy-MM and yyyy-MM-dd) use ASCII digits whatever the
// device's locale, so they are parsed and written in the C locale.
QDate parseFixed(const QString& text, QStringView uts35) {
    return QLocale::c().toDate(text, qtDatePattern(uts35));
}

} // namespace

// Reads the pattern from left to right, taking either a quoted literal or a run of one repeated
// character at a time, and translates each run as a whole: "EEE, d LLLL" becomes "ddd, d MMMM".
QString qtDatePattern(QStringView uts35) {
    QString out;
    qsizetype i = 0;
    const qsizetype n = uts35.size();
    while (i < n) {
        const QChar c = uts35[i];
        if (c == u'\'') {
            // Quoted literal text is spelt the same way in both syntaxes, '' included.
            qsizetype j = i + 1;
            while (j < n) {
                if (uts35[j] == u'\'') {
                    // A doubled quote inside a literal stands for one quote character and does not
                    // close it, so both are stepped over.
                    if (j + 1 < n && uts35[j + 1] == u'\'') {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // For an unclosed quote j has reached n, so the length is cut to the end of the
            // pattern and the outer loop then stops.
            out += uts35.mid(i, std::min(j + 1, n) - i);
            i = j + 1;
            continue;
        }
        qsizetype run = 1;
        while (i + run < n && uts35[i + run] == c)
            ++run;
        switch (c.unicode()) {
        case u'E': // day of week: Qt spells it with d
        case u'c':
            out += run >= 4 ? QStringLiteral("dddd") : QStringLiteral("ddd");
            break;
        case u'a': // the locale's AM/PM marker, with the locale's own case
            out += QStringLiteral("Ap");
            break;
        case u'y':
            // Qt knows only the two-digit and four-digit year, so a single y also becomes "yyyy".
            out += run == 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
            break;
        case u'L': // stand-alone month: Qt has only one month letter
            out += QString(std::min<qsizetype>(run, 4), u'M');
            break;
        default:
            // Copied unchanged, which suits punctuation and letters that mean the same in both
            // syntaxes. A letter that Qt reads differently needs a case of its own above.
            out += uts35.mid(i, run);
            break;
        }
        i += run;
    }
    return out;
}

// Hours 0 to 11 are morning, 12 to 16 afternoon, and from 17 on evening. Only the first word of
// the name is used; a name of spaces alone adds no comma.
QString greeting(int hour, const std::optional<QString>& fullName) {
    QString text = hour < 12   ? QStringLiteral("Good morning")
                   : hour < 17 ? QStringLiteral("Good afternoon")
                               : QStringLiteral("Good evening");
    if (fullName) {
        const QStringList words = fullName->split(u' ', Qt::SkipEmptyParts);
        if (!words.isEmpty() && !words.first().isEmpty())
            text += QStringLiteral(", ") + displayText(words.first());
    }
    return text;
}

QString workedValue(std::optional<qint64> workingMinutes) {
    if (workingMinutes && *workingMinutes >= 1)
        return hoursAndMinutes(*workingMinutes);
    return emDash;
}

// The order decides: check-out wins if both flags are set, and complete is left for an answer that
// allows neither. Before there is an answer, check-in is offered.
TodayAction todayAction(const std::optional<TodayResponse>& today) {
    if (!today)
        return TodayAction::checkIn;
    if (today->canCheckOut)
        return TodayAction::checkOut;
    if (today->canCheckIn)
        return TodayAction::checkIn;
    return TodayAction::complete;
}

// Worked time leads and lateness is added to it: 130 and 12 give "Worked 2h 10m · late 12m" with
// the flag false. The flag is true only when lateness stands alone. Values below 1 count as
// absent, and with neither there is no line.
std::optional<MinutesLine> minutesLine(std::optional<qint64> workingMinutes, std::optional<qint64> lateMinutes) {
    const bool late = lateMinutes && *lateMinutes >= 1;
    if (workingMinutes && *workingMinutes >= 1) {
        QString text = QStringLiteral("Worked ") + hoursAndMinutes(*workingMinutes);
        if (late)
            text += middleDot + QStringLiteral("late %1m").arg(*lateMinutes);
        return MinutesLine{text, false};
    }
    if (late)
        return MinutesLine{QStringLiteral("Late %1m").arg(*lateMinutes), true};
    return std::nullopt;
}

QString historyDateLine(const QString& workDate, const QLocale& locale) {
    const QDate date = parseFixed(workDate, patterns::workDate);
    if (!date.isValid())
        return displayText(workDate);
    return locale.toString(date, qtDatePattern(patterns::shortDate));
}

// Joins the known parts with commas in a fixed order: date, status, in, out, worked, late. The
// date is always there, as the raw text if it does not parse; the others are left out when
// missing.
QString historyRowSentence(const AttendanceRecord& record, const QLocale& locale, const QTimeZone& zone) {
    const QDate date = parseFixed(record.workDate, patterns::workDate);
    QStringList parts{date.isValid() ? locale.toString(date, qtDatePattern(patterns::spokenDate))
                                     : displayText(record.workDate)};
    if (!record.status.isEmpty())
        parts << statusLabel(record.status).toLower();
    // Dereferences the optional, so callers must first check that it holds a valid time.
    const auto time = [&](const std::optional<QDateTime>& instant) {
        return locale.toString(instant->toTimeZone(zone).time(), qtDatePattern(patterns::spokenTime));
    };
    if (record.checkInAt && record.checkInAt->isValid())
        parts << QStringLiteral("in ") + time(record.checkInAt);
    if (record.checkOutAt && record.checkOutAt->isValid())
        parts << QStringLiteral("out ") + time(record.checkOutAt);
    if (record.workingMinutes && *record.workingMinutes >= 1)
        parts << QStringLiteral("worked ") + hoursAndMinutes(*record.workingMinutes);
    if (record.lateMinutes && *record.lateMinutes >= 1)
        parts << QStringLiteral("late %1m").arg(*record.lateMinutes);
    return parts.join(QStringLiteral(", "));
}

QString monthTitle(const QString& month, const QLocale& locale) {
    // The pattern has no day, so Qt fills in the first of the month, which is enough to name it.
    const QDate date = parseFixed(month, patterns::month);
    if (!date.isValid())
        return displayText(month);
    return locale.toString(date, qtDatePattern(patterns::monthTitle));
}

QString currentMonth(const QDateTime& now, const QTimeZone& zone) {
    // The zone is applied before the date is taken, since it can change the month: 23:30 UTC on 31
    // January is already February at UTC+1. The C locale keeps the digits ASCII.
    return QLocale::c().toString(now.toTimeZone(zone).date(), qtDatePattern(patterns::month));
}

QString longDateLine(const QDateTime& now, const QLocale& locale, const QTimeZone& zone) {
    return locale.toString(now.toTimeZone(zone).date(), qtDatePattern(patterns::longDate));
}

QString timeOfDay(const std::optional<QDateTime>& instant, const QLocale& locale, const QTimeZone& zone) {
    if (!instant || !instant->isValid())
        return emDash;
    return locale.toString(instant->toTimeZone(zone).time(), qtDatePattern(patterns::timeOfDay));
}

QString distanceText(double meters) {
    // Saturate what a whole-number type cannot hold; the server sends ordinary distances.
    constexpr double limit = 9.2e18;
    // NaN is tested first because clamp would pass it on, and converting it or an out-of-range
    // value to an integer is undefined. Fractions are cut, not rounded: 149.9 gives "149m".
    const double whole = std::isnan(meters) ? 0.0 : std::trunc(std::clamp(meters, -limit, limit));
    return QString::number(static_cast<qint64>(whole)) + u'm';
}

QString officeHoursLine(const OfficeBlock& office) {
    // The first five characters drop the seconds: "09:00:00" becomes "09:00". A shorter text stays
    // whole.
    return QStringLiteral("Hours ") + office.checkInTime.left(5) + QStringLiteral("\u2013") +
           office.checkOutTime.left(5) + QStringLiteral(" \u00B7 within ") + QString::number(office.radiusMeters) +
           u'm';
}

QString nearestLine(const DistanceResponse& live) {
    return QStringLiteral("Nearest: ") + displayText(live.office.value_or(emDash)) +
           QStringLiteral(" \u00B7 radius ") + QString::number(live.radiusMeters) + u'm';
}

QString totalWorked(qint64 minutes) {
    return hoursAndMinutes(minutes);
}

// Both paths return a raw status code, not a text for display.
QString todayStatus(const std::optional<TodayResponse>& today) {
    if (today && today->record)
        return today->record->status;
    return QStringLiteral("MISSING_PUNCH");
}

// A missing reading counts as not inside, so colour and icon show the warning state; ringCaption()
// is what tells the two cases apart.
bool ringInside(const std::optional<DistanceResponse>& live) {
    return live && live->inside;
}

QColor ringColor(const std::optional<DistanceResponse>& live) {
    return ringInside(live) ? Theme::success() : Theme::warning();
}

QString ringIcon(const std::optional<DistanceResponse>& live) {
    return ringInside(live) ? QStringLiteral("checkmark.shield.fill") : QStringLiteral("location.slash.fill");
}

QString ringCaption(const std::optional<DistanceResponse>& live, bool checkingDistance) {
    // A reading takes precedence over a running check, so the caption stays put during a refresh.
    if (live)
        return live->inside ? QStringLiteral("Inside geofence") : QStringLiteral("Outside");
    return checkingDistance ? QStringLiteral("Locating\u2026") : QStringLiteral("Tap refresh");
}

bool locationOff(int authorization) {
    return authorization == 1 || authorization == 2;
}

QString bannerIcon(AttendanceStore::Banner::Kind kind) {
    switch (kind) {
    case AttendanceStore::Banner::success:
        return QStringLiteral("checkmark.circle.fill");
    case AttendanceStore::Banner::error:
        return QStringLiteral("exclamationmark.triangle.fill");
    case AttendanceStore::Banner::info:
        // Info leaves the switch and shares the final return, which also gives a result for a
        // value outside the enum.
        break;
    }
    return QStringLiteral("info.circle.fill");
}
QColor bannerColor(AttendanceStore::Banner::Kind kind) {
    switch (kind) {
    case AttendanceStore::Banner::success:
        return Theme::success();
    case AttendanceStore::Banner::error:
        return Theme::danger();
    case AttendanceStore::Banner::info:
        break;
    }
    return Theme::accent();
}

bool rootSwitchAnimated(int fromPhase, int toPhase) {
    // True only when exactly one side is the signed-in phase; a change between two other phases is
    // not animated.
    return (fromPhase == AuthStore::signedIn) != (toPhase == AuthStore::signedIn);
}

} // namespace presentation
