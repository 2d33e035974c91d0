#include "geoclueplatform.h"

#include "qtpositionplatform.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGeoPositionInfoSource>
#include <QVariantMap>

namespace geoclue {

bool serviceIsPresent() {
    const QDBusConnectionInterface* bus = QDBusConnection::systemBus().interface();
    if (!bus)
        return false;
    const QString name = QString::fromLatin1(serviceName);
    // GeoClue is started on demand: a name nobody holds yet may still be one the bus can start.
    if (bus->isServiceRegistered(name).value())
        return true;
    const QDBusReply<QStringList> activatable = bus->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(name);
}

std::unique_ptr<PositionPlatform> makePlatform(const QString& desktopId) {
    QGeoPositionInfoSource* source = QGeoPositionInfoSource::createSource(
        QStringLiteral("geoclue2"), QVariantMap{{QStringLiteral("desktopId"), desktopId}}, nullptr);
    return std::make_unique<QtPositionPlatform>(source, &serviceIsPresent);
}

} // namespace geoclue
