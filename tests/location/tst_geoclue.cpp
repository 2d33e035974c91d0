// Qt Positioning's real GeoClue 2 plugin, through LocationManager, against a GeoClue service of
// the tests' own (geoclue/geoclue2.py, a python3-dbusmock template) on a private system bus.

#include "geoclueplatform.h"
#include "locationerror.h"
#include "locationmanager.h"
#include "outcome.h"
#include "presentation.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using Kind = LocationError::Kind;

namespace {

const QString appId = QStringLiteral(ORVANE_APP_ID);

// A bus that can start nothing: only what a test runs is on it.
const char* busConfig = "<busconfig>\n"
                        "  <type>system</type>\n"
                        "  <listen>unix:dir=%1</listen>\n"
                        "  <auth>EXTERNAL</auth>\n"
                        "  <policy context=\"default\">\n"
                        "    <allow user=\"*\"/>\n"
                        "    <allow own=\"*\"/>\n"
                        "    <allow send_destination=\"*\"/>\n"
                        "    <allow receive_sender=\"*\"/>\n"
                        "  </policy>\n"
                        "</busconfig>\n";

} // namespace

class TestGeoClue : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void aFixArrivesWithItsAccuracy();
    void theAgentsRefusalIsLocationOff();
    void anAbsentServiceIsUnavailable();
    void noFixEndsAtTheLimit();

private:
    // The service with the agent's rule and, optionally, the fix it sends after Start.
    void startService(const QString& allow, std::optional<std::array<double, 3>> fix);
    std::unique_ptr<LocationManager> manager() {
        return std::make_unique<LocationManager>(geoclue::makePlatform(appId));
    }

    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_service;
};

void TestGeoClue::initTestCase() {
    QVERIFY(m_dir.isValid());
    QFile config(m_dir.filePath(QStringLiteral("bus.conf")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(QString::fromLatin1(busConfig).arg(m_dir.path()).toUtf8());
    config.close();
    m_bus.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                 QStringLiteral("--config-file=") + config.fileName()});
    QVERIFY2(m_bus.waitForStarted(), "dbus-daemon did not start");
    QTRY_VERIFY_WITH_TIMEOUT(m_bus.canReadLine(), 10000);
    const QByteArray address = m_bus.readLine().trimmed();
    // Before anything in this process has touched the system bus.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);
    // Qt Positioning hides the backends it marks untestable (GeoClue's among them) from QtTest
    // programs, lest they meet the machine's real service; this one is meant to meet ours.
    qunsetenv("QT_QTESTLIB_RUNNING");
    QVERIFY2(QDBusConnection::systemBus().isConnected(), address.constData());
}

void TestGeoClue::cleanupTestCase() {
    m_bus.terminate();
    m_bus.waitForFinished();
}

void TestGeoClue::cleanup() {
    if (m_service.state() != QProcess::NotRunning) {
        m_service.terminate();
        m_service.waitForFinished();
    }
    QTRY_VERIFY(!geoclue::serviceIsPresent());
}

void TestGeoClue::startService(const QString& allow, std::optional<std::array<double, 3>> fix) {
    QJsonObject parameters{{QStringLiteral("allow"), allow}};
    if (fix)
        parameters.insert(QStringLiteral("fix"), QJsonArray{(*fix)[0], (*fix)[1], (*fix)[2]});
    m_service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_service.setStandardOutputFile(QProcess::nullDevice());
    m_service.start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"),
                     QStringLiteral("--template"), QStringLiteral(ORVANE_GEOCLUE_TEMPLATE),
                     QStringLiteral("--parameters"),
                     QString::fromUtf8(QJsonDocument(parameters).toJson(QJsonDocument::Compact))});
    QVERIFY(m_service.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(geoclue::serviceIsPresent(), 10000);
}

// Only the app's own id is authorised, so a fix at all shows the plugin was given that id.
void TestGeoClue::aFixArrivesWithItsAccuracy() {
    startService(appId, std::array{52.3731, 4.8922, 12.5});
    if (QTest::currentTestFailed())
        return;
    const auto locations = manager();
    const auto fix = startOutcome(locations->currentFix(10s));
    QTRY_VERIFY_WITH_TIMEOUT(fix->done, 10000);
    QVERIFY2(fix->value, fix->error ? qPrintable(LocationError::description(*fix->error)) : "no fix");
    QCOMPARE(fix->value->latitude, 52.3731);
    QCOMPARE(fix->value->longitude, 4.8922);
    QCOMPARE(fix->value->horizontalAccuracy, 12.5);
    QCOMPARE(fix->value->timestamp, QDateTime::fromSecsSinceEpoch(1741942800, Qt::UTC));
    QCOMPARE(locations->authorization(), AuthorizationStatus::authorizedWhenInUse);
    QVERIFY(!presentation::locationOff(locations->authorizationCode()));
}

void TestGeoClue::theAgentsRefusalIsLocationOff() {
    startService(QStringLiteral("org.example.another-app"), std::array{52.3731, 4.8922, 12.5});
    if (QTest::currentTestFailed())
        return;
    const auto locations = manager();
    const auto fix = startOutcome(locations->currentFix(10s));
    QTRY_VERIFY_WITH_TIMEOUT(fix->done, 10000);
    QCOMPARE(fix->error, std::optional(Kind::denied));
    // The today screen's location-off state, and the banner's way to Settings.
    QCOMPARE(locations->authorization(), AuthorizationStatus::denied);
    QVERIFY(presentation::locationOff(locations->authorizationCode()));
    QVERIFY(LocationError::description(*fix->error).contains(QLatin1String("Enable it in Settings")));
}

void TestGeoClue::anAbsentServiceIsUnavailable() {
    QVERIFY(!geoclue::serviceIsPresent());
    const auto locations = manager();
    const auto fix = startOutcome(locations->currentFix(10s));
    QTRY_VERIFY_WITH_TIMEOUT(fix->done, 10000);
    QCOMPARE(fix->error, std::optional(Kind::unavailable));
    QCOMPARE(LocationError::description(*fix->error), QStringLiteral("Location is unavailable right now."));
    // Nothing was refused: no location-off state.
    QVERIFY(!presentation::locationOff(locations->authorizationCode()));
}

void TestGeoClue::noFixEndsAtTheLimit() {
    startService(appId, std::nullopt);
    if (QTest::currentTestFailed())
        return;
    const auto locations = manager();
    constexpr std::chrono::milliseconds limit{400};
    QElapsedTimer clock;
    clock.start();
    const auto fix = startOutcome(locations->currentFix(limit));
    QTRY_VERIFY_WITH_TIMEOUT(fix->done, 10000);
    QCOMPARE(fix->error, std::optional(Kind::timeout));
    QVERIFY(clock.elapsed() >= limit.count());
    QVERIFY(!presentation::locationOff(locations->authorizationCode()));
}

QTEST_GUILESS_MAIN(TestGeoClue)
#include "tst_geoclue.moc"
