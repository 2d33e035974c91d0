#pragma once

#include "authorizationstatus.h"
#include "position.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

// The platform's location services as LocationManager sees them: read the permission state,
// ask for permission while the app is in use, ask for one position at best accuracy. Answers
// come back as signals, possibly emitted from inside the call that asked; LocationManager
// queues them onto its own thread's event loop before acting on them.
class PositionPlatform : public QObject {
    Q_OBJECT

public:
    explicit PositionPlatform(QObject* parent = nullptr) : QObject(parent) {}
    ~PositionPlatform() override;

    virtual AuthorizationStatus authorizationStatus() const = 0;
    virtual void requestWhenInUseAuthorization() = 0;
    virtual void requestLocation() = 0;
    // A denied state may be stale where the platform learns it only by trying (Qt Positioning):
    // such a platform tries again and answers with authorizationChanged, and returns true.
    // Elsewhere a change is reported on its own, so nothing happens and it returns false.
    virtual bool recheckAuthorization() { return false; }

signals:
    // The permission state may have changed; read authorizationStatus() for the new one.
    void authorizationChanged();
    // Newest position last.
    void locationsUpdated(const QList<Position>& positions);
    // `denied` tells a refusal to use location apart from every other failure.
    void failed(bool denied, const QString& description);
};

// The platform of this build flavour: Qt Positioning's default source, or the replay of the
// NMEA log embedded at build time.
std::unique_ptr<PositionPlatform> makeDefaultPositionPlatform();
