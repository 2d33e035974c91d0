/*
 * Drives QtPositionPlatform, alone and beneath a LocationManager, with a position source that the
 * test scripts by hand, so real hardware and permissions play no part. The test keeps a raw
 * pointer to the source, pushes positions or errors into it and counts the requests it receives.
 * The platform turns those reports into its failed, locationsUpdated and authorizationChanged
 * signals, which are read through spies, or through the outcome of a currentFix when a manager
 * sits on top. Platform signals are checked straight after the call, while manager outcomes settle
 * through the event loop and are waited for with the QTRY macros. A fix has to be started before
 * the report meant to end it.
 */
#include "locationmanager.h"
#include "outcome.h"
#include "qtpositionplatform.h"

#include <QElapsedTimer>
#include <QGeoCoordinate>
#include <QGeoPositionInfoSource>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

// Registers the enum with the meta-type system, through which the status column of
// errorsAreToldApart carries it.
Q_DECLARE_METATYPE(AuthorizationStatus)

using namespace std::chrono_literals;

namespace {

// Stands in for a Qt Positioning backend: reports what the test says.
class ScriptedGeoSource : public QGeoPositionInfoSource {
public:
    // Starts without a parent, so the parent checked in aSourceIsPermissionWhileInUse can only
    // have been set by the platform.
    ScriptedGeoSource() : QGeoPositionInfoSource(nullptr) {}

    // An invalid position: there is no cached fix to fall back on, so positions reach the platform
    // only through report().
    QGeoPositionInfo lastKnownPosition(bool = false) const override { return {}; }
    PositioningMethods supportedPositioningMethods() const override { return AllPositioningMethods; }
    int minimumUpdateInterval() const override { return 0; }
    Error error() const override { return m_error; }
    void startUpdates() override { ++starts; }
    void stopUpdates() override {}
    // Counts the call and drops the timeout argument. No timer runs here, so a request stays open
    // until the test reports something, and any timeout seen by a manager is the manager's own.
    void requestUpdate(int = 0) override { ++requests; }

    void report(const QGeoPositionInfo& info) { emit positionUpdated(info); }
    // Stores the error before emitting, so a slot that asks error() sees the same value as the
    // signal argument.
    void reportError(Error error) {
        m_error = error;
        emit errorOccurred(error);
    }

    int requests = 0;
    int starts = 0;

private:
    Error m_error = NoError;
};

// Builds a position with a fixed time, 14 March 2025 09:00 UTC, which
// positionsKeepCoordinateTimeAndAccuracy expects back unchanged.
QGeoPositionInfo info(double latitude, double longitude, std::optional<double> accuracy) {
    QGeoPositionInfo result(QGeoCoordinate(latitude, longitude),
                            QDateTime(QDate(2025, 3, 14), QTime(9, 0), Qt::UTC));
    // Without a value the attribute is left off altogether, which is a different input from an
    // attribute holding NaN or a negative number.
    if (accuracy)
        result.setAttribute(QGeoPositionInfo::HorizontalAccuracy, *accuracy);
    return result;
}

} // namespace

class TestQtPositionPlatform : public QObject {
    Q_OBJECT

private slots:
    void noSourceIsRestricted();
    void aSourceIsPermissionWhileInUse();
    // Qt Test calls a _data slot first, then runs the slot of the same name once for each row it
    // added.
    void errorsAreToldApart_data();
    void errorsAreToldApart();
    void aPositionAfterARefusalRestoresPermission();
    void positionsKeepCoordinateTimeAndAccuracy_data();
    void positionsKeepCoordinateTimeAndAccuracy();
    void refusalFailsThePendingFixAsDenied();
    void refusalIsRecheckedOnTheNextRequest_data();
    void refusalIsRecheckedOnTheNextRequest();
    void joinedFixGetsItsOwnFullLimit_data();
    void joinedFixGetsItsOwnFullLimit();
};

void TestQtPositionPlatform::noSourceIsRestricted() {
    QtPositionPlatform platform(nullptr);
    QCOMPARE(platform.authorizationStatus(), AuthorizationStatus::restricted);
    QSignalSpy failed(&platform, &PositionPlatform::failed);
    platform.requestLocation();
    // Counted without running the event loop: the failure is emitted inside requestLocation
    // itself.
    QCOMPARE(failed.count(), 1);
    // The first argument is the denied flag. Having no source does not count as a refusal here,
    // although the manager below reports denied for the same situation because the status is
    // restricted.
    QCOMPARE(failed.at(0).at(0).toBool(), false);

    // The manager never gets as far as a position request.
    LocationManager manager(std::make_unique<QtPositionPlatform>(nullptr));
    auto outcome = startOutcome(manager.currentFix(1s));
    QTRY_VERIFY(outcome->done);
    QCOMPARE(outcome->error, LocationError::denied);
}

void TestQtPositionPlatform::aSourceIsPermissionWhileInUse() {
    // Has to live on the heap: the platform becomes its parent, as checked below, and a QObject
    // parent deletes its children.
    auto* source = new ScriptedGeoSource;
    QtPositionPlatform platform(source);
    QCOMPARE(platform.authorizationStatus(), AuthorizationStatus::authorizedWhenInUse);
    QCOMPARE(source->preferredPositioningMethods(), QGeoPositionInfoSource::AllPositioningMethods);
    QCOMPARE(source->parent(), &platform);

    QSignalSpy changed(&platform, &PositionPlatform::authorizationChanged);
    platform.requestWhenInUseAuthorization(); // nothing to ask; the current state is the answer
    // The signal is emitted although the status has not changed, so whoever waits for the answer
    // to the request gets one.
    QCOMPARE(changed.count(), 1);

    platform.requestLocation();
    QCOMPARE(source->requests, 1);
    QCOMPARE(source->starts, 0); // one-shot requests, never continuous tracking
}

void TestQtPositionPlatform::errorsAreToldApart_data() {
    QTest::addColumn<QGeoPositionInfoSource::Error>("error");
    QTest::addColumn<bool>("denied");
    QTest::addColumn<AuthorizationStatus>("status");
    // AccessError is the one row that counts as a refusal and changes the status. The other
    // failures say nothing about permission and leave it as it was.
    QTest::newRow("access") << QGeoPositionInfoSource::AccessError << true << AuthorizationStatus::denied;
    QTest::newRow("closed") << QGeoPositionInfoSource::ClosedError << false
                            << AuthorizationStatus::authorizedWhenInUse;
    QTest::newRow("unknown") << QGeoPositionInfoSource::UnknownSourceError << false
                             << AuthorizationStatus::authorizedWhenInUse;
    QTest::newRow("timeout") << QGeoPositionInfoSource::UpdateTimeoutError << false
                             << AuthorizationStatus::authorizedWhenInUse;
}

void TestQtPositionPlatform::errorsAreToldApart() {
    QFETCH(QGeoPositionInfoSource::Error, error);
    QFETCH(bool, denied);
    QFETCH(AuthorizationStatus, status);
    auto* source = new ScriptedGeoSource;
    QtPositionPlatform platform(source);
    QSignalSpy failed(&platform, &PositionPlatform::failed);
    QSignalSpy changed(&platform, &PositionPlatform::authorizationChanged);

    // No request came before this, so an unsolicited error is passed on as well.
    source->reportError(error);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toBool(), denied);
    QVERIFY(!failed.at(0).at(1).toString().isEmpty());
    QCOMPARE(platform.authorizationStatus(), status);
    // One change for the refusal, none for the other rows, since their status stays
    // authorizedWhenInUse.
    QCOMPARE(changed.count(), denied ? 1 : 0);

    // NoError is not a failure and must leave the count at one.
    source->reportError(QGeoPositionInfoSource::NoError);
    QCOMPARE(failed.count(), 1);
}

void TestQtPositionPlatform::aPositionAfterARefusalRestoresPermission() {
    auto* source = new ScriptedGeoSource;
    QtPositionPlatform platform(source);
    source->reportError(QGeoPositionInfoSource::AccessError);
    QCOMPARE(platform.authorizationStatus(), AuthorizationStatus::denied);

    // The spies are created after the refusal, so its own status change is not counted and the
    // numbers below belong to the position alone.
    QSignalSpy changed(&platform, &PositionPlatform::authorizationChanged);
    QSignalSpy positions(&platform, &PositionPlatform::locationsUpdated);
    source->report(info(1, 2, 3.0));
    QCOMPARE(platform.authorizationStatus(), AuthorizationStatus::authorizedWhenInUse);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(positions.count(), 1);
}

// Accuracies that cannot be a radius, including exactly zero, all become -1; only 7.5 passes
// through.
void TestQtPositionPlatform::positionsKeepCoordinateTimeAndAccuracy_data() {
    QTest::addColumn<std::optional<double>>("reported");
    QTest::addColumn<double>("accuracy");
    QTest::newRow("known") << std::optional(7.5) << 7.5;
    QTest::newRow("absent") << std::optional<double>() << -1.0;
    QTest::newRow("not a number") << std::optional(std::nan("")) << -1.0;
    QTest::newRow("zero") << std::optional(0.0) << -1.0;
    QTest::newRow("negative") << std::optional(-4.0) << -1.0;
}

void TestQtPositionPlatform::positionsKeepCoordinateTimeAndAccuracy() {
    QFETCH(std::optional<double>, reported);
    QFETCH(double, accuracy);
    auto* source = new ScriptedGeoSource;
    QtPositionPlatform platform(source);
    QSignalSpy positions(&platform, &PositionPlatform::locationsUpdated);
    source->report(info(12.9716, 77.5946, reported));
    QCOMPARE(positions.count(), 1);
    // The signal carries a list; a single report yields a batch of one.
    const auto batch = positions.at(0).at(0).value<QList<Position>>();
    QCOMPARE(batch.size(), 1);
    QCOMPARE(batch[0].latitude, 12.9716);
    QCOMPARE(batch[0].longitude, 77.5946);
    QCOMPARE(batch[0].horizontalAccuracy, accuracy);
    QCOMPARE(batch[0].timestamp, QDateTime(QDate(2025, 3, 14), QTime(9, 0), Qt::UTC));
}

void TestQtPositionPlatform::refusalFailsThePendingFixAsDenied() {
    auto* source = new ScriptedGeoSource;
    LocationManager manager(std::make_unique<QtPositionPlatform>(source));
    auto outcome = startOutcome(manager.currentFix(5s));
    // The request has to be out before the error is reported, or there would be no pending fix to
    // fail.
    QCOMPARE(source->requests, 1);
    source->reportError(QGeoPositionInfoSource::AccessError);
    QTRY_VERIFY(outcome->done);
    // Denied rather than timeout shows that the refusal ended the fix, not the five-second limit.
    QCOMPARE(outcome->error, LocationError::denied);
    QCOMPARE(manager.authorization(), AuthorizationStatus::denied);
}

void TestQtPositionPlatform::refusalIsRecheckedOnTheNextRequest_data() {
    QTest::addColumn<QString>("recheckEndsBy");
    QTest::newRow("a position: access is back") << u"position"_qs;
    QTest::newRow("refused again") << u"refusal"_qs;
    QTest::newRow("another failure") << u"timeout"_qs;
}

// The user turns location back on after a refusal: the next fix asks the source again instead of
// failing on the remembered refusal.
void TestQtPositionPlatform::refusalIsRecheckedOnTheNextRequest() {
    QFETCH(QString, recheckEndsBy);
    auto* source = new ScriptedGeoSource;
    LocationManager manager(std::make_unique<QtPositionPlatform>(source));
    auto refused = startOutcome(manager.currentFix(5s));
    QCOMPARE(source->requests, 1);
    source->reportError(QGeoPositionInfoSource::AccessError);
    QTRY_VERIFY(refused->done);
    QCOMPARE(refused->error, LocationError::denied);
    QCOMPARE(manager.authorization(), AuthorizationStatus::denied);

    // Both fixes start before the source answers, so they can share the recheck.
    auto next = startOutcome(manager.currentFix(5s));
    auto joined = startOutcome(manager.currentFix(5s));
    QTRY_COMPARE(source->requests, 2); // one recheck for both callers
    if (recheckEndsBy == u"position") {
        // This position only answers the recheck. It restores the authorization, after which a
        // third request goes out for the fix itself.
        source->report(info(1, 2, 3.0));
        QTRY_COMPARE(manager.authorization(), AuthorizationStatus::authorizedWhenInUse);
        QTRY_COMPARE(source->requests, 3);
        source->report(info(5, 6, 4.0));
        QTRY_VERIFY(next->done && joined->done);
        QVERIFY(next->value);
        // Latitude 5 comes from the second report; a 1 here would mean that the recheck's position
        // had been handed out as the fix.
        QCOMPARE(next->value->latitude, 5.0);
        QCOMPARE(joined->value, next->value);
    } else {
        // A timeout during the recheck proves nothing about access, so the remembered refusal
        // stands: both callers get denied, and no third request follows.
        source->reportError(recheckEndsBy == u"refusal" ? QGeoPositionInfoSource::AccessError
                                                        : QGeoPositionInfoSource::UpdateTimeoutError);
        QTRY_VERIFY(next->done && joined->done);
        QCOMPARE(next->error, LocationError::denied);
        QCOMPARE(joined->error, LocationError::denied);
        QCOMPARE(manager.authorization(), AuthorizationStatus::denied);
        QCOMPARE(source->requests, 2);
    }
}

void TestQtPositionPlatform::joinedFixGetsItsOwnFullLimit_data() {
    QTest::addColumn<bool>("positionArrives");
    QTest::newRow("a position after the first limit") << true;
    QTest::newRow("nothing arrives") << false;
}

// A punch tapped well into a distance check joins its fix, with a limit of its own.
void TestQtPositionPlatform::joinedFixGetsItsOwnFullLimit() {
    QFETCH(bool, positionArrives);
    auto* source = new ScriptedGeoSource;
    LocationManager manager(std::make_unique<QtPositionPlatform>(source));
    QElapsedTimer clock;
    clock.start();
    // The check starts at 0 ms and may run until 1000; the punch starts at about 500 and may run
    // until about 1500.
    auto check = startOutcome(manager.currentFix(1s));
    QTest::qWait(500);
    auto punch = startOutcome(manager.currentFix(1s));
    // Still one request: the second fix joined the first instead of asking the source again.
    QCOMPARE(source->requests, 1);

    QTRY_VERIFY(check->done);
    QCOMPARE(check->error, LocationError::timeout);
    // At about 1000 ms the first limit has passed, and it must not take the joined fix down with
    // it.
    QVERIFY(!punch->done);
    if (positionArrives) {
        // Moves to about 1100 ms, past the first limit and well inside the second.
        QTest::qWait(100);
        source->report(info(7, 8, 9.0));
        QTRY_VERIFY(punch->done);
        QVERIFY(punch->value);
        QCOMPARE(punch->value->latitude, 7.0);
    } else {
        QTRY_VERIFY(punch->done);
        QCOMPARE(punch->error, LocationError::timeout);
        // A limit shared with the check would have ended the punch at about 1000 ms.
        QVERIFY2(clock.elapsed() >= 1500, qPrintable(QString::number(clock.elapsed())));
    }
    // The first timeout neither dropped the shared request nor caused a new one.
    QCOMPARE(source->requests, 1);
}

// Runs the tests under a QCoreApplication, which gives the QTRY waits an event loop without
// needing a display. The moc include below is required because the Q_OBJECT class is defined in a
// .cpp file.
QTEST_GUILESS_MAIN(TestQtPositionPlatform)
#include "tst_qtpositionplatform.moc"
