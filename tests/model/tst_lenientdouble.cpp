// LenientDouble: a JSON number, a numeric string (C-locale literal, strtod's special forms included),
// or nothing; it never fails.
#include "jsoncodec.h"
#include "lenientdouble.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

// One table drives most of the checks: fromJson() sends a row's value through
// LenientDouble::fromJson(), decodeValue(), decodeJson() and, for a string, parseNumber(), and
// each route must give the same number or the same absence. equality() and toJson() then cover
// what the table cannot: how an absent value compares and how it is written back.
class TestLenientDouble : public QObject {
    Q_OBJECT

private slots:
    void fromJson_data();
    void fromJson();
    void equality();
    void toJson();
};

namespace {
constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
} // namespace

void TestLenientDouble::fromJson_data() {
    QTest::addColumn<QJsonValue>("json");
    QTest::addColumn<QVariant>("expected"); // invalid: value absent

    QTest::newRow("integer") << QJsonValue(12) << QVariant(12.0);
    QTest::newRow("fraction") << QJsonValue(12.5) << QVariant(12.5);
    QTest::newRow("negative") << QJsonValue(-0.25) << QVariant(-0.25);
    // 2^60 is a power of two, so a double holds it exactly; std::ldexp(1.0, 60) builds the
    // expected value without converting an integer.
    QTest::newRow("big integer") << QJsonValue(qint64(1) << 60) << QVariant(std::ldexp(1.0, 60));
    QTest::newRow("string 12.5") << QJsonValue(u"12.5"_s) << QVariant(12.5);
    QTest::newRow("string 1e3") << QJsonValue(u"1e3"_s) << QVariant(1000.0);
    QTest::newRow("string 12") << QJsonValue(u"12"_s) << QVariant(12.0);
    QTest::newRow("string with plus") << QJsonValue(u"+7.5"_s) << QVariant(7.5);
    QTest::newRow("string with minus") << QJsonValue(u"-7.5E-1"_s) << QVariant(-0.75);
    QTest::newRow("string .5") << QJsonValue(u".5"_s) << QVariant(0.5);
    QTest::newRow("string 5.") << QJsonValue(u"5."_s) << QVariant(5.0);
    // A hexadecimal literal with a binary exponent: 0x1 times 2^4 is 16.
    QTest::newRow("string hexadecimal") << QJsonValue(u"0x1p4"_s) << QVariant(16.0);
    QTest::newRow("string inf") << QJsonValue(u"inf"_s) << QVariant(infinity);
    QTest::newRow("string -Infinity") << QJsonValue(u"-Infinity"_s) << QVariant(-infinity);
    QTest::newRow("string nan") << QJsonValue(u"nan"_s) << QVariant(notANumber);
    QTest::newRow("string NAN(1)") << QJsonValue(u"NAN(1)"_s) << QVariant(notANumber);

    QTest::newRow("empty string") << QJsonValue(u""_s) << QVariant();
    QTest::newRow("leading space") << QJsonValue(u" 12"_s) << QVariant();
    QTest::newRow("leading tab") << QJsonValue(u"\t12"_s) << QVariant();
    // A reader that stopped at NUL would find no text here, and would take 12 from the later row
    // with NUL after the number; the whole length of the string has to be examined.
    QTest::newRow("leading NUL") << QJsonValue(QString(QChar(0)) + u"12"_s) << QVariant();
    QTest::newRow("trailing space") << QJsonValue(u"12 "_s) << QVariant();
    QTest::newRow("trailing newline") << QJsonValue(u"12\n"_s) << QVariant();
    QTest::newRow("NUL after the number") << QJsonValue(u"12"_s + QChar(0) + u"5"_s) << QVariant();
    QTest::newRow("letters") << QJsonValue(u"abc"_s) << QVariant();
    QTest::newRow("number then letters") << QJsonValue(u"12m"_s) << QVariant();
    QTest::newRow("exponent without digits") << QJsonValue(u"1e"_s) << QVariant();
    QTest::newRow("sign alone") << QJsonValue(u"-"_s) << QVariant();
    QTest::newRow("decimal comma") << QJsonValue(u"12,5"_s) << QVariant();
    // U+FF11 and U+FF12 lie above 0xff, so fromJson() skips the Latin-1 route for this row, while
    // the micro sign U+00B5 in the next one goes through it.
    QTest::newRow("non-ASCII digits") << QJsonValue(u"\uFF11\uFF12"_s) << QVariant();
    QTest::newRow("Latin-1 letter after the number") << QJsonValue(u"12\u00B5"_s) << QVariant();
    QTest::newRow("Latin-1 space before the number") << QJsonValue(u"\u00A012"_s) << QVariant();
    QTest::newRow("true") << QJsonValue(true) << QVariant();
    QTest::newRow("false") << QJsonValue(false) << QVariant();
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << QVariant();
    QTest::newRow("object") << QJsonValue(QJsonObject{{"value", 12}}) << QVariant();
    QTest::newRow("array") << QJsonValue(QJsonArray{12}) << QVariant();
}

void TestLenientDouble::fromJson() {
    QFETCH(QJsonValue, json);
    QFETCH(QVariant, expected);

    const LenientDouble got = LenientDouble::fromJson(json);
    QCOMPARE(got.value.has_value(), expected.isValid());
    // the typed decoder, as a record member uses it, reads the same, also inside a parsed answer
    // and from text held as UTF-8 or one byte a character
    QList<LenientDouble> forms{decodeValue<LenientDouble>(json, u"d"_s),
                               decodeJson<QList<LenientDouble>>(QJsonDocument(QJsonArray{json}).toJson()).at(0)};
    // Only a string has text to give to parseNumber(). The byte arrays are named variables because
    // the views passed on do not own their bytes.
    if (json.isString()) {
        const QString s = json.toString();
        const QByteArray utf8 = s.toUtf8();
        forms.append({LenientDouble::parseNumber(QUtf8StringView(utf8))});
        // toLatin1() cannot represent a character above 0xff and would put another in its place,
        // so the check would run on different text.
        if (std::all_of(s.cbegin(), s.cend(), [](QChar c) { return c.unicode() <= 0xff; })) {
            const QByteArray latin1 = s.toLatin1();
            forms.append({LenientDouble::parseNumber(QLatin1StringView(latin1))});
        }
    }
    // Presence is compared for every form before any value is dereferenced: *form.value below is
    // only valid once this loop has passed and the row expects a number.
    for (const LenientDouble& form : forms)
        QCOMPARE(form.value.has_value(), expected.isValid());
    if (!expected.isValid())
        return;
    const double want = expected.toDouble();
    for (const LenientDouble& form : forms + QList<LenientDouble>{got}) {
        // A NaN is unequal to everything, itself included, so such a row is checked by kind and
        // not by value.
        if (std::isnan(want))
            QVERIFY(std::isnan(*form.value));
        else
            QCOMPARE(*form.value, want);
    }
}

void TestLenientDouble::equality() {
    QVERIFY(LenientDouble{} == LenientDouble{});
    QVERIFY(LenientDouble{1.5} == LenientDouble{1.5});
    // Absent is not zero: an equality that replaced a missing value with 0.0 would fail here.
    QVERIFY(!(LenientDouble{} == LenientDouble{0.0}));
    QVERIFY(!(LenientDouble{1.5} == LenientDouble{2.5}));
}

void TestLenientDouble::toJson() {
    QCOMPARE(LenientDouble{12.5}.toJson(), QJsonValue(12.5));
    QCOMPARE(LenientDouble{}.toJson(), QJsonValue(QJsonValue::Null));
    QCOMPARE(LenientDouble::fromJson(LenientDouble{1e-7}.toJson()), LenientDouble{1e-7});
}

QTEST_GUILESS_MAIN(TestLenientDouble)
#include "tst_lenientdouble.moc"
