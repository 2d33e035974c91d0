/*
 * Checks the text rules of the account screens, one table of inputs and expected results per rule.
 * QtTest calls each _data slot to fill its table, then runs the slot of the same name once per
 * row, where QFETCH reads the columns by name. The rows share no state and can run in any order.
 * Many of them pin down Unicode cases where counting UTF-16 units would give another answer.
 */
#include "accountrules.h"

#include <QTest>

using namespace accountrules;

// The pairs are matched by name alone, so a test and its _data slot have to be renamed together.
class TestAccountRules : public QObject {
    Q_OBJECT

private slots:
    void filterCode_data();
    void filterCode();
    void trimmedEmail_data();
    void trimmedEmail();
    void initials_data();
    void initials();
    void roleAndStatusTexts_data();
    void roleAndStatusTexts();
    void resendLabel_data();
    void resendLabel();
};

// The input is cut to its first six characters and only then stripped of whatever is not a number.
// The rows fix that order as well as what counts as a character and as a number.
void TestAccountRules::filterCode_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::newRow("six digits") << u"123456"_qs << u"123456"_qs;
    QTest::newRow("a letter among six characters") << u"12a456"_qs << u"12456"_qs;
    QTest::newRow("seven digits keep the first six") << u"1234567"_qs << u"123456"_qs;
    // The first six characters are "12-34-", which leaves 1234. Filtering before cutting would
    // give 123456.
    QTest::newRow("digits joined by hyphens: prefix before filter") << u"12-34-56"_qs << u"1234"_qs;
    QTest::newRow("letters only") << u"abcdef"_qs << QString();
    QTest::newRow("empty") << QString() << QString();
    // The cut keeps " 123 4", two spaces included, so only four digits remain.
    QTest::newRow("spaces in a pasted code use up characters") << u" 123 456"_qs << u"1234"_qs;
    // Every Unicode numeral counts, not only 0 to 9; the server decides whether the code is valid.
    QTest::newRow("Arabic-Indic digits") << u"\u0661\u0662\u0663\u0664\u0665\u0666"_qs
                                         << u"\u0661\u0662\u0663\u0664\u0665\u0666"_qs;
    QTest::newRow("full-width digits") << u"\uFF11\uFF12\uFF13\uFF14\uFF15\uFF16"_qs
                                       << u"\uFF11\uFF12\uFF13\uFF14\uFF15\uFF16"_qs;
    // None of the three middle characters is a decimal digit; Unicode files them as letter-like or
    // other numbers, and they are kept too.
    QTest::newRow("superscript, roman numeral and fraction") << u"1\u00B22\u2163\u00BD3"_qs
                                                              << u"1\u00B22\u2163\u00BD3"_qs;
    QTest::newRow("numerals among letters") << u"a\u0663b\u2163c\u00BD"_qs << u"\u0663\u2163\u00BD"_qs;
    // The first digit takes two UTF-16 units. Code that looked at single QChars would see two
    // surrogates, neither a number, and drop it.
    QTest::newRow("mathematical digit outside the basic plane") << u"\U0001D7D8123"_qs << u"\U0001D7D8123"_qs;
    // Characters are graphemes: an emoji of two UTF-16 units is one character of the six.
    QTest::newRow("emoji counts as one character") << u"\U0001F600123456"_qs << u"12345"_qs;
    // A grapheme is judged by its first code point and kept whole.
    QTest::newRow("keycap digit") << u"1\uFE0F\u20E323456"_qs << u"1\uFE0F\u20E323456"_qs;
    // Seven code points but six characters, so nothing is cut and the mark stays on its digit.
    QTest::newRow("digit carrying a combining mark") << u"1\u030123456"_qs << u"1\u030123456"_qs;
    // With no letter before it the mark is a character of its own. It uses one of the six places
    // and is then dropped, leaving all five digits.
    QTest::newRow("combining mark alone is not a number") << u"\u030112345"_qs << u"12345"_qs;
}

void TestAccountRules::filterCode() {
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    // The qualification is needed: inside the class, plain filterCode would name this test slot,
    // which hides the function.
    QCOMPARE(accountrules::filterCode(typed), kept);
}

// Only horizontal white space is removed, and only at the ends. Line breaks stay, so a general
// trim such as QString::trimmed() would fail some rows.
void TestAccountRules::trimmedEmail_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent");
    QTest::newRow("untouched") << u"ana@example.com"_qs << u"ana@example.com"_qs;
    QTest::newRow("spaces around") << u"  ana@example.com "_qs << u"ana@example.com"_qs;
    QTest::newRow("tabs around") << u"\tana@example.com\t"_qs << u"ana@example.com"_qs;
    QTest::newRow("no-break and ideographic spaces")
        << u"\u00A0ana@example.com\u3000"_qs << u"ana@example.com"_qs;
    QTest::newRow("line breaks are kept") << u"\nana@example.com\r\n"_qs << u"\nana@example.com\r\n"_qs;
    // Trimming stops at the line break, so the space behind it survives although it stands before
    // the address.
    QTest::newRow("spaces then a line break") << u" \n ana@example.com"_qs << u"\n ana@example.com"_qs;
    QTest::newRow("inner space kept") << u" ana @example.com "_qs << u"ana @example.com"_qs;
    QTest::newRow("spaces only") << u"   "_qs << QString();
}

void TestAccountRules::trimmedEmail() {
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    QCOMPARE(accountrules::trimmedEmail(typed), sent);
}

// The first characters of the first and last words, in upper case; a single word gives one, and no
// word at all gives a question mark.
void TestAccountRules::initials_data() {
    QTest::addColumn<QString>("fullName");
    QTest::addColumn<QString>("shown");
    QTest::newRow("two words") << u"ab cd"_qs << u"AC"_qs;
    QTest::newRow("three words: first and last") << u"ab cd ef"_qs << u"AE"_qs;
    QTest::newRow("one word") << u"abc"_qs << u"A"_qs;
    QTest::newRow("spaces only") << u"   "_qs << u"?"_qs;
    QTest::newRow("empty") << QString() << u"?"_qs;
    // Empty pieces between neighbouring spaces must not count as words, or the first and last
    // would be empty here.
    QTest::newRow("runs of spaces") << u"  ana   maria  "_qs << u"AM"_qs;
    QTest::newRow("a tab does not split") << u"ana\tmaria"_qs << u"A"_qs;
    // The letter and its accent are two code points but one character, and both must reach the
    // result.
    QTest::newRow("decomposed accent stays with its letter") << u"e\u0301mile zola"_qs << u"E\u0301Z"_qs;
    QTest::newRow("name starting with a combining mark") << u"\u0301ab cd"_qs << u"\u0301C"_qs;
    // The emoji is three code points held together by a joiner and is taken whole. The O comes
    // from "ops", the last word; "dev" is skipped.
    QTest::newRow("name starting with an emoji")
        << u"\U0001F469\u200D\U0001F4BB dev ops"_qs << u"\U0001F469\u200D\U0001F4BBO"_qs;
    // A flag is a pair of regional indicators; taking only one code point would show half of it.
    QTest::newRow("flag grapheme") << u"\U0001F1F5\U0001F1F0 khan"_qs << u"\U0001F1F5\U0001F1F0K"_qs;
    // Upper-casing can lengthen the text: the sharp s becomes SS, so two initials fill three
    // letters. Converting one QChar at a time could not do this.
    QTest::newRow("full upper-case mapping") << u"\u00DFara lee"_qs << u"SSL"_qs;
}

void TestAccountRules::initials() {
    QFETCH(QString, fullName);
    QFETCH(QString, shown);
    QCOMPARE(accountrules::initials(fullName), shown);
}

// One code feeds two functions. The role only has its underscores turned into spaces, its case
// untouched; the status keeps underscores and has its case rewritten word by word.
void TestAccountRules::roleAndStatusTexts_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("status");
    QTest::newRow("one word") << u"APPROVED"_qs << u"APPROVED"_qs << u"Approved"_qs;
    // An underscore does not start a new word for the status, hence the small m in "Site_manager".
    QTest::newRow("underscored") << u"SITE_MANAGER"_qs << u"SITE MANAGER"_qs << u"Site_manager"_qs;
    QTest::newRow("space-separated words")
        << u"pending REVIEW"_qs << u"pending REVIEW"_qs << u"Pending Review"_qs;
    // The role becomes two spaces: the result is not trimmed.
    QTest::newRow("underscores only") << u"__"_qs << u"  "_qs << u"__"_qs;
    QTest::newRow("empty") << QString() << QString() << QString();
    QTest::newRow("accented first letter") << u"\u00E9TAT"_qs << u"\u00E9TAT"_qs << u"\u00C9tat"_qs;
}

void TestAccountRules::roleAndStatusTexts() {
    QFETCH(QString, code);
    QFETCH(QString, role);
    QFETCH(QString, status);
    // No slot is called roleText or capitalizedStatus, so these are found through the using
    // directive without a prefix.
    QCOMPARE(roleText(code), role);
    QCOMPARE(capitalizedStatus(code), status);
}

// Zero and below give the plain label, and from 1 up the seconds are shown. A full minute stays
// "60s" and is not turned into minutes.
void TestAccountRules::resendLabel_data() {
    QTest::addColumn<int>("resendIn");
    QTest::addColumn<QString>("label");
    QTest::newRow("ready") << 0 << u"Resend code"_qs;
    QTest::newRow("negative counts as ready") << -1 << u"Resend code"_qs;
    QTest::newRow("last second") << 1 << u"Resend code in 1s"_qs;
    QTest::newRow("full wait") << 60 << u"Resend code in 60s"_qs;
}

void TestAccountRules::resendLabel() {
    QFETCH(int, resendIn);
    QFETCH(QString, label);
    QCOMPARE(accountrules::resendLabel(resendIn), label);
}

// Runs the tests without creating an application object, which these plain text functions do not
// need. The moc file is included below because the Q_OBJECT class is defined in this source file,
// not in a header.
QTEST_APPLESS_MAIN(TestAccountRules)
#include "tst_accountrules.moc"
