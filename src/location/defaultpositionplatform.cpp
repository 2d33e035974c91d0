/*
 * Chooses the position source at compile time, the replay flag winning over the operating system;
 * the includes repeat the same conditions, so change both together.
 */
#include "positionplatform.h"

#if ORVANE_POSITION_SOURCE_NMEA
#include "nmeareplayplatform.h"
#elif defined(Q_OS_LINUX) && !defined(Q_OS_ANDROID)
#include "geoclueplatform.h"
#else
#include "qtpositionplatform.h"
#endif

std::unique_ptr<PositionPlatform> makeDefaultPositionPlatform() {
#if ORVANE_POSITION_SOURCE_NMEA
    return NmeaReplayPlatform::fromFile(QStringLiteral(":/orvane/location/replay.nmea"));
#elif defined(Q_OS_LINUX) && !defined(Q_OS_ANDROID)
    // Qt defines Q_OS_LINUX on Android too, hence the exclusion.
    return geoclue::makePlatform(QStringLiteral(ORVANE_APP_ID));
#else
    return std::make_unique<QtPositionPlatform>();
#endif
}
