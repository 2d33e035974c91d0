/*
 * Drives LocationManager through a scripted platform whose permission state, prompt answers,
 * positions and errors are set by hand, so neither a receiver nor a system prompt takes part. A
 * test builds a Rig, starts a request whose result lands in an Outcome, makes the platform report
 * something, and lets the event loop run until the outcome is done. The manager handles reports as
 * queued jobs, so a check made before the loop runs sees the old state and one made after it sees
 * the new. The platform's prompt and request counters show when several callers share one prompt
 * or one position request.
 */
#include "locationmanager.h"
#include "outcome.h"
#include "scriptedpositionplatform.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <limits>

// QTest data columns store their values by metatype, so the enums used in the tables are declared
// here.
Q_DECLARE_METATYPE(AuthorizationStatus)
Q_DECLARE_METATYPE(LocationError::Kind)
using OptionalKind = std::optional<LocationError::Kind>;
// For the column in platformErrors_data, where an empty value means that no caller was waiting to
// receive the error.
Q_DECLARE_METATYPE(OptionalKind)

using namespace std::chrono_literals;
using Status = AuthorizationStatus;
using Kind = LocationError::Kind;

namespace {

// Long enough never to expire during a test that is not about the limit.
constexpr std::chrono::duration<double> roomy{10.0};

// A manager together with the platform beneath it. The raw pointer stays usable only as long as
// the manager lives: after manager.reset() it dangles, so the destruction tests leave it alone
// from then on.
struct Rig {
    explicit Rig(Status status) {
        auto fake = std::make_unique<ScriptedPositionPlatform>(status);
        // Taken before the move, since `fake` is empty afterwards.
        platform = fake.get();
        manager = std::make_unique<LocationManager>(std::move(fake));
    }
    ScriptedPositionPlatform* platform; // owned by the manager
    std::unique_ptr<LocationManager> manager;

    // Starts the request and returns without waiting for its end. With permission granted, the
    // platform has already been asked by the time this returns, which is why tests can check
    // requestCount() on the next line.
    std::shared_ptr<Outcome<Position>> fix(std::chrono::duration<double> limit = roomy) {
        return startOutcome(manager->currentFix(limit));
    }
};

// Equal arguments give equal positions (the same timestamp too).
Position at(double latitude, double longitude, double accuracy = 5.0) {
    // Tests build the expected position with a second call, such as at(1, 2) armed and at(1, 2)
    // compared. Reading the clock here would give the two different times.
    static const QDateTime when = QDateTime::fromSecsSinceEpoch(1741942500, Qt::UTC);
    return ScriptedPositionPlatform::position(latitude, longitude, accuracy, when);
}

} // namespace

// QtTest runs each test once per row of the table filled by the function of the same name ending
// in _data. Tests of a manager's behaviour build their own Rig, so no state passes from one to the
// next; the platform factory is process-wide, and the test that sets it also clears it.
class TestLocationManager : public QObject {
    Q_OBJECT

private slots:
    void publishesThePlatformStateFromTheStart_data();
    void publishesThePlatformStateFromTheStart();
    void everyPermissionReportIsPublished();
    void grantedPermissionRequestsAPositionAtOnce_data();
    void grantedPermissionRequestsAPositionAtOnce();
    void undeterminedPermissionPromptsOnce_data();
    void undeterminedPermissionPromptsOnce();
    void refusedPermissionRequestsNoPosition_data();
    void refusedPermissionRequestsNoPosition();
    void requestPermissionAnswersAtOnceWhenDecided_data();
    void requestPermissionAnswersAtOnceWhenDecided();
    void concurrentCallsShareOnePrompt();
    void positionEndsTheWait_data();
    void positionEndsTheWait();
    void limitPassingFailsWithTimeoutAndLatePositionOnlyUpdatesLastFix();
    void lastPositionOfABatchWins();
    void emptyBatchChangesNothing();
    void platformErrors_data();
    void platformErrors();
    void earlierTimerNeverFailsALaterRequest_data();
    void earlierTimerNeverFailsALaterRequest();
    void secondRequestJoinsThePendingFix();
    void joinedRequestKeepsItsOwnLimit();
    void reportsAreHandledAsQueuedJobs();
    void limitsThatAreNotPositiveExpireAtOnce_data();
    void limitsThatAreNotPositiveExpireAtOnce();
    void destroyedWhileAFixIsPending_data();
    void destroyedWhileAFixIsPending();
    void destroyedWhileThePromptIsOpen();
    void defaultConstructionUsesTheInstalledFactory();
    void errorSentences_data();
    void errorSentences();
};

// Also the table of requestPermissionAnswersAtOnceWhenDecided, so a row added here runs there too.
void TestLocationManager::publishesThePlatformStateFromTheStart_data() {
    QTest::addColumn<Status>("status");
    QTest::newRow("not determined") << Status::notDetermined;
    QTest::newRow("restricted") << Status::restricted;
    QTest::newRow("denied") << Status::denied;
    QTest::newRow("always") << Status::authorizedAlways;
    QTest::newRow("when in use") << Status::authorizedWhenInUse;
}

void TestLocationManager::publishesThePlatformStateFromTheStart() {
    QFETCH(Status, status);
    Rig rig(status);
    QCOMPARE(rig.manager->authorization(), status);
    // Read by name through the meta-object, the property must give the same number as the C++
    // getter.
    QCOMPARE(rig.manager->property("authorization").toInt(), static_cast<int>(status));
    QVERIFY(!rig.manager->lastFix());
    // Without a fix the property is an invalid QVariant, not a Position filled with zeros that
    // could pass for a real place.
    QVERIFY(!rig.manager->property("lastFix").isValid());
    // Construction neither prompts nor asks for a position.
    QCOMPARE(rig.platform->promptCount(), 0);
    QCOMPARE(rig.platform->requestCount(), 0);
}

// reportAuthorization repeats the current state, changeAuthorization sets a new one, and each
// report gives one signal: two repeats bring the count to 2, the change to denied brings it to 3.
void TestLocationManager::everyPermissionReportIsPublished() {
    Rig rig(Status::notDetermined);
    QSignalSpy changed(rig.manager.get(), &LocationManager::authorizationChanged);
    rig.platform->reportAuthorization();
    rig.platform->reportAuthorization();
    QTRY_COMPARE(changed.count(), 2); // also when nothing changed
    QCOMPARE(rig.manager->authorization(), Status::notDetermined);

    rig.platform->changeAuthorization(Status::denied);
    QTRY_COMPARE(changed.count(), 3);
    QCOMPARE(rig.manager->authorization(), Status::denied);
    // Pins the raw number behind denied, so reordering the enum fails here even though comparisons
    // by name would still pass.
    QCOMPARE(rig.manager->property("authorization").toInt(), 2);
}

void TestLocationManager::grantedPermissionRequestsAPositionAtOnce_data() {
    QTest::addColumn<Status>("status");
    QTest::newRow("when in use") << Status::authorizedWhenInUse;
    QTest::newRow("always") << Status::authorizedAlways;
}

// The position request goes out inside currentFix itself, while the delivered position is only
// handled once the event loop runs; the result, lastFix() and the property then all hold the same
// position.
void TestLocationManager::grantedPermissionRequestsAPositionAtOnce() {
    QFETCH(Status, status);
    Rig rig(status);
    auto outcome = rig.fix();
    QCOMPARE(rig.platform->requestCount(), 1); // before any event is processed
    QCOMPARE(rig.platform->promptCount(), 0);

    const Position here = at(52.3731, 4.8922, 8.5);
    rig.platform->deliver(here);
    QTRY_VERIFY(outcome->done);
    QCOMPARE(outcome->value, here);
    QCOMPARE(rig.manager->lastFix(), here);
    QCOMPARE(rig.manager->property("lastFix").value<Position>(), here);
}

void TestLocationManager::undeterminedPermissionPromptsOnce_data() {
    QTest::addColumn<Status>("answer");
    QTest::addColumn<bool>("granted");
    QTest::newRow("allowed while in use") << Status::authorizedWhenInUse << true;
    QTest::newRow("allowed always") << Status::authorizedAlways << true;
    QTest::newRow("refused") << Status::denied << false;
    QTest::newRow("restricted") << Status::restricted << false;
}

// Follows a fix through the prompt: the call prompts, repeated undetermined reports leave it
// waiting, and the user's answer either leads to one position request or ends the call as denied
// without one.
void TestLocationManager::undeterminedPermissionPromptsOnce() {
    QFETCH(Status, answer);
    QFETCH(bool, granted);
    Rig rig(Status::notDetermined);
    // Armed in the refusal rows too: were a position requested there after all, the fix would
    // succeed instead of failing.
    rig.platform->answerRequestsWith(at(1, 2));
    auto outcome = rig.fix();
    QCOMPARE(rig.platform->promptCount(), 1);

    // Reports that the state is still undetermined do not end the wait.
    rig.platform->reportAuthorization();
    rig.platform->reportAuthorization();
    // Created after the two reports and still sees both, because they are queued and no event has
    // been processed since. Waiting for the count of 2 proves they were handled before the outcome
    // is checked as still open.
    QSignalSpy changed(rig.manager.get(), &LocationManager::authorizationChanged);
    QTRY_COMPARE(changed.count(), 2);
    QVERIFY(!outcome->done);
    QCOMPARE(rig.platform->requestCount(), 0);

    // The same waiter carries on from here, so the prompt count below must still be 1.
    rig.platform->changeAuthorization(answer);
    QTRY_VERIFY(outcome->done);
    QCOMPARE(rig.manager->authorization(), answer);
    QCOMPARE(rig.platform->promptCount(), 1);
    if (granted) {
        QCOMPARE(rig.platform->requestCount(), 1);
        QCOMPARE(outcome->value, at(1, 2));
    } else {
        QCOMPARE(rig.platform->requestCount(), 0);
        QCOMPARE(outcome->error, Kind::denied);
    }
}

void TestLocationManager::refusedPermissionRequestsNoPosition_data() {
    QTest::addColumn<Status>("status");
    QTest::newRow("restricted") << Status::restricted;
    QTest::newRow("denied") << Status::denied;
}

void TestLocationManager::refusedPermissionRequestsNoPosition() {
    QFETCH(Status, status);
    Rig rig(status);
    // A position lies ready, so a manager that asked despite the refusal would return a value
    // rather than denied.
    rig.platform->answerRequestsWith(at(1, 2));
    auto outcome = rig.fix();
    QTRY_VERIFY(outcome->done);
    QCOMPARE(outcome->error, Kind::denied);
    QCOMPARE(rig.platform->promptCount(), 0);
    QCOMPARE(rig.platform->requestCount(), 0);
    QVERIFY(!rig.manager->lastFix());
}

void TestLocationManager::requestPermissionAnswersAtOnceWhenDecided_data() {
    publishesThePlatformStateFromTheStart_data();
}

void TestLocationManager::requestPermissionAnswersAtOnceWhenDecided() {
    QFETCH(Status, status);
    Rig rig(status);
    // Used only in the undetermined row. In the decided rows it must be ignored: a denied manager
    // answers denied, although this prompt would have said otherwise.
    rig.platform->setPromptAnswer(Status::authorizedWhenInUse);
    auto outcome = startOutcome(rig.manager->requestPermission());
    QTRY_VERIFY(outcome->done);
    if (status == Status::notDetermined) {
        QCOMPARE(rig.platform->promptCount(), 1);
        QCOMPARE(outcome->value, Status::authorizedWhenInUse);
    } else {
        QCOMPARE(rig.platform->promptCount(), 0);
        QCOMPARE(outcome->value, status);
    }
}

// One permission call and two fixes wait on the same prompt, and after the answer the two fixes go
// on to share one position request as well.
void TestLocationManager::concurrentCallsShareOnePrompt() {
    Rig rig(Status::notDetermined);
    auto permission = startOutcome(rig.manager->requestPermission());
    auto first = rig.fix();
    auto second = rig.fix();
    QCOMPARE(rig.platform->promptCount(), 1);

    rig.platform->changeAuthorization(Status::authorizedWhenInUse);
    // The waiters resume from the event loop, so their progress is polled rather than checked
    // straight after the change.
    QTRY_VERIFY(permission->done);
    QCOMPARE(permission->value, Status::authorizedWhenInUse);
    QTRY_COMPARE(rig.platform->requestCount(), 1); // both fixes ride on one position request
    QVERIFY(!first->done && !second->done);

    rig.platform->deliver(at(3, 4));
    QTRY_VERIFY(first->done && second->done);
    QCOMPARE(first->value, at(3, 4));
    QCOMPARE(second->value, at(3, 4));
}

void TestLocationManager::positionEndsTheWait_data() {
    QTest::addColumn<double>("accuracy");
    // Negative means the platform answers inside requestLocation; otherwise a timer delivers the
    // position after that many milliseconds. The 450 ms row stays below the 600 ms limit the test
    // gives its request.
    QTest::addColumn<int>("delayMs");
    // No accuracy or age is judged: an invalid accuracy is a fix like any other.
    QTest::newRow("answered inside the request") << 8.5 << -1;
    QTest::newRow("invalid accuracy") << -1.0 << -1;
    QTest::newRow("zero accuracy") << 0.0 << 0;
    QTest::newRow("late but within the limit") << 12.0 << 450;
}

void TestLocationManager::positionEndsTheWait() {
    QFETCH(double, accuracy);
    QFETCH(int, delayMs);
    Rig rig(Status::authorizedWhenInUse);
    const Position here = at(12.9716, 77.5946, accuracy);
    // The timer is armed before the request, yet even a delay of 0 fires only when the event loop
    // runs, so the position comes after currentFix has asked. With the platform as its context
    // object, the call is dropped if the rig is destroyed first.
    if (delayMs < 0)
        rig.platform->answerRequestsWith(here);
    else
        QTimer::singleShot(delayMs, rig.platform,
                           [platform = rig.platform, here] { platform->deliver(here); });

    auto outcome = rig.fix(600ms);
    QTRY_VERIFY(outcome->done);
    QCOMPARE(outcome->error, std::nullopt);
    QCOMPARE(outcome->value, here);
    QCOMPARE(rig.manager->lastFix(), here);
}

// A caller whose limit has passed is finished for good, but the manager still takes in what the
// platform reports later.
void TestLocationManager::limitPassingFailsWithTimeoutAndLatePositionOnlyUpdatesLastFix() {
    Rig rig(Status::authorizedWhenInUse);
    auto outcome = rig.fix(100ms);
    QTRY_VERIFY(outcome->done);
    QCOMPARE(outcome->error, Kind::timeout);
    QVERIFY(!rig.manager->lastFix());

    QSignalSpy fixChanged(rig.manager.get(), &LocationManager::lastFixChanged);
    rig.platform->deliver(at(5, 6));
    // Waiting for the signal shows that the late position has been handled, so the checks below
    // really look at the outcome after its arrival.
    QTRY_COMPARE(fixChanged.count(), 1);
    QCOMPARE(rig.manager->lastFix(), at(5, 6));
    QCOMPARE(outcome->error, Kind::timeout);
    QVERIFY(!outcome->value);

    // Ready for the next request.
    auto next = rig.fix();
    rig.platform->deliver(at(7, 8));
    QTRY_VERIFY(next->done);
    QCOMPARE(next->value, at(7, 8));
}

void TestLocationManager::lastPositionOfABatchWins() {
    Rig rig(Status::authorizedWhenInUse);
    QSignalSpy fixChanged(rig.manager.get(), &LocationManager::lastFixChanged);
    auto outcome = rig.fix();
    // Three positions in one report: the last becomes both the result and lastFix, and a single
    // signal follows, not one for each position.
    rig.platform->deliver({at(1, 1), at(2, 2), at(3, 3)});
    QTRY_VERIFY(outcome->done);
    QCOMPARE(outcome->value, at(3, 3));
    QCOMPARE(rig.manager->lastFix(), at(3, 3));
    QCOMPARE(fixChanged.count(), 1);

    // A repeat of the same position is still an assignment, and observers hear of it.
    rig.platform->deliver(at(3, 3));
    QTRY_COMPARE(fixChanged.count(), 2);
}

// An empty report must neither end the wait, nor clear or announce lastFix, nor stop the limit
// from running out.
void TestLocationManager::emptyBatchChangesNothing() {
    Rig rig(Status::authorizedWhenInUse);
    QSignalSpy fixChanged(rig.manager.get(), &LocationManager::lastFixChanged);
    auto outcome = rig.fix(300ms);
    rig.platform->deliver(QList<Position>{});
    // Gives the queued report time to be handled while staying well under the 300 ms limit, so an
    // outcome done at this point would have been ended by the empty batch and not by the timer.
    QTest::qWait(50);
    QVERIFY(!outcome->done);
    QCOMPARE(fixChanged.count(), 0);
    QVERIFY(!rig.manager->lastFix());
    // The timer kept running.
    QTRY_VERIFY(outcome->done);
    QCOMPARE(outcome->error, Kind::timeout);
}

// `denied` goes to the platform's fail(), and `pending` tells whether a fix is waiting when the
// error comes in. The idle rows leave `expected` empty and do not compare it.
void TestLocationManager::platformErrors_data() {
    QTest::addColumn<bool>("denied");
    QTest::addColumn<bool>("pending");
    QTest::addColumn<std::optional<Kind>>("expected");
    QTest::newRow("denied while waiting") << true << true << std::optional(Kind::denied);
    QTest::newRow("other while waiting") << false << true << std::optional(Kind::unavailable);
    QTest::newRow("denied while idle") << true << false << std::optional<Kind>();
    QTest::newRow("other while idle") << false << false << std::optional<Kind>();
}

// An error ends only the fix that waits for it. Even a denied error leaves authorization() as it
// was, since that follows the platform's permission reports.
void TestLocationManager::platformErrors() {
    QFETCH(bool, denied);
    QFETCH(bool, pending);
    QFETCH(std::optional<Kind>, expected);
    Rig rig(Status::authorizedWhenInUse);
    // An earlier fix, so there is state that must survive.
    rig.platform->answerRequestsWith(at(9, 9));
    auto earlier = rig.fix();
    QTRY_VERIFY(earlier->done);
    // Turns the scripted answer off, so that the next request stays open until fail() ends it.
    rig.platform->answerNothing();

    // The spies come after the earlier fix, so its signal is not counted and the expected counts
    // below are 0.
    QSignalSpy fixChanged(rig.manager.get(), &LocationManager::lastFixChanged);
    QSignalSpy authChanged(rig.manager.get(), &LocationManager::authorizationChanged);
    std::shared_ptr<Outcome<Position>> outcome;
    if (pending)
        outcome = rig.fix();
    rig.platform->fail(denied);
    if (pending) {
        QTRY_VERIFY(outcome->done);
        QCOMPARE(outcome->error, expected);
    } else {
        // Idle, there is no outcome to wait for. The loop runs briefly so the queued error has
        // been handled before the checks that nothing moved.
        QTest::qWait(20);
    }
    // Nothing else moves: the error carries no position and no permission change.
    QCOMPARE(fixChanged.count(), 0);
    QCOMPARE(authChanged.count(), 0);
    QCOMPARE(rig.manager->lastFix(), at(9, 9));
    QCOMPARE(rig.manager->authorization(), Status::authorizedWhenInUse);

    // And the next request is served normally.
    auto next = rig.fix();
    rig.platform->deliver(at(4, 4));
    QTRY_VERIFY(next->done);
    QCOMPARE(next->value, at(4, 4));
}

// How the first request ends before its limit; each way must also put its timer out of action.
void TestLocationManager::earlierTimerNeverFailsALaterRequest_data() {
    QTest::addColumn<QString>("firstEndsBy");
    QTest::newRow("position") << u"position"_qs;
    QTest::newRow("platform error") << u"error"_qs;
    QTest::newRow("denied error") << u"denied"_qs;
}

// The first request has a 150 ms limit but ends early, and the second starts at once with a roomy
// one. If the first timer still acted, it would end the second at about 150 ms, which the check
// after 400 ms would show.
void TestLocationManager::earlierTimerNeverFailsALaterRequest() {
    QFETCH(QString, firstEndsBy);
    Rig rig(Status::authorizedWhenInUse);
    auto first = rig.fix(150ms);
    if (firstEndsBy == u"position")
        rig.platform->deliver(at(1, 1));
    else
        rig.platform->fail(firstEndsBy == u"denied");
    QTRY_VERIFY(first->done);

    auto second = rig.fix(roomy);
    // The first request is over, so this one does not join it but asks the platform again.
    QCOMPARE(rig.platform->requestCount(), 2);
    QTest::qWait(400); // well past the first request's limit
    QVERIFY(!second->done);

    rig.platform->deliver(at(2, 2));
    QTRY_VERIFY(second->done);
    QCOMPARE(second->value, at(2, 2));
}

// While a fix is pending, another call adds a waiter instead of asking the platform again, and one
// delivery answers both waiters. Joining stops once that fix has ended.
void TestLocationManager::secondRequestJoinsThePendingFix() {
    Rig rig(Status::authorizedWhenInUse);
    auto first = rig.fix();
    auto second = rig.fix();
    QCOMPARE(rig.platform->requestCount(), 1);

    rig.platform->deliver(at(6, 7));
    QTRY_VERIFY(first->done && second->done);
    QCOMPARE(first->value, at(6, 7));
    QCOMPARE(second->value, at(6, 7));

    // Once it has ended, a new call starts a new request.
    auto third = rig.fix();
    QCOMPARE(rig.platform->requestCount(), 2);
    rig.platform->fail(false);
    QTRY_VERIFY(third->done);
    QCOMPARE(third->error, Kind::unavailable);
}

// The first caller's limit ends only the first caller: the one that joined later waits out its
// own, on the same platform request.
void TestLocationManager::joinedRequestKeepsItsOwnLimit() {
    Rig rig(Status::authorizedWhenInUse);
    auto first = rig.fix(150ms);
    auto second = rig.fix(roomy);
    QTRY_VERIFY(first->done);
    QCOMPARE(first->error, Kind::timeout);
    QVERIFY(!second->done);

    rig.platform->deliver(at(3, 4));
    QTRY_VERIFY(second->done);
    QCOMPARE(second->value, at(3, 4));
    // The first caller's timeout must not have led to a second request; the later caller was
    // served by the one already open.
    QCOMPARE(rig.platform->requestCount(), 1);
}

// Queuing lets the platform report in the middle of a call from the manager, such as
// requestLocation, without running the manager's handling inside that call. No fix is pending
// here, so the test also shows that an unrequested position reaches lastFix.
void TestLocationManager::reportsAreHandledAsQueuedJobs() {
    Rig rig(Status::authorizedWhenInUse);
    QSignalSpy fixChanged(rig.manager.get(), &LocationManager::lastFixChanged);
    QSignalSpy authChanged(rig.manager.get(), &LocationManager::authorizationChanged);
    rig.platform->deliver(at(1, 2));
    rig.platform->changeAuthorization(Status::denied);
    // Nothing has happened inside the platform's own call...
    QCOMPARE(fixChanged.count(), 0);
    QCOMPARE(authChanged.count(), 0);
    QVERIFY(!rig.manager->lastFix());
    QCOMPARE(rig.manager->authorization(), Status::authorizedWhenInUse);
    // ...only once the event loop runs the jobs.
    QTRY_COMPARE(fixChanged.count(), 1);
    QTRY_COMPARE(authChanged.count(), 1);
    QCOMPARE(rig.manager->lastFix(), at(1, 2));
    QCOMPARE(rig.manager->authorization(), Status::denied);
}

void TestLocationManager::limitsThatAreNotPositiveExpireAtOnce_data() {
    QTest::addColumn<double>("seconds");
    QTest::newRow("zero") << 0.0;
    QTest::newRow("negative") << -3.0;
    // Compares false with everything, so a test such as `limit <= 0` would let it through and it
    // needs a case of its own.
    QTest::newRow("not a number") << std::nan("");
    QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity();
}

void TestLocationManager::limitsThatAreNotPositiveExpireAtOnce() {
    QFETCH(double, seconds);
    Rig rig(Status::authorizedWhenInUse);
    auto outcome = rig.fix(std::chrono::duration<double>(seconds));
    // The platform is asked even though the limit has already passed; only the caller's wait is
    // cut short.
    QCOMPARE(rig.platform->requestCount(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(outcome->done, 1000);
    QCOMPARE(outcome->error, Kind::timeout);
}

// Each row leaves something different unfinished when the manager goes: an open request, a queued
// report, a running timer or an open prompt. All of them must end in the same error.
void TestLocationManager::destroyedWhileAFixIsPending_data() {
    QTest::addColumn<Status>("status");
    QTest::addColumn<bool>("answerInsideRequest");
    QTest::addColumn<int>("limitMs");
    QTest::newRow("waiting for a position") << Status::authorizedWhenInUse << false << 10000;
    QTest::newRow("position queued, not yet handled") << Status::authorizedWhenInUse << true << 10000;
    QTest::newRow("timer fires after the end") << Status::authorizedWhenInUse << false << 30;
    QTest::newRow("waiting for the prompt") << Status::notDetermined << false << 10000;
}

// Both the caller that started the fix and the one that joined it must be released when the
// manager is destroyed; otherwise they would wait forever.
void TestLocationManager::destroyedWhileAFixIsPending() {
    QFETCH(Status, status);
    QFETCH(bool, answerInsideRequest);
    QFETCH(int, limitMs);
    Rig rig(status);
    if (answerInsideRequest)
        rig.platform->answerRequestsWith(at(1, 1));
    auto outcome = rig.fix(std::chrono::milliseconds(limitMs));
    auto joined = rig.fix(std::chrono::milliseconds(limitMs));
    // Holds in the answered row as well: its position is queued, and no event has run yet.
    QVERIFY(!outcome->done);

    // Takes the platform with it. In the answered row the queued position is then too late, and
    // the callers get unavailable instead of a value.
    rig.manager.reset();
    QVERIFY(!outcome->done); // waiters resume from the event loop, not inside the destructor
    QTRY_VERIFY(outcome->done && joined->done);
    QCOMPARE(outcome->error, Kind::unavailable);
    QCOMPARE(joined->error, Kind::unavailable);
    // The 30 ms row waits 90 ms, past the moment its timer would have fired; the rows with a 10
    // second limit wait only 10 ms.
    QTest::qWait(limitMs < 1000 ? 3 * limitMs : 10); // let a stray timer fire into nothing
}

// Where a pending fix ends in an error, a permission call ends with a value: the state as last
// known, here still undetermined.
void TestLocationManager::destroyedWhileThePromptIsOpen() {
    Rig rig(Status::notDetermined);
    auto outcome = startOutcome(rig.manager->requestPermission());
    QCOMPARE(rig.platform->promptCount(), 1);
    rig.manager.reset();
    QTRY_VERIFY(outcome->done);
    QCOMPARE(outcome->value, Status::notDetermined);
}

void TestLocationManager::defaultConstructionUsesTheInstalledFactory() {
    ScriptedPositionPlatform* made = nullptr;
    // The factory writes to a local variable through a reference, so it has to be cleared before
    // this function ends; a manager constructed by default later would otherwise write to a dead
    // variable.
    LocationManager::setPlatformFactory([&made] {
        auto fake = std::make_unique<ScriptedPositionPlatform>(Status::restricted);
        made = fake.get();
        return fake;
    });
    {
        LocationManager manager;
        QVERIFY(made);
        QCOMPARE(manager.authorization(), Status::restricted);
    }
    // An empty factory brings back the platform the build chose.
    LocationManager::setPlatformFactory({});
    // Reset so that a factory still in use would show itself by setting it again.
    made = nullptr;
    LocationManager manager;
    QVERIFY(!made);
}

void TestLocationManager::errorSentences_data() {
    QTest::addColumn<Kind>("kind");
    // The numbers are part of the check, so the order of the enum cannot change unnoticed.
    QTest::addColumn<int>("rawValue");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("denied") << Kind::denied << 0
                            << u"Location permission is off. Enable it in Settings to mark attendance."_qs;
    QTest::newRow("timeout") << Kind::timeout << 1
                             << u"Couldn't get a GPS fix. Move to open sky and try again."_qs;
    QTest::newRow("unavailable") << Kind::unavailable << 2 << u"Location is unavailable right now."_qs;
}

void TestLocationManager::errorSentences() {
    QFETCH(Kind, kind);
    QFETCH(int, rawValue);
    QFETCH(QString, sentence);
    QCOMPARE(static_cast<int>(kind), rawValue);
    // Throwing and catching by the base class checks that the sentence survives without knowledge
    // of the concrete type, and that what() holds the same text as UTF-8.
    try {
        throw LocationError(kind);
    } catch (const UserFacingError& error) { // caught as any error the app shows
        QCOMPARE(error.errorDescription(), sentence);
        QCOMPARE(QString::fromUtf8(error.what()), sentence);
    }
}

// Queued reports and limits need a running event loop but no display, so a core application is
// enough.
QTEST_GUILESS_MAIN(TestLocationManager)
#include "tst_locationmanager.moc"
