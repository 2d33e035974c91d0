/*
 * Drives an AttendanceStore against a scripted HTTP server and a scripted position source, and
 * checks what the store then shows. A test queues answers first, runs one store task to its end,
 * and then compares the store's values with the requests the server recorded. Answers are taken in
 * queue order, so a test that needs a good load before a failure queues them that way round. Each
 * test builds its own fixture, so server, tokens and store start fresh; the early request for
 * today is static state and has to be dropped by hand. Failures of today and of the distance check
 * end in a banner, those of history and summary only in an error text.
 */
#include "attendancefixture.h"
#include "errors.h"
#include "locationerror.h"
#include "todayhandoff.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <functional>
#include <stdexcept>

using namespace Qt::StringLiterals;

using ErrorThrower = std::function<void()>;
// A table cell holds a function that throws, not an exception object, so each row can raise a
// different C++ type and keep that type until it is caught.
Q_DECLARE_METATYPE(ErrorThrower)

// Today's state, the distance check, history and summary, and how their failures show.
class AttendanceTest : public QObject {
    Q_OBJECT

private slots:
    void initialState() {
        AttendanceFixture f;
        AttendanceStore& store = *f.store;
        QVERIFY(!store.today() && !store.live() && !store.summary() && !store.banner());
        QVERIFY(store.history().isEmpty());
        QVERIFY(!store.loadingToday() && !store.punching() && !store.checkingDistance());
        // The values without data are invalid rather than default-built, so an absent state cannot
        // be mistaken for one full of zeros.
        QVERIFY(!store.todayValue().isValid() && !store.liveValue().isValid());
        QVERIFY(!store.summaryValue().isValid() && !store.bannerValue().isValid());
        // Runs the event loop for a moment, so a request started by merely building the store
        // would reach the server and be counted.
        QTest::qWait(20);
        QCOMPARE(f.server.requests().size(), 0);
    }

    // Failures keep what was loaded; every error is a new banner with a new id.
    void loadToday() {
        // Three loads on one store: failure, success, failure. The order matters, because the last
        // step needs a loaded state that the failure could wrongly wipe.
        AttendanceFixture f;
        AttendanceStore& store = *f.store;
        QList<bool> loading;
        // The flag is read inside the handler, so the list holds its value at each signal. The
        // expected {true, false} also rules out a repeated signal.
        connect(&store, &AttendanceStore::loadingTodayChanged, this,
                [&] { loading.append(store.loadingToday()); });

        f.server.enqueue("GET", u"attendance/today"_s,
                         FixtureResponse::json(500, samples::error(500, u"Database down"_s)));
        QVERIFY(f.run(store.loadToday()));
        QVERIFY(!store.today());
        QVERIFY(store.banner());
        QCOMPARE(store.banner()->kind, AttendanceStore::Banner::error);
        QCOMPARE(store.banner()->text, u"Database down"_s);
        QCOMPARE(loading, (QList<bool>{true, false}));
        // Until a load succeeds nobody knows which punch is due.
        QCOMPARE(store.todayError(), u"Database down"_s);
        // Kept to tell apart "the same banner is still there" after the success from "a new banner
        // came" after the second failure.
        const QUuid firstId = store.banner()->id;
        QVERIFY(!firstId.isNull());

        f.server.enqueue("GET", u"attendance/today"_s, FixtureResponse::json(200, samples::today));
        QVERIFY(f.run(store.loadToday()));
        QVERIFY(store.today());
        QCOMPARE(store.today()->office.name, u"Head Office"_s);
        QCOMPARE(store.banner()->id, firstId); // a success clears no banner
        // Unlike the banner, this text is cleared by a success, since it says whether the state
        // shown can be relied on.
        QCOMPARE(store.todayError(), QString());

        f.server.enqueue("GET", u"attendance/today"_s,
                         FixtureResponse::json(503, samples::error(503, u"Try again later"_s)));
        QVERIFY(f.run(store.loadToday()));
        QVERIFY(store.today());
        // A field of the loaded answer is compared, not just its presence, so a state reset to
        // defaults would be noticed.
        QCOMPARE(store.today()->workDate, u"2025-03-14"_s);
        QCOMPARE(store.banner()->text, u"Try again later"_s);
        QVERIFY(store.banner()->id != firstId);
        QVERIFY(!store.loadingToday());
        // The earlier state may be out of date by now: it is kept, but unconfirmed.
        QCOMPARE(store.todayError(), u"Try again later"_s);

        const QList<FixtureRequest> sent = f.server.requests("GET", u"attendance/today"_s);
        QCOMPARE(sent.size(), 3);
        QCOMPARE(sent[0].header("Authorization"), std::optional<QByteArray>("Bearer signed-in"));
        QVERIFY(!sent[0].hasQuery);
    }

    // Today asked for at start-up goes to the first load of its own session only; a load in any
    // other session asks for itself, and an answer that arrives after its session ended is dropped.
    void earlyToday_data() {
        QTest::addColumn<QString>("between"); // what happens after the early request goes out
        QTest::addColumn<int>("requests");    // GET attendance/today in all
        QTest::addColumn<bool>("shownEarly"); // the early answer (not checked in) is what shows
        QTest::addColumn<bool>("shown");      // anything shows
        QTest::newRow("same session") << u""_s << 1 << true << true;
        QTest::newRow("dropped") << u"drop"_s << 2 << false << true;
        QTest::newRow("another session") << u"new session"_s << 2 << false << true;
        QTest::newRow("other client") << u"other client"_s << 2 << false << true;
        QTest::newRow("signed out while out") << u"sign out while out"_s << 1 << false << false;
    }

    // Sends the early request, lets the row's event happen, then starts an ordinary load and only
    // afterwards releases the early answer. The request count and the state shown together tell
    // whether the load took over the early request or sent its own.
    void earlyToday() {
        QFETCH(QString, between);
        QFETCH(int, requests);
        QFETCH(bool, shownEarly);
        QFETCH(bool, shown);
        AttendanceFixture f;
        auto gate = std::make_shared<FixtureGate>();
        // The two answers differ on purpose: the held one has no record, the fallback has one. The
        // record therefore tells which request the state came from.
        f.server.enqueue("GET", u"attendance/today"_s,
                         FixtureResponse::json(200, samples::today).heldBy(gate));
        f.server.setFallback("GET", u"attendance/today"_s,
                             FixtureResponse::json(200, samples::todayCheckedIn));
        // Same server and same tokens, but another object: this row shows that the early request
        // is tied to the client that sent it, not just to the session.
        APIClient other(f.server.baseURL(), f.tokens);
        // The session's generation is handed over with the request, so that a later load can tell
        // whether it still belongs to the same session.
        TodayHandoff::ask(between == u"other client"_s ? other : f.api, f.tokens.generation());
        // The early request must have taken the held answer before anything else happens;
        // otherwise the load could take it and the row would prove nothing.
        QVERIFY(f.server.waitForRequests("GET", u"attendance/today"_s, 1));
        if (between == u"drop"_s)
            TodayHandoff::drop();
        if (between == u"new session"_s)
            QVERIFY(settled(f.tokens.beginSession(u"second"_s, u"r"_s)));

        // Started while the gate is shut, so in the first row the load has to wait for the early
        // request instead of finding a finished answer.
        auto loading = TaskOutcome<void>::start(f.store->loadToday());
        // Signing out comes after the load has begun. Done earlier, it would test a load without a
        // session instead of an answer that outlives its session.
        if (between == u"sign out while out"_s)
            settled(f.tokens.endSession());
        gate->open();
        QVERIFY(loading->waitDone());
        // Where the load sent its own request, it can be done before the early answer arrives. The
        // pause gives that answer time to overwrite the state, if it could.
        QTest::qWait(50);
        QCOMPARE(f.server.count("GET", u"attendance/today"_s), requests);
        QCOMPARE(bool(f.store->today()), shown);
        // The state may be read only where one is expected: in the signed-out row there is nothing
        // to dereference.
        if (shown)
            QCOMPARE(!f.store->today()->record, shownEarly);
        QVERIFY(!f.store->banner());
        QVERIFY(!f.store->loadingToday());
        // The hand-off is not part of the fixture, so what is left of it would carry over to the
        // next row.
        TodayHandoff::drop();
    }

    // The same failure twice still gets two banners the screen can tell apart.
    void repeatedErrorGetsNewId() {
        // The text alone cannot show that a second failure happened; the id is what changes.
        AttendanceFixture f;
        f.server.setFallback("GET", u"attendance/today"_s,
                             FixtureResponse::json(500, samples::error(500, u"Database down"_s)));
        QVERIFY(f.run(f.store->loadToday()));
        // A copy, because the next failure replaces the banner in the store.
        const AttendanceStore::Banner first = *f.store->banner();
        QVERIFY(f.run(f.store->loadToday()));
        QCOMPARE(f.store->banner()->text, first.text);
        QVERIFY(f.store->banner()->id != first.id);
    }

    // Follows one check from fix to answer: a single position request, its two coordinates as
    // query items, and the decoded answer in the store.
    void distanceQuery() {
        AttendanceFixture f;
        AttendanceStore& store = *f.store;
        // The third argument is the accuracy. It is given here to show that it stays out of the
        // query, which has exactly two items.
        f.platform->answerRequestsWith(ScriptedPositionPlatform::position(12.9716, 77.5946, 8.5));
        f.server.enqueue("GET", u"attendance/distance"_s, FixtureResponse::json(200, samples::distance));
        QList<bool> checking;
        connect(&store, &AttendanceStore::checkingDistanceChanged, this,
                [&] { checking.append(store.checkingDistance()); });

        QVERIFY(f.run(store.refreshDistance(*f.location)));
        const QList<FixtureRequest> sent = f.server.requests("GET", u"attendance/distance"_s);
        QCOMPARE(sent.size(), 1);
        const QList<QPair<QString, QString>> items = sent[0].query.queryItems();
        QCOMPARE(items.size(), 2);
        QCOMPARE(sent[0].query.queryItemValue(u"lat"_s), u"12.9716"_s);
        QCOMPARE(sent[0].query.queryItemValue(u"lng"_s), u"77.5946"_s);
        QVERIFY(sent[0].body.isEmpty());
        QCOMPARE(sent[0].header("Authorization"), std::optional<QByteArray>("Bearer signed-in"));

        QVERIFY(store.live());
        QCOMPARE(store.live()->inside, true);
        QCOMPARE(store.live()->distanceMeters, 37.9);
        // Busy goes up once and down once, although the check consists of a fix and a request.
        QCOMPARE(checking, (QList<bool>{true, false}));
        QVERIFY(!store.banner());
        QCOMPARE(f.platform->requestCount(), 1);
    }

    void coordinateText_data() {
        QTest::addColumn<double>("degrees");
        QTest::addColumn<QString>("text");
        QTest::newRow("lat") << 12.9716 << u"12.9716"_s;
        QTest::newRow("lng") << 77.5946 << u"77.5946"_s;
        QTest::newRow("negative") << -33.8688 << u"-33.8688"_s;
        QTest::newRow("whole") << 45.0 << u"45"_s;
        // In doubles 0.1 + 0.2 is not 0.3 but the nearest value above it, and it takes all 17
        // significant digits to write it so that it reads back unchanged.
        QTest::newRow("needs all digits") << 0.1 + 0.2 << u"0.30000000000000004"_s;
        QTest::newRow("long fraction") << 51.50735090000001 << u"51.50735090000001"_s;
    }

    void coordinateText() {
        QFETCH(double, degrees);
        QFETCH(QString, text);
        QCOMPARE(AttendanceStore::coordinateText(degrees), text);
        // Guards the table itself: an expected text that lost a digit would fail here, even if the
        // store produced the same text.
        QCOMPARE(text.toDouble(), degrees); // reads back to the same double
    }

    // No position, no request; the last good check stays.
    void distanceWithoutPosition_data() {
        QTest::addColumn<int>("permission");    // AuthorizationStatus once the first check is done
        QTest::addColumn<int>("platformError"); // -1 none, 0 other failure, 1 denied failure
        QTest::addColumn<QString>("text");
        const QString denied = u"Location permission is off. Enable it in Settings to mark attendance."_s;
        // Each row names one reason why no fix comes. Where the platform itself reports a denial,
        // the user sees the same text as for a permission that is off.
        QTest::newRow("permission denied") << int(AuthorizationStatus::denied) << -1 << denied;
        QTest::newRow("permission restricted") << int(AuthorizationStatus::restricted) << -1 << denied;
        QTest::newRow("platform error")
            << int(AuthorizationStatus::authorizedWhenInUse) << 0 << u"Location is unavailable right now."_s;
        QTest::newRow("platform denies") << int(AuthorizationStatus::authorizedWhenInUse) << 1 << denied;
    }

    // A good check runs first, so there is a value to keep. Then the position source is broken in
    // the row's way and the check is repeated.
    void distanceWithoutPosition() {
        QFETCH(int, permission);
        QFETCH(int, platformError);
        QFETCH(QString, text);

        AttendanceFixture f;
        AttendanceStore& store = *f.store;
        f.platform->answerRequestsWith(ScriptedPositionPlatform::position(12.9716, 77.5946));
        f.server.enqueue("GET", u"attendance/distance"_s, FixtureResponse::json(200, samples::distance));
        QVERIFY(f.run(store.refreshDistance(*f.location)));
        QVERIFY(store.live());

        // Set only after the first check, which needs a fix to succeed.
        f.platform->setAuthorizationStatus(static_cast<AuthorizationStatus>(permission));
        // With -1 the source would still answer with a position, so in those rows the permission
        // alone must stop the check.
        if (platformError >= 0)
            f.platform->failRequestsWith(platformError == 1);
        // Created after the good check, so it holds just what the second check reports; the exact
        // list also rules out a second banner.
        BannerLog banners(store);
        QVERIFY(f.run(store.refreshDistance(*f.location)));

        QCOMPARE(banners.entries, QStringList{u"error: "_s + text});
        // Still the one request of the first check: without a fix, nothing is sent.
        QCOMPARE(f.server.count("GET", u"attendance/distance"_s), 1);
        QVERIFY(store.live());
        QCOMPARE(store.live()->distanceMeters, 37.9);
        QVERIFY(!store.checkingDistance());
    }

    // Here the fix succeeds and the server refuses. The message of the answer becomes the banner,
    // and the distance of the first check stays.
    void distanceRequestFails() {
        AttendanceFixture f;
        AttendanceStore& store = *f.store;
        f.platform->answerRequestsWith(ScriptedPositionPlatform::position(12.9716, 77.5946));
        f.server.enqueue("GET", u"attendance/distance"_s, FixtureResponse::json(200, samples::distance));
        f.server.enqueue("GET", u"attendance/distance"_s,
                         FixtureResponse::json(422, samples::error(422, u"No office assigned"_s)));
        QVERIFY(f.run(store.refreshDistance(*f.location)));
        QVERIFY(f.run(store.refreshDistance(*f.location)));
        QCOMPARE(f.bannerText(), u"No office assigned"_s);
        QCOMPARE(store.banner()->kind, AttendanceStore::Banner::error);
        QCOMPARE(store.live()->distanceMeters, 37.9);
        QVERIFY(!store.checkingDistance());
    }

    // History and summary failures show no banner and keep what was shown; the reason stays
    // until a load succeeds.
    void history() {
        AttendanceFixture f;
        AttendanceStore& store = *f.store;
        // Watches the whole sequence of good, failed and unreadable answers; the count is compared
        // once at the end.
        QSignalSpy banners(&store, &AttendanceStore::bannerChanged);

        f.server.enqueue("GET", u"attendance/me"_s,
                         FixtureResponse::json(500, samples::error(500, u"Down"_s)));
        QVERIFY(f.run(store.loadHistory()));
        QVERIFY(store.history().isEmpty());
        QCOMPARE(store.historyError(), u"Down"_s);

        f.server.enqueue("GET", u"attendance/me"_s, FixtureResponse::json(200, samples::history));
        QVERIFY(f.run(store.loadHistory()));
        QCOMPARE(store.history().size(), 2);
        QCOMPARE(store.history()[0].id, u"r-2"_s); // the server's order
        QCOMPARE(store.history()[1].id, u"r-1"_s);
        QCOMPARE(store.historyValue().size(), 2);
        QCOMPARE(store.historyError(), QString());

        // Not one record readable: no answer at all.
        f.server.enqueue("GET", u"attendance/me"_s, FixtureResponse::json(200, R"([{"id":"r-3"}])"));
        QVERIFY(f.run(store.loadHistory()));
        QCOMPARE(store.history().size(), 2);
        QCOMPARE(store.historyError(), u"Unexpected response from server."_s);

        // A record with a date out of range fails alone.
        f.server.enqueue("GET", u"attendance/me"_s,
                         FixtureResponse::json(200,
                                               R"([{"id":"r-4","workDate":"2026-12-31","status":"LATE"},)"
                                               R"({"id":"r-5","workDate":"2026-12-72","status":"LATE",)"
                                               R"("checkInAt":"2026-12-72T09:00:00Z"}])"));
        QVERIFY(f.run(store.loadHistory()));
        // The readable record replaces the two earlier ones; lists are not merged.
        QCOMPARE(store.history().size(), 1);
        QCOMPARE(store.history()[0].id, u"r-4"_s);
        QCOMPARE(store.historyError(), QString());

        // An empty list is a valid answer and clears the history, in contrast to the list above in
        // which no record could be read.
        f.server.enqueue("GET", u"attendance/me"_s, FixtureResponse::json(200, "[]"));
        QVERIFY(f.run(store.loadHistory()));
        QVERIFY(store.history().isEmpty());

        QCOMPARE(banners.count(), 0);
        QCOMPARE(f.server.requests("GET", u"attendance/me"_s).value(0).header("Authorization"),
                 std::optional<QByteArray>("Bearer signed-in"));
    }

    // The second month lacks its zero on purpose: the store must send the text as given, neither
    // padding nor rejecting it.
    void summary_data() {
        QTest::addColumn<QString>("month");
        QTest::newRow("padded month") << u"2025-03"_s;
        QTest::newRow("passed through unchanged") << u"2024-1"_s;
    }

    void summary() {
        QFETCH(QString, month);
        AttendanceFixture f;
        AttendanceStore& store = *f.store;
        QSignalSpy banners(&store, &AttendanceStore::bannerChanged);

        // The first call takes the good answer, the second the failure, so the second half of the
        // test checks what survives.
        f.server.enqueue("GET", u"attendance/me/summary"_s, FixtureResponse::json(200, samples::summary));
        f.server.enqueue("GET", u"attendance/me/summary"_s,
                         FixtureResponse::json(500, samples::error(500, u"Down"_s)));
        QVERIFY(f.run(store.loadSummary(month)));
        QVERIFY(store.summary());
        QCOMPARE(store.summary()->presentDays, 10);
        QVERIFY(f.run(store.loadSummary(month)));
        QVERIFY(store.summary());
        // The minutes come from the first answer; the failed load neither cleared nor replaced
        // them.
        QCOMPARE(store.summary()->totalWorkingMinutes, 4800);
        QCOMPARE(store.summaryError(), u"Down"_s);
        QCOMPARE(banners.count(), 0);

        const QList<FixtureRequest> sent = f.server.requests("GET", u"attendance/me/summary"_s);
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[0].query.queryItems().size(), 1);
        QCOMPARE(sent[0].query.queryItemValue(u"month"_s), month);
    }

    // A row pairs an exception with the text a user would read. Errors with a message of their own
    // show it unchanged, while location errors carry only a code and get a fixed sentence.
    void errorText_data() {
        QTest::addColumn<ErrorThrower>("raise");
        QTest::addColumn<QString>("text");
        QTest::newRow("server message") << ErrorThrower([] {
            throw APIError(u"You are not assigned to an office"_s, u"NO_OFFICE"_s, 409);
        }) << u"You are not assigned to an office"_s;
        QTest::newRow("location denied")
            << ErrorThrower([] { throw LocationError(LocationError::denied); })
            << u"Location permission is off. Enable it in Settings to mark attendance."_s;
        QTest::newRow("location timeout") << ErrorThrower([] { throw LocationError(LocationError::timeout); })
                                          << u"Couldn't get a GPS fix. Move to open sky and try again."_s;
        QTest::newRow("location unavailable")
            << ErrorThrower([] { throw LocationError(LocationError::unavailable); })
            << u"Location is unavailable right now."_s;
        QTest::newRow("transport") << ErrorThrower([] { throw TransportError(1, u"Connection refused"_s); })
                                   << u"Connection refused"_s;
        // The field name and the message are separate arguments; only the message is shown.
        QTest::newRow("encoder") << ErrorThrower([] { throw EncodeError(u"lat"_s, u"Not a number: lat"_s); })
                                 << u"Not a number: lat"_s;
        // A type the store has no special text for falls back to what().
        QTest::newRow("anything else")
            << ErrorThrower([] { throw std::runtime_error("out of memory"); }) << u"out of memory"_s;
    }

    void errorText() {
        QFETCH(ErrorThrower, raise);
        QFETCH(QString, text);
        try {
            raise();
            QFAIL("nothing thrown");
        } catch (const std::exception& error) {
            // Caught by reference to the base class, so the real type is kept and errorText has to
            // find it out by itself. Catching by value would cut it down to std::exception.
            QCOMPARE(AttendanceStore::errorText(error), text);
        }
    }
};

// Runs with a core application and no GUI: timers and network need an event loop, but no window.
// The moc include below is needed because the Q_OBJECT class is declared in a .cpp.
QTEST_GUILESS_MAIN(AttendanceTest)
#include "tst_attendance.moc"
