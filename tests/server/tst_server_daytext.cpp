// The day and time-of-day texts written by hand give exactly what Qt's own formats give, for
// the plain values and for those at and past the edges of the plain form.
#include "daytext.h"

#include <QTest>

class TestServerDayText : public QObject {
    Q_OBJECT

private slots:
    void dayTextIsQtsFormat_data() {
        QTest::addColumn<QDate>("day");
        QTest::newRow("plain") << QDate(2025, 3, 14);
        QTest::newRow("single-digit month and day") << QDate(2026, 1, 2);
        QTest::newRow("end of a year") << QDate(1999, 12, 31);
        QTest::newRow("leap day") << QDate(2024, 2, 29);
        QTest::newRow("year 1") << QDate(1, 1, 1);
        QTest::newRow("year 9999") << QDate(9999, 12, 31);
        QTest::newRow("a three-digit year") << QDate(987, 6, 5);
        QTest::newRow("year 10000") << QDate(10000, 1, 1);
        QTest::newRow("before year 1") << QDate(-44, 3, 15);
        QTest::newRow("invalid") << QDate();
    }
    void dayTextIsQtsFormat() {
        QFETCH(QDate, day);
        QCOMPARE(dayText(day), day.toString(QStringLiteral("yyyy-MM-dd")));
    }

    void timeOfDayTextIsQtsFormat_data() {
        QTest::addColumn<QTime>("time");
        QTest::newRow("midnight") << QTime(0, 0);
        QTest::newRow("plain") << QTime(9, 5, 7);
        QTest::newRow("last second") << QTime(23, 59, 59);
        QTest::newRow("milliseconds are not written") << QTime(18, 0, 0, 999);
        QTest::newRow("invalid") << QTime();
    }
    void timeOfDayTextIsQtsFormat() {
        QFETCH(QTime, time);
        QCOMPARE(timeOfDayText(time), time.toString(QStringLiteral("HH:mm:ss")));
    }

    // Whatever the text, the time read is the one Qt reads with the same format, valid or not.
    void timeOfDayFromTextIsQtsParse_data() {
        QTest::addColumn<QString>("text");
        for (const char* text : {"09:00:00", "00:00:00", "23:59:59", "18:30:05", "24:00:00", "23:60:00",
                                 "23:59:60", "99:99:99", "9:00:00", "09:0:00", "09:00:0", "09:00",
                                 "09:00:00 ", " 09:00:00", "09-00-00", "0a:00:00", "+9:00:00", "", ":::"})
            QTest::newRow(text[0] ? text : "empty") << QString::fromLatin1(text);
        // Digits of another script are left to Qt.
        QTest::newRow("Arabic-Indic digits") << QStringLiteral(u"\u0660\u0669:\u0660\u0660:\u0660\u0660");
    }
    void timeOfDayFromTextIsQtsParse() {
        QFETCH(QString, text);
        const QTime expected = QTime::fromString(text, QStringLiteral("HH:mm:ss"));
        const QTime read = timeOfDayFromText(text);
        QCOMPARE(read.isValid(), expected.isValid());
        if (expected.isValid())
            QCOMPARE(read, expected);
    }
};

QTEST_GUILESS_MAIN(TestServerDayText)
#include "tst_server_daytext.moc"
