#pragma once

#include <QDateTime>
#include <QMetaType>

// One position fix as the platform reported it. A horizontal accuracy of zero or below means
// the platform gave none (the platforms mark that with -1).
struct Position {
    Q_GADGET
    Q_PROPERTY(double latitude MEMBER latitude)
    Q_PROPERTY(double longitude MEMBER longitude)
    Q_PROPERTY(double horizontalAccuracy MEMBER horizontalAccuracy)
    Q_PROPERTY(QDateTime timestamp MEMBER timestamp)

public:
    double latitude = 0;
    double longitude = 0;
    double horizontalAccuracy = -1; // metres
    QDateTime timestamp;

    friend bool operator==(const Position&, const Position&) = default;
};

Q_DECLARE_METATYPE(Position)
