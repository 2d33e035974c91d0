/*
 * Supplies the fixed user-facing sentence for each kind of location failure.
 */
#include "locationerror.h"

QString LocationError::description(Kind kind) {
    switch (kind) {
    case denied:
        return QStringLiteral("Location permission is off. Enable it in Settings to mark attendance.");
    case timeout:
        return QStringLiteral("Couldn't get a GPS fix. Move to open sky and try again.");
    case unavailable:
        // Shares the final return with any value outside the enum.
        break;
    }
    return QStringLiteral("Location is unavailable right now.");
}
