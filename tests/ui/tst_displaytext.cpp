// The one rule that makes a server or user string fit to lay out.

#include "displaytext.h"

#include <QTest>

class TestDisplayText : public QObject {
    Q_OBJECT

private slots:
    void cutsLongTextOnly_data();
    void cutsLongTextOnly();
};

void TestDisplayText::cutsLongTextOnly_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    const QString ellipsis(QChar(0x2026));
    const QString face = QString::fromUtf8("\xF0\x9F\x99\x82"); // one character, two UTF-16 units
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("short") << u"Head Office"_qs << u"Head Office"_qs;
    QTest::newRow("markup kept as is") << u"<b>Head</b>"_qs << u"<b>Head</b>"_qs;
    QTest::newRow("exactly the limit") << QString(200, u'a') << QString(200, u'a');
    // The ellipsis counts towards the limit: 201 units become 199 plus the mark, 200 in all.
    QTest::newRow("one over the limit") << QString(201, u'a') << QString(199, u'a') + ellipsis;
    QTest::newRow("huge") << QString(400000, u'W') << QString(199, u'W') + ellipsis;
    // 198 + 2 + 4 units are 204, so the text is cut. Keeping 199 would split the face's surrogate
    // pair, so the whole pair goes and the result is 199 units long.
    QTest::newRow("pair across the cut")
        << QString(198, u'a') + face + u"tail"_qs << QString(198, u'a') + ellipsis;
    // Here the pair ends at unit 199 and fits whole before the ellipsis.
    QTest::newRow("pair before the cut")
        << QString(197, u'a') + face + QString(10, u'b') << QString(197, u'a') + face + ellipsis;
    // Bidirectional formatting would reorder the line the text is shown in, and what follows it.
    QTest::newRow("right-to-left override") << u"\u202EEMIT NO"_qs << u"EMIT NO"_qs;
    QTest::newRow("every control")
        << u"\u061Ca\u200Eb\u200Fc\u202Ad\u202Be\u202Cf\u202Dg\u202Eh\u2066i\u2067j\u2068k\u2069"_qs
        << u"abcdefghijk"_qs;
    QTest::newRow("only controls") << u"\u202E\u2066"_qs << QString();
    QTest::newRow("right-to-left letters kept")
        << u"\u05DE\u05E9\u05E8\u05D3 Office"_qs << u"\u05DE\u05E9\u05E8\u05D3 Office"_qs;
    // Controls are removed before the length is measured: 500 units shrink to 200, which needs no
    // cut.
    QTest::newRow("controls do not count towards the limit")
        << QString(300, QChar(0x202E)) + QString(200, u'a') << QString(200, u'a');
}

void TestDisplayText::cutsLongTextOnly() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(displayText(text), shown);
    // The rows spell out 200 and 199, so they have to change along with maxDisplayLength.
    QVERIFY(displayText(text).size() <= maxDisplayLength);
}

QTEST_GUILESS_MAIN(TestDisplayText)
#include "tst_displaytext.moc"
