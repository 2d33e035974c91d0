#include "deviceidentity.h"

#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>
#include <QUuid>

namespace {

// Hashing the machine id under an app-specific namespace gives an id that is stable for this
// machine but cannot be joined with the raw machine id or with another app's derived id.
const QUuid deviceIdNamespace{0x5d1c2a7e, 0x93b4, 0x4f0e, 0x8a, 0x61, 0x2c, 0x7f, 0x0d, 0x94, 0xe3, 0x1b};

std::optional<QByteArray> readMachineId(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray id = file.read(256).trimmed();
    // systemd writes "uninitialized" during early boot; only a real id is usable.
    static const QRegularExpression form(QStringLiteral("^[0-9a-f]{32}$"));
    if (!form.match(QString::fromLatin1(id)).hasMatch())
        return std::nullopt;
    return id;
}

} // namespace

QString deviceIdFromMachineIdFiles(const QStringList& paths) {
    for (const QString& path : paths) {
        if (const std::optional<QByteArray> id = readMachineId(path))
            return QUuid::createUuidV5(deviceIdNamespace, *id).toString(QUuid::WithoutBraces).toUpper();
    }
    return QStringLiteral("ios-unknown");
}

QString currentDeviceId() {
    return deviceIdFromMachineIdFiles({QStringLiteral("/etc/machine-id"), QStringLiteral("/var/lib/dbus/machine-id")});
}

QString currentDeviceModel() {
#if defined(Q_OS_IOS)
    return QStringLiteral("iPhone");
#else
    // A kind of device, never a host name: "Linux x86_64".
    QString kernel = QSysInfo::kernelType();
    if (!kernel.isEmpty())
        kernel[0] = kernel[0].toUpper();
    return kernel + u' ' + QSysInfo::currentCpuArchitecture();
#endif
}

QString currentSystemVersion() {
    return QStringLiteral("iOS ") + QSysInfo::productVersion();
}
