#pragma once

#include "positionplatform.h"

#include <QGeoPositionInfoSource>

#include <functional>

// Qt Positioning's default source behind the platform interface. Qt 6.4 has no permission API,
// so the permission state is read off what the source reports:
//   no source at all                          -> restricted (location cannot be used here)
//   the source reported AccessError           -> denied (until it delivers a position again;
//                                                recheckAuthorization() asks it for one)
//   otherwise, once a source exists           -> authorizedWhenInUse
// Errors: AccessError is the denied failure; ClosedError, UnknownSourceError and
// UpdateTimeoutError are other failures (the position could not be had).
// Some backends (GeoClue's) also report AccessError when the service they talk to is not there
// at all; given a check for that service, such an error is an other failure, not a refusal.
class QtPositionPlatform : public PositionPlatform {
    Q_OBJECT

public:
    // True while the service behind the source is there to ask.
    using ServiceCheck = std::function<bool()>;

    QtPositionPlatform(); // over Qt Positioning's default source
    // Takes `source` over; a null source stands for a system without one.
    explicit QtPositionPlatform(QGeoPositionInfoSource* source, QObject* parent = nullptr);
    QtPositionPlatform(QGeoPositionInfoSource* source, ServiceCheck serviceCheck, QObject* parent = nullptr);

    AuthorizationStatus authorizationStatus() const override;
    void requestWhenInUseAuthorization() override;
    void requestLocation() override;
    bool recheckAuthorization() override;

private:
    void handleError(QGeoPositionInfoSource::Error error);
    void handlePosition(const QGeoPositionInfo& info);

    QGeoPositionInfoSource* m_source = nullptr;
    ServiceCheck m_serviceCheck;
    bool m_accessDenied = false;
    bool m_rechecking = false; // a position asked for only to learn whether access is back
};
