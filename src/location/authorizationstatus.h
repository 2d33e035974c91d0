#pragma once

// The platform's permission states, with the platform's own numbers: the screens and the
// permission prompt speak these values.
enum class AuthorizationStatus : int {
    notDetermined = 0,
    restricted = 1,
    denied = 2,
    authorizedAlways = 3,
    authorizedWhenInUse = 4,
};

// Only the two authorised states let the app ask for a position.
constexpr bool isGranted(AuthorizationStatus status) {
    return status == AuthorizationStatus::authorizedAlways ||
           status == AuthorizationStatus::authorizedWhenInUse;
}
