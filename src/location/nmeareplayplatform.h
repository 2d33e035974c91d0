#pragma once

#include "positionplatform.h"

#include <QByteArray>
#include <QList>

#include <optional>

// Replays a recorded NMEA log through QNmeaPositionInfoSource in simulation mode, for
// development builds and the demo. Permission is always granted.
//
// Left to itself, the simulation-mode reader plays the log back on the log's own clock from the
// first request on, and requestUpdate() takes whatever fix that clock reaches next, so what a
// request gets depends on how long ago the previous one was. To make the replay deterministic
// the log is cut into epochs (the sentences that share one time of day) and each epoch goes
// through a reader of its own, which reports it at once: every requestLocation() delivers the
// next fix of the log, and the last fix again once the log is exhausted. Epochs without a valid
// fix are skipped; a log without any fix never answers.
class NmeaReplayPlatform : public PositionPlatform {
    Q_OBJECT

public:
    explicit NmeaReplayPlatform(const QByteArray& log, QObject* parent = nullptr);
    // An unreadable file replays as an empty log.
    static std::unique_ptr<NmeaReplayPlatform> fromFile(const QString& path);

    AuthorizationStatus authorizationStatus() const override;
    void requestWhenInUseAuthorization() override;
    void requestLocation() override;

    qsizetype epochCount() const { return m_epochs.size(); }

private:
    std::optional<Position> nextFix();

    QList<QByteArray> m_epochs;
    qsizetype m_nextEpoch = 0;
    std::optional<Position> m_lastFix;
};
