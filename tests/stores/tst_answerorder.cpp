// The newest answer wins: for each query kind, an older request answered after a newer one
// changes nothing. The server holds the older answer until the newer one has been applied.

#include "attendancefixture.h"
#include "qmltasks.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

enum class Kind { today, distance, history, summary };

// Paths go without the "/api/" that the recorded requests show. One spelling serves the queued
// answers, the waits and the final count, so they cannot drift apart.
QString route(Kind kind) {
    switch (kind) {
    case Kind::today:
        return u"attendance/today"_s;
    case Kind::distance:
        return u"attendance/distance"_s;
    case Kind::history:
        return u"attendance/me"_s;
    case Kind::summary:
        return u"attendance/me/summary"_s;
    }
    return {};
}

// Passes on the store's own task for the kind, so the older and the newer round of a test make
// exactly the same call.
QCoro::Task<void> query(AttendanceFixture& f, Kind kind) {
    switch (kind) {
    case Kind::today:
        return f.store->loadToday();
    case Kind::distance:
        return f.store->refreshDistance(*f.location);
    case Kind::history:
        return f.store->loadHistory();
    case Kind::summary:
        return f.store->loadSummary(u"2025-03"_s);
    }
    // Reached only by a value outside the enum; a finished task keeps the caller from waiting on
    // nothing.
    return qmltasks::finished();
}

// What the screen of that kind shows, reduced to one text.
QString shown(const AttendanceFixture& f, Kind kind) {
    switch (kind) {
    case Kind::today:
        // Nothing loaded also reads as Check In, so only Check Out proves that an answer was
        // applied. The same holds for "outside" below.
        return f.store->today() && f.store->today()->canCheckOut ? u"Check Out"_s : u"Check In"_s;
    case Kind::distance:
        return f.store->live() && f.store->live()->inside ? u"inside"_s : u"outside"_s;
    case Kind::history:
        return QString::number(f.store->history().size()) + u" records"_s;
    case Kind::summary:
        return f.store->summary() ? QString::number(f.store->summary()->presentDays) + u" present"_s
                                  : u"none"_s;
    }
    return {};
}

} // namespace

// Makes Kind usable as a column type of the test table. The macro has to stand at global scope,
// after the unnamed namespace has closed.
Q_DECLARE_METATYPE(Kind)

class AnswerOrderTest : public QObject {
    Q_OBJECT

private slots:
    // In each row the two answers reduce to different texts, so a wrong winner shows: the older
    // summary would read "3 present" instead of "10 present".
    void olderAnswerArrivingLastIsDropped_data() {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QByteArray>("older");
        QTest::addColumn<QByteArray>("newer");
        QTest::addColumn<QString>("expected");

        // Before a punch the server offered Check In; after it, Check Out.
        QTest::newRow("today") << Kind::today << samples::today << samples::todayCheckedIn << u"Check Out"_s;
        QTest::newRow("distance") << Kind::distance << samples::distanceOutside << samples::distance
                                  << u"inside"_s;
        // An empty array is a valid answer and would read "0 records" if it won.
        QTest::newRow("history") << Kind::history << QByteArray("[]") << samples::history << u"2 records"_s;
        QTest::newRow("summary")
            << Kind::summary
            << QByteArray(R"({"month":"2025-03","presentDays":3,"lateDays":0,"totalLateMinutes":0,)"
                          R"("absentDays":0,"leaveDays":0,"halfDays":0,"totalWorkingMinutes":0})")
            << samples::summary << u"10 present"_s;
    }

    void olderAnswerArrivingLastIsDropped() {
        QFETCH(Kind, kind);
        QFETCH(QByteArray, older);
        QFETCH(QByteArray, newer);
        QFETCH(QString, expected);

        AttendanceFixture f;
        f.platform->answerRequestsWith(ScriptedPositionPlatform::position(12.9716, 77.5946));
        auto gate = std::make_shared<FixtureGate>();
        // Queue order decides who gets what: the first request takes the held older answer, the
        // second one the newer answer.
        f.server.enqueue("GET", route(kind), FixtureResponse::json(200, older).heldBy(gate));
        f.server.enqueue("GET", route(kind), FixtureResponse::json(200, newer));

        auto first = TaskOutcome<void>::start(query(f, kind));
        // Without this wait the second query could reach the server first and take the held
        // answer, which would swap the roles.
        QVERIFY(f.server.waitForRequests("GET", route(kind), 1));
        auto second = TaskOutcome<void>::start(query(f, kind));
        // The second query has to finish while the first is still held; a store that ran them one
        // after the other would fail here.
        QVERIFY(second->waitDone());
        QCOMPARE(shown(f, kind), expected);

        gate->open();
        QVERIFY(first->waitDone());
        // Both queries really went out. Had the second joined the first, there would be no order
        // to test.
        QCOMPARE(f.server.count("GET", route(kind)), 2);
        QCOMPARE(shown(f, kind), expected);
        QVERIFY(!f.store->banner());
    }

    // An outdated failure is dropped like an outdated answer: it touches neither the state shown
    // nor the banner.
    void olderFailureArrivingLastShowsNoBanner() {
        AttendanceFixture f;
        auto gate = std::make_shared<FixtureGate>();
        f.server.enqueue("GET", route(Kind::today),
                         FixtureResponse::json(500, samples::error(500, u"Busy"_s)).heldBy(gate));
        f.server.enqueue("GET", route(Kind::today), FixtureResponse::json(200, samples::todayCheckedIn));

        auto first = TaskOutcome<void>::start(f.store->loadToday());
        QVERIFY(f.server.waitForRequests("GET", route(Kind::today), 1));
        QVERIFY(f.run(f.store->loadToday()));
        gate->open();
        QVERIFY(first->waitDone());
        QCOMPARE(shown(f, Kind::today), u"Check Out"_s);
        QVERIFY(!f.store->banner());
    }
};

QTEST_GUILESS_MAIN(AnswerOrderTest)
#include "tst_answerorder.moc"
