/*
 * Checks the typed fields of an office, copies the good ones into OfficeSettings, and turns stored
 * days and hours back into text. apply takes each field on its own and collects a problem for each
 * bad one, so the caller can show them all together. Working days travel as a bit mask with Monday
 * as bit 0, the layout Office::isOpenOn reads; parseDays builds it and workingDaysText writes it
 * out in a form parseDays accepts.
 */
#include "officesettings.h"

#include "fieldreader.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace {
// The position in this list is the day's bit number in the mask, so the order must stay Monday
// first.
const char* const dayNames[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

// Monday = 0, or -1.
int dayIndex(const QString& text) {
    for (int i = 0; i < 7; ++i)
        if (text.compare(QLatin1String(dayNames[i]), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// A range runs forwards through the week and may pass Sunday (Sun-Thu, Fri-Mon).
std::optional<int> parseDays(const QString& text) {
    int mask = 0;
    for (const QString& part : text.split(QLatin1Char(','))) {
        // A single day has the same first and last part, so it is handled as a range of one.
        // "Mon-Wed-Fri" has three parts and is refused, and so is the empty part after a trailing
        // comma.
        const QStringList ends = part.trimmed().split(QLatin1Char('-'));
        if (ends.size() > 2)
            return std::nullopt;
        const int from = dayIndex(ends.first().trimmed());
        const int to = dayIndex(ends.last().trimmed());
        if (from < 0 || to < 0)
            return std::nullopt;
        // The bit is set before the end is tested, so at least one day is always marked. Fri-Mon
        // visits 4, 5, 6 and 0, which gives 16 + 32 + 64 + 1 = 113.
        for (int d = from;; d = (d + 1) % 7) {
            mask |= 1 << d;
            if (d == to)
                break;
        }
    }
    return mask;
}

std::optional<QTime> parseClock(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral(R"(^([01]\d|2[0-3]):([0-5]\d)$)"));
    const auto m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return QTime(m.captured(1).toInt(), m.captured(2).toInt());
}

std::optional<double> parseNumber(const QString& text) {
    bool ok = false;
    const double value = text.size() <= 32 ? text.trimmed().toDouble(&ok) : 0.0;
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Cuts long input so that a message does not repeat all of it.
QString quoted(const QString& text) {
    return QLatin1Char('"') + text.left(64) + QLatin1Char('"');
}
} // namespace

// With `all`, a field left out is a problem; without it, the field keeps its present value. Good
// fields are stored even when others are refused, so the settings are complete only if the
// returned list is empty.
QList<FieldProblem> OfficeSettings::apply(const OfficeFields& f, bool all) {
    QList<FieldProblem> problems;
    const auto given = [&](const std::optional<QString>& value, const char* field) {
        if (!value && all)
            problems.append({QLatin1String(field), QStringLiteral("is required")});
        return value.has_value();
    };
    if (given(f.name, "name")) {
        const QString n = f.name->trimmed();
        if (n.isEmpty() || n.size() > limits::fullName || hasControlCharacters(n))
            problems.append(
                {QStringLiteral("name"),
                 QStringLiteral("must be a name of 1 to %1 characters on one line").arg(limits::fullName)});
        else
            name = n;
    }
    // The limits themselves are allowed, so 90 and -90 are valid latitudes. NaN must be gone by
    // now, as it would pass the comparison with the limit.
    const auto coordinate = [&](const std::optional<QString>& text, const char* field, double limit,
                                double& into) {
        if (!given(text, field))
            return;
        const auto v = parseNumber(*text);
        if (!v || std::abs(*v) > limit)
            problems.append(
                {QLatin1String(field), QStringLiteral("must be a number of degrees from %1 to %2, not %3")
                                           .arg(-limit)
                                           .arg(limit)
                                           .arg(quoted(*text))});
        else
            into = *v;
    };
    coordinate(f.lat, "lat", 90, latitude);
    coordinate(f.lng, "lng", 180, longitude);
    if (given(f.radius, "radius")) {
        bool ok = false;
        // Fractions and numbers too large for 64 bits leave ok false and get the same message as a
        // radius out of range.
        const qint64 r = f.radius->trimmed().toLongLong(&ok);
        if (!ok || r < minRadiusMeters || r > maxRadiusMeters)
            problems.append({QStringLiteral("radius"),
                             QStringLiteral("must be a whole number of metres from %1 to %2, not %3")
                                 .arg(minRadiusMeters)
                                 .arg(maxRadiusMeters)
                                 .arg(quoted(*f.radius))});
        else
            radiusMeters = r;
    }
    if (given(f.hours, "hours")) {
        const QStringList ends = f.hours->trimmed().split(QLatin1Char('-'));
        // The size test comes first because ends[1] exists only when there are two parts.
        const auto from = ends.size() == 2 ? parseClock(ends[0].trimmed()) : std::nullopt;
        const auto to = ends.size() == 2 ? parseClock(ends[1].trimmed()) : std::nullopt;
        if (!from || !to)
            problems.append(
                {QStringLiteral("hours"),
                 QStringLiteral("must read HH:MM-HH:MM (24-hour clock), not %1").arg(quoted(*f.hours))});
        else if (*from >= *to)
            problems.append({QStringLiteral("hours"),
                             QStringLiteral("must open before they close, not %1").arg(quoted(*f.hours))});
        else {
            // Opening is earlier than closing here: 22:00-06:00 and 09:00-09:00 were both refused,
            // so a working day never spans midnight or has no length.
            opens = *from;
            closes = *to;
        }
    }
    if (given(f.days, "days")) {
        // Blank text becomes an empty mask to get its own message; parseDays would reject it as a
        // malformed name.
        const auto mask = f.days->trimmed().isEmpty() ? std::optional<int>(0) : parseDays(*f.days);
        if (!mask)
            problems.append(
                {QStringLiteral("days"),
                 QStringLiteral("must name days as Mon-Fri or Mon,Wed,Fri, not %1").arg(quoted(*f.days))});
        else if (*mask == 0)
            problems.append({QStringLiteral("days"), QStringLiteral("must name at least one day")});
        else
            workingDays = *mask;
    }
    if (given(f.timeZone, "time-zone")) {
        // Looked up before it is stored, since Office::fromRow throws for an office whose zone is
        // unknown.
        const QByteArray id = f.timeZone->trimmed().toUtf8();
        if (id.isEmpty() || !QTimeZone::isTimeZoneIdAvailable(id))
            problems.append({QStringLiteral("time-zone"),
                             QStringLiteral("must be a time zone such as Europe/Amsterdam, not %1")
                                 .arg(quoted(*f.timeZone))});
        else
            timeZone = QString::fromUtf8(id);
    }
    return problems;
}

// Walks the mask from Monday to Sunday and writes runs of three or more days as a range, shorter
// ones day by day. A run does not wrap round the week: 113 reads "Mon,Fri-Sun", which parses back
// to 113. An empty mask gives empty text.
QString workingDaysText(int workingDays) {
    QStringList parts;
    for (int d = 0; d < 7;) {
        if (!(workingDays & (1 << d))) {
            ++d;
            continue;
        }
        int end = d;
        while (end + 1 < 7 && (workingDays & (1 << (end + 1))))
            ++end;
        if (end - d >= 2)
            parts << QStringLiteral("%1-%2").arg(QLatin1String(dayNames[d]), QLatin1String(dayNames[end]));
        else
            for (int i = d; i <= end; ++i)
                parts << QLatin1String(dayNames[i]);
        d = end + 1;
    }
    return parts.join(QLatin1Char(','));
}

// Gives the form that the hours field accepts, such as 09:00-18:00; seconds are left out.
QString hoursText(const QTime& opens, const QTime& closes) {
    return opens.toString(QStringLiteral("HH:mm")) + QLatin1Char('-') +
           closes.toString(QStringLiteral("HH:mm"));
}
