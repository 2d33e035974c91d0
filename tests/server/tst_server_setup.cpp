// An organisation set up from the command line: organisations, offices, employees,
// administrators and account status, each checked before it writes, and the audit trail the
// changes leave. Runs on SQLite and (as tst_server_setup_postgresql) on PostgreSQL.
#include "authuser.h"
#include "serverfixture.h"
#include "todayresponse.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTest>

#include <pwd.h>
#include <unistd.h>

namespace {
using Result = ServerProcess::CommandResult;

// Builds the failure text for QVERIFY2. The two streams go in through one arg() call, so a "%3"
// that happens to stand in the command's output is left as it is and not replaced by the error
// text.
QString describe(const Result& r) {
    return QStringLiteral("exit %1\nout: %2\nerr: %3").arg(r.exitCode).arg(r.standardOutput, r.standardError);
}

// Splits the output into rows. For the list commands element 0 is the header, so data starts at
// element 1.
QStringList lines(const Result& r) {
    return r.standardOutput.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Flags and values alternate, which northWith() relies on to find a value right after its flag.
// initTestCase() adds this office to ACME, so a test that adds a variant to ACME has to change the
// name as well.
const QStringList northOffice{
    "--org",    "ACME", "--name",  "North",       "--lat",  "52.3731", "--lng",       "4.8922",
    "--radius", "150",  "--hours", "09:00-17:30", "--days", "Mon-Fri", "--time-zone", "Europe/Amsterdam"};

// The flags of `northOffice` with one value replaced.
QStringList northWith(const QString& flag, const QString& value) {
    // Works on a copy, so the shared list stays as it is. The flag must be one that northOffice
    // holds: indexOf() gives -1 for any other, and the value would then land on element 0.
    QStringList args = northOffice;
    args[args.indexOf(flag) + 1] = value;
    return args;
}

// The actor the audit trail is expected to record for a command: "os:" and the login name of the
// effective user. That user needs an entry in the password database.
QString osUser() {
    const passwd* entry = ::getpwuid(::geteuid());
    return QStringLiteral("os:") + QString::fromLocal8Bit(entry->pw_name);
}
} // namespace

// Drives the command line against one running server and checks the effect through further
// commands and through HTTP clients. The database is shared by all the tests and is not reset
// between them, so each test brings its own organisation codes, office names and e-mail addresses;
// a new test must do the same. Qt Test runs the slots in the order declared here.
class TestServerSetup : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test. If it fails the tests are not run, so they
    // can take ACME and North for granted.
    void initTestCase();
    void organisationsAreAddedOnceByCode();
    void refusedValuesNameTheirFlagAndWriteNothing_data();
    void refusedValuesNameTheirFlagAndWriteNothing();
    void everyProblemOfACommandIsNamedAtOnce();
    void officesAreAddedEditedListedAndRemoved();
    void daysTakeRangesAndLists_data();
    void daysTakeRangesAndLists();
    void employeesAreAssignedWithinTheirOrganisation();
    void administratorsTakeTheirPasswordOnStandardInput();
    void statusChangesAreAuditedOnce();
    void theAuditListIsKeptPerOrganisation();

private:
    std::unique_ptr<ServerProcess> m_server; // ACME with its office North, nothing else
    // The words pick the command, the arguments are its flags and operands, and the input is what
    // it reads on standard input. The server stays up meanwhile, so a test can change something
    // here and see it at once through an AppClient.
    Result run(const QStringList& words, const QStringList& arguments = {}, const QByteArray& input = {}) {
        return m_server->command(words, arguments, input);
    }
};

void TestServerSetup::initTestCase() {
    // Commands and server have to work on the same data: later tests sign up over HTTP and then
    // list or assign that account from the command line.
    m_server = std::make_unique<ServerProcess>(QStringList{}, ServerProcess::Storage::file);
    QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
    const auto org = run({"org", "add"}, {"--name", "Acme Ltd", "--code", "ACME"});
    QVERIFY2(org.exitCode == 0, qPrintable(describe(org)));
    // The organisation has to come first, because --org must name one that exists.
    const auto office = run({"office", "add"}, northOffice);
    QVERIFY2(office.exitCode == 0, qPrintable(describe(office)));
}

void TestServerSetup::organisationsAreAddedOnceByCode() {
    // The same name and code, differing only in case, count as the same organisation: the command
    // succeeds and reports it instead of failing.
    const auto again = run({"org", "add"}, {"--name", "Acme Ltd", "--code", "acme"});
    QCOMPARE(again.exitCode, 0);
    QVERIFY2(again.standardOutput.contains(QStringLiteral("already exists")), qPrintable(describe(again)));

    // The code is unique ignoring case, whatever the name.
    const auto taken = run({"org", "add"}, {"--name", "Acme Holdings", "--code", "Acme"});
    QCOMPARE(taken.exitCode, 1);
    // The search minds case, so neither the "Acme" typed nor "Acme Holdings" satisfies it: the
    // message has to show the code as it is stored.
    QVERIFY2(taken.standardError.contains(QStringLiteral("ACME")), qPrintable(describe(taken)));

    // A new code is a new organisation, and its code is what sign-up takes.
    const auto other = run({"org", "add"}, {"--name", "Globex", "--code", "GLOBEX"});
    QVERIFY2(other.exitCode == 0, qPrintable(describe(other)));
    // Also shows that office names need to be unique only within an organisation, since ACME
    // already has a North.
    QVERIFY(run({"office", "add"}, northWith("--org", "globex")).exitCode == 0);
    AppClient client(m_server->baseURL());
    // The spaces and the lower case are deliberate: sign-up has to trim the code and ignore its
    // case to find GLOBEX.
    const auto signup =
        client.signup(QStringLiteral("hank@globex.test"), testPassword, QStringLiteral(" globex "));
    QVERIFY2(signup.value, qPrintable(signup.describe()));
    const auto listed = run({"employee", "list"}, {"--org", "GLOBEX"});
    // A fresh sign-up is listed as PENDING and already placed in North, the only office Globex
    // has. The "no" stands until the e-mailed code is confirmed; compare Kim's row in
    // employeesAreAssignedWithinTheirOrganisation().
    QVERIFY2(listed.standardOutput.contains(
                 QStringLiteral("hank@globex.test\tPENDING\tno\tTest Employee\tGLOBEX\tNorth")),
             qPrintable(describe(listed)));
}

// Each row is a command that must fail for one reason. Apart from the value under test the
// arguments are meant to be acceptable, so that the text looked for comes from the intended check.
void TestServerSetup::refusedValuesNameTheirFlagAndWriteNothing_data() {
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("named"); // what stderr must name

    const QStringList office{"office", "add"};
    // 9 and 10001 lie one step outside the accepted radius of 10 to 10000, so these two rows pin
    // both ends of the range.
    QTest::newRow("radius under 10") << office << northWith("--radius", "9") << "--radius";
    QTest::newRow("radius over 10000") << office << northWith("--radius", "10001") << "--radius";
    QTest::newRow("radius not whole") << office << northWith("--radius", "150.5") << "--radius";
    QTest::newRow("latitude over 90") << office << northWith("--lat", "90.5") << "--lat";
    QTest::newRow("longitude under -180") << office << northWith("--lng", "-180.01") << "--lng";
    QTest::newRow("latitude a word") << office << northWith("--lat", "north") << "--lat";
    QTest::newRow("hours closing first") << office << northWith("--hours", "17:30-09:00") << "--hours";
    QTest::newRow("hours of no length") << office << northWith("--hours", "09:00-09:00") << "--hours";
    // 24:30 is later than 09:00 when compared as numbers, so the check that closing follows
    // opening would not catch it; the time itself has to be refused.
    QTest::newRow("hours past midnight") << office << northWith("--hours", "09:00-24:30") << "--hours";
    // Asks for the whole sentence, because "--days" alone would also match the refusal of an
    // unknown day.
    QTest::newRow("no day") << office << northWith("--days", "") << "--days must name at least one day";
    QTest::newRow("unknown day") << office << northWith("--days", "Mon-Fry") << "--days";
    QTest::newRow("unknown time zone")
        << office << northWith("--time-zone", "Europe/Atlantis") << "--time-zone";
    // The office is renamed to Far as well, so the name North plays no part in the refusal.
    // replaceInStrings() changes the temporary list that northWith() returned.
    QTest::newRow("unknown organisation")
        << office << northWith("--org", "NOPE").replaceInStrings("North", "Far") << "NOPE";
    // The changed radius matters: adding an office identical to the existing one succeeds with
    // "already exists", while the same name with other details is a conflict.
    QTest::newRow("another office of that name")
        << office << northWith("--radius", "300") << "already has an office named \"North\"";
    QTest::newRow("edit to a radius of 5")
        << QStringList{"office", "edit"} << QStringList{"--org", "ACME", "--name", "North", "--radius", "5"}
        << "--radius";
    // A name of blanks only counts as empty.
    QTest::newRow("rename to nothing")
        << QStringList{"office", "edit"} << QStringList{"--org", "ACME", "--name", "North", "--rename", " "}
        << "--rename";
    QTest::newRow("edit an unknown office")
        << QStringList{"office", "edit"}
        << QStringList{"--org", "ACME", "--name", "Nowhere", "--radius", "50"} << "Nowhere";
    QTest::newRow("organisation code with a space")
        << QStringList{"org", "add"} << QStringList{"--name", "Initech", "--code", "INI TECH"} << "--code";
    // The listings put one record on a line, so a name with a line break would split its row in
    // two.
    QTest::newRow("organisation name on two lines")
        << QStringList{"org", "add"} << QStringList{"--name", "Ini\ntech", "--code", "INITECH"} << "--name";
    QTest::newRow("employee status unknown")
        << QStringList{"employee", "list"} << QStringList{"--status", "ON_HOLIDAY"} << "--status";
    // No password is supplied on standard input in this row, yet the refusal still has to name the
    // hash cost.
    QTest::newRow("a hash cost of nothing")
        << QStringList{"admin", "add"}
        << QStringList{"--org",  "ACME", "--email",          "cost@acme.test",
                       "--name", "C",    "--password-stdin", "--kdf-iterations",
                       "0"}
        << "--kdf-iterations";
    QTest::newRow("assign an unknown account")
        << QStringList{"employee", "assign"} << QStringList{"ghost@acme.test", "--office", "North"}
        << "ghost@acme.test";
}

void TestServerSetup::refusedValuesNameTheirFlagAndWriteNothing() {
    QFETCH(QStringList, words);
    QFETCH(QStringList, arguments);
    QFETCH(QString, named);
    // Both listings are taken before the command and compared afterwards. Taking them anew for
    // each row keeps the check independent of what earlier tests added.
    const auto offices = run({"office", "list"}, {"--org", "ACME"});
    const auto audit = run({"audit", "list"});

    const auto r = run(words, arguments);
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.standardError.startsWith(QStringLiteral("orvane-server: ")), qPrintable(describe(r)));
    QVERIFY2(r.standardError.contains(named), qPrintable(describe(r)));
    // A refused value gets a message about that value, not the general help text.
    QVERIFY2(!r.standardError.contains(QStringLiteral("Usage:")), qPrintable(describe(r)));

    QCOMPARE(run({"office", "list"}, {"--org", "ACME"}).standardOutput, offices.standardOutput);
    // The audit list covers every organisation here. It is what would reveal a write by the org
    // and admin rows, which the office list cannot show; org.add and admin.add both leave entries.
    QCOMPARE(run({"audit", "list"}).standardOutput, audit.standardOutput);
}

void TestServerSetup::everyProblemOfACommandIsNamedAtOnce() {
    // Three values are wrong at once: radius 2, latitude 95 and an unknown time zone. One run has
    // to report them all, not stop at the first.
    QStringList args = northWith("--radius", "2");
    args = QStringList(args).replaceInStrings("52.3731", "95");
    args[args.indexOf("--time-zone") + 1] = QStringLiteral("Nowhere/Else");
    // A name ACME does not have yet, so that a clash with North cannot add to the three problems
    // expected.
    args[args.indexOf("--name") + 1] = QStringLiteral("East");
    const auto r = run({"office", "add"}, args);
    QCOMPARE(r.exitCode, 1);
    const QStringList problems = r.standardError.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One line for each problem, each with the program's prefix. They come as latitude, radius,
    // time zone, which is the order of the flags in northOffice and not the order in which the
    // values were replaced above.
    QCOMPARE(problems.size(), 3);
    QVERIFY2(problems[0].startsWith(QStringLiteral("orvane-server: --lat ")) &&
                 problems[0].contains("\"95\""),
             qPrintable(problems[0]));
    QVERIFY2(problems[1].startsWith(QStringLiteral("orvane-server: --radius ")) &&
                 problems[1].contains("\"2\""),
             qPrintable(problems[1]));
    QVERIFY2(problems[2].startsWith(QStringLiteral("orvane-server: --time-zone ")), qPrintable(problems[2]));
}

void TestServerSetup::officesAreAddedEditedListedAndRemoved() {
    QStringList south = northWith("--name", "South");
    south[south.indexOf("--lat") + 1] = QStringLiteral("52.3000");
    // A range that runs over the end of the week: Sunday, then Monday to Thursday. Listed from
    // Monday it becomes "Mon-Thu,Sun", as the row below expects.
    south[south.indexOf("--days") + 1] = QStringLiteral("Sun-Thu");
    QVERIFY(run({"office", "add"}, south).exitCode == 0);
    // The same office again changes nothing and says so.
    const auto again = run({"office", "add"}, south);
    QCOMPARE(again.exitCode, 0);
    QVERIFY2(again.standardOutput.contains(QStringLiteral("already exists")), qPrintable(describe(again)));

    // Only the flags given are changed. The row checked below has the new name, radius and hours,
    // while the coordinates, days and time zone are still those the office was added with.
    const auto edit = run({"office", "edit"}, {"--org", "acme", "--name", "South", "--rename", "South Gate",
                                               "--radius", "400", "--hours", "08:30-16:00"});
    QVERIFY2(edit.exitCode == 0, qPrintable(describe(edit)));
    const auto listed = run({"office", "list"}, {"--org", "ACME"});
    // value(0) gives an empty string when there is no output, so the comparison fails cleanly
    // instead of reading past the end.
    QCOMPARE(lines(listed).value(0),
             QStringLiteral("NAME\tLAT\tLNG\tRADIUS\tHOURS\tDAYS\tTIME-ZONE\tEMPLOYEES"));
    // The latitude was entered as 52.3000 and is listed without its trailing zeros. The last
    // column counts employees, still 0 because Sam is assigned only afterwards.
    QVERIFY2(lines(listed).contains(QStringLiteral(
                 "South Gate\t52.3\t4.8922\t400\t08:30-16:00\tMon-Thu,Sun\tEurope/Amsterdam\t0")),
             qPrintable(describe(listed)));

    // Removal waits until nobody is assigned there.
    AppClient client(m_server->baseURL());
    QVERIFY(client.signup(QStringLiteral("sam@acme.test"), testPassword, QStringLiteral("ACME")).value);
    QVERIFY(run({"employee", "assign"}, {"sam@acme.test", "--office", "South Gate"}).exitCode == 0);
    const auto refused = run({"office", "remove"}, {"--org", "ACME", "--name", "South Gate"});
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.standardError.contains(QStringLiteral("assigned")), qPrintable(describe(refused)));
    // Moving Sam back to North empties South Gate, and the same removal that was just refused now
    // goes through.
    QVERIFY(run({"employee", "assign"}, {"sam@acme.test", "--office", "North"}).exitCode == 0);
    const auto removed = run({"office", "remove"}, {"--org", "ACME", "--name", "South Gate"});
    QVERIFY2(removed.exitCode == 0, qPrintable(describe(removed)));
    QVERIFY(
        !run({"office", "list"}, {"--org", "ACME"}).standardOutput.contains(QStringLiteral("South Gate")));
}

// Pairs what is typed with what the office list prints: days in order from Monday, capitalised,
// with neighbouring days joined into a range.
void TestServerSetup::daysTakeRangesAndLists_data() {
    QTest::addColumn<QString>("days");
    QTest::addColumn<QString>("listed");
    QTest::newRow("a range") << "Mon-Fri"
                             << "Mon-Fri";
    QTest::newRow("a list") << "Mon,Wed,Fri"
                            << "Mon,Wed,Fri";
    QTest::newRow("both, any case") << "mon-wed,SAT"
                                    << "Mon-Wed,Sat";
    // Friday, Saturday, Sunday and Monday: counted from Monday, that is Monday alone and then
    // Friday to Sunday, hence "Mon,Fri-Sun".
    QTest::newRow("a range over the weekend") << "Fri-Mon"
                                              << "Mon,Fri-Sun";
    QTest::newRow("every day") << "Mon-Sun"
                               << "Mon-Sun";
}

void TestServerSetup::daysTakeRangesAndLists() {
    QFETCH(QString, days);
    QFETCH(QString, listed);
    // The row's tag makes the office name, so each row has an office of its own and a failure
    // shows which one it was.
    const QString name = QStringLiteral("Days %1").arg(QTest::currentDataTag());
    QVERIFY(run({"office", "add"}, northWith("--name", name).replaceInStrings("Mon-Fri", days)).exitCode ==
            0);
    const auto list = run({"office", "list"}, {"--org", "ACME"});
    const QStringList rows = lines(list);
    // The tab closes the name, so "Days a range" cannot match the row of "Days a range over the
    // weekend".
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [&](const QString& l) { return l.startsWith(name + QLatin1Char('\t')); });
    QVERIFY2(row != rows.end(), qPrintable(describe(list)));
    // Counting from 0, column 5 is DAYS: NAME, LAT, LNG, RADIUS and HOURS come before it.
    QCOMPARE(row->split(QLatin1Char('\t')).value(5), listed);
    // Removes the office again, so that the rows do not pile up offices in ACME for the tests that
    // follow.
    QVERIFY(run({"office", "remove"}, {"--org", "ACME", "--name", name}).exitCode == 0);
}

void TestServerSetup::employeesAreAssignedWithinTheirOrganisation() {
    QVERIFY(run({"office", "add"}, northWith("--name", "Harbour").replaceInStrings("52.3731", "51.9225"))
                .exitCode == 0);
    QVERIFY(run({"org", "add"}, {"--name", "Umbrella", "--code", "UMB"}).exitCode == 0);
    // Umbrella gets a North of its own. The later attempt to assign Kim to North in UMB therefore
    // fails because she belongs to ACME, not because the office is missing.
    QVERIFY(run({"office", "add"}, northWith("--org", "UMB")).exitCode == 0);

    AppClient client(m_server->baseURL());
    // Mixed case on purpose: the code is looked up and the account is listed under the lower-case
    // address, while the commands and sign-in accept this spelling.
    const QString email = QStringLiteral("Kim@Acme.test");
    QVERIFY(client.signup(email, testPassword, QStringLiteral("ACME")).value);
    const auto code = m_server->lastCode(QStringLiteral("kim@acme.test"));
    QVERIFY(code);
    QVERIFY(client.message(QStringLiteral("auth/verify-otp"), {{"email", email}, {"code", *code}}).value);
    QVERIFY(run({"approve"}, {email}).exitCode == 0);
    QVERIFY(client.login(email, testPassword).value);
    // Sign-up placed her in the organisation's first office.
    QCOMPARE(client.get<std::optional<TodayResponse>>(QStringLiteral("attendance/today"))
                 .value->value()
                 .office.name,
             QStringLiteral("North"));

    const auto assign = run({"employee", "assign"}, {email, "--office", "Harbour"});
    QVERIFY2(assign.exitCode == 0, qPrintable(describe(assign)));
    // The same session sees the new office on its next request; no new sign-in is needed.
    QCOMPARE(client.get<std::optional<TodayResponse>>(QStringLiteral("attendance/today"))
                 .value->value()
                 .office.name,
             QStringLiteral("Harbour"));
    const auto again = run({"employee", "assign"}, {email, "--office", "Harbour"});
    QVERIFY2(again.exitCode == 0 && again.standardOutput.contains(QStringLiteral("nothing changed")),
             qPrintable(describe(again)));

    // Another organisation's office is out of reach; office names are looked up in her own.
    const auto other = run({"employee", "assign"}, {email, "--office", "North", "--org", "UMB"});
    QCOMPARE(other.exitCode, 1);
    QVERIFY2(other.standardError.contains(QStringLiteral("belongs to ACME")), qPrintable(describe(other)));
    const auto unknownOffice = run({"employee", "assign"}, {email, "--office", "Nowhere"});
    QCOMPARE(unknownOffice.exitCode, 1);
    QVERIFY2(unknownOffice.standardError.contains(QStringLiteral("ACME has no office named \"Nowhere\"")),
             qPrintable(describe(unknownOffice)));

    // Without a company code at sign-up an account has no organisation: --org gives it one.
    QVERIFY(client.signup(QStringLiteral("lone@acme.test"), testPassword, std::nullopt).value);
    // Without an organisation there is nothing to look the office name up in, so the refusal has
    // to point to --org.
    const auto needsOrg = run({"employee", "assign"}, {"lone@acme.test", "--office", "North"});
    QCOMPARE(needsOrg.exitCode, 1);
    QVERIFY2(needsOrg.standardError.contains(QStringLiteral("--org")), qPrintable(describe(needsOrg)));
    // Assigning does not wait for approval: this account is still PENDING with its code
    // unconfirmed, as the last check of this test shows.
    QVERIFY(run({"employee", "assign"}, {"lone@acme.test", "--office", "North", "--org", "UMB"}).exitCode ==
            0);

    // The status filter takes lower case too, although the column prints APPROVED.
    const auto approved = run({"employee", "list"}, {"--org", "ACME", "--status", "approved"});
    QVERIFY2(lines(approved).contains(
                 QStringLiteral("kim@acme.test\tAPPROVED\tyes\tTest Employee\tACME\tHarbour")),
             qPrintable(describe(approved)));
    QVERIFY(!approved.standardOutput.contains(QStringLiteral("lone@acme.test")));
    QVERIFY(run({"employee", "list"}, {"--org", "UMB"})
                .standardOutput.contains(
                    QStringLiteral("lone@acme.test\tPENDING\tno\tTest Employee\tUMB\tNorth")));
}

void TestServerSetup::administratorsTakeTheirPasswordOnStandardInput() {
    const QString password = QStringLiteral("Boss-Pass-2024");
    const QStringList args{"--org",  "ACME",     "--email",          "Boss@Acme.test",
                           "--name", "Bea Boss", "--password-stdin", "--kdf-iterations",
                           "1000"};
    // The newline ends the input and is not part of the password: the sign-in below uses the
    // password without it.
    const auto added = run({"admin", "add"}, args, password.toUtf8() + "\n");
    QVERIFY2(added.exitCode == 0, qPrintable(describe(added)));

    // An approved, verified ADMIN of its organisation, whose password is the one read.
    AppClient client(m_server->baseURL());
    const auto login = client.login(QStringLiteral("boss@acme.test"), password);
    QVERIFY2(login.value, qPrintable(login.describe()));
    QCOMPARE(login.value->user.role, QStringLiteral("ADMIN"));
    // The employee list leaves administrators out, even when it is not narrowed to one
    // organisation.
    QVERIFY(!run({"employee", "list"}).standardOutput.contains(QStringLiteral("boss@acme.test")));

    // Again: nothing changes, the password included.
    const auto again = run({"admin", "add"}, args, QByteArrayLiteral("Other-Pass-2024\n"));
    QVERIFY2(again.exitCode == 0 && again.standardOutput.contains(QStringLiteral("already exists")),
             qPrintable(describe(again)));
    // Signs in with the first password from a fresh client, which would fail had the second run
    // stored "Other-Pass-2024".
    QVERIFY(AppClient(m_server->baseURL()).login(QStringLiteral("boss@acme.test"), password).value);

    // "short" has 5 characters, under the minimum of 8. The message must state the rule without
    // repeating the password, which is why the word itself is searched for below.
    const auto weak = run({"admin", "add"},
                          {"--org", "ACME", "--email", "b2@acme.test", "--name", "B", "--password-stdin",
                           "--kdf-iterations", "1000"},
                          "short\n");
    QCOMPARE(weak.exitCode, 1);
    QVERIFY2(weak.standardError.contains(QStringLiteral("--password must be at least 8 characters")),
             qPrintable(describe(weak)));
    QVERIFY2(!weak.standardError.contains(QStringLiteral("short")), qPrintable(describe(weak)));
    QVERIFY(AppClient(m_server->baseURL())
                .signup(QStringLiteral("emp@acme.test"), testPassword, QStringLiteral("ACME"))
                .value);
    // The address already belongs to an employee who signed up. The command must refuse it and not
    // turn that account into an administrator.
    const auto taken = run({"admin", "add"},
                           {"--org", "ACME", "--email", "emp@acme.test", "--name", "E", "--password-stdin",
                            "--kdf-iterations", "1000"},
                           password.toUtf8());
    QCOMPARE(taken.exitCode, 1);

    // The password is kept out of the audit trail.
    const auto audit = run({"audit", "list"});
    // Makes sure the entry is there first; otherwise the absence of the password on the next line
    // would prove nothing.
    QVERIFY(audit.standardOutput.contains(QStringLiteral("admin.add")));
    QVERIFY(!audit.standardOutput.contains(password));
}

void TestServerSetup::statusChangesAreAuditedOnce() {
    AppClient client(m_server->baseURL());
    QVERIFY(client.signup(QStringLiteral("pat@acme.test"), testPassword, QStringLiteral("ACME")).value);
    const auto code = m_server->lastCode(QStringLiteral("pat@acme.test"));
    QVERIFY(client.message(QStringLiteral("auth/verify-otp"), {{"email", "pat@acme.test"}, {"code", *code}})
                .value);
    QVERIFY(run({"approve"}, {"pat@acme.test", "--reason", "Started on Monday"}).exitCode == 0);
    // Approving an approved account succeeds but must leave no audit entry; the count of two below
    // depends on it.
    const auto twice = run({"approve"}, {"pat@acme.test"});
    QVERIFY2(twice.exitCode == 0 && twice.standardOutput.contains(QStringLiteral("nothing changed")),
             qPrintable(describe(twice)));
    QVERIFY(client.login(QStringLiteral("pat@acme.test"), testPassword).value);
    QVERIFY(run({"suspend"}, {"pat@acme.test", "--reason", "Left the company"}).exitCode == 0);
    // Suspension ends the session at once.
    QCOMPARE(client.get<AuthUser>(QStringLiteral("auth/me")).status(), 401);

    // The tabs on both sides match the address as a whole column. Sign-up and the code check leave
    // no entry under it, so only the approval and the suspension remain, oldest first.
    const QStringList entries = lines(run({"audit", "list"})).filter(QStringLiteral("\tpat@acme.test\t"));
    QCOMPARE(entries.size(), 2);
    const QStringList approve = entries[0].split(QLatin1Char('\t'));
    // Columns from 0: time, actor, action, organisation, subject, reason, state before and state
    // after. The two states are JSON objects.
    QCOMPARE(approve.value(1), osUser());
    QCOMPARE(approve.value(2), QStringLiteral("account.approve"));
    QCOMPARE(approve.value(3), QStringLiteral("ACME"));
    QCOMPARE(approve.value(5), QStringLiteral("Started on Monday"));
    // Confirming the e-mail address did not approve the account: it was still PENDING when the
    // command ran.
    QCOMPARE(QJsonDocument::fromJson(approve.value(6).toUtf8()).object().value("status").toString(),
             QStringLiteral("PENDING"));
    QCOMPARE(QJsonDocument::fromJson(approve.value(7).toUtf8()).object().value("status").toString(),
             QStringLiteral("APPROVED"));
    QVERIFY(entries[1].contains(QStringLiteral("\taccount.suspend\t")));
    QVERIFY(entries[1].contains(QStringLiteral("\tLeft the company\t")));
}

void TestServerSetup::theAuditListIsKeptPerOrganisation() {
    QVERIFY(run({"org", "add"}, {"--name", "Soylent", "--code", "SOY"}).exitCode == 0);
    QVERIFY(run({"office", "add"}, northWith("--org", "SOY")).exitCode == 0);
    const QStringList soy = lines(run({"audit", "list"}, {"--org", "soy"}));
    QCOMPARE(soy.size(), 3); // the header, org.add, office.add
    // For org.add the organisation is also the subject, so its code fills both columns.
    QVERIFY(soy[1].contains(QStringLiteral("\torg.add\tSOY\tSOY\t")));
    const QStringList office = soy[2].split(QLatin1Char('\t'));
    QCOMPARE(office.value(2), QStringLiteral("office.add"));
    // A dash stands for the state before, since the office did not exist until this entry.
    QCOMPARE(office.value(6), QStringLiteral("-"));
    const QJsonObject after = QJsonDocument::fromJson(office.value(7).toUtf8()).object();
    QCOMPARE(after.value("radius").toInt(), 150);
    QCOMPARE(after.value("days").toString(), QStringLiteral("Mon-Fri"));
    QVERIFY(QDateTime::fromString(office.value(0), Qt::ISODate).isValid());

    const QStringList acme = lines(run({"audit", "list"}, {"--org", "ACME"}));
    QVERIFY(acme.size() > 1);
    // Skips the header; the size check just before guarantees that there is an entry after it. The
    // tabs make SOY match as a whole column only.
    QVERIFY(
        std::none_of(acme.begin() + 1, acme.end(), [](const QString& l) { return l.contains("\tSOY\t"); }));
    // Without --org the list spans all organisations, so it is longer than ACME's by at least the
    // SOY entries made above.
    QVERIFY(lines(run({"audit", "list"})).size() > acme.size());
    // An unknown code is an error and not an empty list, so a mistyped --org cannot pass for an
    // organisation without changes.
    QCOMPARE(run({"audit", "list"}, {"--org", "NONE"}).exitCode, 1);
}

QTEST_MAIN(TestServerSetup)
#include "tst_server_setup.moc"
