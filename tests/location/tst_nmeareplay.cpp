/*
 * Feeds NMEA logs, recorded, built by hand or garbled, to NmeaReplayPlatform and checks which
 * positions come out, at what time and with what accuracy. Some tests ask the platform directly
 * through request(), which gathers the answers given inside each call; others go through
 * LocationManager, where the same answers arrive from the event loop. The platform keeps its place
 * in the log, so repeated requests walk through the fixes and then repeat the last one. A log
 * without a usable fix gives no answer, which the manager turns into a timeout.
 */
#include "locationmanager.h"
#include "nmeareplayplatform.h"
#include "outcome.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <numbers>

using namespace std::chrono_literals;

namespace {

const QString logDir = QStringLiteral(ORVANE_TEST_NMEA_DIR);

// The demo office "Head Office" and its radius.
constexpr double officeLatitude = 52.3731;
constexpr double officeLongitude = 4.8922;
constexpr double officeRadius = 150.0;

// Great-circle distance by the haversine formula, on a sphere of the earth's mean radius. `h` is
// the squared sine of half the angle between the points, which keeps its precision over the short
// distances used here. A difference of 0.001 degrees of latitude gives about 111 m.
double metresBetween(double lat1, double lon1, double lat2, double lon2) {
    constexpr double earthRadius = 6371008.8;
    const double toRad = std::numbers::pi / 180.0;
    const double dLat = (lat2 - lat1) * toRad;
    const double dLon = (lon2 - lon1) * toRad;
    const double h = std::pow(std::sin(dLat / 2), 2) +
                     std::cos(lat1 * toRad) * std::cos(lat2 * toRad) * std::pow(std::sin(dLon / 2), 2);
    return 2 * earthRadius * std::asin(std::sqrt(h));
}

double fromOffice(const Position& p) {
    return metresBetween(officeLatitude, officeLongitude, p.latitude, p.longitude);
}

// Ends the program when the log cannot be read: QVERIFY cannot be used in a function that returns
// a value, and an empty log would look like a valid case with no fixes.
QByteArray readLog(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

// A sentence with its checksum.
QByteArray nmea(const QByteArray& body) {
    // The checksum is the XOR of the bytes between `$` and `*`, written as two upper-case hex
    // digits. The padding matters for small sums: 10 becomes "a", then "0a", then "0A".
    unsigned char sum = 0;
    for (char c : body)
        sum ^= static_cast<unsigned char>(c);
    return "$" + body + "*" + QByteArray::number(sum, 16).rightJustified(2, '0').toUpper() + "\r\n";
}

// Asks `count` times and returns what came back, checking that each request answered at most
// one position, inside the call.
QList<Position> request(PositionPlatform& platform, int count) {
    // The spy records a signal as it is emitted, so an answer given inside requestLocation is
    // there when the call returns, without an event loop. Requests without an answer add nothing,
    // so the list can be shorter than `count`.
    QSignalSpy spy(&platform, &PositionPlatform::locationsUpdated);
    QList<Position> positions;
    for (int i = 0; i < count; ++i) {
        // The count before the call is also the index of the signal that call may add.
        const qsizetype before = spy.count();
        platform.requestLocation();
        if (spy.count() == before)
            continue;
        const auto batch = spy.at(before).at(0).value<QList<Position>>();
        // Also guards batch.first() below against an empty batch.
        if (spy.count() != before + 1 || batch.size() != 1)
            qFatal("a request answered more than one position");
        positions.append(batch.first());
    }
    return positions;
}

} // namespace

// Tests do not share a platform, because asking one moves its place in the log.
class TestNmeaReplay : public QObject {
    Q_OBJECT

private slots:
    void demoWalkGoesFromOutsideToInside();
    void demoWalkThroughTheManager();
    void buildFlavourReplaysTheConfiguredLog();
    void recordedReceiverGivesItsFix();
    void logsWithoutAFixNeverAnswer_data();
    void logsWithoutAFixNeverAnswer();
    void coldBootWithGarbageGivesOnlyRealFixes();
    void accuracyComesFromGstOnly_data();
    void accuracyComesFromGstOnly();
    void voidSentencesVetoTheEpoch_data();
    void voidSentencesVetoTheEpoch();
    void permissionIsAlwaysGranted();
};

// The office radius of 150 m lies between the first two fixes, at about 320 m and 90 m, so the
// walk crosses the boundary between the first request and the second.
void TestNmeaReplay::demoWalkGoesFromOutsideToInside() {
    NmeaReplayPlatform platform(readLog(QStringLiteral(ORVANE_DEMO_WALK_LOG)));
    const QList<Position> walk = request(platform, 10);
    QCOMPARE(walk.size(), 10); // every request answers

    QVERIFY2(std::abs(fromOffice(walk[0]) - 320) < 15, qPrintable(QString::number(fromOffice(walk[0]))));
    QVERIFY(fromOffice(walk[0]) > officeRadius);
    QVERIFY2(std::abs(fromOffice(walk[1]) - 90) < 10, qPrintable(QString::number(fromOffice(walk[1]))));
    QVERIFY(fromOffice(walk[1]) < officeRadius);
    // The 1 cm of slack absorbs rounding in the distances, and repeated fixes at the end of the
    // log pass as equal.
    for (qsizetype i = 2; i < walk.size(); ++i)
        QVERIFY(fromOffice(walk[i]) <= fromOffice(walk[i - 1]) + 0.01);
    QVERIFY(fromOffice(walk.last()) < 12);

    // One second apart, with the receiver's own accuracy.
    QCOMPARE(walk[0].timestamp, QDateTime(QDate(2025, 3, 14), QTime(8, 55), Qt::UTC));
    QCOMPARE(walk[1].timestamp, walk[0].timestamp.addSecs(1));
    QCOMPARE(walk[0].horizontalAccuracy, 16.0);

    // Exhausted: the last fix again, unchanged.
    QCOMPARE(walk[9], walk[8]);
    QCOMPARE(walk[8], walk[7]);
    // The walk still moves at this step, so the equal fixes above come from the end of the log and
    // not from a replay that got stuck early.
    QVERIFY(walk[6] != walk[5]);
}

void TestNmeaReplay::demoWalkThroughTheManager() {
    LocationManager manager(
        std::make_unique<NmeaReplayPlatform>(readLog(QStringLiteral(ORVANE_DEMO_WALK_LOG))));
    QCOMPARE(manager.authorization(), AuthorizationStatus::authorizedWhenInUse);

    auto first = startOutcome(manager.currentFix(2s));
    QVERIFY(!manager.lastFix()); // answered inside the request, handled from the event loop
    QTRY_VERIFY(first->done);
    QVERIFY(first->value);
    QVERIFY(fromOffice(*first->value) > officeRadius);

    // A second request moves the replay one fix on, which turns outside into inside.
    auto refresh = startOutcome(manager.currentFix(2s));
    QTRY_VERIFY(refresh->done);
    QVERIFY(refresh->value);
    QVERIFY(fromOffice(*refresh->value) < officeRadius);
    QCOMPARE(manager.lastFix(), refresh->value);
}

void TestNmeaReplay::buildFlavourReplaysTheConfiguredLog() {
#if ORVANE_POSITION_SOURCE_NMEA
    // Removes an installed factory, so that the default constructor picks the platform of the
    // build.
    LocationManager::setPlatformFactory({});
    LocationManager manager; // the build's own platform, reading the embedded log
    QCOMPARE(manager.authorization(), AuthorizationStatus::authorizedWhenInUse);
    // A second replay of the same log gives the expected fixes. It has its own place in the log,
    // so both start at the beginning and can be compared one by one.
    NmeaReplayPlatform configured(readLog(QStringLiteral(ORVANE_NMEA_LOG)));
    const QList<Position> expected = request(configured, 2);
    QVERIFY(!expected.isEmpty());
    for (const Position& want : expected) {
        auto outcome = startOutcome(manager.currentFix(2s));
        QTRY_VERIFY(outcome->done);
        QCOMPARE(outcome->value, want);
    }
#else
    QSKIP("this build uses Qt Positioning");
#endif
}

void TestNmeaReplay::recordedReceiverGivesItsFix() {
    // A GlobalSat BU-353-S4 in Hamilton, New Zealand; its log carries no accuracy.
    NmeaReplayPlatform platform(readLog(logDir + u"/bu353s4.log"_qs));
    const QList<Position> fixes = request(platform, 3);
    QCOMPARE(fixes.size(), 3);
    for (const Position& fix : fixes) {
        QVERIFY(fix.latitude > -37.80 && fix.latitude < -37.77);
        QVERIFY(fix.longitude > 175.30 && fix.longitude < 175.33);
        // -1 stands for an unknown accuracy; the fix itself still counts.
        QCOMPARE(fix.horizontalAccuracy, -1.0);
    }
    QCOMPARE(fixes[0].timestamp, QDateTime(QDate(2014, 12, 31), QTime(3, 7, 19), Qt::UTC));
    QCOMPARE(fixes[1].timestamp, fixes[0].timestamp.addSecs(1));
}

void TestNmeaReplay::logsWithoutAFixNeverAnswer_data() {
    QTest::addColumn<QByteArray>("log");
    // A Garmin Geko in demo mode: void RMC, GGA quality 8 (simulated).
    QTest::newRow("void fixes only") << readLog(logDir + u"/garmin-geko201.log"_qs);
    QTest::newRow("empty") << QByteArray();
    // Cut-off sentences, control bytes, stray dollar signs and a checksum that is not hex must be
    // skipped without ending the replay in an error.
    QTest::newRow("garbage") << QByteArray("$GPRMC,12\r\n\x01\x02\xff garbage\r\n$$$,*,*ZZ\r\n*\r\n$\r\n");
    // Found by fuzzing: a second field Qt reads as not-a-number once went into an integer conversion.
    QTest::newRow("time with a NaN second")
        << nmea("GPGGA,1234nan,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,") +
               nmea("GPRMC,1234nan,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W");
}

// In the row with the NaN second both sentences have correct checksums, so it is the time field
// that must rule them out.
void TestNmeaReplay::logsWithoutAFixNeverAnswer() {
    QFETCH(QByteArray, log);
    NmeaReplayPlatform platform(log);
    QVERIFY(request(platform, 30).isEmpty());

    // A fresh replay, as the first has been read through. The platform stays silent, so the
    // manager's own 100 ms limit ends the call.
    LocationManager manager(std::make_unique<NmeaReplayPlatform>(log));
    auto outcome = startOutcome(manager.currentFix(100ms));
    QTRY_VERIFY(outcome->done);
    QCOMPARE(outcome->error, LocationError::timeout);
}

void TestNmeaReplay::coldBootWithGarbageGivesOnlyRealFixes() {
    // A receiver restarted after a week-number rollover: truncated and merged sentences, NUL
    // bytes, void fixes at 0,0 with garbage dates. Only the fix before the reboot is real.
    NmeaReplayPlatform platform(readLog(logDir + u"/gp-320fw-2019-04-07-coldboot.log"_qs));
    const QList<Position> fixes = request(platform, 60);
    QVERIFY(!fixes.isEmpty());
    for (const Position& fix : fixes) {
        // A void fix at 0,0 would be thousands of kilometres from this point, so one that slipped
        // through fails clearly.
        QVERIFY2(metresBetween(48.1500, 11.5847, fix.latitude, fix.longitude) < 50,
                 qPrintable(u"%1, %2"_qs.arg(fix.latitude).arg(fix.longitude)));
        QCOMPARE(fix.timestamp.date(), QDate(2019, 4, 7));
    }
}

// Accuracy is the root of the summed squares of the latitude and longitude errors in GST: 3 and 4
// give 5, 6 and 8 give 10. GST may come before or after the RMC but must carry the same time, so
// 10:14:59 does not count for 10:15:00. The HDOP in GGA is not turned into an accuracy.
void TestNmeaReplay::accuracyComesFromGstOnly_data() {
    const QByteArray rmc = nmea("GPRMC,101500.00,A,5222.38158,N,00453.52693,E,0.00,0.0,140325,,,A");
    const QByteArray gga = nmea("GPGGA,101500.00,5222.38158,N,00453.52693,E,1,10,0.9,2.0,M,47.0,M,,");
    QTest::addColumn<QByteArray>("epoch");
    QTest::addColumn<double>("accuracy");
    QTest::newRow("lat 3, lon 4") << gga + nmea("GPGST,101500.00,5.0,4.0,3.0,90.0,3.0,4.0,7.5") + rmc << 5.0;
    QTest::newRow("after the RMC") << rmc + nmea("GNGST,101500.00,5.0,4.0,3.0,90.0,6.0,8.0,7.5") << 10.0;
    QTest::newRow("zero is no accuracy") << rmc + nmea("GPGST,101500.00,0,0,0,0,0.0,0.0,0") << -1.0;
    QTest::newRow("HDOP only") << gga + rmc << -1.0;
    QByteArray corrupted = nmea("GPGST,101500.00,5.0,4.0,3.0,90.0,3.0,4.0,7.5");
    // Changes a value but keeps the old checksum. If the sentence were accepted, 3 and 9 would
    // give about 9.5 instead of -1.
    corrupted.replace("3.0,4.0,7.5", "3.0,9.0,7.5");
    QTest::newRow("GST with a bad checksum") << rmc + corrupted << -1.0;
    QTest::newRow("GST of another second")
        << rmc + nmea("GPGST,101459.00,5.0,4.0,3.0,90.0,3.0,4.0,7.5") << -1.0;
}

void TestNmeaReplay::accuracyComesFromGstOnly() {
    QFETCH(QByteArray, epoch);
    QFETCH(double, accuracy);
    NmeaReplayPlatform platform(epoch);
    const QList<Position> fixes = request(platform, 1);
    QCOMPARE(fixes.size(), 1);
    QCOMPARE(fixes[0].horizontalAccuracy, accuracy);
}

// An RMC marked `A` gives a fix and one marked `V` does not. The simulated GGA comes after a valid
// RMC and still cancels it, so the platform cannot answer at the RMC but has to read the rest of
// that moment's sentences first. A torn line is dropped and leaves the valid fix standing.
void TestNmeaReplay::voidSentencesVetoTheEpoch_data() {
    const QByteArray rmcValid = nmea("GPRMC,101500.00,A,5222.38158,N,00453.52693,E,0.00,0.0,140325,,,A");
    const QByteArray rmcVoid = nmea("GPRMC,101500.00,V,5222.38158,N,00453.52693,E,0.00,0.0,140325,,,N");
    QTest::addColumn<QByteArray>("epoch");
    QTest::addColumn<bool>("fix");
    QTest::newRow("valid RMC") << rmcValid << true;
    QTest::newRow("valid RMC, then VTG") << rmcValid + nmea("GPVTG,0.0,T,,M,0.0,N,0.0,K,A") << true;
    QTest::newRow("valid RMC, then a torn line")
        << rmcValid + QByteArray("$GPRMC,101500.00,A,52\r\n") << true;
    QTest::newRow("void RMC") << rmcVoid << false;
    QTest::newRow("void RMC, GSA without a fix") << rmcVoid + nmea("GPGSA,A,1,,,,,,,,,,,,,,,") << false;
    QTest::newRow("valid RMC, simulated GGA")
        << rmcValid + nmea("GPGGA,101500.00,5222.38158,N,00453.52693,E,8,09,2.0,2.0,M,47.0,M,,") << false;
}

void TestNmeaReplay::voidSentencesVetoTheEpoch() {
    QFETCH(QByteArray, epoch);
    QFETCH(bool, fix);
    NmeaReplayPlatform platform(epoch);
    QCOMPARE(request(platform, 1).size(), fix ? 1 : 0);
}

// The log is empty on purpose: permission does not depend on there being a fix to replay.
void TestNmeaReplay::permissionIsAlwaysGranted() {
    LocationManager manager(std::make_unique<NmeaReplayPlatform>(QByteArray()));
    auto permission = startOutcome(manager.requestPermission());
    QTRY_VERIFY(permission->done);
    QCOMPARE(permission->value, AuthorizationStatus::authorizedWhenInUse);
}

QTEST_GUILESS_MAIN(TestNmeaReplay)
#include "tst_nmeareplay.moc"
