/*
 * Checks how a status code becomes a label and a colour. Each table row gives a code with both
 * expected results, and one slot compares them. The label is made from the text of any code, while
 * the colour depends on an exact match with a known one.
 */
#include "statusvocabulary.h"

#include <QTest>

class TestStatusVocabulary : public QObject {
    Q_OBJECT

private slots:
    void colourAndLabel_data();
    void colourAndLabel();
};

void TestStatusVocabulary::colourAndLabel_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QColor>("colour");
    // Written as literal RGB values, so a changed shade fails here. Muted is the fallback for
    // codes that match nothing.
    const QColor green(52, 199, 89), orange(255, 159, 10), red(255, 69, 58), purple(191, 90, 242),
        muted(91, 123, 168);
    QTest::newRow("ON_TIME") << "ON_TIME" << "ON TIME" << green;
    QTest::newRow("APPROVED") << "APPROVED" << "APPROVED" << green;
    QTest::newRow("LATE") << "LATE" << "LATE" << orange;
    QTest::newRow("HALF_DAY") << "HALF_DAY" << "HALF DAY" << orange;
    QTest::newRow("PENDING") << "PENDING" << "PENDING" << orange;
    QTest::newRow("ABSENT") << "ABSENT" << "ABSENT" << red;
    QTest::newRow("MISSING_PUNCH") << "MISSING_PUNCH" << "MISSING PUNCH" << red;
    QTest::newRow("MISSING_CHECK_OUT") << "MISSING_CHECK_OUT" << "MISSING CHECK OUT" << red;
    QTest::newRow("REJECTED") << "REJECTED" << "REJECTED" << red;
    QTest::newRow("SUSPENDED") << "SUSPENDED" << "SUSPENDED" << red;
    QTest::newRow("ON_LEAVE") << "ON_LEAVE" << "ON LEAVE" << purple;
    // The label keeps the case it was given; just the underscores turn into spaces.
    QTest::newRow("lower case matches nothing") << "on_time" << "on time" << muted;
    QTest::newRow("unknown words") << "WORK_FROM_HOME" << "WORK FROM HOME" << muted;
    QTest::newRow("no underscores") << "HOLIDAY" << "HOLIDAY" << muted;
    QTest::newRow("empty") << "" << "" << muted;
    QTest::newRow("padding is not trimmed") << " LATE" << " LATE" << muted;
    QTest::newRow("prefix is no match") << "LATE_ARRIVAL" << "LATE ARRIVAL" << muted;
    // Each underscore becomes its own space, so two in a row leave two spaces.
    QTest::newRow("double underscore") << "A__B" << "A  B" << muted;
}

void TestStatusVocabulary::colourAndLabel() {
    QFETCH(QString, code);
    QFETCH(QString, label);
    QFETCH(QColor, colour);
    QCOMPARE(statusLabel(code), label);
    QCOMPARE(statusColor(code), colour);
}

QTEST_GUILESS_MAIN(TestStatusVocabulary)
#include "tst_statusvocabulary.moc"
