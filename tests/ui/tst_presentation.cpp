/*
 * Checks the functions that turn attendance data, dates and session states into the text, icons
 * and colours the screens show. Most checks are tables: a slot ending in _data declares columns
 * and adds rows, and Qt Test then runs the slot of the same name once per row, which fetches the
 * columns and compares one result. Checks with few inputs call the functions directly. Locale,
 * time zone and instant are passed in as arguments, so the expected strings don't depend on the
 * machine's own settings or clock. The slots share nothing but the constants and the helper at the
 * top.
 */
#include "attendancestore.h"
#include "authstore.h"
#include "presentation.h"
#include "theme.h"

#include <QTest>

using namespace presentation;

namespace {

// Fixed rather than taken from the system, because the expected strings hold English day and month
// names and AM/PM.
const QLocale english(QLocale::English, QLocale::UnitedStates);
const QTimeZone utc = QTimeZone::utc();
// The placeholder expected where a value is absent, written as an escape so that the source file's
// encoding can't change it.
const QString dash = QStringLiteral("\u2014");

// Lets a plain int column carry "no value": INT_MIN becomes an empty optional and other numbers
// pass through. Zero and negative numbers therefore stay real inputs, so -5 reaches the tested
// function as -5.
std::optional<qint64> opt(int v) {
    return v == INT_MIN ? std::nullopt : std::optional<qint64>(v);
}
constexpr int none = INT_MIN;

} // namespace

// Qt Test finds a table by name, so renaming a slot means renaming its _data partner too. Without
// the partner, the slot's QFETCH calls have no data to read.
class TestPresentation : public QObject {
    Q_OBJECT

private slots:
    void greetingByHourAndName_data();
    void greetingByHourAndName();
    void workedValue_data();
    void workedValue();
    void todayAction_data();
    void todayAction();
    void minutesLine_data();
    void minutesLine();
    void patternTranslation_data();
    void patternTranslation();
    void patternsInEnglish_data();
    void patternsInEnglish();
    void historyDateLine_data();
    void historyDateLine();
    void historyRowSentence_data();
    void historyRowSentence();
    void monthTitle_data();
    void monthTitle();
    void currentMonthFollowsTheZone();
    void timeOfDay_data();
    void timeOfDay();
    void distanceText_data();
    void distanceText();
    void officeAndNearestLines();
    void totalWorked_data();
    void totalWorked();
    void todayStatusAndRing();
    void ringCaption();
    void bannerLook();
    void rootAnimatesOnlyAroundSignedIn_data();
    void rootAnimatesOnlyAroundSignedIn();
};

void TestPresentation::greetingByHourAndName_data() {
    QTest::addColumn<int>("hour");
    QTest::addColumn<QVariant>("fullName");
    QTest::addColumn<QString>("expected");
    // An invalid QVariant stands for no name at all, which is a different input from the empty
    // string further down. Both must give the bare greeting without a comma.
    const QVariant noUser;
    QTest::newRow("midnight") << 0 << noUser << "Good morning";
    QTest::newRow("11 o'clock") << 11 << noUser << "Good morning";
    // The hours sit on both sides of each change: 11 is still morning and 12 is afternoon, 16 is
    // still afternoon and 17 is evening.
    QTest::newRow("noon") << 12 << noUser << "Good afternoon";
    QTest::newRow("16 o'clock") << 16 << noUser << "Good afternoon";
    QTest::newRow("17 o'clock") << 17 << noUser << "Good evening";
    QTest::newRow("23 o'clock") << 23 << noUser << "Good evening";
    QTest::newRow("two words: first only") << 9 << QVariant("Asha Rao") << "Good morning, Asha";
    // Splitting at each space would give an empty first word here. The greeting has to take the
    // first word that isn't empty, which is "Asha".
    QTest::newRow("leading and double spaces") << 13 << QVariant("  Asha   Rao ") << "Good afternoon, Asha";
    QTest::newRow("one word") << 18 << QVariant("Asha") << "Good evening, Asha";
    QTest::newRow("empty name") << 9 << QVariant("") << "Good morning";
    QTest::newRow("spaces only") << 9 << QVariant("   ") << "Good morning";
    // Only spaces separate words; a tab stays part of the word.
    QTest::newRow("tab is no separator") << 9 << QVariant("Asha\tRao Kumar") << "Good morning, Asha\tRao";
}

void TestPresentation::greetingByHourAndName() {
    QFETCH(int, hour);
    QFETCH(QVariant, fullName);
    QFETCH(QString, expected);
    // isValid() tells a missing name from an empty one; toString() alone would turn both into an
    // empty string.
    const std::optional<QString> name = fullName.isValid() ? std::optional(fullName.toString()) : std::nullopt;
    QCOMPARE(greeting(hour, name), expected);
}

void TestPresentation::workedValue_data() {
    QTest::addColumn<int>("minutes");
    QTest::addColumn<QString>("expected");
    // 485 minutes are 8 * 60 + 5. The minutes are not padded, and the hours stay even when they
    // are zero, as the next row shows.
    QTest::newRow("485") << 485 << "8h 5m";
    QTest::newRow("1") << 1 << "0h 1m";
    QTest::newRow("60") << 60 << "1h 0m";
    // Zero counts as nothing worked and gives the dash, unlike totalWorked further down, which
    // writes zero as "0h 0m".
    QTest::newRow("zero") << 0 << dash;
    QTest::newRow("negative") << -5 << dash;
    QTest::newRow("absent") << none << dash;
}

void TestPresentation::workedValue() {
    QFETCH(int, minutes);
    QFETCH(QString, expected);
    // The namespace is spelled out because inside the class the bare name finds this slot, which
    // hides the function of the same name. The same holds for the other slots named after what
    // they test.
    QCOMPARE(presentation::workedValue(opt(minutes)), expected);
}

void TestPresentation::todayAction_data() {
    QTest::addColumn<bool>("present");
    QTest::addColumn<bool>("canCheckIn");
    QTest::addColumn<bool>("canCheckOut");
    QTest::addColumn<int>("expected");
    // The enum values travel through the table as ints, so the enum needs no metatype of its own
    // to be a column.
    const int in = int(TodayAction::checkIn), out = int(TodayAction::checkOut), done = int(TodayAction::complete);
    // With present false the optional stays empty and the two flags are never read. Having no data
    // must offer check-in, while data with both flags false means the day is complete.
    QTest::newRow("no today yet") << false << false << false << in;
    QTest::newRow("can check in") << true << true << false << in;
    QTest::newRow("can check out") << true << false << true << out;
    QTest::newRow("check-out wins over check-in") << true << true << true << out;
    QTest::newRow("neither: complete") << true << false << false << done;
}

void TestPresentation::todayAction() {
    QFETCH(bool, present);
    QFETCH(bool, canCheckIn);
    QFETCH(bool, canCheckOut);
    QFETCH(int, expected);
    std::optional<TodayResponse> today;
    if (present) {
        today.emplace();
        today->canCheckIn = canCheckIn;
        today->canCheckOut = canCheckOut;
    }
    QCOMPARE(int(presentation::todayAction(today)), expected);
}

void TestPresentation::minutesLine_data() {
    QTest::addColumn<int>("working");
    QTest::addColumn<int>("late");
    // The empty string marks rows that expect no line at all, as opposed to a line with empty
    // text.
    QTest::addColumn<QString>("text"); // empty: no line
    QTest::addColumn<bool>("lateColour");
    // Lateness sets the late colour only when it stands alone. Next to worked time it is just a
    // second part of the text, so the flag is false here although 12 minutes late are shown.
    QTest::newRow("worked and late") << 485 << 12 << "Worked 8h 5m \u00B7 late 12m" << false;
    QTest::newRow("worked only") << 60 << none << "Worked 1h 0m" << false;
    QTest::newRow("worked, late zero") << 61 << 0 << "Worked 1h 1m" << false;
    QTest::newRow("late only") << 0 << 7 << "Late 7m" << true;
    QTest::newRow("late, worked absent") << none << 7 << "Late 7m" << true;
    QTest::newRow("both zero") << 0 << 0 << "" << false;
    QTest::newRow("both absent") << none << none << "" << false;
    // Negative minutes are dropped like zero and absent ones, for both values.
    QTest::newRow("negative values") << -3 << -1 << "" << false;
}

void TestPresentation::minutesLine() {
    QFETCH(int, working);
    QFETCH(int, late);
    QFETCH(QString, text);
    QFETCH(bool, lateColour);
    const auto line = presentation::minutesLine(opt(working), opt(late));
    if (text.isEmpty()) {
        QVERIFY(!line);
        return;
    }
    // QVERIFY leaves the slot when it fails, so the lines below never dereference an empty
    // optional.
    QVERIFY(line);
    QCOMPARE(line->text, text);
    QCOMPARE(line->late, lateColour);
}

void TestPresentation::patternTranslation_data() {
    QTest::addColumn<QString>("uts35");
    QTest::addColumn<QString>("qt");
    QTest::newRow("long date") << "EEEE, d MMM yyyy" << "dddd, d MMM yyyy";
    QTest::newRow("short date") << "EEE, d MMM yyyy" << "ddd, d MMM yyyy";
    // The marker changes the hour as well: Qt's h runs from 0 to 23 unless the pattern also holds
    // an AM/PM marker.
    QTest::newRow("time of day") << "h:mm a" << "h:mm Ap";
    QTest::newRow("month title") << "MMMM yyyy" << "MMMM yyyy";
    QTest::newRow("month") << "yyyy-MM" << "yyyy-MM";
    QTest::newRow("work date") << "yyyy-MM-dd" << "yyyy-MM-dd";
    // Quoted text passes through with its doubled quote intact, and the marker after the closing
    // quote is still translated.
    QTest::newRow("quoted literal kept") << "h 'o''clock' a" << "h 'o''clock' Ap";
    // One E can't become one d, because Qt reads a single d as the day of the month. It has to
    // widen to ddd, the short day name.
    QTest::newRow("single E") << "E d" << "ddd d";
}

void TestPresentation::patternTranslation() {
    QFETCH(QString, uts35);
    QFETCH(QString, qt);
    QCOMPARE(qtDatePattern(uts35), qt);
}

void TestPresentation::patternsInEnglish_data() {
    QTest::addColumn<QString>("uts35");
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QString>("expected");
    const QDateTime morning(QDate(2025, 3, 7), QTime(9, 5), Qt::UTC);
    const QDateTime evening(QDate(2025, 3, 7), QTime(21, 30), Qt::UTC);
    const QDateTime justAfterMidnight(QDate(2025, 12, 31), QTime(0, 15), Qt::UTC);
    QTest::newRow("long date") << "EEEE, d MMM yyyy" << morning << "Friday, 7 Mar 2025";
    QTest::newRow("short date") << "EEE, d MMM yyyy" << morning << "Fri, 7 Mar 2025";
    QTest::newRow("morning time") << "h:mm a" << morning << "9:05 AM";
    QTest::newRow("evening time") << "h:mm a" << evening << "9:30 PM";
    QTest::newRow("12-hour clock at 00:15") << "h:mm a" << justAfterMidnight << "12:15 AM";
    QTest::newRow("month title") << "MMMM yyyy" << morning << "March 2025";
    QTest::newRow("month") << "yyyy-MM" << morning << "2025-03";
    QTest::newRow("work date") << "yyyy-MM-dd" << morning << "2025-03-07";
}

void TestPresentation::patternsInEnglish() {
    QFETCH(QString, uts35);
    QFETCH(QDateTime, when);
    QFETCH(QString, expected);
    // Formats real dates with the translated pattern, which shows that Qt reads it as intended;
    // comparing pattern strings alone can't show that.
    QCOMPARE(english.toString(when, qtDatePattern(uts35)), expected);
}

void TestPresentation::historyDateLine_data() {
    QTest::addColumn<QString>("workDate");
    QTest::addColumn<QString>("expected");
    QTest::newRow("a Friday") << "2025-03-07" << "Fri, 7 Mar 2025";
    QTest::newRow("leap day") << "2024-02-29" << "Thu, 29 Feb 2024";
    // Text that can't be read as a yyyy-MM-dd date comes back unchanged instead of blank. That
    // includes 30 February, which has the right shape but is not a real day.
    QTest::newRow("not a date") << "yesterday" << "yesterday";
    QTest::newRow("day that does not exist") << "2025-02-30" << "2025-02-30";
    QTest::newRow("other order") << "07/03/2025" << "07/03/2025";
    QTest::newRow("empty") << "" << "";
}

void TestPresentation::historyDateLine() {
    QFETCH(QString, workDate);
    QFETCH(QString, expected);
    QCOMPARE(presentation::historyDateLine(workDate, english), expected);
}

void TestPresentation::historyRowSentence_data() {
    QTest::addColumn<AttendanceRecord>("record");
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("expected");
    // The instants lie on 14 December even for the row whose work date is the 15th. The sentence
    // takes its day from workDate and only the clock times from the instants.
    const auto at = [](int hour, int minute) {
        return QDateTime(QDate(2026, 12, 14), QTime(hour, minute), Qt::UTC);
    };
    const auto row = [](QString workDate, QString status, std::optional<QDateTime> in,
                        std::optional<QDateTime> out, std::optional<qint64> worked,
                        std::optional<qint64> late) {
        AttendanceRecord r;
        r.workDate = std::move(workDate);
        r.status = std::move(status);
        r.checkInAt = std::move(in);
        r.checkOutAt = std::move(out);
        r.workingMinutes = worked;
        r.lateMinutes = late;
        return r;
    };
    // 523 minutes are 8 * 60 + 43. The late value of 0 adds no words, and the status code is
    // spoken in lower case with spaces for underscores.
    QTest::newRow("a full day") << row("2026-12-14", "ON_TIME", at(9, 2), at(17, 45), 523, 0)
                                << QByteArray("UTC")
                                << "Monday 14 December, on time, in 09:02, out 17:45, worked 8h 43m";
    // Amsterdam is one hour ahead of UTC in December, so 08:20 is read out as 09:20 and 16:00 as
    // 17:00.
    QTest::newRow("late, times in the device's zone")
        << row("2026-12-15", "LATE", at(8, 20), at(16, 0), 460, 20) << QByteArray("Europe/Amsterdam")
        << "Tuesday 15 December, late, in 09:20, out 17:00, worked 7h 40m, late 20m";
    // Absent parts are left out together with their label, so no "out" or "worked" is left
    // dangling.
    QTest::newRow("checked in only") << row("2026-12-14", "MISSING_CHECK_OUT", at(9, 2), std::nullopt,
                                            std::nullopt, std::nullopt)
                                     << QByteArray("UTC")
                                     << "Monday 14 December, missing check out, in 09:02";
    QTest::newRow("absent, nothing else") << row("2026-12-14", "ABSENT", std::nullopt, std::nullopt, 0, 0)
                                          << QByteArray("UTC") << "Monday 14 December, absent";
    QTest::newRow("a work date that is no date")
        << row("yesterday", "ON_LEAVE", std::nullopt, std::nullopt, std::nullopt, std::nullopt)
        << QByteArray("UTC") << "yesterday, on leave";
}

void TestPresentation::historyRowSentence() {
    QFETCH(AttendanceRecord, record);
    QFETCH(QByteArray, zone);
    QFETCH(QString, expected);
    QCOMPARE(presentation::historyRowSentence(record, english, QTimeZone(zone)), expected);
}

void TestPresentation::monthTitle_data() {
    QTest::addColumn<QString>("month");
    QTest::addColumn<QString>("expected");
    QTest::newRow("March") << "2025-03" << "March 2025";
    QTest::newRow("December") << "2024-12" << "December 2024";
    // As with dates, a month that can't be read is shown as it came.
    QTest::newRow("month 13") << "2025-13" << "2025-13";
    QTest::newRow("free text") << "this month" << "this month";
}

void TestPresentation::monthTitle() {
    QFETCH(QString, month);
    QFETCH(QString, expected);
    QCOMPARE(presentation::monthTitle(month, english), expected);
}

void TestPresentation::currentMonthFollowsTheZone() {
    // 23:30 UTC on the last day of March is already April in Kolkata.
    const QDateTime now(QDate(2025, 3, 31), QTime(23, 30), Qt::UTC);
    QCOMPARE(currentMonth(now, utc), QStringLiteral("2025-03"));
    QCOMPARE(currentMonth(now, QTimeZone("Asia/Kolkata")), QStringLiteral("2025-04"));
    // The server's month uses ASCII digits whatever the device's language.
    QCOMPARE(currentMonth(QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC), utc), QStringLiteral("2025-03"));
    // Kolkata is 5 hours 30 minutes ahead, so the instant is 05:00 on 1 April there and the date
    // line moves on along with the month.
    QCOMPARE(longDateLine(now, english, QTimeZone("Asia/Kolkata")), QStringLiteral("Tuesday, 1 Apr 2025"));
}

void TestPresentation::timeOfDay_data() {
    QTest::addColumn<QVariant>("instant");
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("expected");
    QTest::newRow("9:05 AM") << QVariant(QDateTime(QDate(2025, 3, 7), QTime(9, 5), Qt::UTC)) << QByteArray("UTC")
                             << "9:05 AM";
    // 03:35 UTC plus 5:30 is 9:05 in Kolkata.
    QTest::newRow("in the device's zone")
        << QVariant(QDateTime(QDate(2025, 3, 7), QTime(3, 35), Qt::UTC)) << QByteArray("Asia/Kolkata") << "9:05 AM";
    QTest::newRow("absent") << QVariant() << QByteArray("UTC") << dash;
}

void TestPresentation::timeOfDay() {
    QFETCH(QVariant, instant);
    QFETCH(QByteArray, zone);
    QFETCH(QString, expected);
    const std::optional<QDateTime> value = instant.isValid() ? std::optional(instant.toDateTime()) : std::nullopt;
    QCOMPARE(presentation::timeOfDay(value, english, QTimeZone(zone)), expected);
}

void TestPresentation::distanceText_data() {
    QTest::addColumn<double>("meters");
    QTest::addColumn<QString>("expected");
    QTest::newRow("37.9 truncates") << 37.9 << "37m";
    QTest::newRow("42") << 42.0 << "42m";
    QTest::newRow("below one") << 0.99 << "0m";
    // Truncation goes toward zero; rounding down would give -4m.
    QTest::newRow("negative toward zero") << -3.7 << "-3m";
    QTest::newRow("large") << 1234567.8 << "1234567m";
    // Converting a double beyond the range of a 64-bit integer is undefined in C++, so the value
    // must be limited before the cast. The expected limit lies just below the largest qint64,
    // about 9.22e18.
    QTest::newRow("too large saturates") << 1e300 << "9200000000000000000m";
}

void TestPresentation::distanceText() {
    QFETCH(double, meters);
    QFETCH(QString, expected);
    QCOMPARE(presentation::distanceText(meters), expected);
}

void TestPresentation::officeAndNearestLines() {
    OfficeBlock office;
    office.name = QStringLiteral("Head Office");
    office.checkInTime = QStringLiteral("09:00:00");
    office.checkOutTime = QStringLiteral("18:00");
    office.radiusMeters = 150;
    // One time has seconds and the other has none; both must come out as hours and minutes.
    QCOMPARE(officeHoursLine(office), QStringLiteral("Hours 09:00\u201318:00 \u00B7 within 150m"));

    DistanceResponse live;
    live.radiusMeters = 150;
    live.office = QStringLiteral("Head Office");
    QCOMPARE(nearestLine(live), QStringLiteral("Nearest: Head Office \u00B7 radius 150m"));
    live.office.reset();
    QCOMPARE(nearestLine(live), QStringLiteral("Nearest: \u2014 \u00B7 radius 150m"));
}

void TestPresentation::totalWorked_data() {
    QTest::addColumn<qint64>("minutes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("0") << qint64(0) << "0h 0m";
    QTest::newRow("59") << qint64(59) << "0h 59m";
    QTest::newRow("61") << qint64(61) << "1h 1m";
    QTest::newRow("90") << qint64(90) << "1h 30m";
    QTest::newRow("10000, no grouping") << qint64(100000) << "1666h 40m";
}

void TestPresentation::totalWorked() {
    QFETCH(qint64, minutes);
    QFETCH(QString, expected);
    QCOMPARE(presentation::totalWorked(minutes), expected);
}

void TestPresentation::todayStatusAndRing() {
    // No data for today and data without a record give the same status. Once a record exists, its
    // own status is used.
    QCOMPARE(todayStatus(std::nullopt), QStringLiteral("MISSING_PUNCH"));
    TodayResponse today;
    QCOMPARE(todayStatus(today), QStringLiteral("MISSING_PUNCH"));
    today.record.emplace();
    today.record->status = QStringLiteral("LATE");
    QCOMPARE(todayStatus(today), QStringLiteral("LATE"));

    // Without a distance reading the ring looks the same as outside the geofence. Comparing with
    // Theme checks which role is used, not its exact shade.
    QCOMPARE(ringColor(std::nullopt), Theme::warning());
    QCOMPARE(ringIcon(std::nullopt), QStringLiteral("location.slash.fill"));
    DistanceResponse live;
    live.inside = false;
    QCOMPARE(ringColor(live), Theme::warning());
    QCOMPARE(ringIcon(live), QStringLiteral("location.slash.fill"));
    live.inside = true;
    QCOMPARE(ringColor(live), Theme::success());
    QCOMPARE(ringIcon(live), QStringLiteral("checkmark.shield.fill"));

    // Of the values tried, just 1 and 2 count as off. Since 0 does not, a plain "less than 3"
    // would be wrong.
    QVERIFY(!locationOff(0));
    QVERIFY(locationOff(1));
    QVERIFY(locationOff(2));
    QVERIFY(!locationOff(3));
    QVERIFY(!locationOff(4));
}

void TestPresentation::ringCaption() {
    // The flag matters while there is no reading. Once there is one, inside decides, so the third
    // comparison passes true and still expects the geofence text.
    QCOMPARE(presentation::ringCaption(std::nullopt, true), QStringLiteral("Locating\u2026"));
    QCOMPARE(presentation::ringCaption(std::nullopt, false), QStringLiteral("Tap refresh"));
    DistanceResponse live;
    live.inside = true;
    QCOMPARE(presentation::ringCaption(live, true), QStringLiteral("Inside geofence"));
    live.inside = false;
    QCOMPARE(presentation::ringCaption(live, false), QStringLiteral("Outside"));
}

void TestPresentation::bannerLook() {
    QCOMPARE(bannerIcon(AttendanceStore::Banner::success), QStringLiteral("checkmark.circle.fill"));
    QCOMPARE(bannerColor(AttendanceStore::Banner::success), Theme::success());
    QCOMPARE(bannerIcon(AttendanceStore::Banner::error), QStringLiteral("exclamationmark.triangle.fill"));
    QCOMPARE(bannerColor(AttendanceStore::Banner::error), Theme::danger());
    QCOMPARE(bannerIcon(AttendanceStore::Banner::info), QStringLiteral("info.circle.fill"));
    QCOMPARE(bannerColor(AttendanceStore::Banner::info), Theme::accent());
}

void TestPresentation::rootAnimatesOnlyAroundSignedIn_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("animated");
    // The one switch here without signedIn at either end, and the only one that must not animate.
    QTest::newRow("loading -> signedOut") << int(AuthStore::loading) << int(AuthStore::signedOut) << false;
    QTest::newRow("loading -> signedIn") << int(AuthStore::loading) << int(AuthStore::signedIn) << true;
    QTest::newRow("signedOut -> signedIn") << int(AuthStore::signedOut) << int(AuthStore::signedIn) << true;
    QTest::newRow("signedIn -> signedOut") << int(AuthStore::signedIn) << int(AuthStore::signedOut) << true;
}

void TestPresentation::rootAnimatesOnlyAroundSignedIn() {
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(bool, animated);
    QCOMPARE(rootSwitchAnimated(from, to), animated);
}

// Starts a QCoreApplication rather than a QGuiApplication, so the tested code, Theme's colours
// included, has to work without a GUI application. The moc include must stay because the Q_OBJECT
// class is defined in this source file.
QTEST_GUILESS_MAIN(TestPresentation)
#include "tst_presentation.moc"
