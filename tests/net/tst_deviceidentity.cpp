// The device facts sent to the server: a per-installation id derived from the machine id, and
// the model and system version texts.

#include "deviceidentity.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Anchored at both ends and upper-case only, so an id in lower case or with extra text around it
// does not match.
const QRegularExpression uuidText(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));

// Returns the path of the written file. The QFile closes when it goes out of scope, so the content
// is flushed before a caller reads the path. A failed open aborts the whole run.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& content) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(content);
    return path;
}

} // namespace

class DeviceIdentityTest : public QObject {
    Q_OBJECT

private slots:
    void sources_data();
    void sources();
    void derivedNotRaw();
    void thisMachine();
    void systemVersionAndModel();
};

void DeviceIdentityTest::sources_data() {
    QTest::addColumn<QByteArray>("first");  // "-" for a missing file
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<QString>("expected");  // "first", "second" or the literal result

    // Both ids end in a newline, so the rows that expect a derived id also require that newline to
    // be tolerated.
    const QByteArray a = "4c4c4544003359108036b4c04f4d4a32\n";
    const QByteArray b = "0123456789abcdef0123456789abcdef\n";
    QTest::newRow("first file") << a << b << "first";
    QTest::newRow("first missing") << QByteArray("-") << b << "second";
    QTest::newRow("first empty") << QByteArray("") << b << "second";
    QTest::newRow("first uninitialized") << QByteArray("uninitialized\n") << b << "second";
    QTest::newRow("first malformed") << QByteArray("not-a-machine-id") << b << "second";
    QTest::newRow("none usable") << QByteArray("-") << QByteArray("") << "ios-unknown";
}

void DeviceIdentityTest::sources() {
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Only `first` treats "-" as a missing file; a "-" in `second` would be written out as
    // content.
    const QString firstPath = first == "-" ? dir.filePath("missing") : writeFile(dir, "first", first);
    const QString secondPath = writeFile(dir, "second", second);
    const QString id = deviceIdFromMachineIdFiles({firstPath, secondPath});

    if (expected == u"first" || expected == u"second") {
        QVERIFY2(uuidText.match(id).hasMatch(), qPrintable(id));
        // The expected id comes from the chosen file alone, so the test needs no knowledge of the
        // derivation. For "first missing", {missing, second} must give the same id as {second}.
        const QString only = deviceIdFromMachineIdFiles({expected == u"first" ? firstPath : secondPath});
        QCOMPARE(id, only);
        // Stable across calls.
        QCOMPARE(deviceIdFromMachineIdFiles({firstPath, secondPath}), id);
    } else {
        QCOMPARE(id, expected);
    }
}

void DeviceIdentityTest::derivedNotRaw() {
    QTemporaryDir dir;
    const QByteArray raw = "0123456789abcdef0123456789abcdef";
    const QString one = deviceIdFromMachineIdFiles({writeFile(dir, "one", raw)});
    const QString other = deviceIdFromMachineIdFiles({writeFile(dir, "other", "fedcba9876543210fedcba9876543210")});

    QVERIFY(one != other);
    // Without its dashes the id is 32 hex digits, the same shape as `raw`, so the two can be
    // compared directly. Case is ignored because the id is upper-case and `raw` is not.
    QString hex = one;
    hex.remove(u'-');
    QVERIFY(hex.compare(QString::fromLatin1(raw), Qt::CaseInsensitive) != 0);
    // Catches a partial copy too: an id starting with 01234567 would fail here.
    QVERIFY(!QString::fromLatin1(raw).contains(hex.left(8), Qt::CaseInsensitive));
}

// The result depends on the host, so the fallback text is accepted as well as a derived id.
void DeviceIdentityTest::thisMachine() {
    const QString id = currentDeviceId();
    QVERIFY2(uuidText.match(id).hasMatch() || id == u"ios-unknown", qPrintable(id));
    QCOMPARE(currentDeviceId(), id);
}

void DeviceIdentityTest::systemVersionAndModel() {
    const QString version = currentSystemVersion();
    QVERIFY2(version.startsWith(u"iOS "), qPrintable(version));
    QCOMPARE(version, QStringLiteral("iOS ") + QSysInfo::productVersion());
    QVERIFY(!currentDeviceModel().trimmed().isEmpty());
    // A string always contains the empty string, so without the second condition an empty host
    // name would fail the check.
    QVERIFY(!currentDeviceModel().contains(QSysInfo::machineHostName()) || QSysInfo::machineHostName().isEmpty());
}

QTEST_GUILESS_MAIN(DeviceIdentityTest)
#include "tst_deviceidentity.moc"
