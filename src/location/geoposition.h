#pragma once

#include "position.h"

#include <QGeoPositionInfo>

// A Qt Positioning update as the app's Position. Qt gives NaN for an accuracy it does not know;
// that, and any accuracy not above zero, becomes -1.
Position positionFromGeoInfo(const QGeoPositionInfo& info);
