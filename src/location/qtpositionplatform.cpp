/*
 * Translates a QGeoPositionInfoSource's signals into the platform's own and derives the permission
 * state from them. Requests and rechecks both end in requestUpdate(), and their outcome arrives in
 * handlePosition() or handleError(). Those two handlers update m_accessDenied and m_rechecking
 * before they emit, so a slot that calls authorizationStatus() at once reads the new state. A
 * recheck starts only while access is denied, and its outcome is announced through
 * authorizationChanged().
 */
#include "qtpositionplatform.h"

#include "geoposition.h"

#include <utility>

// createDefaultSource() returns null where no source is available; the delegated constructors
// accept that.
QtPositionPlatform::QtPositionPlatform()
    : QtPositionPlatform(QGeoPositionInfoSource::createDefaultSource(nullptr)) {}

QtPositionPlatform::QtPositionPlatform(QGeoPositionInfoSource* source, QObject* parent)
    : QtPositionPlatform(source, ServiceCheck(), parent) {}

QtPositionPlatform::QtPositionPlatform(QGeoPositionInfoSource* source, ServiceCheck serviceCheck,
                                       QObject* parent)
    : PositionPlatform(parent), m_source(source), m_serviceCheck(std::move(serviceCheck)) {
    // Without a source nothing is connected: the state stays restricted and each requestLocation()
    // fails at once.
    if (!m_source)
        return;
    // Parenting hands over ownership: QObject deletes the source together with this platform.
    m_source->setParent(this);
    m_source->setPreferredPositioningMethods(QGeoPositionInfoSource::AllPositioningMethods);
    connect(m_source, &QGeoPositionInfoSource::positionUpdated, this, &QtPositionPlatform::handlePosition);
    connect(m_source, &QGeoPositionInfoSource::errorOccurred, this, &QtPositionPlatform::handleError);
}

AuthorizationStatus QtPositionPlatform::authorizationStatus() const {
    if (!m_source)
        return AuthorizationStatus::restricted;
    return m_accessDenied ? AuthorizationStatus::denied : AuthorizationStatus::authorizedWhenInUse;
}

void QtPositionPlatform::requestWhenInUseAuthorization() {
    // There is no prompt to show; answer with the state there is.
    emit authorizationChanged();
}

void QtPositionPlatform::requestLocation() {
    if (!m_source) {
        emit failed(false, QStringLiteral("No position source"));
        return;
    }
    m_source->requestUpdate();
}

// The user may have turned location back on since the refusal; only a try tells.
bool QtPositionPlatform::recheckAuthorization() {
    if (!m_source || !m_accessDenied)
        return false;
    // One request serves repeated calls: a second call during a recheck sends nothing but still
    // returns true, since the answer is on its way.
    if (!m_rechecking) {
        m_rechecking = true;
        m_source->requestUpdate();
    }
    return true;
}

void QtPositionPlatform::handlePosition(const QGeoPositionInfo& info) {
    m_rechecking = false;
    if (m_accessDenied) {
        m_accessDenied = false;
        emit authorizationChanged();
    }
    emit locationsUpdated({positionFromGeoInfo(info)});
}

void QtPositionPlatform::handleError(QGeoPositionInfoSource::Error error) {
    // Nobody refused: there was nobody to ask.
    if (error == QGeoPositionInfoSource::AccessError && m_serviceCheck && !m_serviceCheck()) {
        // m_accessDenied stays as it was, but a waiting recheck still gets its answer.
        if (std::exchange(m_rechecking, false))
            emit authorizationChanged();
        emit failed(false, QStringLiteral("The location service is not running"));
        return;
    }
    // Any other failure of a recheck says nothing about access: the refusal stands.
    if (error != QGeoPositionInfoSource::NoError && error != QGeoPositionInfoSource::AccessError &&
        std::exchange(m_rechecking, false))
        emit authorizationChanged();
    switch (error) {
    case QGeoPositionInfoSource::NoError:
        return;
    case QGeoPositionInfoSource::AccessError:
        // The first refusal emits authorizationChanged() and failed(true). A later refused
        // requestLocation() emits only failed(true), as the state is unchanged, while a refused
        // recheck emits both again.
        if (!m_accessDenied || std::exchange(m_rechecking, false)) {
            m_accessDenied = true;
            emit authorizationChanged();
        }
        emit failed(true, QStringLiteral("Access to the position source was refused"));
        return;
    case QGeoPositionInfoSource::ClosedError:
        emit failed(false, QStringLiteral("The position source was closed"));
        return;
    case QGeoPositionInfoSource::UpdateTimeoutError:
        emit failed(false, QStringLiteral("The position source timed out"));
        return;
    case QGeoPositionInfoSource::UnknownSourceError:
        break;
    }
    emit failed(false, QStringLiteral("The position source failed"));
}
