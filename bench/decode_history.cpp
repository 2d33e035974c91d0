// Decoding a history answer of 10,000 attendance records against parsing the same bytes with
// QJsonDocument alone. Target: the typed decode costs at most 1.5 times the bare parse.
#include "attendancerecord.h"
#include "jsoncodec.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int recordCount = 10'000;
constexpr int runs = 21;

// Varied like a real history: every date form, distances as numbers, numeric strings, junk, null or
// missing, optional members present and absent.
QByteArray historyAnswer() {
    static const char* const statuses[] = {"ON_TIME", "LATE", "HALF_DAY", "ABSENT", "MISSING_CHECK_OUT", "ON_LEAVE"};
    QJsonArray list;
    for (int i = 0; i < recordCount; ++i) {
        const QDate day = QDate(2020, 1, 1).addDays(i);
        QJsonObject r{{"id", u"rec-%1-%2"_s.arg(i).arg(i * 7919 % 10007)},
                      {"workDate", day.toString(Qt::ISODate)},
                      {"status", statuses[i % 6]},
                      {"userId", "u-42"},
                      {"note", i % 5 == 0 ? QJsonValue("late train") : QJsonValue(QJsonValue::Null)}};
        if (i % 6 != 3) {
            const QString date = day.toString(Qt::ISODate);
            switch (i % 3) {
            case 0: r.insert("checkInAt", date + u"T08:%1:07.%2Z"_s.arg(i % 60, 2, 10, QChar(u'0')).arg(i % 1000, 3, 10, QChar(u'0'))); break;
            case 1: r.insert("checkInAt", date + u"T09:05:00Z"_s); break;
            default: r.insert("checkInAt", date + u"T14:35:00+05:30"_s); break;
            }
            if (i % 6 != 5)
                r.insert("checkOutAt", date + u"T17:%1:59.5Z"_s.arg(i % 60, 2, 10, QChar(u'0')));
            r.insert("lateMinutes", i % 17);
            r.insert("workingMinutes", 420 + i % 120);
            if (i % 4 == 0)
                r.insert("earlyLeaveMinutes", i % 30);
            switch (i % 5) {
            case 0: r.insert("checkInDistanceMeters", 12.5 + i % 100); break;
            case 1: r.insert("checkInDistanceMeters", QString::number(3.25 + i % 90)); break;
            case 2: r.insert("checkInDistanceMeters", "unknown"); break;
            case 3: r.insert("checkInDistanceMeters", QJsonValue::Null); break;
            default: break;
            }
            r.insert("checkOutDistanceMeters", i % 2 ? QJsonValue(QString::number(i % 250)) : QJsonValue(i % 250));
        }
        list.append(r);
    }
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main() {
    const QByteArray body = historyAnswer();

    qsizetype sink = 0;
    std::vector<double> parseMs, decodeMs;
    QElapsedTimer timer;
    for (int run = -2; run < runs; ++run) { // two warm-up rounds
        // The bare parse is timed to its tree's end, as the decode is (it frees its tree before it
        // returns); and that tree is gone before the decode starts, so both parses find the heap alike.
        timer.start();
        sink += QJsonDocument::fromJson(body).array().size();
        const double parsed = timer.nsecsElapsed() / 1e6;

        timer.start();
        const QList<AttendanceRecord> history = decodeJson<QList<AttendanceRecord>>(body);
        const double decoded = timer.nsecsElapsed() / 1e6;
        sink += history.size();
        if (history.size() != recordCount || history[1].checkInDistanceMeters != LenientDouble{4.25} ||
            !history[2].checkInDistanceMeters || history[2].checkInDistanceMeters->value) {
            std::fprintf(stderr, "decode_history: decoded the wrong history\n");
            return 1;
        }
        if (run >= 0) {
            parseMs.push_back(parsed);
            decodeMs.push_back(decoded);
        }
    }
    if (sink != 2 * qsizetype(recordCount) * (runs + 2))
        return 1;

    const double parse = median(parseMs);
    const double decode = median(decodeMs);
    std::printf("decode_history: %d records, %.2f MB; QJsonDocument::fromJson %.2f ms, "
                "decodeJson<QList<AttendanceRecord>> %.2f ms (medians of %d runs)\n",
                recordCount, body.size() / 1e6, parse, decode, runs);
    std::printf("decode_history ratio %.2f\n", decode / parse);
    return 0;
}
