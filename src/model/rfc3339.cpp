/*
 * Converts between internet date-time text and QDateTime by way of milliseconds since 1970 in UTC.
 * Parsing checks fixed positions, then the fraction and the offset, and turns the date into a day
 * number; formatting splits the milliseconds into day and time of day and turns the day number
 * back into a date. The two day-number helpers are inverses and must change together.
 */
#include "rfc3339.h"

#include "codeunits.h"

namespace {

constexpr qint64 msPerDay = 86'400'000;

// Days since 1970-01-01 of a proleptic Gregorian date with astronomical years (Hinnant's algorithm);
// done by hand because QDate has no year 0 and this runs for every date of every answer.
qint64 daysFromCivil(qint64 y, int m, int d) {
    // Years are counted from March, so that a leap day falls at the end: January and February
    // belong to the year before.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first to round down: -1 gives
    // era -1 and year 399 of that era, not era 0.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    // Day of the year from 1 March, with March as month 0. January is month 10: (153 * 10 + 2) / 5
    // = 306 days lie before it.
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 moves day 0 from 0000-03-01 to 1970-01-01.
    // For that date: 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

void civilFromDays(qint64 z, qint64& y, int& m, int& d) {
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    // Takes the leap days out before dividing by 365. The last term matters on the era's final
    // day: 146096 - 100 + 4 - 1 = 145999 gives year 399, where 146000 would give 400.
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Inverts the month formula above: day 306 gives 1532 / 153 = 10, which is January.
    const qint64 mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = yoe + era * 400 + (m <= 2);
}

// 0000-01-01T00:00:00.000Z and 9999-12-31T23:59:59.999Z.
const qint64 firstMsecs = daysFromCivil(0, 1, 1) * msPerDay;
// One millisecond before the year 10000, so both bounds are themselves allowed.
const qint64 lastMsecs = daysFromCivil(10000, 1, 1) * msPerDay - 1;

// The month must be 1 to 12, since it indexes the table. 1900 is no leap year, 2000 and year 0
// are.
int daysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// The value of `count` ASCII digits at `at`, or -1.
template <class Text> int readDigits(const Text& s, qsizetype at, int count) {
    // The caller must make sure that `count` units exist from `at` on. Signs and spaces count as
    // non-digits, so "+5" gives -1.
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = s[at + i];
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// Pads but never cuts: a year of 10000 at width 4 comes out with five digits.
void appendPadded(QString& out, qint64 value, int width) {
    out += QString::number(value).rightJustified(width, u'0');
}

template <class Text> std::optional<QDateTime> parse(const Text& s) {
    // yyyy-MM-ddTHH:mm:ss plus at least "Z"
    if (s.size() < 20 || s[4] != u'-' || s[7] != u'-' || s[10] != u'T' || s[13] != u':' || s[16] != u':')
        return std::nullopt;
    const int year = readDigits(s, 0, 4);
    const int month = readDigits(s, 5, 2);
    const int day = readDigits(s, 8, 2);
    const int hour = readDigits(s, 11, 2);
    const int minute = readDigits(s, 14, 2);
    const int second = readDigits(s, 17, 2);
    // A failed read is -1 and falls out of each range. The month is checked before daysInMonth
    // uses it as an index.
    if (year < 0 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return std::nullopt;

    qsizetype pos = 19;
    int millis = 0;
    if (s[pos] == u'.') {
        const qsizetype start = ++pos;
        int scale = 100;
        while (pos < s.size() && s[pos] >= u'0' && s[pos] <= u'9') {
            // The scale runs 100, 10, 1, then 0, so later digits are consumed but add nothing:
            // ".5" gives 500 and ".1239" gives 123.
            millis += (s[pos] - u'0') * scale;
            scale /= 10;
            ++pos;
        }
        // A point with no digit after it is refused.
        if (pos == start)
            return std::nullopt;
    }

    int offsetMinutes = 0;
    if (pos < s.size() && s[pos] == u'Z') {
        ++pos;
    } else if (pos + 6 <= s.size() && (s[pos] == u'+' || s[pos] == u'-') && s[pos + 3] == u':') {
        const int oh = readDigits(s, pos + 1, 2);
        const int om = readDigits(s, pos + 4, 2);
        if (oh < 0 || oh > 23 || om < 0 || om > 59)
            return std::nullopt;
        // The sign is read before pos moves past the offset. "+05:30" gives 330, "-05:30" gives
        // -330.
        offsetMinutes = (s[pos] == u'-' ? -1 : 1) * (oh * 60 + om);
        pos += 6;
    } else {
        return std::nullopt;
    }
    // Anything after the zone, even a space, makes the text invalid.
    if (pos != s.size())
        return std::nullopt;

    // Local time minus its offset is UTC: 09:00+05:30 becomes 210 minutes, or 03:30. The minutes
    // may go below zero or past a day; the sum then lands on the neighbouring date.
    const qint64 msecs = daysFromCivil(year, month, day) * msPerDay +
                         ((hour * 60 + minute - offsetMinutes) * 60 + second) * qint64(1000) + millis;
    // An offset can carry the first and last days of the four-digit years out of them in UTC, where
    // no internet date-time can name the instant any more.
    if (msecs < firstMsecs || msecs > lastMsecs)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
}

} // namespace

std::optional<QDateTime> parseInternetDateTime(QAnyStringView text) {
    // Answers keep ASCII text as bytes: read it in place instead of widening it into a copy.
    return visitCodeUnits(text, [](const auto& units) { return parse(units); });
}

QString formatInternetDateTime(const QDateTime& dateTime) {
    if (!dateTime.isValid())
        return {};
    const qint64 msecs = dateTime.toMSecsSinceEpoch();
    qint64 days = msecs / msPerDay;
    qint64 rest = msecs % msPerDay;
    // The remainder of a time before 1970 is negative, so a day is borrowed: -1 ms becomes day -1
    // with 86399999 ms, which is 1969-12-31T23:59:59.999Z.
    if (rest < 0) {
        rest += msPerDay;
        --days;
    }
    qint64 year;
    int month, day;
    civilFromDays(days, year, month, day);

    QString out;
    out.reserve(24);
    // The sign is written apart, as padding "-1" would give "00-1". parseInternetDateTime does not
    // accept such a year back.
    if (year < 0) {
        out += u'-';
        appendPadded(out, -year, 4);
    } else {
        appendPadded(out, year, 4);
    }
    out += u'-';
    appendPadded(out, month, 2);
    out += u'-';
    appendPadded(out, day, 2);
    out += u'T';
    appendPadded(out, rest / 3'600'000, 2);
    out += u':';
    appendPadded(out, rest / 60'000 % 60, 2);
    out += u':';
    appendPadded(out, rest / 1000 % 60, 2);
    out += u'.';
    appendPadded(out, rest % 1000, 3);
    out += u'Z';
    return out;
}
