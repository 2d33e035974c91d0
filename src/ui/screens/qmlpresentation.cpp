/*
 * Lets QML call the presentation rules with the loosely typed values it holds. A QVariant is first
 * turned into an optional by one of three helpers, then handed to the rule of the same purpose
 * together with the default locale and the system time zone where the rule needs them. An absent
 * or unsuitable value becomes an empty optional, which gives the rule's own fallback or an empty
 * result here. The object keeps no state, so calls may come in any order.
 */
#include "qmlpresentation.h"

#include "attendancestore.h"
#include "authuser.h"
#include "displaytext.h"
#include "presentation.h"

#include <QDateTime>
#include <QLocale>
#include <QTime>
#include <QTimeZone>

namespace {

// Accepts only a variant holding exactly T and tries no conversion. An invalid variant or one of
// another type gives an empty optional, so a wrong argument from QML is treated like an absent
// one.
template <class T> std::optional<T> unwrap(const QVariant& v) {
    if (v.metaType() == QMetaType::fromType<T>())
        return v.value<T>();
    return std::nullopt;
}

// Converts instead of matching the type, since a number from QML may arrive as an int, a double or
// a 64-bit integer. A present 0 stays 0 and is not mistaken for absent; text such as "abc" fails
// the conversion and counts as absent.
std::optional<qint64> integer(const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// A value that converts to no valid date and time counts as absent, so the rules never receive an
// invalid instant.
std::optional<QDateTime> instant(const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    const QDateTime dt = v.toDateTime();
    return dt.isValid() ? std::optional<QDateTime>(dt) : std::nullopt;
}

} // namespace

QmlPresentation::QmlPresentation(QObject* parent) : QObject(parent) {}

QString QmlPresentation::greeting(const QVariant& user, const QDateTime& now) const {
    const auto person = unwrap<AuthUser>(user);
    // The hour must be read after the conversion: 23:30 UTC is hour 1 in a zone two hours ahead,
    // which may call for a different greeting.
    return presentation::greeting(now.toTimeZone(QTimeZone::systemTimeZone()).time().hour(),
                                  person ? std::optional<QString>(person->fullName) : std::nullopt);
}

QString QmlPresentation::longDateLine(const QDateTime& now) const {
    return presentation::longDateLine(now, QLocale(), QTimeZone::systemTimeZone());
}

QString QmlPresentation::workedValue(const QVariant& workingMinutes) const {
    return presentation::workedValue(integer(workingMinutes));
}

QString QmlPresentation::action(const QVariant& today) const {
    switch (presentation::todayAction(unwrap<TodayResponse>(today))) {
    case presentation::TodayAction::checkIn:
        return QStringLiteral("checkIn");
    case presentation::TodayAction::checkOut:
        return QStringLiteral("checkOut");
    case presentation::TodayAction::complete:
        // Leaves the switch for the shared return below, so every path yields a string.
        break;
    }
    return QStringLiteral("complete");
}

QString QmlPresentation::todayStatus(const QVariant& today) const {
    return presentation::todayStatus(unwrap<TodayResponse>(today));
}

QString QmlPresentation::officeName(const QVariant& today) const {
    const auto t = unwrap<TodayResponse>(today);
    return t ? displayText(t->office.name) : QStringLiteral("\u2014");
}

QString QmlPresentation::officeHoursLine(const QVariant& today) const {
    const auto t = unwrap<TodayResponse>(today);
    return t ? presentation::officeHoursLine(t->office) : QString();
}

AttendanceRecord QmlPresentation::record(const QVariant& today) const {
    const auto t = unwrap<TodayResponse>(today);
    // Two things can be absent, the day's answer and the record within it; both lead to the empty
    // record.
    return t && t->record ? *t->record : AttendanceRecord();
}

bool QmlPresentation::present(const QVariant& record) const {
    // Tests validity alone, not the type, so any valid variant counts as present.
    return record.isValid();
}

QString QmlPresentation::timeOfDay(const QVariant& value) const {
    return presentation::timeOfDay(instant(value), QLocale(), QTimeZone::systemTimeZone());
}

bool QmlPresentation::ringInside(const QVariant& live) const {
    return presentation::ringInside(unwrap<DistanceResponse>(live));
}

QColor QmlPresentation::ringColor(const QVariant& live) const {
    return presentation::ringColor(unwrap<DistanceResponse>(live));
}

QString QmlPresentation::ringIcon(const QVariant& live) const {
    return presentation::ringIcon(unwrap<DistanceResponse>(live));
}

QString QmlPresentation::ringCaption(const QVariant& live, bool checkingDistance) const {
    return presentation::ringCaption(unwrap<DistanceResponse>(live), checkingDistance);
}

QString QmlPresentation::distanceText(const QVariant& live) const {
    const auto l = unwrap<DistanceResponse>(live);
    return l ? presentation::distanceText(l->distanceMeters) : QString();
}

QString QmlPresentation::nearestLine(const QVariant& live) const {
    const auto l = unwrap<DistanceResponse>(live);
    return l ? presentation::nearestLine(*l) : QString();
}

bool QmlPresentation::locationOff(int authorization) const {
    return presentation::locationOff(authorization);
}

QString QmlPresentation::bannerIcon(const QVariant& banner) const {
    const auto b = unwrap<AttendanceStore::Banner>(banner);
    return b ? presentation::bannerIcon(b->kind) : QString();
}

QColor QmlPresentation::bannerColor(const QVariant& banner) const {
    const auto b = unwrap<AttendanceStore::Banner>(banner);
    // A default QColor is invalid, which marks the lack of a banner.
    return b ? presentation::bannerColor(b->kind) : QColor();
}

QString QmlPresentation::messageText(const QString& notice) const {
    return displayText(notice);
}

QString QmlPresentation::bannerText(const QVariant& banner) const {
    const auto b = unwrap<AttendanceStore::Banner>(banner);
    return b ? displayText(b->text) : QString();
}

QString QmlPresentation::bannerId(const QVariant& banner) const {
    const auto b = unwrap<AttendanceStore::Banner>(banner);
    return b ? b->id.toString() : QString();
}

QString QmlPresentation::historyDateLine(const QString& workDate) const {
    return presentation::historyDateLine(workDate, QLocale());
}

QString QmlPresentation::historyRowSentence(const QVariant& record) const {
    const auto row = unwrap<AttendanceRecord>(record);
    return row ? presentation::historyRowSentence(*row, QLocale(), QTimeZone::systemTimeZone()) : QString();
}

QString QmlPresentation::minutesLine(const QVariant& workingMinutes, const QVariant& lateMinutes) const {
    const auto line = presentation::minutesLine(integer(workingMinutes), integer(lateMinutes));
    return line ? line->text : QString();
}

bool QmlPresentation::minutesLineLate(const QVariant& workingMinutes, const QVariant& lateMinutes) const {
    // Repeats the call made for the text, so flag and text come from the same rule. With 485
    // worked and 12 late minutes the flag is false; with the 12 late minutes alone it is true.
    const auto line = presentation::minutesLine(integer(workingMinutes), integer(lateMinutes));
    return line && line->late;
}

MonthlySummary QmlPresentation::monthlySummary(const QVariant& summary) const {
    return unwrap<MonthlySummary>(summary).value_or(MonthlySummary());
}

QString QmlPresentation::summaryCount(const QVariant& summary, const QString& counter) const {
    const auto s = unwrap<MonthlySummary>(summary);
    const QMetaObject& meta = MonthlySummary::staticMetaObject;
    const int index = meta.indexOfProperty(counter.toLatin1().constData());
    // The name comes from QML and may match nothing, which gives index -1. The type check keeps
    // out properties that are not 64-bit counts, so a misspelt or unsuitable name yields an empty
    // text and not a misleading 0.
    if (!s || index < 0 || meta.property(index).metaType() != QMetaType::fromType<qint64>())
        return QString();
    // Plain digits without locale grouping: 1234 becomes "1234".
    return QString::number(meta.property(index).readOnGadget(&*s).toLongLong());
}

QString QmlPresentation::summaryTotalWorked(const QVariant& summary) const {
    const auto s = unwrap<MonthlySummary>(summary);
    return s ? presentation::totalWorked(s->totalWorkingMinutes) : QString();
}

QString QmlPresentation::currentMonth() const {
    // Reads the clock at the call and has no change signal, so a binding does not follow a month's
    // end by itself.
    return presentation::currentMonth(QDateTime::currentDateTime(), QTimeZone::systemTimeZone());
}

QString QmlPresentation::monthTitle(const QString& month) const {
    return presentation::monthTitle(month, QLocale());
}

QString QmlPresentation::totalWorked(qint64 minutes) const {
    return presentation::totalWorked(minutes);
}

bool QmlPresentation::rootSwitchAnimated(int fromPhase, int toPhase) const {
    return presentation::rootSwitchAnimated(fromPhase, toPhase);
}
