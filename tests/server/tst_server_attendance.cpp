// The attendance rules of the server, at pinned instants, through the app's own client.
#include "attendancerecord.h"
#include "distanceresponse.h"
#include "monthlysummary.h"
#include "punchresponse.h"
#include "serverfixture.h"
#include "todayresponse.h"
#include "tokenaccess.h"

#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSet>
#include <QTimeZone>
#include <QTest>

#include <cmath>
#include <numbers>

namespace {
constexpr double officeLat = 52.3731;
constexpr double officeLng = 4.8922;
// Along a meridian, one degree of latitude on the mean-radius sphere.
constexpr double metersPerDegree = 6371008.8 * std::numbers::pi / 180.0;

QJsonObject punchBody(double lat = officeLat, double lng = officeLng, double accuracy = 8.5) {
    return {{"lat", lat}, {"lng", lng}, {"accuracy", accuracy}, {"deviceId", "TEST-DEVICE"}, {"isMockLocation", false}};
}

QStringList at(const QString& instant, QStringList more = {}) {
    return QStringList{QStringLiteral("--demo"), QStringLiteral("--now"), instant} + more;
}

APIClient::Query position(double lat, double lng) {
    return {{QStringLiteral("lat"), QString::number(lat, 'g', 17)}, {QStringLiteral("lng"), QString::number(lng, 'g', 17)}};
}

// A second office, open Monday to Friday only, at the same place, for a company "WEEKDAY".
QString addWeekdayOffice(const QString& databasePath) {
    QString error;
    {
        QSqlDatabase db = ServerProcess::addTestConnection(databasePath, QStringLiteral("seed"));
        if (!db.open())
            return db.lastError().text();
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("INSERT INTO institutes (id, code, name) VALUES ('weekday', 'WEEKDAY', 'Weekday Ltd')")) ||
            !q.exec(QStringLiteral("INSERT INTO offices (id, institute_id, position, name, latitude, longitude,"
                                   " radius_meters, check_in_time, check_out_time, time_zone, working_days)"
                                   " VALUES ('weekday-office', 'weekday', 0, 'Weekday Office', 52.3731, 4.8922, 150,"
                                   " '09:00:00', '18:00:00', 'Europe/Amsterdam', 31)")))
            error = q.lastError().text();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("seed"));
    return error;
}
}

class TestServerAttendance : public QObject {
    Q_OBJECT

private slots:
    void attendanceDay_data();
    void attendanceDay();
    void punchOutsideTheRadiusIsRefused();
    void distance_data();
    void distance();
    void theDemoWalkEndsInsideTheOffice();
    void closedDayAndLocalDate_data();
    void closedDayAndLocalDate();
    void employeeWithoutOffice();
    void historyNewestFirstWithDecimalDistances();
    void summaryFigures_data();
    void summaryFigures();
    void malformedMonth_data();
    void malformedMonth();
    void dataAndSessionsSurviveARestart();
};

void TestServerAttendance::attendanceDay_data() {
    QTest::addColumn<QString>("inAt");
    QTest::addColumn<QString>("outAt");
    QTest::addColumn<QString>("inStatus");
    QTest::addColumn<qint64>("lateMinutes");
    QTest::addColumn<QString>("outStatus");
    QTest::addColumn<qint64>("workingMinutes");
    QTest::addColumn<qint64>("earlyLeaveMinutes");

    // Instants in UTC; the office works 09:00-18:00 Amsterdam time (UTC+1 in March, +2 in July).
    // Each sits mid-minute, so the seconds a test takes cannot tip a figure over.
    QTest::newRow("on time, full day") << "2025-03-14T07:58:15Z" << "2025-03-14T17:05:45Z" << "ON_TIME" << qint64(0)
                                       << "ON_TIME" << qint64(547) << qint64(0);
    QTest::newRow("late") << "2025-03-14T08:12:15Z" << "2025-03-14T17:00:45Z" << "LATE" << qint64(12) << "LATE"
                          << qint64(528) << qint64(0);
    QTest::newRow("half day") << "2025-03-14T07:59:15Z" << "2025-03-14T11:00:45Z" << "ON_TIME" << qint64(0)
                              << "HALF_DAY" << qint64(181) << qint64(359);
    QTest::newRow("exactly half is not a half day") << "2025-03-14T07:00:15Z" << "2025-03-14T11:30:45Z" << "ON_TIME"
                                                    << qint64(0) << "ON_TIME" << qint64(270) << qint64(329);
    QTest::newRow("early leave over half") << "2025-03-14T07:55:15Z" << "2025-03-14T14:00:45Z" << "ON_TIME"
                                           << qint64(0) << "ON_TIME" << qint64(365) << qint64(179);
    QTest::newRow("late in summer time") << "2025-07-01T07:05:15Z" << "2025-07-01T16:10:45Z" << "LATE" << qint64(5)
                                         << "LATE" << qint64(545) << qint64(0);
}

void TestServerAttendance::attendanceDay() {
    QFETCH(QString, inAt);
    QFETCH(QString, outAt);
    QFETCH(QString, inStatus);
    QFETCH(qint64, lateMinutes);
    QFETCH(QString, outStatus);
    QFETCH(qint64, workingMinutes);
    QFETCH(qint64, earlyLeaveMinutes);
    const QDateTime inInstant = QDateTime::fromString(inAt, Qt::ISODate);
    const QDateTime outInstant = QDateTime::fromString(outAt, Qt::ISODate);

    ServerProcess server(at(inAt), ServerProcess::Storage::file);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    AppClient client(server.baseURL());
    QCOMPARE(enrol(server, client, QStringLiteral("day@example.test")), QString());

    const auto before = client.get<std::optional<TodayResponse>>(QStringLiteral("attendance/today"));
    QVERIFY2(before.value && *before.value, qPrintable(before.describe()));
    const TodayResponse& fresh = **before.value;
    QCOMPARE(fresh.workDate, inInstant.toTimeZone(QTimeZone("Europe/Amsterdam")).date().toString(Qt::ISODate));
    QVERIFY(fresh.open);
    QCOMPARE(fresh.office.name, QStringLiteral("Head Office"));
    QCOMPARE(fresh.office.checkInTime, QStringLiteral("09:00:00"));
    QCOMPARE(fresh.office.checkOutTime, QStringLiteral("18:00:00"));
    QCOMPARE(fresh.office.radiusMeters, 150);
    QVERIFY(!fresh.record);
    QVERIFY(fresh.canCheckIn);
    QVERIFY(!fresh.canCheckOut);

    const auto in = client.post<PunchResponse>(QStringLiteral("attendance/punch"), punchBody());
    QVERIFY2(in.value, qPrintable(in.describe()));
    QCOMPARE(in.value->type, QStringLiteral("IN"));
    QVERIFY(in.value->inside);
    QCOMPARE(in.value->status, inStatus);
    QCOMPARE(in.value->lateMinutes, lateMinutes);
    QCOMPARE(in.value->office, QStringLiteral("Head Office"));
    QVERIFY(in.value->checkInAt);
    QVERIFY(qAbs(in.value->checkInAt->secsTo(inInstant)) < 30);

    const auto checkedIn = client.get<std::optional<TodayResponse>>(QStringLiteral("attendance/today"));
    QVERIFY(checkedIn.value && *checkedIn.value && (*checkedIn.value)->record);
    QCOMPARE((*checkedIn.value)->record->status, inStatus);
    QVERIFY(!(*checkedIn.value)->canCheckIn);
    QVERIFY((*checkedIn.value)->canCheckOut);

    // Later that day, on the same database.
    QVERIFY2(server.restart(at(outAt)), qPrintable(server.errorString()));
    QCOMPARE(server.lastExitCode(), 0); // the first run ended cleanly (leak-checked in sanitizer builds)
    AppClient later(server.baseURL(), client);
    const auto out = later.post<PunchResponse>(QStringLiteral("attendance/punch"), punchBody());
    QVERIFY2(out.value, qPrintable(out.describe()));
    QVERIFY(out.value->type != QLatin1String("IN"));
    QCOMPARE(out.value->status, outStatus);
    QCOMPARE(out.value->workingMinutes, workingMinutes);
    QVERIFY(out.value->checkOutAt);
    QVERIFY(qAbs(out.value->checkOutAt->secsTo(outInstant)) < 30);

    const auto done = later.get<std::optional<TodayResponse>>(QStringLiteral("attendance/today"));
    QVERIFY(done.value && *done.value && (*done.value)->record);
    const AttendanceRecord& record = *(*done.value)->record;
    QCOMPARE(record.status, outStatus);
    QCOMPARE(record.lateMinutes, lateMinutes);
    QCOMPARE(record.workingMinutes, workingMinutes);
    QCOMPARE(record.earlyLeaveMinutes, earlyLeaveMinutes);
    QVERIFY(record.checkInAt && record.checkOutAt);
    QVERIFY(record.checkInDistanceMeters && record.checkInDistanceMeters->value);
    QCOMPARE(*record.checkInDistanceMeters->value, 0.0);
    QVERIFY(!(*done.value)->canCheckIn);
    QVERIFY(!(*done.value)->canCheckOut);

    QVERIFY2(server.advanceClock(61), qPrintable(server.errorString()));
    const auto third = later.post<PunchResponse>(QStringLiteral("attendance/punch"), punchBody());
    QCOMPARE(third.status(), 409);
    QCOMPARE(third.code(), QStringLiteral("ALREADY_COMPLETE"));
}

void TestServerAttendance::punchOutsideTheRadiusIsRefused() {
    ServerProcess server(at("2025-03-14T08:00:00Z"), ServerProcess::Storage::file);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    AppClient client(server.baseURL());
    QCOMPARE(enrol(server, client, QStringLiteral("far@example.test")), QString());
    const double lat = officeLat + 700.0 / metersPerDegree;

    const auto distance = client.get<std::optional<DistanceResponse>>(QStringLiteral("attendance/distance"),
                                                                       position(lat, officeLng));
    QVERIFY2(distance.value && *distance.value, qPrintable(distance.describe()));
    QVERIFY(!(*distance.value)->inside);

    const auto punch = client.post<PunchResponse>(QStringLiteral("attendance/punch"), punchBody(lat, officeLng));
    QCOMPARE(punch.status(), 403);
    QCOMPARE(punch.code(), QStringLiteral("OUTSIDE_GEOFENCE"));
    QVERIFY2(punch.apiError->message.contains(QStringLiteral("700.00 m")), qPrintable(punch.apiError->message));
    QVERIFY2(punch.apiError->message.contains(QStringLiteral("150 m")), qPrintable(punch.apiError->message));

    const auto today = client.get<std::optional<TodayResponse>>(QStringLiteral("attendance/today"));
    QVERIFY(today.value && *today.value);
    QVERIFY(!(*today.value)->record);
    QVERIFY((*today.value)->canCheckIn);
}

void TestServerAttendance::distance_data() {
    QTest::addColumn<double>("northMeters");
    QTest::addColumn<bool>("inside");
    QTest::newRow("at the office") << 0.0 << true;
    QTest::newRow("just inside") << 149.0 << true;
    QTest::newRow("on the edge") << 150.0 << true;
    QTest::newRow("just outside") << 151.0 << false;
    QTest::newRow("far away") << 25000.0 << false;
}

void TestServerAttendance::distance() {
    QFETCH(double, northMeters);
    QFETCH(bool, inside);
    ServerProcess server({"--demo"});
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    AppClient client(server.baseURL());
    QVERIFY(client.login(QStringLiteral("demo@orvane.test"), QStringLiteral("Demo-1234")).value);

    const auto r = client.get<std::optional<DistanceResponse>>(
        QStringLiteral("attendance/distance"), position(officeLat + northMeters / metersPerDegree, officeLng));
    QVERIFY2(r.value && *r.value, qPrintable(r.describe()));
    const DistanceResponse& d = **r.value;
    QVERIFY2(std::abs(d.distanceMeters - northMeters) < 0.011, qPrintable(QString::number(d.distanceMeters)));
    QCOMPARE(d.inside, inside);
    QCOMPARE(d.radiusMeters, 150);
    QCOMPARE(d.office, QStringLiteral("Head Office"));
}

void TestServerAttendance::theDemoWalkEndsInsideTheOffice() {
    QFile walk(QStringLiteral(ORVANE_DEMO_WALK));
    QVERIFY2(walk.open(QIODevice::ReadOnly), qPrintable(walk.fileName()));
    QList<std::pair<double, double>> fixes;
    const auto degrees = [](const QString& value, const QString& hemisphere, int degreeDigits) {
        const double d = value.left(degreeDigits).toDouble() + value.mid(degreeDigits).toDouble() / 60.0;
        return hemisphere == QLatin1String("S") || hemisphere == QLatin1String("W") ? -d : d;
    };
    for (const QByteArray& line : walk.readAll().split('\n')) {
        const QStringList f = QString::fromLatin1(line).split(QLatin1Char(','));
        if (f.size() > 5 && f[0] == QLatin1String("$GPGGA"))
            fixes.append({degrees(f[2], f[3], 2), degrees(f[4], f[5], 3)});
    }
    QVERIFY(fixes.size() >= 2);

    ServerProcess server({"--demo"});
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    AppClient client(server.baseURL());
    QVERIFY(client.login(QStringLiteral("demo@orvane.test"), QStringLiteral("Demo-1234")).value);
    const auto first = client.get<std::optional<DistanceResponse>>(QStringLiteral("attendance/distance"),
                                                                    position(fixes.first().first, fixes.first().second));
    const auto last = client.get<std::optional<DistanceResponse>>(QStringLiteral("attendance/distance"),
                                                                   position(fixes.last().first, fixes.last().second));
    QVERIFY(first.value && *first.value && last.value && *last.value);
    QVERIFY2(!(*first.value)->inside, "the walk should start outside the radius");
    QVERIFY2((*last.value)->inside, qPrintable(QString::number((*last.value)->distanceMeters)));
}

void TestServerAttendance::closedDayAndLocalDate_data() {
    QTest::addColumn<QString>("now");
    QTest::addColumn<QString>("workDate");
    QTest::addColumn<bool>("open");
    QTest::newRow("Friday") << "2025-03-14T10:00:00Z" << "2025-03-14" << true;
    QTest::newRow("Saturday") << "2025-03-15T10:00:00Z" << "2025-03-15" << false;
    QTest::newRow("Friday in UTC, already Saturday in Amsterdam") << "2025-03-14T23:30:00Z" << "2025-03-15" << false;
    QTest::newRow("Sunday in UTC, already Monday in Amsterdam") << "2025-03-16T23:30:00Z" << "2025-03-17" << true;
}

void TestServerAttendance::closedDayAndLocalDate() {
    QFETCH(QString, now);
    QFETCH(QString, workDate);
    QFETCH(bool, open);
    ServerProcess server(at(now), ServerProcess::Storage::file);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    QCOMPARE(addWeekdayOffice(server.databasePath()), QString());
    AppClient client(server.baseURL());
    QCOMPARE(enrol(server, client, QStringLiteral("weekday@example.test"), QStringLiteral("WEEKDAY")), QString());

    const auto today = client.get<std::optional<TodayResponse>>(QStringLiteral("attendance/today"));
    QVERIFY2(today.value && *today.value, qPrintable(today.describe()));
    QCOMPARE((*today.value)->workDate, workDate);
    QCOMPARE((*today.value)->open, open);
    QCOMPARE((*today.value)->office.name, QStringLiteral("Weekday Office"));
    QCOMPARE((*today.value)->canCheckIn, open);
    QVERIFY(!(*today.value)->canCheckOut);

    const auto punch = client.post<PunchResponse>(QStringLiteral("attendance/punch"), punchBody());
    if (open) {
        QVERIFY2(punch.value, qPrintable(punch.describe()));
        QCOMPARE(punch.value->type, QStringLiteral("IN"));
        const auto punched = client.get<std::optional<TodayResponse>>(QStringLiteral("attendance/today"));
        QVERIFY2(punched.value && *punched.value && (*punched.value)->record, qPrintable(punched.describe()));
        QCOMPARE((*punched.value)->record->workDate, workDate);
        // A day on, that record is a day of the past: the office's new day has none yet, even
        // where yesterday's local date is still today's in UTC.
        QVERIFY2(server.advanceClock(24 * 3600), qPrintable(server.errorString()));
        const auto next = client.get<std::optional<TodayResponse>>(QStringLiteral("attendance/today"));
        QVERIFY2(next.value && *next.value, qPrintable(next.describe()));
        QCOMPARE((*next.value)->workDate, QDate::fromString(workDate, Qt::ISODate).addDays(1).toString(Qt::ISODate));
        QVERIFY(!(*next.value)->record);
    } else {
        QCOMPARE(punch.status(), 403);
        QCOMPARE(punch.code(), QStringLiteral("OFFICE_CLOSED"));
    }
}

void TestServerAttendance::employeeWithoutOffice() {
    ServerProcess server(at("2025-03-14T08:00:00Z"), ServerProcess::Storage::file);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    AppClient client(server.baseURL());
    QCOMPARE(enrol(server, client, QStringLiteral("nowhere@example.test"), std::nullopt), QString());

    const auto today = client.get<std::optional<TodayResponse>>(QStringLiteral("attendance/today"));
    QVERIFY2(today.value, qPrintable(today.describe()));
    QVERIFY(!*today.value);
    const auto distance = client.get<std::optional<DistanceResponse>>(QStringLiteral("attendance/distance"),
                                                                       position(officeLat, officeLng));
    QVERIFY2(distance.value, qPrintable(distance.describe()));
    QVERIFY(!*distance.value);
    const auto punch = client.post<PunchResponse>(QStringLiteral("attendance/punch"), punchBody());
    QCOMPARE(punch.status(), 403);
    QCOMPARE(punch.code(), QStringLiteral("NO_OFFICE_ASSIGNED"));
    const auto history = client.get<QList<AttendanceRecord>>(QStringLiteral("attendance/me"));
    QVERIFY2(history.value, qPrintable(history.describe()));
    QVERIFY(history.value->isEmpty());
    const auto summary = client.get<std::optional<MonthlySummary>>(QStringLiteral("attendance/me/summary"),
                                                                    {{QStringLiteral("month"), QStringLiteral("2025-03")}});
    QVERIFY2(summary.value && *summary.value, qPrintable(summary.describe()));
    MonthlySummary zeros;
    zeros.month = QStringLiteral("2025-03");
    QCOMPARE(**summary.value, zeros);
}

void TestServerAttendance::historyNewestFirstWithDecimalDistances() {
    ServerProcess server(at("2025-03-14T08:55:00Z"));
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    AppClient client(server.baseURL());
    QVERIFY(client.login(QStringLiteral("demo@orvane.test"), QStringLiteral("Demo-1234")).value);

    const auto history = client.get<QList<AttendanceRecord>>(QStringLiteral("attendance/me"));
    QVERIFY2(history.value, qPrintable(history.describe()));
    const QList<AttendanceRecord>& records = *history.value;
    QCOMPARE(records.size(), 28);
    QCOMPARE(records.first().workDate, QStringLiteral("2025-03-13"));
    QCOMPARE(records.last().workDate, QStringLiteral("2025-02-14"));
    QSet<QString> statuses;
    for (int i = 0; i < records.size(); ++i) {
        statuses.insert(records[i].status);
        if (i > 0)
            QVERIFY(records[i - 1].workDate > records[i].workDate);
        if (records[i].status == QLatin1String("MISSING_CHECK_OUT")) {
            QVERIFY(records[i].checkInAt);
            QVERIFY(!records[i].checkOutAt);
        }
    }
    const QSet<QString> expected{"ON_TIME", "LATE", "HALF_DAY", "ABSENT", "ON_LEAVE", "MISSING_CHECK_OUT"};
    QCOMPARE(statuses, expected);

    // On the wire the distances are two-decimal numeric strings.
    const RawReply raw = rawRequest(endpoint(server, "attendance/me"), "GET", {},
                                    *storedToken(client.tokens, TokenStore::accessToken));
    QCOMPARE(raw.status, 200);
    const QRegularExpression decimal(QStringLiteral(R"(^\d+\.\d{2}$)"));
    int distances = 0;
    const QJsonArray rows = raw.json.array();
    QCOMPARE(rows.size(), records.size());
    for (int i = 0; i < rows.size(); ++i) {
        for (const char* member : {"checkInDistanceMeters", "checkOutDistanceMeters"}) {
            const QJsonValue v = rows[i].toObject().value(QLatin1String(member));
            if (v.isUndefined())
                continue;
            ++distances;
            QVERIFY2(v.isString() && decimal.match(v.toString()).hasMatch(), member);
            const auto& decoded = QLatin1String(member) == QLatin1String("checkInDistanceMeters")
                                      ? records[i].checkInDistanceMeters
                                      : records[i].checkOutDistanceMeters;
            QVERIFY(decoded && decoded->value);
            QCOMPARE(*decoded->value, v.toString().toDouble());
        }
    }
    QVERIFY(distances > 30);
}

void TestServerAttendance::summaryFigures_data() {
    QTest::addColumn<QString>("month");
    QTest::addColumn<QList<qint64>>("figures"); // present, late, late minutes, absent, leave, half, worked minutes
    // The demo history runs from 2025-02-14 to yesterday, 2025-03-13.
    QTest::newRow("current month") << "2025-03" << QList<qint64>{11, 3, 93, 1, 1, 1, 5143};
    QTest::newRow("history's first month") << "2025-02" << QList<qint64>{12, 2, 46, 1, 2, 1, 5709};
    QTest::newRow("before the employee started") << "2025-01" << QList<qint64>{0, 0, 0, 0, 0, 0, 0};
    QTest::newRow("future month") << "2025-04" << QList<qint64>{0, 0, 0, 0, 0, 0, 0};
}

void TestServerAttendance::summaryFigures() {
    QFETCH(QString, month);
    QFETCH(QList<qint64>, figures);
    ServerProcess server(at("2025-03-14T08:55:00Z"));
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    AppClient client(server.baseURL());
    QVERIFY(client.login(QStringLiteral("demo@orvane.test"), QStringLiteral("Demo-1234")).value);

    const auto r = client.get<std::optional<MonthlySummary>>(QStringLiteral("attendance/me/summary"),
                                                              {{QStringLiteral("month"), month}});
    QVERIFY2(r.value && *r.value, qPrintable(r.describe()));
    const MonthlySummary& s = **r.value;
    QCOMPARE(s.month, month);
    QCOMPARE((QList<qint64>{s.presentDays, s.lateDays, s.totalLateMinutes, s.absentDays, s.leaveDays, s.halfDays,
                            s.totalWorkingMinutes}),
             figures);
}

void TestServerAttendance::malformedMonth_data() {
    QTest::addColumn<QString>("month");
    QTest::newRow("missing") << QString();
    QTest::newRow("one-digit month") << "2025-3";
    QTest::newRow("month 13") << "2025-13";
    QTest::newRow("month 00") << "2025-00";
    QTest::newRow("a date") << "2025-03-01";
    QTest::newRow("a word") << "March";
    QTest::newRow("SQL") << "2025-03' OR '1'='1";
}

void TestServerAttendance::malformedMonth() {
    QFETCH(QString, month);
    ServerProcess server({"--demo"});
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    AppClient client(server.baseURL());
    QVERIFY(client.login(QStringLiteral("demo@orvane.test"), QStringLiteral("Demo-1234")).value);
    APIClient::Query query;
    if (!month.isNull())
        query.append({QStringLiteral("month"), month});
    const auto r = client.get<std::optional<MonthlySummary>>(QStringLiteral("attendance/me/summary"), query);
    QCOMPARE(r.status(), 400);
    QCOMPARE(r.code(), QStringLiteral("VALIDATION_FAILED"));
}

void TestServerAttendance::dataAndSessionsSurviveARestart() {
    ServerProcess server(at("2025-03-14T08:00:00Z", {"--access-ttl", "86400"}), ServerProcess::Storage::file);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    AppClient client(server.baseURL());
    QCOMPARE(enrol(server, client, QStringLiteral("stays@example.test")), QString());
    QVERIFY(client.post<PunchResponse>(QStringLiteral("attendance/punch"), punchBody()).value);
    const QString access = *storedToken(client.tokens, TokenStore::accessToken);

    QVERIFY2(server.restart(at("2025-03-14T09:00:00Z", {"--access-ttl", "86400"})), qPrintable(server.errorString()));
    // Same token, no refresh needed: the session itself was kept.
    QCOMPARE(rawRequest(endpoint(server, "auth/me"), "GET", {}, access).status, 200);
    AppClient again(server.baseURL(), client);
    const auto today = again.get<std::optional<TodayResponse>>(QStringLiteral("attendance/today"));
    QVERIFY(today.value && *today.value && (*today.value)->record);
    QVERIFY((*today.value)->canCheckOut);
    // Seeding again changed nothing.
    const auto demo = AppClient(server.baseURL()).login(QStringLiteral("demo@orvane.test"), QStringLiteral("Demo-1234"));
    QVERIFY(demo.value);
    const auto list = server.admin(QStringLiteral("list"));
    QCOMPARE(list.standardOutput.count(QStringLiteral("demo@orvane.test")), 1);
    QCOMPARE(list.standardOutput.count(QStringLiteral("stays@example.test")), 1);
}

QTEST_MAIN(TestServerAttendance)
#include "tst_server_attendance.moc"
