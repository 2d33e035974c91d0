// The today answer written straight to bytes is, byte for byte, what the record's own encoding
// through QJsonDocument gives: with and without a record, every optional member there or not,
// and names that need escapes or lie outside ASCII.
#include "attendanceservice.h"
#include "todayreply.h"

#include <QJsonDocument>
#include <QTest>

namespace {
// Derives both flags from the record, so the rows stay consistent: no record allows only check-in,
// a record without checkOutAt allows only check-out, and a complete one allows neither.
TodayResponse day(const QString& officeName, std::optional<AttendanceRecord> record) {
    TodayResponse t;
    t.workDate = QStringLiteral("2025-03-14");
    t.open = true;
    t.office.name = officeName;
    t.office.checkInTime = QStringLiteral("09:00:00");
    t.office.checkOutTime = QStringLiteral("18:00:00");
    t.office.radiusMeters = 150;
    t.canCheckIn = !record;
    t.canCheckOut = record && !record->checkOutAt;
    // Moved last, since both flags above read the record.
    t.record = std::move(record);
    return t;
}

AttendanceRecord checkedIn() {
    AttendanceRecord r;
    r.id = QStringLiteral("0b7e2c1e-5d4f-4a8e-9c51-2f0d3e6a7b10");
    r.workDate = QStringLiteral("2025-03-14");
    r.status = QStringLiteral("LATE");
    // This is 08:22:15.123 UTC, so the milliseconds are not zero and have to show up alike in both
    // encodings.
    r.checkInAt = QDateTime::fromMSecsSinceEpoch(1741940535123, Qt::UTC);
    r.lateMinutes = 12;
    r.checkInDistanceMeters = LenientDouble{12.4};
    return r;
}

AttendanceRecord complete() {
    AttendanceRecord r = checkedIn();
    r.status = QStringLiteral("HALF_DAY");
    // 11:22:15.000 UTC, three hours after the check-in but for 123 ms, in line with the 180
    // working minutes. Here the fraction of a second is zero, the other case for the time format.
    r.checkOutAt = QDateTime::fromMSecsSinceEpoch(1741951335000, Qt::UTC);
    r.earlyLeaveMinutes = 0;
    r.workingMinutes = 180;
    // A small fraction, which like 12.4 has no exact binary form, so both encoders must shorten it
    // to the same digits.
    r.checkOutDistanceMeters = LenientDouble{0.005};
    return r;
}
} // namespace

class TestServerTodayReply : public QObject {
    Q_OBJECT

private slots:
    void sameBytesAsTheRecordsEncoding_data() {
        QTest::addColumn<TodayResponse>("today");
        QTest::newRow("no record") << day(QStringLiteral("Head Office"), std::nullopt);
        QTest::newRow("checked in") << day(QStringLiteral("Head Office"), checkedIn());
        QTest::newRow("complete") << day(QStringLiteral("Head Office"), complete());
        AttendanceRecord bare = checkedIn();
        // checkedIn() sets no check-out members, so after these resets only the id, the work date
        // and the status are left.
        bare.checkInAt.reset();
        bare.lateMinutes.reset();
        bare.checkInDistanceMeters.reset();
        bare.status = QStringLiteral("ABSENT");
        QTest::newRow("a record without its optional members") << day(QStringLiteral("Head Office"), bare);
        AttendanceRecord unread = complete();
        // The member is there but holds no number, which differs from the reset() above, where the
        // member itself is absent.
        unread.checkInDistanceMeters = LenientDouble{};
        QTest::newRow("a distance without a value") << day(QStringLiteral("Head Office"), unread);
        QTest::newRow("escapes") << day(QStringLiteral("\"Main\" \\ Office\n\t\r\b\f\x01\x1f\x7f"),
                                        complete());
        // These characters take two, three and four bytes in UTF-8, and the last is a surrogate
        // pair in the QString.
        QTest::newRow("outside ASCII") << day(QStringLiteral(u"Zürich – 東京 \U0001F3E2"), checkedIn());
        // Half a pair has no valid UTF-8 form, so the row asks only that both ways treat it alike.
        QTest::newRow("a lone surrogate") << day(QString(QChar(0xD800)) + QStringLiteral("x"), std::nullopt);
        QTest::newRow("empty name") << day(QString(), std::nullopt);
        TodayResponse closed = day(QStringLiteral("Head Office"), std::nullopt);
        closed.open = false;
        closed.canCheckIn = false;
        // 2^53 + 1, the first whole number a double cannot hold: passed through one, it would end
        // in 992.
        closed.office.radiusMeters = 9'007'199'254'740'993;
        QTest::newRow("closed day, a radius past double precision") << closed;
    }
    void sameBytesAsTheRecordsEncoding() {
        QFETCH(TodayResponse, today);
        // The record is inserted from the service's own encoding, replacing whatever toJson() may
        // have put under that key. QJsonObject keeps its keys sorted, so the direct writer has to
        // emit them in that order to match.
        QJsonObject reference = today.toJson();
        if (today.record)
            reference.insert(QStringLiteral("record"), AttendanceService::encode(*today.record));
        QCOMPARE(todayReplyBody(today), QJsonDocument(reference).toJson(QJsonDocument::Compact));
    }
};

QTEST_GUILESS_MAIN(TestServerTodayReply)
#include "tst_server_todayreply.moc"
