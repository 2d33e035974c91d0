#include "nmeareplayplatform.h"

#include "geoposition.h"

#include <QBuffer>
#include <QFile>
#include <QNmeaPositionInfoSource>
#include <QTime>

#include <cmath>

namespace {

// The fields of a sentence, without the leading '$' and from the first '*' on (as Qt reads them).
QList<QByteArray> fieldsOf(QByteArrayView sentence) {
    const qsizetype star = sentence.indexOf('*');
    return sentence.sliced(1, star - 1).toByteArray().split(',');
}

bool hasValidChecksum(QByteArrayView line) {
    if (!line.startsWith('$'))
        return false;
    const qsizetype star = line.indexOf('*');
    if (star < 1 || star + 3 > line.size())
        return false;
    unsigned char sum = 0;
    for (qsizetype i = 1; i < star; ++i)
        sum ^= static_cast<unsigned char>(line[i]);
    bool ok = false;
    const uint given = line.sliced(star + 1, 2).toByteArray().toUInt(&ok, 16);
    return ok && given == sum;
}

// "GGA" of "GPGGA"; empty for anything that is not a talker sentence.
QByteArray sentenceType(const QList<QByteArray>& fields) {
    return !fields.isEmpty() && fields.first().size() == 5 ? fields.first().mid(2) : QByteArray();
}

// "hhmmss" with an optional fraction, as NMEA writes the time of day.
QTime nmeaTime(const QByteArray& field) {
    if (field.size() < 6)
        return {};
    bool okH = false, okM = false, okS = false;
    const int hours = field.left(2).toInt(&okH);
    const int minutes = field.mid(2, 2).toInt(&okM);
    const double seconds = field.mid(4).toDouble(&okS);
    // Qt reads "nan" and "inf" as numbers too; only a finite second goes on to the conversions.
    if (!okH || !okM || !okS || !(seconds >= 0 && seconds < 60))
        return {};
    const int wholeSeconds = static_cast<int>(seconds);
    const int msecs = static_cast<int>(std::lround((seconds - wholeSeconds) * 1000)) % 1000;
    return QTime(hours, minutes, wholeSeconds, msecs);
}

// The time of day a sentence is stamped with, for the sentences that carry one.
QTime sentenceTime(QByteArrayView line) {
    if (!hasValidChecksum(line))
        return {};
    const QList<QByteArray> fields = fieldsOf(line);
    const QByteArray type = sentenceType(fields);
    int index = -1;
    if (type == "GGA" || type == "RMC" || type == "GST" || type == "GNS" || type == "ZDA" || type == "GBS")
        index = 1;
    else if (type == "GLL")
        index = 5;
    if (index < 0 || index >= fields.size())
        return {};
    return nmeaTime(fields[index]);
}

// Cuts a log into epochs: runs of lines that share one time of day. Lines without a time
// (satellite reports, comments, garbage) stay with the epoch they appear in.
QList<QByteArray> splitEpochs(const QByteArray& log) {
    QList<QByteArray> epochs;
    QByteArray current;
    QTime currentTime;
    for (QByteArray line : log.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        const QTime time = sentenceTime(line);
        if (time.isValid() && currentTime.isValid() && time != currentTime) {
            epochs.append(current);
            current.clear();
        }
        if (time.isValid())
            currentTime = time;
        current += line + "\r\n";
    }
    // Without any time stamp there is nothing to replay (and Qt would only complain).
    if (currentTime.isValid())
        epochs.append(current);
    return epochs;
}

// Qt's reader with two corrections, for one epoch at a time:
// - Whether the epoch is a fix. Qt lets the last sentence decide, and counts a GSA that says
//   "no fix", a VTG or a rejected line as evidence too, so logs with garbage or void sentences
//   give fixes at 0,0 or lose real ones. Here a fix needs a sentence saying so (RMC or GLL
//   status A, GGA quality 1 to 6, GSA 2D or 3D), and any sentence saying "void" vetoes it.
// - The GST sentence: the receiver's own one-sigma errors in latitude and longitude, which make
//   a real horizontal accuracy (GGA's HDOP is only a dilution factor).
class EpochSource : public QNmeaPositionInfoSource {
public:
    EpochSource() : QNmeaPositionInfoSource(SimulationMode) {}

protected:
    bool parsePosInfoFromNmeaData(const char* data, int size, QGeoPositionInfo* info, bool* hasFix) override {
        const QByteArrayView line = QByteArrayView(data, size).trimmed();
        if (!hasValidChecksum(line))
            return false;
        const QList<QByteArray> fields = fieldsOf(line);
        const QByteArray type = sentenceType(fields);
        bool qtFix = false; // not trusted, see above
        if (QNmeaPositionInfoSource::parsePosInfoFromNmeaData(data, size, info, &qtFix))
            noteFixStatus(type, fields);
        else if (type != "GST" || !readGst(fields, info))
            return false;
        *hasFix = m_fixSeen && !m_voidSeen;
        return true;
    }

private:
    void noteFixStatus(const QByteArray& type, const QList<QByteArray>& fields) {
        auto field = [&fields](qsizetype i) { return i < fields.size() ? fields[i] : QByteArray(); };
        std::optional<bool> fix;
        if (type == "RMC" && !field(2).isEmpty())
            fix = field(2) == "A";
        else if (type == "GLL" && !field(6).isEmpty())
            fix = field(6).startsWith('A');
        else if (type == "GGA" && !field(6).isEmpty())
            fix = field(6).toInt() >= 1 && field(6).toInt() <= 6; // 7 manual, 8 simulated
        else if (type == "GSA" && !field(2).isEmpty())
            fix = field(2).toInt() >= 2;
        if (fix)
            (*fix ? m_fixSeen : m_voidSeen) = true;
    }

    static bool readGst(const QList<QByteArray>& fields, QGeoPositionInfo* info) {
        if (fields.size() < 8)
            return false;
        const QTime time = nmeaTime(fields[1]);
        bool okLat = false, okLon = false;
        const double latSigma = fields[6].toDouble(&okLat);
        const double lonSigma = fields[7].toDouble(&okLon);
        if (!time.isValid() || !okLat || !okLon || latSigma < 0 || lonSigma < 0)
            return false;
        // No coordinate: it only joins the epoch of its time.
        info->setTimestamp(QDateTime(QDate(), time, Qt::UTC));
        info->setAttribute(QGeoPositionInfo::HorizontalAccuracy, std::hypot(latSigma, lonSigma));
        return true;
    }

    bool m_fixSeen = false;
    bool m_voidSeen = false;
};

// A fresh reader given a single epoch reports it from inside requestUpdate(), if it is a fix.
std::optional<Position> replayEpoch(const QByteArray& epoch) {
    QBuffer device;
    device.setData(epoch);
    device.open(QIODevice::ReadOnly);
    EpochSource source;
    source.setDevice(&device);
    std::optional<Position> fix;
    QObject::connect(&source, &QGeoPositionInfoSource::positionUpdated,
                     [&fix](const QGeoPositionInfo& info) { fix = positionFromGeoInfo(info); });
    source.requestUpdate();
    return fix;
}

} // namespace

NmeaReplayPlatform::NmeaReplayPlatform(const QByteArray& log, QObject* parent)
    : PositionPlatform(parent), m_epochs(splitEpochs(log)) {}

std::unique_ptr<NmeaReplayPlatform> NmeaReplayPlatform::fromFile(const QString& path) {
    QFile file(path);
    return std::make_unique<NmeaReplayPlatform>(file.open(QIODevice::ReadOnly) ? file.readAll()
                                                                               : QByteArray());
}

AuthorizationStatus NmeaReplayPlatform::authorizationStatus() const {
    return AuthorizationStatus::authorizedWhenInUse;
}

void NmeaReplayPlatform::requestWhenInUseAuthorization() {
    emit authorizationChanged();
}

void NmeaReplayPlatform::requestLocation() {
    if (const std::optional<Position> fix = nextFix())
        emit locationsUpdated({*fix});
}

std::optional<Position> NmeaReplayPlatform::nextFix() {
    while (m_nextEpoch < m_epochs.size()) {
        if (std::optional<Position> fix = replayEpoch(m_epochs[m_nextEpoch++])) {
            m_lastFix = fix;
            return fix;
        }
    }
    return m_lastFix;
}
