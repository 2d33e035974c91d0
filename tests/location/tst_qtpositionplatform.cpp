#include "locationmanager.h"
#include "outcome.h"
#include "qtpositionplatform.h"

#include <QGeoCoordinate>
#include <QGeoPositionInfoSource>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

Q_DECLARE_METATYPE(AuthorizationStatus)

using namespace std::chrono_literals;

namespace {

// Stands in for a Qt Positioning backend: reports what the test says.
class ScriptedGeoSource : public QGeoPositionInfoSource {
public:
    ScriptedGeoSource() : QGeoPositionInfoSource(nullptr) {}

    QGeoPositionInfo lastKnownPosition(bool = false) const override { return {}; }
    PositioningMethods supportedPositioningMethods() const override { return AllPositioningMethods; }
    int minimumUpdateInterval() const override { return 0; }
    Error error() const override { return m_error; }
    void startUpdates() override { ++starts; }
    void stopUpdates() override {}
    void requestUpdate(int = 0) override { ++requests; }

    void report(const QGeoPositionInfo& info) { emit positionUpdated(info); }
    void reportError(Error error) {
        m_error = error;
        emit errorOccurred(error);
    }

    int requests = 0;
    int starts = 0;

private:
    Error m_error = NoError;
};

QGeoPositionInfo info(double latitude, double longitude, std::optional<double> accuracy) {
    QGeoPositionInfo result(QGeoCoordinate(latitude, longitude),
                            QDateTime(QDate(2025, 3, 14), QTime(9, 0), Qt::UTC));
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
    void errorsAreToldApart_data();
    void errorsAreToldApart();
    void aPositionAfterARefusalRestoresPermission();
    void positionsKeepCoordinateTimeAndAccuracy_data();
    void positionsKeepCoordinateTimeAndAccuracy();
    void refusalFailsThePendingFixAsDenied();
};

void TestQtPositionPlatform::noSourceIsRestricted() {
    QtPositionPlatform platform(nullptr);
    QCOMPARE(platform.authorizationStatus(), AuthorizationStatus::restricted);
    QSignalSpy failed(&platform, &PositionPlatform::failed);
    platform.requestLocation();
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toBool(), false);

    // The manager never gets as far as a position request.
    LocationManager manager(std::make_unique<QtPositionPlatform>(nullptr));
    auto outcome = startOutcome(manager.currentFix(1s));
    QTRY_VERIFY(outcome->done);
    QCOMPARE(outcome->error, LocationError::denied);
}

void TestQtPositionPlatform::aSourceIsPermissionWhileInUse() {
    auto* source = new ScriptedGeoSource;
    QtPositionPlatform platform(source);
    QCOMPARE(platform.authorizationStatus(), AuthorizationStatus::authorizedWhenInUse);
    QCOMPARE(source->preferredPositioningMethods(), QGeoPositionInfoSource::AllPositioningMethods);
    QCOMPARE(source->parent(), &platform);

    QSignalSpy changed(&platform, &PositionPlatform::authorizationChanged);
    platform.requestWhenInUseAuthorization(); // nothing to ask; the current state is the answer
    QCOMPARE(changed.count(), 1);

    platform.requestLocation();
    QCOMPARE(source->requests, 1);
    QCOMPARE(source->starts, 0); // one-shot requests, never continuous tracking
}

void TestQtPositionPlatform::errorsAreToldApart_data() {
    QTest::addColumn<QGeoPositionInfoSource::Error>("error");
    QTest::addColumn<bool>("denied");
    QTest::addColumn<AuthorizationStatus>("status");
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

    source->reportError(error);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toBool(), denied);
    QVERIFY(!failed.at(0).at(1).toString().isEmpty());
    QCOMPARE(platform.authorizationStatus(), status);
    QCOMPARE(changed.count(), denied ? 1 : 0);

    source->reportError(QGeoPositionInfoSource::NoError);
    QCOMPARE(failed.count(), 1);
}

void TestQtPositionPlatform::aPositionAfterARefusalRestoresPermission() {
    auto* source = new ScriptedGeoSource;
    QtPositionPlatform platform(source);
    source->reportError(QGeoPositionInfoSource::AccessError);
    QCOMPARE(platform.authorizationStatus(), AuthorizationStatus::denied);

    QSignalSpy changed(&platform, &PositionPlatform::authorizationChanged);
    QSignalSpy positions(&platform, &PositionPlatform::locationsUpdated);
    source->report(info(1, 2, 3.0));
    QCOMPARE(platform.authorizationStatus(), AuthorizationStatus::authorizedWhenInUse);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(positions.count(), 1);
}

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
    QCOMPARE(source->requests, 1);
    source->reportError(QGeoPositionInfoSource::AccessError);
    QTRY_VERIFY(outcome->done);
    QCOMPARE(outcome->error, LocationError::denied);
    QCOMPARE(manager.authorization(), AuthorizationStatus::denied);
}

QTEST_GUILESS_MAIN(TestQtPositionPlatform)
#include "tst_qtpositionplatform.moc"
