// The month's report and corrections, from the command line, against a month of fixture
// attendance: the rows and totals it must give, the same totals the app's summary shows each
// employee, and corrections derived by the punch's rules that show in the report, the
// employee's history and the audit list. Runs on SQLite and (as tst_server_report_postgresql)
// on PostgreSQL.
#include "attendancerecord.h"
#include "monthlysummary.h"
#include "serverfixture.h"

#include <QJsonArray>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTimeZone>
#include <QUuid>

namespace {
using Result = ServerProcess::CommandResult;

// Packs the exit code and both output streams into one failure message. The streams go in through
// a single arg call, so a percent sign in the command's output is not taken for a placeholder.
QString describe(const Result& r) {
    return QStringLiteral("exit %1\nout: %2\nerr: %3").arg(r.exitCode).arg(r.standardOutput, r.standardError);
}

// A name that a spreadsheet would run as a formula. Its leading equals sign, quotes and comma make
// the CSV both neutralise and quote the field; expectedReport writes out the result.
const QString hyperlinkName = QStringLiteral("=HYPERLINK(\"http://x.test\",\"Bob\")");
const QTimeZone amsterdam("Europe/Amsterdam");
const QTimeZone london("Europe/London");

// A day of fixture attendance as the punch would have stored it; times local to `zone`.
struct FixtureDay {
    // Finds the account the day belongs to; writeFixture matches it against accounts.email.
    const char* email;
    const char* date;
    // The status as stored, which can differ from the one reported: Ann's 10 March is stored
    // ON_TIME without a check-out and is reported as MISSING_CHECK_OUT.
    const char* status;
    const char* in;  // HH:mm or nullptr
    const char* out; // HH:mm or nullptr
    // In this and the next two fields -1 stands for a database null, while 0 is a real value, as
    // for someone who came in on time.
    int late;
    int early;
    int worked;
    // The zone in which the in and out times are read when they are turned into instants. It
    // points at one of the constants above, so it stays valid for the whole run.
    const QTimeZone* zone;
};

// March 2025: Amsterdam is on UTC+1 until the 30th, UTC+2 from the 31st; London on UTC until then.
const FixtureDay fixtureDays[] = {
    {"ann@acme.test", "2025-03-03", "ON_TIME", "08:55", "17:05", 0, 0, 490, &amsterdam},
    {"ann@acme.test", "2025-03-04", "LATE", "09:20", "17:00", 20, 0, 460, &amsterdam},
    {"ann@acme.test", "2025-03-05", "HALF_DAY", "09:00", "12:00", 0, 300, 180, &amsterdam},
    {"ann@acme.test", "2025-03-06", "ON_LEAVE", nullptr, nullptr, -1, -1, -1, &amsterdam},
    {"ann@acme.test", "2025-03-07", "ABSENT", nullptr, nullptr, -1, -1, -1, &amsterdam},
    {"ann@acme.test", "2025-03-10", "ON_TIME", "09:00", nullptr, 0, -1, -1, &amsterdam},
    {"ann@acme.test", "2025-03-31", "ON_TIME", "08:58", "17:02", 0, 0, 484, &amsterdam},
    {"bob@acme.test", "2025-03-12", "ON_TIME", "09:00", "17:00", 0, 0, 480, &amsterdam},
    {"cyd@acme.test", "2025-03-14", "LATE", "08:05", "16:00", 5, 0, 475, &london},
};

// What the report must say of the fixture, written out: Centre is open Mon-Fri, Annex Mon, Wed
// and Fri; every working day since the employee's start with no record is an absence.
QByteArray expectedReport() {
    // The name as the CSV must carry it: an apostrophe before the equals sign so that it reads as
    // text, each inner quote doubled, and the whole field in quotes because it holds commas and
    // quotes.
    const QString bob = QStringLiteral("\"'=HYPERLINK(\"\"http://x.test\"\",\"\"Bob\"\")\"");
    // Fourteen columns serve two kinds of row. A day leaves the last five empty, and a TOTAL row
    // fills those but has no check-in or check-out.
    QStringList rows{
        "date,email,name,office,status,check_in,check_out,worked_minutes,late_minutes,present_days,late_days,"
        "absent_days,leave_days,half_days"};
    // Appends one bare ABSENT row for each day given, at the current end of the list. The calls
    // below must therefore be made in the report's order: by employee, then by date.
    const auto absent = [&](const QString& who, const QString& name, const QString& office, QList<int> days) {
        for (int d : days)
            rows << QStringLiteral("2025-03-%1,%2,%3,%4,ABSENT,,,,,,,,,")
                        .arg(d, 2, 10, QLatin1Char('0'))
                        .arg(who, name, office);
    };
    rows << "2025-03-03,ann@acme.test,Ann Archer,Centre,ON_TIME,08:55,17:05,490,0,,,,,"
         << "2025-03-04,ann@acme.test,Ann Archer,Centre,LATE,09:20,17:00,460,20,,,,,"
         << "2025-03-05,ann@acme.test,Ann Archer,Centre,HALF_DAY,09:00,12:00,180,0,,,,,"
         << "2025-03-06,ann@acme.test,Ann Archer,Centre,ON_LEAVE,,,,,,,,,"
         << "2025-03-07,ann@acme.test,Ann Archer,Centre,ABSENT,,,,,,,,,"
         << "2025-03-10,ann@acme.test,Ann Archer,Centre,MISSING_CHECK_OUT,09:00,,,0,,,,,";
    // Ann's working days with no record. These 14 and the recorded absence on the 7th make the 15
    // in her total; weekends give no row at all.
    absent("ann@acme.test", "Ann Archer", "Centre", {11, 12, 13, 14, 17, 18, 19, 20, 21, 24, 25, 26, 27, 28});
    rows << "2025-03-31,ann@acme.test,Ann Archer,Centre,ON_TIME,08:58,17:02,484,0,,,,,";
    // Bob starts on the 10th, so the working days from the 3rd to the 7th are not held against
    // him. His absences are 2 before the recorded day and 13 after it, 15 in all.
    absent("bob@acme.test", bob, "Centre", {10, 11});
    rows << QStringLiteral("2025-03-12,bob@acme.test,%1,Centre,ON_TIME,09:00,17:00,480,0,,,,,").arg(bob);
    absent("bob@acme.test", bob, "Centre", {13, 14, 17, 18, 19, 20, 21, 24, 25, 26, 27, 28, 31});
    rows << "2025-03-14,cyd@acme.test,Cyd Clay,Annex,LATE,08:05,16:00,475,5,,,,,";
    // Annex is closed on Tuesdays and Thursdays, so from the 17th to the 31st Cyd misses 7 days
    // where someone at Centre would miss 11.
    absent("cyd@acme.test", "Cyd Clay", "Annex", {17, 19, 21, 24, 26, 28, 31});
    // Totals follow all the day rows. Ann worked 490 + 460 + 180 + 484 = 1614 minutes; the day
    // without a check-out adds no minutes but is one of her 5 present days, as is the half day.
    rows << "2025-03,ann@acme.test,Ann Archer,Centre,TOTAL,,,1614,20,5,1,15,1,1"
         << QStringLiteral("2025-03,bob@acme.test,%1,Centre,TOTAL,,,480,0,1,0,15,0,0").arg(bob)
         << "2025-03,cyd@acme.test,Cyd Clay,Annex,TOTAL,,,475,5,1,1,7,0,0";
    // Lines end in CR LF, the last one included, and the comparison is byte for byte.
    return rows.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
}

// A null that still has the qint64 type, so it is bound as an integer null and not as a value of
// no type.
QVariant nullInteger() {
    return QVariant(QMetaType::fromType<qint64>());
}

// Turns a local wall-clock time into UTC milliseconds, or null when there is no time. The offset
// comes from the date: 08:55 in Amsterdam on 3 March is 07:55 UTC, but 08:58 on 31 March is 06:58
// UTC.
QVariant instant(const FixtureDay& d, const char* time) {
    if (!time)
        return nullInteger();
    return QDateTime(QDate::fromString(QLatin1String(d.date), Qt::ISODate),
                     QTime::fromString(QLatin1String(time), QStringLiteral("HH:mm")), *d.zone)
        .toMSecsSinceEpoch();
}

// Maps the negative marker of the fixture table to null and keeps 0 as a value.
QVariant minutes(int n) {
    return n < 0 ? nullInteger() : QVariant(qint64(n));
}

// Start dates and the days above, written as the server stores them.
QString writeFixture(const QString& location) {
    // Lives outside the block below because it is returned after the connection is gone. Empty
    // means that the whole fixture was written.
    QString error;
    {
        // The connection and its query stay inside this block. Qt requires that no QSqlDatabase or
        // QSqlQuery still uses a connection when removeDatabase is called on it.
        QSqlDatabase db = ServerProcess::addTestConnection(location, QStringLiteral("fixture"));
        if (!db.open())
            return db.lastError().text();
        QSqlQuery q(db);
        // Runs one statement with its values bound in order. After the first failure the later
        // calls do nothing, so the error returned is the one that started the trouble.
        const auto run = [&](const QString& sql, const QVariantList& values) {
            if (!error.isEmpty())
                return;
            q.prepare(sql);
            for (const QVariant& v : values)
                q.addBindValue(v);
            if (!q.exec())
                error = q.lastError().text();
        };
        // The start date decides where absences begin. Ann's is a Saturday before her first
        // working day, while Bob's and Cyd's fall within the month.
        for (const auto& [email, start] :
             {std::pair{"ann@acme.test", "2025-03-01"}, std::pair{"bob@acme.test", "2025-03-10"},
              std::pair{"cyd@acme.test", "2025-03-14"}})
            run(QStringLiteral("UPDATE accounts SET start_date = ? WHERE email = ?"),
                {QString::fromLatin1(start), QString::fromLatin1(email)});
        // The account and office ids are copied from the accounts row, so people must already be
        // in their final office. An e-mail that matches no account inserts nothing and raises no
        // error; the gap would only show in the report.
        for (const FixtureDay& d : fixtureDays)
            run(QStringLiteral(
                    "INSERT INTO attendance (id, account_id, office_id, work_date, status, check_in_at,"
                    " check_out_at, late_minutes, early_leave_minutes, working_minutes)"
                    " SELECT ?, id, office_id, ?, ?, ?, ?, ?, ?, ? FROM accounts WHERE email = ?"),
                {QUuid::createUuid().toString(QUuid::WithoutBraces), QString::fromLatin1(d.date),
                 QString::fromLatin1(d.status), instant(d, d.in), instant(d, d.out), minutes(d.late),
                 minutes(d.early), minutes(d.worked), QString::fromLatin1(d.email)});
        // Releases the last statement before the connection closes.
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
    return error;
}
} // namespace

// Qt Test runs the slots in the order they are declared, and that order matters here. The report
// tests need the untouched fixture, the corrections then change the database, and the last slot
// checks the sum of those changes. Moving a slot or running one alone can change what it finds.
class TestServerReport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void aMonthOfFixtureDataGivesTheExpectedReport();
    void totalsAreTheNumbersTheAppSummaryShows();
    void oneOfficeOnly();
    void refusedReports_data();
    void refusedReports();
    void correctionsDeriveTheDayByThePunchRules_data();
    void correctionsDeriveTheDayByThePunchRules();
    void refusedCorrectionsChangeNothing_data();
    void refusedCorrectionsChangeNothing();
    void correctionsShowInTheReportAndTheAuditList();

private:
    // Every total of the JSON report against that employee's own summary; empty when they agree.
    QString totalsDisagreeWithSummaries();
    // Runs a command against this test's server. The words select the command and the arguments
    // follow them.
    Result run(const QStringList& words, const QStringList& arguments = {}) {
        return m_server->command(words, arguments);
    }

    // Declared before the clients, so it is destroyed after them and outlives every client that
    // talks to it.
    std::unique_ptr<ServerProcess> m_server;
    std::map<QString, std::unique_ptr<AppClient>> m_clients; // by e-mail, signed in
};

void TestServerReport::initTestCase() {
    // The server's day is after the month; the commands run on the wall clock, later still.
    m_server = std::make_unique<ServerProcess>(QStringList{"--now", "2025-04-02T10:00:00Z"},
                                               ServerProcess::Storage::file);
    // A failed check in initTestCase makes Qt Test skip the test functions, so they can rely on
    // everything set up here.
    QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
    const QList<QStringList> setup{
        {"org", "add", "--name", "Acme Ltd", "--code", "ACME"},
        {"office", "add", "--org", "ACME", "--name", "Centre", "--lat", "52.37", "--lng", "4.89", "--radius",
         "100", "--hours", "09:00-17:00", "--days", "Mon-Fri", "--time-zone", "Europe/Amsterdam"},
        {"office", "add", "--org", "ACME", "--name", "Annex", "--lat", "51.5", "--lng", "-0.12", "--radius",
         "100", "--hours", "08:00-16:00", "--days", "Mon,Wed,Fri", "--time-zone", "Europe/London"},
    };
    // The first two entries of each list are the command words and the rest its arguments. The
    // organisation comes first because both offices refer to its code.
    for (const QStringList& command : setup) {
        const auto r = run(command.mid(0, 2), command.mid(2));
        QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
    }
    const QList<std::pair<QString, QString>> people{
        {"ann@acme.test", "Ann Archer"}, {"bob@acme.test", hyperlinkName}, {"cyd@acme.test", "Cyd Clay"}};
    for (const auto& [email, name] : people) {
        // Each person goes the whole way to a session: sign up with the organisation's code,
        // verify the e-mailed code, be approved from the command line, then log in.
        auto client = std::make_unique<AppClient>(m_server->baseURL());
        QVERIFY(client->signup(email, testPassword, QStringLiteral("ACME"), name).value);
        const auto code = m_server->lastCode(email);
        QVERIFY(code);
        QVERIFY(
            client->message(QStringLiteral("auth/verify-otp"), {{"email", email}, {"code", *code}}).value);
        QVERIFY(run({"approve"}, {email}).exitCode == 0);
        QVERIFY(client->login(email, testPassword).value);
        // Kept only once signed in, since the later tests read each employee's summary and history
        // through this client.
        m_clients[email] = std::move(client);
    }
    // Must come before writeFixture, which copies each account's office into its attendance rows.
    // Ann and Bob need no such step: their expected rows are for Centre without one.
    QVERIFY(run({"employee", "assign"}, {"cyd@acme.test", "--office", "Annex"}).exitCode == 0);
    const QString error = writeFixture(m_server->databasePath());
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestServerReport::aMonthOfFixtureDataGivesTheExpectedReport() {
    // The code is given in lower case here and in upper case below; both must find the same
    // organisation.
    const auto r = run({"report"}, {"--org", "acme", "--month", "2025-03", "--format", "csv"});
    QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
    const QByteArray expected = expectedReport();
    const QByteArray actual = r.standardOutput.toUtf8();
    // Compares line by line first, so that a failure names the first differing row instead of two
    // whole reports. value() gives an empty line past the end of the shorter one.
    if (actual != expected) {
        const QList<QByteArray> a = actual.split('\n'), e = expected.split('\n');
        for (qsizetype i = 0; i < std::max(a.size(), e.size()); ++i)
            QCOMPARE(a.value(i), e.value(i));
    }
    // Still needed after the loop: a surplus empty line at the end would match the empty value
    // there and only fail here.
    QCOMPARE(actual, expected);
    // Without --format the report is the same CSV.
    QCOMPARE(run({"report"}, {"--org", "ACME", "--month", "2025-03"}).standardOutput.toUtf8(), expected);
}

// Returns text instead of using the test macros, because a failing macro would only leave this
// helper and let its caller carry on. The caller checks that the text is empty.
QString TestServerReport::totalsDisagreeWithSummaries() {
    const auto r = run({"report"}, {"--org", "ACME", "--month", "2025-03", "--format", "json"});
    if (r.exitCode != 0)
        return describe(r);
    const QJsonArray totals =
        QJsonDocument::fromJson(r.standardOutput.toUtf8()).object().value("totals").toArray();
    // Without this an empty or short list of totals would pass, since the loop checks only the
    // totals that are present.
    if (totals.size() != int(m_clients.size()))
        return QStringLiteral("%1 totals").arg(totals.size());
    for (const QJsonValue& total : totals) {
        const QString email = total.toObject().value("email").toString();
        const auto summary = m_clients.at(email)->get<MonthlySummary>(QStringLiteral("attendance/me/summary"),
                                                                      {{"month", "2025-03"}});
        if (!summary.value)
            return email + QStringLiteral(": ") + summary.describe();
        // Reads the report's total through the same type as the app's summary, so both sides are
        // compared by that type's own equality and not field by field here.
        const MonthlySummary reported = MonthlySummary::fromJson(total);
        if (!(reported == *summary.value))
            return QStringLiteral("%1: report %2, summary %3")
                .arg(email, QJsonDocument(reported.toJson()).toJson(QJsonDocument::Compact),
                     QJsonDocument(summary.value->toJson()).toJson(QJsonDocument::Compact));
    }
    return {};
}

// Checks the fixture as first written; the last test repeats the comparison after the corrections.
void TestServerReport::totalsAreTheNumbersTheAppSummaryShows() {
    const QString disagreement = totalsDisagreeWithSummaries();
    QVERIFY2(disagreement.isEmpty(), qPrintable(disagreement));
}

void TestServerReport::oneOfficeOnly() {
    const auto r =
        run({"report"}, {"--org", "ACME", "--month", "2025-03", "--office", "Annex", "--format", "json"});
    QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
    const QJsonObject report = QJsonDocument::fromJson(r.standardOutput.toUtf8()).object();
    QCOMPARE(report.value("office").toString(), QStringLiteral("Annex"));
    const QJsonArray rows = report.value("rows").toArray();
    // Cyd's recorded day on the 14th and the 7 absences after it.
    QCOMPARE(rows.size(), 8);
    for (const QJsonValue& row : rows)
        QCOMPARE(row.toObject().value("email").toString(), QStringLiteral("cyd@acme.test"));
    const QJsonObject first = rows.first().toObject();
    // London time, the office's own zone. Read in Amsterdam's zone the same instant would be
    // 09:05.
    QCOMPARE(first.value("checkIn").toString(), QStringLiteral("08:05"));
    QCOMPARE(first.value("workedMinutes").toInt(), 475);
    // The second row is the absence on the 17th. The key must be there with a JSON null: a missing
    // key gives an undefined value, for which isNull is false.
    QVERIFY(rows.at(1).toObject().value("checkIn").isNull());
    QCOMPARE(report.value("totals").toArray().size(), 1);
}

// Each row pairs arguments with a piece of text the error output must contain, so that the message
// points at the option or name that was refused.
void TestServerReport::refusedReports_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("named");
    QTest::newRow("month 13") << QStringList{"--org", "ACME", "--month", "2025-13"} << "--month";
    QTest::newRow("a day, not a month") << QStringList{"--org", "ACME", "--month", "2025-03-01"} << "--month";
    QTest::newRow("another format") << QStringList{"--org", "ACME", "--month", "2025-03", "--format", "xlsx"}
                                    << "--format";
    QTest::newRow("unknown organisation") << QStringList{"--org", "NONE", "--month", "2025-03"} << "NONE";
    QTest::newRow("unknown office") << QStringList{"--org", "ACME", "--month", "2025-03", "--office", "Attic"}
                                    << "Attic";
}

void TestServerReport::refusedReports() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, named);
    const auto r = run({"report"}, arguments);
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.standardError.contains(named), qPrintable(describe(r)));
    // A refused report prints nothing on standard output, so output sent to a file cannot be
    // mistaken for a report.
    QVERIFY(r.standardOutput.isEmpty());
}

// An empty time means that the option is left out and the stored time stays. The rows build on the
// fixture and remain in the database, so their number, order and names are relied on by
// correctionsShowInTheReportAndTheAuditList.
void TestServerReport::correctionsDeriveTheDayByThePunchRules_data() {
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("checkIn");
    QTest::addColumn<QString>("checkOut");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("worked");
    QTest::addColumn<int>("late");
    QTest::addColumn<QString>("localIn"); // as the history's instant reads in the office's zone
    QTest::addColumn<QString>("localOut");

    // Only the check-out is given; the stored 09:00 stays, and 09:00 to 17:30 is 510 minutes.
    QTest::newRow("a forgotten check-out") << "ann@acme.test"
                                           << "2025-03-10"
                                           << ""
                                           << "17:30"
                                           << "ON_TIME" << 510 << 0 << "09:00"
                                           << "17:30";
    // Moving the check-in from 09:20 to 08:59 clears the 20 late minutes, and the kept 17:00
    // check-out gives 481 minutes.
    QTest::newRow("an earlier check-in ends the lateness") << "ann@acme.test"
                                                           << "2025-03-04"
                                                           << "08:59"
                                                           << ""
                                                           << "ON_TIME" << 481 << 0 << "08:59"
                                                           << "17:00";
    QTest::newRow("a half day made whole") << "ann@acme.test"
                                           << "2025-03-05"
                                           << ""
                                           << "17:00"
                                           << "ON_TIME" << 480 << 0 << "09:00"
                                           << "17:00";
    // There is no stored row for this day, so both times are given and the correction has to
    // create one.
    QTest::newRow("a day nobody recorded") << "ann@acme.test"
                                           << "2025-03-11"
                                           << "09:30"
                                           << "17:00"
                                           << "LATE" << 450 << 30 << "09:30"
                                           << "17:00";
    // Being 240 minutes late and working 180 of 480 meets both rules, and HALF_DAY wins as the
    // status. The lateness is kept, and the month's total still counts the day among the late
    // ones.
    QTest::newRow("leave turned into a short day") << "ann@acme.test"
                                                   << "2025-03-06"
                                                   << "13:00"
                                                   << "16:00"
                                                   << "HALF_DAY" << 180 << 240 << "13:00"
                                                   << "16:00";
    // The boundary: 240 of the 480 minutes is exactly half, and only less than half makes a half
    // day.
    QTest::newRow("exactly half is not a half day") << "bob@acme.test"
                                                    << "2025-03-13"
                                                    << "09:00"
                                                    << "13:00"
                                                    << "ON_TIME" << 240 << 0 << "09:00"
                                                    << "13:00";
    // Annex opens at 08:00 London time. Taken as Amsterdam time, the check-in would be stored an
    // hour too early and read back as 07:00.
    QTest::newRow("in the office's own zone") << "cyd@acme.test"
                                              << "2025-03-17"
                                              << "08:00"
                                              << "16:00"
                                              << "ON_TIME" << 480 << 0 << "08:00"
                                              << "16:00";
}

void TestServerReport::correctionsDeriveTheDayByThePunchRules() {
    QFETCH(QString, email);
    QFETCH(QString, date);
    QFETCH(QString, checkIn);
    QFETCH(QString, checkOut);
    QFETCH(QString, status);
    QFETCH(int, worked);
    QFETCH(int, late);
    QFETCH(QString, localIn);
    QFETCH(QString, localOut);
    // The row's name becomes part of the reason, which lets the audit test recognise the entry.
    QStringList args{email, "--date", date, "--reason",
                     QStringLiteral("Fixed: %1").arg(QTest::currentDataTag())};
    if (!checkIn.isEmpty())
        args << "--check-in" << checkIn;
    if (!checkOut.isEmpty())
        args << "--check-out" << checkOut;
    const auto r = run({"attendance", "correct"}, args);
    QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
    QCOMPARE(r.standardOutput.trimmed(), QStringLiteral("%1 %2: %3, worked %4 min, late %5 min")
                                             .arg(email, date, status)
                                             .arg(worked)
                                             .arg(late));

    // The employee's own history shows the corrected day.
    const auto history = m_clients.at(email)->get<QList<AttendanceRecord>>(QStringLiteral("attendance/me"));
    QVERIFY2(history.value, qPrintable(history.describe()));
    // The history holds many days, so the one corrected is looked up by its date, and the check
    // below must pass before the iterator is used.
    const auto day = std::find_if(history.value->begin(), history.value->end(),
                                  [&](const AttendanceRecord& a) { return a.workDate == date; });
    QVERIFY(day != history.value->end());
    QCOMPARE(day->status, status);
    // Compared as optionals, so a missing value fails instead of passing for zero.
    QCOMPARE(day->workingMinutes, std::optional<qint64>(worked));
    QCOMPARE(day->lateMinutes, std::optional<qint64>(late));
    const QTimeZone& zone = email == QLatin1String("cyd@acme.test") ? london : amsterdam;
    // Both instants must be present before they are dereferenced below.
    QVERIFY(day->checkInAt && day->checkOutAt);
    QCOMPARE(day->checkInAt->toTimeZone(zone).toString(QStringLiteral("yyyy-MM-dd HH:mm")),
             date + ' ' + localIn);
    QCOMPARE(day->checkOutAt->toTimeZone(zone).toString(QStringLiteral("yyyy-MM-dd HH:mm")),
             date + ' ' + localOut);

    // The same correction again changes nothing.
    const auto again = run({"attendance", "correct"}, args);
    QVERIFY2(again.exitCode == 0 && again.standardOutput.contains(QStringLiteral("nothing changed")),
             qPrintable(describe(again)));
}

void TestServerReport::refusedCorrectionsChangeNothing_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("named");
    // Supplies a known employee and a valid reason, so that whatever a row adds is the only cause
    // for refusal.
    const auto ann = [](QStringList more) {
        return QStringList{"ann@acme.test", "--reason", "Fixing"} + more;
    };
    // Only the check-out is given, so it is checked against the stored check-in. No earlier
    // correction touches 3 March, which is why the message can quote 08:55.
    QTest::newRow("check-out before check-in") << ann({"--date", "2025-03-03", "--check-out", "08:30"})
                                               << "--check-out must be after the check-in (08:55)";
    // The day has a record, but an ABSENT one without a check-in, so there is nothing for the
    // check-out to follow.
    QTest::newRow("check-out alone on a day without a check-in")
        << ann({"--date", "2025-03-07", "--check-out", "17:00"}) << "--check-in is required";
    QTest::newRow("a day to come") << ann({"--date", "2099-03-03", "--check-in", "09:00"})
                                   << "--date must not be after today";
    QTest::newRow("no such day") << ann({"--date", "2025-02-30", "--check-in", "09:00"}) << "--date";
    QTest::newRow("hour 25") << ann({"--date", "2025-03-03", "--check-in", "25:00"}) << "--check-in";
    QTest::newRow("time with seconds")
        << ann({"--date", "2025-03-03", "--check-out", "17:00:00"}) << "--check-out";
    // Two spaces: a reason that is present but blank counts as none.
    QTest::newRow("a blank reason") << QStringList{"ann@acme.test", "--reason",    "  ",   "--date",
                                                   "2025-03-03",    "--check-out", "17:10"}
                                    << "--reason";
    QTest::newRow("an unknown employee")
        << QStringList{"zed@acme.test", "--reason", "r", "--date", "2025-03-03", "--check-out", "17:10"}
        << "zed@acme.test";
}

void TestServerReport::refusedCorrectionsChangeNothing() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, named);
    // The report and the audit list are both taken before the attempt and compared whole
    // afterwards, so neither a changed day nor a stray log entry goes unnoticed.
    const QString before = run({"report"}, {"--org", "ACME", "--month", "2025-03"}).standardOutput;
    const QString audit = run({"audit", "list"}).standardOutput;
    const auto r = run({"attendance", "correct"}, arguments);
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.standardError.contains(named), qPrintable(describe(r)));
    QCOMPARE(run({"report"}, {"--org", "ACME", "--month", "2025-03"}).standardOutput, before);
    QCOMPARE(run({"audit", "list"}).standardOutput, audit);
}

void TestServerReport::correctionsShowInTheReportAndTheAuditList() {
    // Reads the state left by the seven corrections. The line breaks around each expected row
    // below make it match a whole line and not part of one.
    const QString report = run({"report"}, {"--org", "ACME", "--month", "2025-03"}).standardOutput;
    QVERIFY2(report.contains(QStringLiteral(
                 "\r\n2025-03-10,ann@acme.test,Ann Archer,Centre,ON_TIME,09:00,17:30,510,0,,,,,\r\n")),
             qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral(
                 "\r\n2025-03-17,cyd@acme.test,Cyd Clay,Annex,ON_TIME,08:00,16:00,480,0,,,,,\r\n")),
             qPrintable(report));
    // After the corrections above: 1614 + 21 (03-04) + 300 (03-05) + 180 (03-06) + 510 (03-10) + 450
    // (03-11) worked; late 20 - 20 + 240 + 30; the day of leave and the day nobody recorded are now
    // present days, and the half day moved from 03-05 to 03-06.
    QVERIFY2(report.contains(QStringLiteral(
                 "\r\n2025-03,ann@acme.test,Ann Archer,Centre,TOTAL,,,3075,270,7,2,14,0,1\r\n")),
             qPrintable(report));
    // The app's summaries must follow the corrections just as the report does.
    const QString disagreement = totalsDisagreeWithSummaries();
    QVERIFY2(disagreement.isEmpty(), qPrintable(disagreement));

    // Entries are lines of tab-separated fields. Matching the action with a tab on each side keeps
    // the filter from catching the same words inside a longer field.
    const QStringList entries = run({"audit", "list"}, {"--org", "ACME"})
                                    .standardOutput.split(QLatin1Char('\n'))
                                    .filter(QStringLiteral("\tattendance.correct\t"));
    // One for each row of correctionsDeriveTheDayByThePunchRules_data, oldest first. The repeated
    // and the refused corrections add none.
    QCOMPARE(entries.size(), 7);
    // Field 4 is the employee and day, 5 the reason, and 6 and 7 the day before and after as JSON.
    const QStringList forgotten = entries.first().split(QLatin1Char('\t'));
    QCOMPARE(forgotten.value(4), QStringLiteral("ann@acme.test 2025-03-10"));
    QCOMPARE(forgotten.value(5), QStringLiteral("Fixed: a forgotten check-out"));
    const QJsonObject before = QJsonDocument::fromJson(forgotten.value(6).toUtf8()).object();
    const QJsonObject after = QJsonDocument::fromJson(forgotten.value(7).toUtf8()).object();
    // The entry records the status as the report showed it, not the stored ON_TIME.
    QCOMPARE(before.value("status").toString(), QStringLiteral("MISSING_CHECK_OUT"));
    QVERIFY(before.value("checkOut").isNull());
    QCOMPARE(after.value("status").toString(), QStringLiteral("ON_TIME"));
    QCOMPARE(after.value("checkOut").toString(), QStringLiteral("17:30"));
    QCOMPARE(after.value("workedMinutes").toInt(), 510);
    // A day nobody had recorded has nothing before.
    QCOMPARE(entries.value(3).split(QLatin1Char('\t')).value(6), QStringLiteral("-"));
}

QTEST_MAIN(TestServerReport)
#include "tst_server_report.moc"
