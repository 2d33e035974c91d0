#include "positionplatform.h"

#if ORVANE_POSITION_SOURCE_NMEA
#include "nmeareplayplatform.h"
#else
#include "qtpositionplatform.h"
#endif

std::unique_ptr<PositionPlatform> makeDefaultPositionPlatform() {
#if ORVANE_POSITION_SOURCE_NMEA
    return NmeaReplayPlatform::fromFile(QStringLiteral(":/orvane/location/replay.nmea"));
#else
    return std::make_unique<QtPositionPlatform>();
#endif
}
