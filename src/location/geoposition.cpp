/*
 * Turns one Qt position update into a Position, copying coordinate and timestamp unchecked and
 * normalising only the accuracy.
 */
#include "geoposition.h"

#include <QGeoCoordinate>

#include <cmath>

Position positionFromGeoInfo(const QGeoPositionInfo& info) {
    Position position;
    position.latitude = info.coordinate().latitude();
    position.longitude = info.coordinate().longitude();
    const double accuracy = info.hasAttribute(QGeoPositionInfo::HorizontalAccuracy)
                                ? info.attribute(QGeoPositionInfo::HorizontalAccuracy)
                                : std::nan("");
    // Infinity fails the finite test as NaN does, so 4.5 stays 4.5 while infinity gives -1.
    position.horizontalAccuracy = std::isfinite(accuracy) && accuracy > 0 ? accuracy : -1;
    position.timestamp = info.timestamp();
    return position;
}
