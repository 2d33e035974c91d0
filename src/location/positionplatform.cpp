/*
 * Defines the virtual base destructor that runs when a platform is deleted through a
 * PositionPlatform pointer.
 */
#include "positionplatform.h"

PositionPlatform::~PositionPlatform() = default;
