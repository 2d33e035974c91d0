// The NMEA replay over any log: cutting it into epochs and reading each through Qt's reader with
// our corrections. Every fix it reports is a real coordinate, one per request at most, and a
// second replay of the same log reports the same fixes.
#include "fuzzcheck.h"

#include "nmeareplayplatform.h"

#include <QCoreApplication>

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

QList<Position> replay(const QByteArray& log, qsizetype& epochs) {
    NmeaReplayPlatform platform(log);
    epochs = platform.epochCount();
    QList<Position> fixes;
    int answers = 0;
    QObject::connect(&platform, &PositionPlatform::locationsUpdated, [&](const QList<Position>& positions) {
        ++answers;
        fixes += positions;
    });
    QObject::connect(&platform, &PositionPlatform::failed, [](bool, const QString& description) {
        fuzzFail("the replay never fails", description);
    });
    // Every epoch, and once more past the end of the log.
    for (qsizetype i = 0; i <= epochs; ++i) {
        const int before = answers;
        platform.requestLocation();
        FUZZ_CHECK(answers - before <= 1, QString::fromLatin1(log.toPercentEncoding()));
    }
    return fixes;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray log(reinterpret_cast<const char*>(data), qsizetype(size));
    qsizetype epochs = 0;
    const QList<Position> fixes = replay(log, epochs);
    const QString context = QString::fromLatin1(log.toPercentEncoding());
    FUZZ_CHECK(fixes.size() <= epochs + 1, context);
    for (const Position& p : fixes) {
        FUZZ_CHECK(std::isfinite(p.latitude) && p.latitude >= -90 && p.latitude <= 90, context);
        FUZZ_CHECK(std::isfinite(p.longitude) && p.longitude >= -180 && p.longitude <= 180, context);
        FUZZ_CHECK(p.horizontalAccuracy == -1 ||
                       (std::isfinite(p.horizontalAccuracy) && p.horizontalAccuracy > 0),
                   context);
    }
    qsizetype epochsAgain = 0;
    FUZZ_CHECK(replay(log, epochsAgain) == fixes && epochsAgain == epochs, context);
    return 0;
}
