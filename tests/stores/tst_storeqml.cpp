/*
 * Drives the attendance and auth stores from JavaScript in a QQmlEngine, the way screens would,
 * and compares what the script sees with the C++ side. Each test exposes its objects as globals
 * through expose() and runs scripts through eval(). Results arrive later through the event loop,
 * so scripts leave them in global variables that QTRY checks read again and again until they
 * match. Attendance operations answer a number that ended() repeats, while the auth store's reload
 * answers an object with then().
 */
#include "attendancefixture.h"
#include "authstore.h"
#include "tokenaccess.h"

#include <QCoro/QCoroQml>
#include <QJSValue>
#include <QQmlEngine>
#include <QTest>

using namespace Qt::StringLiterals;

// What the screens see of the stores: properties holding the records, and invokable
// operations that answer a call number, which the attendance store's ended() carries at their end.
class StoreQmlTest : public QObject {
    Q_OBJECT

private:
    // The objects belong to the fixture or the test's stack. Without the explicit C++ ownership,
    // the engine could take over an object that has no parent and delete it during garbage
    // collection.
    static void expose(QQmlEngine& engine, const QString& name, QObject* object) {
        QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
        engine.globalObject().setProperty(name, engine.newQObject(object));
    }

    // A script error doesn't stop the test here: it is logged, and the error value is returned, so
    // the caller's comparison fails with the reason in the log.
    static QJSValue eval(QQmlEngine& engine, const QString& script) {
        const QJSValue value = engine.evaluate(script);
        if (value.isError())
            qWarning() << "script error:" << value.toString();
        return value;
    }

private slots:
    // Makes QCoro's task type known to QML before any engine is made; authFromQml needs it to call
    // then() on the returned task.
    void initTestCase() { QCoro::Qml::registerTypes(); }

    void attendanceProperties() {
        AttendanceFixture f;
        QQmlEngine engine;
        expose(engine, u"store"_s, f.store.get());

        // A record that isn't there reads as undefined, not null, so screens have to compare with
        // undefined. The history is different: it starts as an empty list.
        QCOMPARE(
            eval(engine,
                 u"store.today === undefined && store.live === undefined && store.banner === undefined"_s)
                .toBool(),
            true);
        QCOMPARE(eval(engine, u"store.history.length"_s).toInt(), 0);

        f.server.enqueue("GET", u"attendance/today"_s, FixtureResponse::json(200, samples::today));
        f.server.enqueue("GET", u"attendance/me"_s, FixtureResponse::json(200, samples::history));
        f.server.enqueue("GET", u"attendance/me/summary"_s,
                         FixtureResponse::json(500, samples::error(500, u"Down"_s)));
        // The call number returned by each load becomes the key of the function to run at its end.
        // The functions read the store only when ended() fires, so they show that the record is in
        // place by then. The failed summary ends as well, with its property still undefined.
        eval(engine, uR"(
            var finished = [];
            var seen = {};
            store.ended.connect(function(call) { finished.push(seen[call]()); });
            seen[store.loadTodayAsync()] = function() { return "today:" + store.today.office.name; };
            seen[store.loadHistoryAsync()] = function() { return "history:" + store.history[0].status; };
            seen[store.loadSummaryAsync("2025-03")] = function() { return "summary:" + (store.summary === undefined); };
        )"_s);
        // The three answers may come in any order, so the entries are sorted before comparing.
        // slice() sorts a copy and leaves the script's own list alone, as this expression runs
        // repeatedly.
        QTRY_COMPARE(eval(engine, u"finished.slice().sort().join(',')"_s).toString(),
                     u"history:ON_TIME,summary:true,today:Head Office"_s);
        QCOMPARE(eval(engine, u"store.loadingToday"_s).toBool(), false);
    }

    void punchFromQml() {
        AttendanceFixture f;
        QQmlEngine engine;
        expose(engine, u"store"_s, f.store.get());
        expose(engine, u"location"_s, f.location.get());
        f.platform->answerRequestsWith(ScriptedPositionPlatform::position(12.9716, 77.5946));
        f.server.enqueue("POST", u"attendance/punch"_s, FixtureResponse::json(200, samples::punchLate));
        f.server.enqueue("GET", u"attendance/today"_s, FixtureResponse::json(200, samples::todayCheckedIn));
        f.server.enqueue("GET", u"attendance/distance"_s, FixtureResponse::json(200, samples::distance));

        // Connecting after the punch has started is early enough, because a call never ends before
        // its number is returned. The handler copies the state at the moment of ended(), so the
        // checks below show that the reloads were finished by then, not just some time later.
        eval(engine, uR"(
            var seen = null;
            var punch = store.punchWith(location);
            store.ended.connect(function(call) {
                if (call === punch)
                    seen = { punching: store.punching, text: store.banner.text, kind: store.banner.kind,
                             inside: store.live.inside, record: store.today.record.status };
            });
        )"_s);
        QTRY_VERIFY(eval(engine, u"seen !== null"_s).toBool());
        QCOMPARE(eval(engine, u"seen.punching"_s).toBool(), false);
        QCOMPARE(eval(engine, u"seen.text"_s).toString(),
                 u"Checked in at Head Office \u00B7 LATE \u00B7 12m late"_s);
        // Enum values reach the script as plain numbers, so they are compared as int.
        QCOMPARE(eval(engine, u"seen.kind"_s).toInt(), int(AttendanceStore::Banner::success));
        QCOMPARE(eval(engine, u"seen.inside"_s).toBool(), true);
        QCOMPARE(eval(engine, u"seen.record"_s).toString(), u"LATE"_s);
        QVERIFY(!eval(engine, u"store.banner.id.toString()"_s).toString().isEmpty());

        eval(engine, u"store.clearBanner()"_s);
        QVERIFY(!f.store->banner());
        QCOMPARE(eval(engine, u"store.banner === undefined"_s).toBool(), true);
    }

    // Today screen on show: today's state, then the distance check; failures end as banners.
    void loadTodayThenDistance() {
        AttendanceFixture f;
        QQmlEngine engine;
        expose(engine, u"store"_s, f.store.get());
        expose(engine, u"location"_s, f.location.get());
        // Set without a report, as if permission had been refused before the app started.
        f.platform->setAuthorizationStatus(AuthorizationStatus::denied);
        f.server.enqueue("GET", u"attendance/today"_s, FixtureResponse::json(200, samples::today));
        eval(engine, uR"(
            var done = false;
            var shown = store.loadTodayThenDistance(location);
            store.ended.connect(function(call) { done = call === shown; });
        )"_s);
        QTRY_VERIFY(eval(engine, u"done"_s).toBool());
        QVERIFY(f.store->today());
        QCOMPARE(f.bannerText(), u"Location permission is off. Enable it in Settings to mark attendance."_s);
        // Only the today request went out: without permission there is no fix, and so nothing to
        // ask the distance for.
        QCOMPARE(f.server.requests().size(), 1);
    }

    void nullLocationDoesNothing() {
        AttendanceFixture f;
        QQmlEngine engine;
        expose(engine, u"store"_s, f.store.get());
        // Nothing to do ends at once, yet only after the caller has the call's number.
        eval(engine, uR"(
            var ends = [];
            store.ended.connect(function(call) { ends.push(call); });
            var calls = [store.punchWith(null), store.refreshDistanceWith(null)];
            var endedBeforeAnswer = ends.length;
        )"_s);
        // Counted inside the same script run, before control is back in the event loop; 0 shows
        // that neither call ended while it was being made.
        QCOMPARE(eval(engine, u"endedBeforeAnswer"_s).toInt(), 0);
        // Both calls end, in the order they were made. Even a call with nothing to do gets a
        // number of its own, as the next check shows.
        QTRY_COMPARE(eval(engine, u"ends.join(',')"_s).toString(),
                     eval(engine, u"calls.join(',')"_s).toString());
        QVERIFY(eval(engine, u"calls[0] !== calls[1]"_s).toBool());
        QVERIFY(!f.store->punching() && !f.store->banner());
        QCOMPARE(f.server.requests().size(), 0);
    }

    void authFromQml() {
        AttendanceFixture f;
        // Declared before the engine, so the engine is destroyed first and never outlives an
        // object it exposes.
        AuthStore auth(f.api);
        QQmlEngine engine;
        expose(engine, u"auth"_s, &auth);
        QCOMPARE(eval(engine, u"auth.phase"_s).toInt(), int(AuthStore::loading));
        QCOMPARE(eval(engine, u"auth.user === undefined"_s).toBool(), true);

        f.server.enqueue("GET", u"auth/me"_s, FixtureResponse::json(200, samples::user));
        eval(engine,
             u"var name = null; auth.refreshUserAsync().then(function() { name = auth.user.fullName; })"_s);
        QTRY_COMPARE(eval(engine, u"name"_s).toString(), u"Asha Rao"_s);

        // A failure never reaches QML as an exception: the task still resolves.
        f.server.enqueue("GET", u"auth/me"_s, FixtureResponse::json(500, samples::error(500, u"Down"_s)));
        eval(engine, u"var again = false; auth.refreshUserAsync().then(function() { again = true; })"_s);
        QTRY_VERIFY(eval(engine, u"again"_s).toBool());
        // The failed reload leaves the earlier user in place instead of clearing it.
        QCOMPARE(auth.user()->fullName, u"Asha Rao"_s);

        eval(engine, u"auth.logout()"_s);
        // Checked without waiting: logout takes effect before the call returns.
        QCOMPARE(auth.phase(), AuthStore::signedOut);
        QCOMPARE(eval(engine, u"auth.phase"_s).toInt(), int(AuthStore::signedOut));
        QVERIFY(!storedToken(f.tokens, TokenStore::accessToken));
    }
};

QTEST_GUILESS_MAIN(StoreQmlTest)
#include "tst_storeqml.moc"
