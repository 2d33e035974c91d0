#pragma once

#include "positionplatform.h"

#include <QString>

#include <memory>

// Linux's location service, GeoClue 2, through Qt Positioning's "geoclue2" plugin. GeoClue's
// agent authorises an app by its desktop id, so the plugin is given the app's id. The plugin
// says AccessError both for a refusal and for a service that is not on the system bus; the
// latter is told apart here by asking the bus, and is a failure to locate, not a refusal.
namespace geoclue {

inline constexpr auto serviceName = "org.freedesktop.GeoClue2";

// True while the system bus has GeoClue running or can start it.
bool serviceIsPresent();

std::unique_ptr<PositionPlatform> makePlatform(const QString& desktopId);

} // namespace geoclue
