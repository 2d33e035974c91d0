// What the summary and today screens read of a record through the presentation object: each
// count by its name, whole however large, and empty values where there is no record.

#include "qmlpresentation.h"
#include "todayresponse.h"

#include <QTest>

class TestSummaryCounts : public QObject {
    Q_OBJECT

private slots:
    void countByName_data();
    void countByName();
    void absentRecords();
};

void TestSummaryCounts::countByName_data() {
    QTest::addColumn<QString>("counter");
    QTest::addColumn<QString>("shown");
    QTest::newRow("presentDays") << "presentDays"
                                 << "18";
    QTest::newRow("lateDays") << "lateDays"
                              << "3";
    QTest::newRow("absentDays") << "absentDays"
                                << "1";
    QTest::newRow("leaveDays") << "leaveDays"
                               << "2";
    QTest::newRow("halfDays") << "halfDays"
                              << "0";
    // Past what a 32-bit number holds: shown whole, not wrapped.
    QTest::newRow("totalLateMinutes") << "totalLateMinutes"
                                      << "5000000000";
    QTest::newRow("a text field is no count") << "month"
                                              << "";
    QTest::newRow("no such count") << "overtimeDays"
                                   << "";
    QTest::newRow("empty name") << ""
                                << "";
}

void TestSummaryCounts::countByName() {
    QFETCH(QString, counter);
    QFETCH(QString, shown);
    MonthlySummary summary;
    summary.month = QStringLiteral("2025-03");
    summary.presentDays = 18;
    summary.lateDays = 3;
    summary.absentDays = 1;
    summary.leaveDays = 2;
    summary.totalLateMinutes = 5000000000;
    summary.totalWorkingMinutes = 9000;
    const QmlPresentation presentation;
    QCOMPARE(presentation.summaryCount(QVariant::fromValue(summary), counter), shown);
    QCOMPARE(presentation.summaryTotalWorked(QVariant::fromValue(summary)), presentation.totalWorked(9000));
    QCOMPARE(presentation.monthlySummary(QVariant::fromValue(summary)), summary);
}

void TestSummaryCounts::absentRecords() {
    const QmlPresentation presentation;
    QVERIFY(!presentation.present(QVariant()));
    QCOMPARE(presentation.summaryCount(QVariant(), QStringLiteral("presentDays")), QString());
    QCOMPARE(presentation.summaryTotalWorked(QVariant()), QString());
    QCOMPARE(presentation.monthlySummary(QVariant()), MonthlySummary());
    // Some other record where a summary belongs counts nothing.
    QCOMPARE(
        presentation.summaryCount(QVariant::fromValue(AttendanceRecord()), QStringLiteral("presentDays")),
        QString());

    // Today without a record yet: an empty one, whose times are absent.
    TodayResponse today;
    QVERIFY(presentation.present(QVariant::fromValue(today)));
    QCOMPARE(presentation.record(QVariant::fromValue(today)), AttendanceRecord());
    QVERIFY(!presentation.record(QVariant::fromValue(today)).qmlCheckInAt().isValid());
    AttendanceRecord record;
    record.id = QStringLiteral("r-1");
    record.checkInAt = QDateTime::fromSecsSinceEpoch(1741330800);
    today.record = record;
    QCOMPARE(presentation.record(QVariant::fromValue(today)), record);
    QCOMPARE(presentation.record(QVariant()), AttendanceRecord());
}

QTEST_GUILESS_MAIN(TestSummaryCounts)
#include "tst_summarycounts.moc"
