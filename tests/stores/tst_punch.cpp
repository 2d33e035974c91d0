/*
 * Follows a punch through the store: get a fix, post it, show the result, then reload today's
 * state and the distance. The scripted server and position source decide when each step succeeds,
 * fails or is delayed, and the tests read the outcome from signals, the banner log and the
 * recorded requests. The store counts as punching from the start until both reloads have ended.
 * The reloads overlap in time, but their results appear in a fixed order, today before distance. A
 * punch that fails itself, for want of a fix or by refusal, reloads nothing.
 */
#include "attendancefixture.h"
#include "deviceidentity.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

// The punch: its body, its banner texts, its reloads, and how it fails.
class PunchTest : public QObject {
    Q_OBJECT

private slots:
    // Pairs a raw server answer with the banner text, so decoding and wording are tested together.
    // A null text marks an answer that must not decode at all.
    void successText_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("text");
        QTest::newRow("on time")
            << QByteArray(
                   R"({"type":"IN","inside":true,"office":"Head Office","status":"ON_TIME","lateMinutes":0})")
            << u"Checked in at Head Office \u00B7 ON_TIME"_s;
        // The lateness part appears just for minutes above zero: 12 gives "12m late", while the
        // row before, with 0, ends after the status.
        QTest::newRow("late")
            << QByteArray(
                   R"({"type":"IN","inside":true,"office":"Head Office","status":"LATE","lateMinutes":12})")
            << u"Checked in at Head Office \u00B7 LATE \u00B7 12m late"_s;
        // An absent office becomes the word "office" and an absent status an empty text, so the
        // banner ends with the separator and a space.
        QTest::newRow("check-in, all absent")
            << QByteArray(R"({"type":"IN","inside":false})") << u"Checked in at office \u00B7 "_s;
        QTest::newRow("one minute late")
            << QByteArray(R"({"type":"IN","inside":true,"status":"LATE","lateMinutes":1})")
            << u"Checked in at office \u00B7 LATE \u00B7 1m late"_s;
        // Negative minutes are no answer to build a text from (a null text: decoding fails).
        QTest::newRow("negative lateness")
            << QByteArray(R"({"type":"IN","inside":true,"status":"ON_TIME","lateMinutes":-3})") << QString();
        // 485 minutes are 8 x 60 + 5, hence 8h 5m.
        QTest::newRow("check-out") << QByteArray(R"({"type":"OUT","inside":true,"workingMinutes":485})")
                                   << u"Checked out \u00B7 worked 8h 5m"_s;
        QTest::newRow("check-out, minutes absent")
            << QByteArray(R"({"type":"OUT","inside":true})") << u"Checked out \u00B7 worked 0h 0m"_s;
        QTest::newRow("whole hour") << QByteArray(R"({"type":"OUT","inside":true,"workingMinutes":60})")
                                    << u"Checked out \u00B7 worked 1h 0m"_s;
        // The type is compared exactly: "in" is not "IN", so this is worded as a check-out and the
        // office name is left out. Its 59 minutes stay below a full hour and give 0h 59m.
        QTest::newRow("lower-case in is a check-out")
            << QByteArray(R"({"type":"in","inside":true,"office":"Head Office","workingMinutes":59})")
            << u"Checked out \u00B7 worked 0h 59m"_s;
        // Whatever is not "IN" takes the check-out wording; 600 minutes give 10h 0m.
        QTest::newRow("unexpected type")
            << QByteArray(R"({"type":"BREAK","inside":true,"workingMinutes":600})")
            << u"Checked out \u00B7 worked 10h 0m"_s;
        QTest::newRow("negative minutes")
            << QByteArray(R"({"type":"OUT","inside":true,"workingMinutes":-61})") << QString();
    }

    void successText() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, text);
        // Tests for null, not for empty: the rows that must fail to decode give a default-built
        // QString.
        if (text.isNull()) {
            QVERIFY_THROWS_EXCEPTION(DecodeError, decodeJson<PunchResponse>(answer));
            return;
        }
        QCOMPARE(AttendanceStore::punchSuccessText(decodeJson<PunchResponse>(answer)), text);
    }

    // The accuracy goes out as measured if it is above zero; a negative value, zero or NaN is sent
    // as 0.
    void body_data() {
        QTest::addColumn<double>("accuracy");
        QTest::addColumn<double>("sent");
        QTest::newRow("valid") << 8.5 << 8.5;
        QTest::newRow("invalid marker") << -1.0 << 0.0;
        QTest::newRow("zero") << 0.0 << 0.0;
        // JSON has no NaN, so it must be replaced before the body is written. A plain "below zero"
        // test would miss it, because every ordered comparison with NaN is false.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 0.0;
        // Guards against rounding or a minimum: 0.25 must arrive as 0.25.
        QTest::newRow("tiny but positive") << 0.25 << 0.25;
    }

    void body() {
        QFETCH(double, accuracy);
        QFETCH(double, sent);
        AttendanceFixture f;
        f.platform->answerRequestsWith(ScriptedPositionPlatform::position(12.9716, 77.5946, accuracy));
        f.server.enqueue("POST", u"attendance/punch"_s, FixtureResponse::json(200, samples::punchLate));
        // A successful punch reloads both. Without these answers a reload error could replace the
        // success banner that the last line checks.
        f.server.setFallback("GET", u"attendance/today"_s,
                             FixtureResponse::json(200, samples::todayCheckedIn));
        f.server.setFallback("GET", u"attendance/distance"_s, FixtureResponse::json(200, samples::distance));
        QVERIFY(f.run(f.store->punch(*f.location)));

        const QList<FixtureRequest> punches = f.server.requests("POST", u"attendance/punch"_s);
        QCOMPARE(punches.size(), 1);
        const QJsonObject body = punches[0].json().object();
        // keys() returns the names sorted, so the expected list is alphabetical. Comparing the
        // whole list also catches an extra field.
        QCOMPARE(body.keys(),
                 (QStringList{u"accuracy"_s, u"deviceId"_s, u"isMockLocation"_s, u"lat"_s, u"lng"_s}));
        QCOMPARE(body.value(u"lat"_s).toDouble(), 12.9716);
        QCOMPARE(body.value(u"lng"_s).toDouble(), 77.5946);
        QVERIFY(body.value(u"accuracy"_s).isDouble());
        QCOMPARE(body.value(u"accuracy"_s).toDouble(), sent);
        QCOMPARE(body.value(u"deviceId"_s).toString(), currentDeviceId());
        // For the same reason: a missing field would also read as false.
        QVERIFY(body.value(u"isMockLocation"_s).isBool());
        QCOMPARE(body.value(u"isMockLocation"_s).toBool(), false);
        QVERIFY(punches[0].query.isEmpty());
        QCOMPARE(punches[0].header("Authorization"), std::optional<QByteArray>("Bearer signed-in"));
        QCOMPARE(f.store->banner()->kind, AttendanceStore::Banner::success);
    }

    // The banner first, then today's state, then a second fix and distance check; busy throughout.
    void successReloadsWhileBusy() {
        AttendanceFixture f;
        AttendanceStore& store = *f.store;
        f.platform->answerRequestsWith(ScriptedPositionPlatform::position(12.9716, 77.5946, 8.5));
        f.server.enqueue("POST", u"attendance/punch"_s, FixtureResponse::json(200, samples::punchLate));
        // The delays keep each reload open long enough that a store which went idle right after
        // the punch would be caught.
        f.server.enqueue(
            "GET", u"attendance/today"_s,
            FixtureResponse::json(200, samples::todayCheckedIn).after(std::chrono::milliseconds(150)));
        f.server.enqueue("GET", u"attendance/distance"_s,
                         FixtureResponse::json(200, samples::distance).after(std::chrono::milliseconds(150)));

        QList<bool> punching;
        bool busyWhenTodayArrived = false;
        bool busyWhenDistanceArrived = false;
        bool reloadsDoneWhenIdle = false;
        // The flag is sampled at the moment the new state is announced; read after the task had
        // ended, it would already be false.
        connect(&store, &AttendanceStore::todayChanged, this,
                [&] { busyWhenTodayArrived = store.punching(); });
        connect(&store, &AttendanceStore::liveChanged, this,
                [&] { busyWhenDistanceArrived = store.punching(); });
        connect(&store, &AttendanceStore::punchingChanged, this, [&] {
            punching.append(store.punching());
            // Looks at the store at the very moment it goes idle: both answers must be there and
            // neither loading flag still set.
            if (!store.punching())
                reloadsDoneWhenIdle =
                    store.today() && store.live() && !store.loadingToday() && !store.checkingDistance();
        });
        BannerLog banners(store);

        QVERIFY(f.run(store.punch(*f.location)));
        // One busy phase spans the punch and both reloads, with no drop to idle in between.
        QCOMPARE(punching, (QList<bool>{true, false}));
        QVERIFY(busyWhenTodayArrived);
        QVERIFY(busyWhenDistanceArrived);
        QVERIFY(reloadsDoneWhenIdle);
        QCOMPARE(banners.entries,
                 QStringList{u"success: Checked in at Head Office \u00B7 LATE \u00B7 12m late"_s});
        QVERIFY(store.today()->record);
        QCOMPARE(store.today()->record->status, u"LATE"_s);

        // The server's log of requests gives the order in which they arrived: the punch first, so
        // neither reload can show the state from before it.
        QStringList order;
        for (const FixtureRequest& r : f.server.requests())
            order.append(QString::fromLatin1(r.method) + u' ' + r.path);
        QCOMPARE(order, (QStringList{u"POST /api/attendance/punch"_s, u"GET /api/attendance/today"_s,
                                     u"GET /api/attendance/distance"_s}));
        QCOMPARE(f.platform->requestCount(), 2); // a fresh fix for the distance check
    }

    // The second fix is asked for while today's request is out, but a distance answer that comes
    // first waits: the screen sees today's state, then the check start, its answer and its end.
    void distanceShowsAfterToday() {
        AttendanceFixture f;
        AttendanceStore& store = *f.store;
        f.platform->answerRequestsWith(ScriptedPositionPlatform::position(12.9716, 77.5946));
        f.server.enqueue("POST", u"attendance/punch"_s, FixtureResponse::json(200, samples::punchLate));
        // Today's answer is delayed and the distance answer is not, so the distance is ready first
        // and has to be held back by the store.
        f.server.enqueue(
            "GET", u"attendance/today"_s,
            FixtureResponse::json(200, samples::todayCheckedIn).after(std::chrono::milliseconds(150)));
        f.server.enqueue("GET", u"attendance/distance"_s, FixtureResponse::json(200, samples::distance));

        QStringList events;
        int fixesWhenTodayArrived = 0;
        // The number of fixes is noted when today's state arrives. Afterwards it would be 2 in any
        // case and would not show that the second fix was asked for early.
        connect(&store, &AttendanceStore::todayChanged, this, [&] {
            events.append(u"today"_s);
            fixesWhenTodayArrived = f.platform->requestCount();
        });
        connect(&store, &AttendanceStore::liveChanged, this, [&] { events.append(u"live"_s); });
        connect(&store, &AttendanceStore::checkingDistanceChanged, this, [&] {
            events.append(store.checkingDistance() ? u"checking"_s : u"checked"_s);
        });
        connect(&store, &AttendanceStore::punchingChanged, this, [&] {
            events.append(store.punching() ? u"punching"_s : u"idle"_s);
        });

        QVERIFY(f.run(store.punch(*f.location)));
        // The complete list is compared, so an event that comes twice or too early fails as well
        // as a missing one.
        QCOMPARE(events, (QStringList{u"punching"_s, u"today"_s, u"checking"_s, u"live"_s, u"checked"_s,
                                      u"idle"_s}));
        // One fix for the punch and one for the distance check, already asked for while today's
        // request was out. Strictly sequential reloads would give 1 here.
        QCOMPARE(fixesWhenTodayArrived, 2);
        QCOMPARE(store.live()->distanceMeters, 37.9);
    }

    // Both reloads fail, the distance check first: its error still comes last, as it would had
    // it started after today's request had ended.
    void reloadErrorsInScreenOrder() {
        AttendanceFixture f;
        f.platform->answerRequestsWith(ScriptedPositionPlatform::position(12.9716, 77.5946));
        f.server.enqueue("POST", u"attendance/punch"_s, FixtureResponse::json(200, samples::punchLate));
        // The delay makes this failure arrive last, although its banner must come before the one
        // for the distance.
        f.server.enqueue("GET", u"attendance/today"_s,
                         FixtureResponse::json(500, samples::error(500, u"Could not load today"_s))
                             .after(std::chrono::milliseconds(150)));
        f.server.enqueue("GET", u"attendance/distance"_s,
                         FixtureResponse::json(503, samples::error(503, u"Distance is down"_s)));
        BannerLog banners(*f.store);

        QVERIFY(f.run(f.store->punch(*f.location)));
        // The user is left with the last banner, so this order decides which error stays on the
        // screen.
        QCOMPARE(banners.entries, (QStringList{u"success: Checked in at Head Office \u00B7 LATE \u00B7 12m late"_s,
                                               u"error: Could not load today"_s,
                                               u"error: Distance is down"_s}));
        QVERIFY(!f.store->punching());
        QVERIFY(!f.store->checkingDistance());
        // Neither reload had loaded anything before, and a failed one must not leave a half-filled
        // state behind.
        QVERIFY(!f.store->today());
        QVERIFY(!f.store->live());
    }

    // The server's own message becomes the only banner.
    void refused() {
        AttendanceFixture f;
        f.platform->answerRequestsWith(ScriptedPositionPlatform::position(12.9716, 77.5946));
        f.server.enqueue(
            "POST", u"attendance/punch"_s,
            FixtureResponse::json(409, samples::error(409, u"Attendance already complete for today"_s)));
        BannerLog banners(*f.store);
        QVERIFY(f.run(f.store->punch(*f.location)));
        QCOMPARE(banners.entries, QStringList{u"error: Attendance already complete for today"_s});
        QCOMPARE(f.server.requests().size(), 1); // nothing reloaded
        QVERIFY(!f.store->punching());
        // Just the fix for the punch; a second one would mean that the distance check had started
        // after the refusal.
        QCOMPARE(f.platform->requestCount(), 1);
    }

    void withoutPosition_data() {
        QTest::addColumn<int>("permission");
        QTest::addColumn<bool>("platformFails");
        QTest::addColumn<QString>("text");
        QTest::newRow("permission denied")
            << int(AuthorizationStatus::denied) << false
            << u"Location permission is off. Enable it in Settings to mark attendance."_s;
        // The status is still open, so the store's request leads to the prompt, and its refusal
        // must read like a permission that was already off.
        QTest::newRow("prompt refused")
            << int(AuthorizationStatus::notDetermined) << false
            << u"Location permission is off. Enable it in Settings to mark attendance."_s;
        QTest::newRow("platform error") << int(AuthorizationStatus::authorizedWhenInUse) << true
                                        << u"Location is unavailable right now."_s;
    }

    void withoutPosition() {
        QFETCH(int, permission);
        QFETCH(bool, platformFails);
        QFETCH(QString, text);
        AttendanceFixture f;
        f.platform->setAuthorizationStatus(static_cast<AuthorizationStatus>(permission));
        // Set in each row, but it matters only where the status is not yet determined.
        f.platform->setPromptAnswer(AuthorizationStatus::denied);
        // The argument false means a failure other than a denial, so the text speaks of the
        // location and not of the permission.
        if (platformFails)
            f.platform->failRequestsWith(false);
        BannerLog banners(*f.store);
        QList<bool> punching;
        connect(f.store.get(), &AttendanceStore::punchingChanged, this,
                [&] { punching.append(f.store->punching()); });

        QVERIFY(f.run(f.store->punch(*f.location)));
        QCOMPARE(banners.entries, QStringList{u"error: "_s + text});
        // The busy flag must come down again even though the punch ended before a request was
        // made.
        QCOMPARE(punching, (QList<bool>{true, false}));
        // Gives a stray request time to arrive before the server's log is found empty.
        QTest::qWait(20);
        QCOMPARE(f.server.requests().size(), 0);
    }

    // The punch stands recorded, but the reload's failure is what the user sees last.
    void reloadFailureReplacesSuccess() {
        // The banner log keeps both texts in order, while the store itself holds just the latest
        // banner.
        AttendanceFixture f;
        f.platform->answerRequestsWith(ScriptedPositionPlatform::position(12.9716, 77.5946));
        f.server.enqueue("POST", u"attendance/punch"_s,
                         FixtureResponse::json(200, R"({"type":"OUT","inside":true,"workingMinutes":485})"));
        f.server.enqueue("GET", u"attendance/today"_s,
                         FixtureResponse::json(500, samples::error(500, u"Could not load today"_s)));
        f.server.enqueue("GET", u"attendance/distance"_s,
                         FixtureResponse::json(200, samples::distanceOutside));
        BannerLog banners(*f.store);

        QVERIFY(f.run(f.store->punch(*f.location)));
        QCOMPARE(banners.entries, (QStringList{u"success: Checked out \u00B7 worked 8h 5m"_s,
                                               u"error: Could not load today"_s}));
        QVERIFY(f.store->live()); // the distance check still ran
        QVERIFY(!f.store->punching());
    }

    // Here the second fix fails, not a request. The source answers nothing by itself, so the test
    // can let the first fix succeed and the second one fail.
    void distanceReloadFailureReplacesSuccess() {
        AttendanceFixture f;
        f.platform->answerNothing();
        f.server.enqueue("POST", u"attendance/punch"_s, FixtureResponse::json(200, samples::punchLate));
        f.server.enqueue("GET", u"attendance/today"_s, FixtureResponse::json(200, samples::todayCheckedIn));
        BannerLog banners(*f.store);
        auto outcome = TaskOutcome<void>::start(f.store->punch(*f.location));
        // Delivering a position makes sense only once a fix has been asked for, hence the wait
        // before each manual answer.
        QTRY_COMPARE(f.platform->requestCount(), 1);
        f.platform->deliver(ScriptedPositionPlatform::position(12.9716, 77.5946));
        // The second fix is asked for after the punch has been accepted, so reaching 2 also shows
        // that the reloads have begun.
        QTRY_COMPARE(f.platform->requestCount(), 2);
        f.platform->fail(false);
        QVERIFY(outcome->waitDone());
        QCOMPARE(banners.entries,
                 (QStringList{u"success: Checked in at Head Office \u00B7 LATE \u00B7 12m late"_s,
                              u"error: Location is unavailable right now."_s}));
        QVERIFY(!f.store->punching());
        // No fix, no distance request, just as in a check made on its own.
        QCOMPARE(f.server.count("GET", u"attendance/distance"_s), 0);
    }

    // Both the distance check and the punch ask the location manager for a 15-second limit.
    void fixLimitIsFifteenSeconds_data() {
        QTest::addColumn<bool>("punch");
        QTest::newRow("distance check") << false;
        QTest::newRow("punch") << true;
    }

    void fixLimitIsFifteenSeconds() {
        QFETCH(bool, punch);
        AttendanceFixture f;
        f.platform->answerNothing();
        // Only the chosen call is evaluated, so a row starts either the punch or the check and
        // never both.
        auto outcome = TaskOutcome<void>::start(punch ? f.store->punch(*f.location)
                                                      : f.store->refreshDistance(*f.location));
        QTRY_COMPARE(f.platform->requestCount(), 1);
        // The manager's time limit is the one timer it runs while a fix is pending.
        QList<int> limits;
        // Finished or unused timers stay children of the manager, so inactive ones are skipped. A
        // second running timer would lengthen the list and fail the comparison.
        for (const QTimer* timer : f.location->findChildren<QTimer*>())
            if (timer->isActive())
                limits.append(timer->interval());
        QCOMPARE(limits, QList<int>{15000});
        // Ends the pending fix at once; the test reads the limit from the timer and need not wait
        // for 15 seconds to pass.
        f.platform->fail(false);
        QVERIFY(outcome->waitDone());
        // With no fix delivered, neither the check nor the punch may have sent anything.
        QCOMPARE(f.server.requests().size(), 0);
    }
};

QTEST_GUILESS_MAIN(PunchTest)
#include "tst_punch.moc"
