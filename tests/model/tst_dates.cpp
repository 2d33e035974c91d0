// The internet date-time rule: exactly two forms, the result in UTC, "Bad date: " at the member path,
// and the formatting back to UTC with milliseconds. Also runs the JSON-Schema "date-time" vectors.
#include "jsoncodec.h"
#include "rfc3339.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>

#include <algorithm>

using namespace Qt::StringLiterals;

// Checks the date rule at three levels: the bare parser, which answers with an empty optional; the
// JSON decoder, which throws DecodeError; and the formatter. The parse and vectors tests also
// repeat the same text in other encodings and require the same verdict, so a change to one parser
// overload has to be matched in the others.
class TestInternetDateTime : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void decodeFailures_data();
    void decodeFailures();
    void format_data();
    void format();
    void vectors_data();
    void vectors();
};

void TestInternetDateTime::parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // UTC with milliseconds; empty: rejected

    QTest::newRow("fraction, Z") << u"2025-03-14T09:05:00.123Z"_s << u"2025-03-14T09:05:00.123Z"_s;
    // The output carries three decimals even when the input had none.
    QTest::newRow("no fraction, Z") << u"2025-03-14T09:05:00Z"_s << u"2025-03-14T09:05:00.000Z"_s;
    // A plus offset is subtracted to reach UTC: 09:05 - 05:30 = 03:35.
    QTest::newRow("plus offset") << u"2025-03-14T09:05:00+05:30"_s << u"2025-03-14T03:35:00.000Z"_s;
    // A minus offset is added: 09:05 + 08:00 = 17:05, and .5 is half a second, written as .500.
    QTest::newRow("minus offset, fraction") << u"2025-03-14T09:05:00.5-08:00"_s << u"2025-03-14T17:05:00.500Z"_s;
    // 23:30 + 01:00 is 00:30 on the next day, which here also moves the month and the year.
    QTest::newRow("offset crosses midnight") << u"2025-12-31T23:30:00-01:00"_s << u"2026-01-01T00:30:00.000Z"_s;
    // 00:10 - 00:20 is 23:50 on the day before, the 28th because 2025 is not a leap year.
    QTest::newRow("offset crosses back a day") << u"2025-03-01T00:10:00+00:20"_s << u"2025-02-28T23:50:00.000Z"_s;
    QTest::newRow("minus zero offset") << u"2025-03-14T09:05:00-00:00"_s << u"2025-03-14T09:05:00.000Z"_s;
    // A lone digit counts tenths, so .1 is 100 ms and not 1 ms.
    QTest::newRow("one fraction digit") << u"2025-03-14T09:05:00.1Z"_s << u"2025-03-14T09:05:00.100Z"_s;
    QTest::newRow("digits beyond milliseconds truncated") << u"2025-03-14T09:05:00.123999Z"_s
                                                          << u"2025-03-14T09:05:00.123Z"_s;
    // Rounding would carry into 09:05:01.000. The fifteen digits would also overflow a 32-bit
    // integer if they were read as one number.
    QTest::newRow("many fraction digits") << u"2025-03-14T09:05:00.999999999999999Z"_s
                                          << u"2025-03-14T09:05:00.999Z"_s;
    QTest::newRow("epoch") << u"1970-01-01T00:00:00Z"_s << u"1970-01-01T00:00:00.000Z"_s;
    // One millisecond before the epoch is a negative count, where careless division or remainder
    // would shift the second.
    QTest::newRow("before the epoch") << u"1969-12-31T23:59:59.999Z"_s << u"1969-12-31T23:59:59.999Z"_s;
    QTest::newRow("first year") << u"0001-01-01T00:00:00Z"_s << u"0001-01-01T00:00:00.000Z"_s;
    QTest::newRow("last year") << u"9999-12-31T23:59:59.999Z"_s << u"9999-12-31T23:59:59.999Z"_s;
    QTest::newRow("29 February, leap year") << u"2024-02-29T12:00:00Z"_s << u"2024-02-29T12:00:00.000Z"_s;
    // A century year is a leap year only when divisible by 400, so 2000 has a 29 February and
    // 1900, rejected further down, has not.
    QTest::newRow("29 February, 2000") << u"2000-02-29T12:00:00Z"_s << u"2000-02-29T12:00:00.000Z"_s;

    // From here on a null expected text means that the parser must reject the input.
    QTest::newRow("space instead of T") << u"2025-03-14 09:05:00"_s << QString();
    QTest::newRow("space instead of T, with zone") << u"2025-03-14 09:05:00Z"_s << QString();
    QTest::newRow("date alone") << u"2025-03-14"_s << QString();
    QTest::newRow("no zone") << u"2025-03-14T09:05:00"_s << QString();
    QTest::newRow("no zone, fraction") << u"2025-03-14T09:05:00.123"_s << QString();
    QTest::newRow("no seconds") << u"2025-03-14T09:05Z"_s << QString();
    QTest::newRow("lower-case t") << u"2025-03-14t09:05:00Z"_s << QString();
    QTest::newRow("lower-case z") << u"2025-03-14T09:05:00z"_s << QString();
    QTest::newRow("point without digits") << u"2025-03-14T09:05:00.Z"_s << QString();
    QTest::newRow("comma fraction") << u"2025-03-14T09:05:00,123Z"_s << QString();
    QTest::newRow("offset without colon") << u"2025-03-14T09:05:00+0530"_s << QString();
    QTest::newRow("offset hours only") << u"2025-03-14T09:05:00+05"_s << QString();
    // Offset hours end at 23 and offset minutes at 59; the next row covers the minutes.
    QTest::newRow("offset hour 24") << u"2025-03-14T09:05:00+24:00"_s << QString();
    QTest::newRow("offset minute 60") << u"2025-03-14T09:05:00+05:60"_s << QString();
    QTest::newRow("Z and offset") << u"2025-03-14T09:05:00Z+01:00"_s << QString();
    // Nothing is trimmed: one space on either side is enough to reject the text.
    QTest::newRow("trailing space") << u"2025-03-14T09:05:00Z "_s << QString();
    QTest::newRow("leading space") << u" 2025-03-14T09:05:00Z"_s << QString();
    QTest::newRow("basic format") << u"20250314T090500Z"_s << QString();
    QTest::newRow("unpadded month") << u"2025-3-14T09:05:00Z"_s << QString();
    QTest::newRow("month 13") << u"2025-13-14T09:05:00Z"_s << QString();
    QTest::newRow("month 0") << u"2025-00-14T09:05:00Z"_s << QString();
    QTest::newRow("day 0") << u"2025-03-00T09:05:00Z"_s << QString();
    QTest::newRow("31 April") << u"2025-04-31T09:05:00Z"_s << QString();
    QTest::newRow("29 February, common year") << u"2025-02-29T09:05:00Z"_s << QString();
    QTest::newRow("29 February, 1900") << u"1900-02-29T09:05:00Z"_s << QString();
    QTest::newRow("hour 24") << u"2025-03-14T24:00:00Z"_s << QString();
    QTest::newRow("minute 60") << u"2025-03-14T09:60:00Z"_s << QString();
    // A leap second was really inserted at this instant, and it is still rejected, since second 60
    // is outside the rule.
    QTest::newRow("second 60") << u"2016-12-31T23:59:60Z"_s << QString();
    QTest::newRow("signed year") << u"+2025-03-14T09:05:00Z"_s << QString();
    // QChar::isDigit accepts this character, so a parser relying on it would let the text through.
    // It lies above 0xff, which makes parse() skip the Latin-1 pass for this row.
    QTest::newRow("non-ASCII digit") << u"2025-03-1\u09EAT09:05:00Z"_s << QString();
    // This and the next two rows stay within Latin-1, so they reach all three overloads; in UTF-8
    // the odd character takes two bytes, which shifts what follows it.
    QTest::newRow("Latin-1 letter for T") << u"2025-03-14\u00C909:05:00Z"_s << QString();
    QTest::newRow("Latin-1 letter after Z") << u"2025-03-14T09:05:00Z\u00E9"_s << QString();
    QTest::newRow("Latin-1 digit-like sign") << u"2025-03-14T09:05:00.\u00B9Z"_s << QString();
    QTest::newRow("empty") << QString() << QString();
    // Found by fuzzing: the UTC instant would need a five-digit or negative year to be written back.
    QTest::newRow("offset before year 0000") << u"0000-01-01T00:00:00+00:01"_s << QString();
    // 23:59:59 + 00:01 falls in the year 10000.
    QTest::newRow("offset after year 9999") << u"9999-12-31T23:59:59-00:01"_s << QString();
    // 23:58:59.999 + 00:01 is exactly the last millisecond of 9999, so the limit applies to the
    // UTC result and not to the mere presence of an offset.
    QTest::newRow("offset to the last instant") << u"9999-12-31T23:58:59.999-00:01"_s
                                                << u"9999-12-31T23:59:59.999Z"_s;
}

void TestInternetDateTime::parse() {
    QFETCH(QString, text);
    QFETCH(QString, expected);

    // The QString result is the reference; the other encodings must equal it, including when it is
    // empty.
    const std::optional<QDateTime> parsed = parseInternetDateTime(text);
    // The same text as a parsed answer may hold it: one byte a character, or UTF-8.
    const QByteArray utf8 = text.toUtf8();
    QCOMPARE(parseInternetDateTime(QUtf8StringView(utf8)), parsed);
    // toLatin1 cannot represent characters above 0xff and would substitute others, so such a text
    // would no longer be the one under test.
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() <= 0xff; })) {
        // The views own no bytes, so the array needs a name that outlives the call.
        const QByteArray latin1 = text.toLatin1();
        QCOMPARE(parseInternetDateTime(QLatin1StringView(latin1)), parsed);
    }
    // Rejected rows end here, because the checks below dereference the result.
    if (expected.isEmpty()) {
        QVERIFY2(!parsed, qPrintable(parsed ? parsed->toString(Qt::ISODateWithMs) : QString()));
        return;
    }
    QVERIFY(parsed);
    QVERIFY(parsed->isValid());
    // Checked separately because QDateTime equality compares instants: a result still at +05:30
    // would compare equal to its UTC counterpart.
    QCOMPARE(parsed->timeSpec(), Qt::UTC);
    QCOMPARE(parsed->toString(Qt::ISODateWithMs), expected);
    // Qt's own formatter has confirmed the text just above; this closes the round trip with the
    // project's formatter.
    QCOMPARE(formatInternetDateTime(*parsed), expected);
}

void TestInternetDateTime::decodeFailures_data() {
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("description"); // empty: a type mismatch, wording not fixed

    QTest::newRow("space instead of T") << QJsonValue(u"2025-03-14 09:05:00"_s)
                                        << u"Bad date: 2025-03-14 09:05:00"_s;
    QTest::newRow("date alone") << QJsonValue(u"2025-03-14"_s) << u"Bad date: 2025-03-14"_s;
    // The prefix keeps its trailing space even when nothing follows it.
    QTest::newRow("empty string") << QJsonValue(u""_s) << u"Bad date: "_s;
    // Two spaces after the colon: one belongs to the prefix, the other to the received text, which
    // is quoted untrimmed.
    QTest::newRow("text kept as received") << QJsonValue(u" 2025-03-14T09:05:00Z"_s)
                                           << u"Bad date:  2025-03-14T09:05:00Z"_s;
    // A number is not read as a timestamp; like null and an object, it is a type mismatch.
    QTest::newRow("a number") << QJsonValue(1741943100) << QString();
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << QString();
    QTest::newRow("an object") << QJsonValue(QJsonObject{{"date", "2025-03-14T09:05:00Z"}}) << QString();
}

void TestInternetDateTime::decodeFailures() {
    QFETCH(QJsonValue, value);
    QFETCH(QString, description);
    try {
        // Must throw. If it returns, QFAIL below records the failure and leaves the function by
        // returning, so the catch block cannot swallow it.
        decodeValue<QDateTime>(value, u"record.checkInAt"_s);
        QFAIL("decoded");
    } catch (const DecodeError& e) {
        // The path passed in comes back unchanged, whichever way the value was wrong.
        QCOMPARE(e.path, u"record.checkInAt"_s);
        if (!description.isEmpty())
            QCOMPARE(e.errorDescription(), description);
        else
            QVERIFY(!e.description.startsWith(u"Bad date"_s));
    }
}

void TestInternetDateTime::format_data() {
    QTest::addColumn<QDateTime>("dateTime");
    QTest::addColumn<QString>("expected");

    // Milliseconds are padded to three digits: 7 becomes .007.
    QTest::newRow("UTC") << QDateTime(QDate(2025, 3, 14), QTime(9, 5, 0, 7), Qt::UTC)
                         << u"2025-03-14T09:05:00.007Z"_s;
    // 00:15 at one hour ahead of UTC is 23:15 on the previous day.
    QTest::newRow("offset") << QDateTime(QDate(2025, 3, 14), QTime(0, 15), Qt::OffsetFromUTC, 3600)
                            << u"2025-03-13T23:15:00.000Z"_s;
    // New York is four hours behind UTC in July, so noon becomes 16:00. The row depends on the
    // system's time zone data.
    QTest::newRow("time zone") << QDateTime(QDate(2025, 7, 1), QTime(12, 0), QTimeZone("America/New_York"))
                               << u"2025-07-01T16:00:00.000Z"_s;
    // An invalid date gives an empty string and no exception.
    QTest::newRow("invalid") << QDateTime() << QString();
}

void TestInternetDateTime::format() {
    QFETCH(QDateTime, dateTime);
    QFETCH(QString, expected);
    QCOMPARE(formatInternetDateTime(dateTime), expected);
}

// The JSON-Schema test suite's "date-time" format cases. Our rule decides where it differs from the
// suite's verdict; each difference is listed here with why.
void TestInternetDateTime::vectors_data() {
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("whyDifferent");

    // The keys must match the suite's descriptions character for character, because the lookup
    // below goes by them. The reasons must not be empty, since an empty one means that the suite's
    // verdict holds.
    static const QHash<QString, QString> ourRule = {
        {u"all string formats ignore integers"_s, u"a non-string date is a type mismatch"_s},
        {u"all string formats ignore floats"_s, u"a non-string date is a type mismatch"_s},
        {u"all string formats ignore objects"_s, u"a non-string date is a type mismatch"_s},
        {u"all string formats ignore arrays"_s, u"a non-string date is a type mismatch"_s},
        {u"all string formats ignore booleans"_s, u"a non-string date is a type mismatch"_s},
        {u"all string formats ignore nulls"_s, u"a required date may not be null"_s},
        {u"a valid date-time with a leap second, UTC"_s, u"no leap seconds: second 60 is rejected"_s},
        {u"a valid date-time with a leap second, with minus offset"_s, u"no leap seconds: second 60 is rejected"_s},
        {u"case-insensitive T and Z"_s, u"only upper-case T and Z"_s},
    };

    QFile file(QStringLiteral(ORVANE_RFC3339_VECTORS));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    const QJsonArray groups = QJsonDocument::fromJson(file.readAll()).array();
    // A file that is not a JSON array also ends up as an empty array, and without this check it
    // would simply add no rows.
    QVERIFY(!groups.isEmpty());
    // A set, so a description met twice counts once in the size comparison at the end.
    QSet<QString> used;
    for (const QJsonValue group : groups) {
        for (const QJsonValue test : group[u"tests"_s].toArray()) {
            const QString description = test[u"description"_s].toString();
            const bool valid = test[u"valid"_s].toBool();
            const QString why = ourRule.value(description);
            if (!why.isEmpty())
                used.insert(description);
            // A listed difference flips the suite's verdict. The UTC leap second is valid there,
            // so accepted becomes false here.
            QTest::newRow(qPrintable(description)) << test[u"data"_s] << (why.isEmpty() ? valid : !valid) << why;
        }
    }
    // every listed difference must still be in the file
    QCOMPARE(used.size(), ourRule.size());
}

void TestInternetDateTime::vectors() {
    QFETCH(QJsonValue, value);
    QFETCH(bool, accepted);
    QFETCH(QString, whyDifferent);

    // Stays true unless the decoder throws, which is how it signals a rejection.
    bool decoded = true;
    try {
        decodeValue<QDateTime>(value, u"at"_s);
    } catch (const DecodeError&) {
        decoded = false;
    }
    QVERIFY2(decoded == accepted, qPrintable(whyDifferent.isEmpty() ? u"as the suite says"_s : whyDifferent));
    // The byte-level routes need a text, so non-string vectors stop after the direct decode.
    if (value.isString()) {
        // inside a parsed answer, where the text is kept as bytes
        const QByteArray answer = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        // The value sits in a one-element array, so this decode reaches the date as a list member
        // and must give the same verdict as the direct one.
        bool decodedInAnswer = true;
        try {
            decodeJson<QList<QDateTime>>(answer);
        } catch (const DecodeError&) {
            decodedInAnswer = false;
        }
        QCOMPARE(decodedInAnswer, decoded);
        const QByteArray utf8 = value.toString().toUtf8();
        // The bare parser reports a rejection by an empty optional where the decoder throws; the
        // two must agree.
        QCOMPARE(parseInternetDateTime(QUtf8StringView(utf8)).has_value(), decoded);
    }
}

QTEST_GUILESS_MAIN(TestInternetDateTime)
#include "tst_dates.moc"
