/*
 * Destroys the attendance store, the location manager or both in the middle of a punch, a load or
 * a distance check, then looks at how the tasks end and what was still sent or shown. Each test
 * builds its own AttendanceFixture, scripts the fake platform and the server, and starts the
 * operations as TaskOutcome objects. It then waits until the request or fix in question is really
 * outstanding, and only after that resets the pointer. That wait decides which stage is tested, so
 * it must stay ahead of the reset.
 */
#include "attendancefixture.h"

#include <QPointer>
#include <QTest>

#include <chrono>

using namespace Qt::StringLiterals;
using std::chrono::milliseconds;

// The shell drops the store at sign-out and the today screen drops its location manager while
// requests and fixes are outstanding. Nothing may touch them afterwards (run under ASan), and
// nothing may go on in their name.
class StoreLifetimeTest : public QObject {
    Q_OBJECT

private slots:
    void storeDestroyedWithRequestsOutstanding() {
        AttendanceFixture f;
        f.platform->answerRequestsWith(ScriptedPositionPlatform::position(12.9716, 77.5946));
        // Long enough for all five requests to be out before the first answer arrives; with
        // immediate answers, some operations could finish while the store still exists.
        const milliseconds slow(150);
        f.server.enqueue("GET", u"attendance/today"_s,
                         FixtureResponse::json(200, samples::today).after(slow));
        f.server.enqueue("GET", u"attendance/me"_s, FixtureResponse::json(200, samples::history).after(slow));
        f.server.enqueue("GET", u"attendance/me/summary"_s,
                         FixtureResponse::json(200, samples::summary).after(slow));
        // A failure among the answers, so that the error path too runs without a store.
        f.server.enqueue("GET", u"attendance/distance"_s,
                         FixtureResponse::json(500, samples::error(500, u"Down"_s)).after(slow));
        f.server.enqueue("POST", u"attendance/punch"_s,
                         FixtureResponse::json(200, samples::punchLate).after(slow));

        QList<std::shared_ptr<TaskOutcome<void>>> outcomes{
            TaskOutcome<void>::start(f.store->loadToday()),
            TaskOutcome<void>::start(f.store->loadHistory()),
            TaskOutcome<void>::start(f.store->loadSummary(u"2025-03"_s)),
            TaskOutcome<void>::start(f.store->refreshDistance(*f.location)),
            TaskOutcome<void>::start(f.store->punch(*f.location)),
        };
        // Punch and distance are sent only once there is a fix, so these two are waited for. The
        // total of 5 then shows that the three plain loads are out as well.
        QVERIFY(f.server.waitForRequests("POST", u"attendance/punch"_s, 1));
        QVERIFY(f.server.waitForRequests("GET", u"attendance/distance"_s, 1));
        QCOMPARE(f.server.requests().size(), 5);

        f.store.reset();
        for (const auto& outcome : outcomes) {
            QVERIFY(outcome->waitDone());
            // Holds for the distance check answered with 500 too: its task ends normally instead
            // of passing the error on.
            QVERIFY(outcome->succeeded());
        }
        // The punch's answer arrived for a store that is gone: no reloads in its name.
        QTest::qWait(50);
        // The one request is loadToday()'s own. A reload after the punch would make it 2, even
        // with no answer queued, because the server records a request before it looks for an
        // answer.
        QCOMPARE(f.server.count("GET", u"attendance/today"_s), 1);
        QCOMPARE(f.platform->requestCount(), 1); // the two callers shared one fix
    }

    void storeDestroyedWhileFixPending() {
        AttendanceFixture f;
        f.platform->answerNothing();
        auto punch = TaskOutcome<void>::start(f.store->punch(*f.location));
        auto distance = TaskOutcome<void>::start(f.store->refreshDistance(*f.location));
        // Both operations are waiting by now, yet the platform was asked once: they share the
        // pending fix.
        QTRY_COMPARE(f.platform->requestCount(), 1);
        f.store.reset();
        // The location manager is still alive and receives this fix, so both operations resume
        // after their store is gone. Neither may send anything, hence the 0 requests below.
        f.platform->deliver(ScriptedPositionPlatform::position(12.9716, 77.5946));
        QVERIFY(punch->waitDone());
        QVERIFY(distance->waitDone());
        QTest::qWait(50);
        QCOMPARE(f.server.requests().size(), 0);
    }

    void locationDestroyedWhileFixPending() {
        AttendanceFixture f;
        f.platform->answerNothing();
        auto punch = TaskOutcome<void>::start(f.store->punch(*f.location));
        QTRY_COMPARE(f.platform->requestCount(), 1);
        // No fix is ever delivered in this test, so the punch can end only because the manager
        // goes away. The store survives and has to report that and leave its punching state.
        f.location.reset();
        QVERIFY(punch->waitDone());
        QCOMPARE(f.bannerText(), u"Location is unavailable right now."_s);
        QVERIFY(!f.store->punching());
        QCOMPARE(f.server.requests().size(), 0);
    }

    // Gone while the punch is out: no distance reload, and the punch still ends.
    void locationDestroyedBeforeReload() {
        AttendanceFixture f;
        f.platform->answerRequestsWith(ScriptedPositionPlatform::position(12.9716, 77.5946));
        // The delay keeps the punch unanswered while the manager is destroyed. The today reload
        // needs no location and still takes place.
        f.server.enqueue("POST", u"attendance/punch"_s,
                         FixtureResponse::json(200, samples::punchLate).after(milliseconds(150)));
        f.server.enqueue("GET", u"attendance/today"_s, FixtureResponse::json(200, samples::todayCheckedIn));
        auto punch = TaskOutcome<void>::start(f.store->punch(*f.location));
        QVERIFY(f.server.waitForRequests("POST", u"attendance/punch"_s, 1));
        f.location.reset();
        QVERIFY(punch->waitDone());
        QVERIFY(!f.store->punching());
        QVERIFY(f.store->today());
        QCOMPARE(f.store->banner()->kind, AttendanceStore::Banner::success);
        QCOMPARE(f.server.count("GET", u"attendance/distance"_s), 0);
    }

    // Gone while the reloads are out: whatever the distance check brings is not shown, and the
    // punch still ends.
    void locationDestroyedDuringReload() {
        AttendanceFixture f;
        f.platform->answerRequestsWith(ScriptedPositionPlatform::position(12.9716, 77.5946));
        f.server.enqueue("POST", u"attendance/punch"_s, FixtureResponse::json(200, samples::punchLate));
        // Today is the slow answer here and the distance failure an immediate one, so the reload
        // is still running when the manager is destroyed.
        f.server.enqueue("GET", u"attendance/today"_s,
                         FixtureResponse::json(200, samples::todayCheckedIn).after(milliseconds(150)));
        f.server.enqueue("GET", u"attendance/distance"_s,
                         FixtureResponse::json(503, samples::error(503, u"Distance is down"_s)));
        // Attached before the punch starts, so that it sees each banner, including one that a
        // later banner replaces.
        BannerLog banners(*f.store);
        auto punch = TaskOutcome<void>::start(f.store->punch(*f.location));
        QVERIFY(f.server.waitForRequests("GET", u"attendance/today"_s, 1));
        f.location.reset();
        QVERIFY(punch->waitDone());
        QVERIFY(!f.store->punching());
        QVERIFY(!f.store->checkingDistance());
        QVERIFY(f.store->today());
        QVERIFY(!f.store->live());
        // Compares the whole list: a banner for the 503 would be a second entry and fail the test.
        QCOMPARE(banners.entries,
                 QStringList{u"success: Checked in at Head Office \u00B7 LATE \u00B7 12m late"_s});
    }

    void bothDestroyedWhileFixPending() {
        AttendanceFixture f;
        f.platform->answerNothing();
        auto punch = TaskOutcome<void>::start(f.store->punch(*f.location));
        QTRY_COMPARE(f.platform->requestCount(), 1);
        // The store goes first, so when the manager's end releases the punch there is no store
        // left to show a banner.
        f.store.reset();
        f.location.reset();
        QVERIFY(punch->waitDone());
        QCOMPARE(f.server.requests().size(), 0);
    }
};

QTEST_GUILESS_MAIN(StoreLifetimeTest)
#include "tst_storelifetime.moc"
