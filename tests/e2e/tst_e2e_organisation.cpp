// An organisation adopts Orvane from an empty database, with the commands of the README's "Set
// up your organisation" run as written there (by bash, with orvane-server on the PATH and DB
// naming the test's database): two offices and an administrator; an employee signs up through
// the app's client, verifies her address with the code a real mail server received and is
// approved; she punches in and out inside the second office's radius; the month's report shows
// the day, and a correction shows in the report, her history and the audit list. Runs on SQLite
// and (as e2e_organisation_postgresql) on PostgreSQL.
#include "attendancerecord.h"
#include "mailserver.h"
#include "punchresponse.h"
#include "serverfixture.h"
#include "todayresponse.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTimeZone>

namespace {
// What the README's commands name; the test fails if the README stops saying so.
const QString employeeEmail = QStringLiteral("jo@acme.example");
const QString adminPassword = QStringLiteral("Chosen-Pass-2024");
constexpr double harbourLat = 51.9225, harbourLng = 4.4792;
const QTimeZone amsterdam("Europe/Amsterdam");

const QString mailUser = QStringLiteral("orvane-mailer");
const QString mailPassword = QStringLiteral("Mail-Pa55-word");

// The shell blocks of the README's set-up section, each a list of commands (continued lines
// joined, comment lines left out).
QList<QStringList> setupBlocks(QString& error) {
    QFile file(QStringLiteral(ORVANE_README));
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read ") + file.fileName();
        return {};
    }
    const QString text = QString::fromUtf8(file.readAll());
    const qsizetype start = text.indexOf(QLatin1String("\n## Set up your organisation\n"));
    const qsizetype end = text.indexOf(QLatin1String("\n## "), start + 1);
    if (start < 0 || end < 0) {
        error = QStringLiteral("the README has no section \"Set up your organisation\"");
        return {};
    }
    QList<QStringList> blocks;
    bool inBlock = false;
    QString pending;
    for (const QString& line : text.mid(start, end - start).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("```"))) {
            inBlock = !inBlock;
            if (inBlock)
                blocks.append(QStringList());
            continue;
        }
        if (!inBlock || line.trimmed().isEmpty() || line.trimmed().startsWith(QLatin1Char('#')))
            continue;
        pending += line.trimmed();
        if (pending.endsWith(QLatin1Char('\\'))) {
            pending.chop(1);
            continue;
        }
        blocks.last().append(pending);
        pending.clear();
    }
    return blocks;
}

struct Shell {
    int exitCode = -1;
    QString out;
    QString err;
};

} // namespace

class TestOrganisationJourney : public QObject {
    Q_OBJECT

private slots:
    void fromAnEmptyDatabaseToACorrectedDay();

private:
    // One README command, by bash, on the test's database.
    Shell sh(const QString& command, const QByteArray& input = {});
    QString m_database;
};

Shell TestOrganisationJourney::sh(const QString& command, const QByteArray& input) {
    QProcess bash;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PATH"), QFileInfo(ServerProcess::binaryPath()).absolutePath() +
                                           QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    env.insert(QStringLiteral("DB"), m_database);
    // The administrator works in the offices' zone, so `date` names the offices' days.
    env.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Amsterdam"));
    bash.setProcessEnvironment(env);
    bash.start(QStringLiteral("bash"), {QStringLiteral("-euc"), command});
    Shell r;
    if (!bash.waitForStarted(10000))
        return r;
    bash.write(input);
    bash.closeWriteChannel();
    // admin add hashes at full cost, which takes long under the sanitizers.
    if (!bash.waitForFinished(180000)) {
        bash.kill();
        bash.waitForFinished();
        return r;
    }
    r.exitCode = bash.exitStatus() == QProcess::NormalExit ? bash.exitCode() : -1;
    r.out = QString::fromUtf8(bash.readAllStandardOutput());
    r.err = QString::fromUtf8(bash.readAllStandardError());
    return r;
}

void TestOrganisationJourney::fromAnEmptyDatabaseToACorrectedDay() {
    QString error;
    const QList<QStringList> blocks = setupBlocks(error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(blocks.size(), 5); // the database, the server, set-up, letting her in, the month
    QCOMPARE(blocks[0].size(), 1);
    QVERIFY2(blocks[0][0].startsWith(QLatin1String("DB=")), qPrintable(blocks[0][0]));
    QCOMPARE(blocks[1].size(), 1);
    QVERIFY2(blocks[1][0].startsWith(QLatin1String("orvane-server serve --database \"$DB\"")),
             qPrintable(blocks[1][0]));
    const auto run = [&](const QString& command, const QByteArray& input = {}) {
        const Shell r = sh(command, input);
        if (r.exitCode != 0)
            qWarning("%s\nexit %d\n%s%s", qPrintable(command), r.exitCode, qPrintable(r.out),
                     qPrintable(r.err));
        return r;
    };

    // The server on an empty database (the README's serve, on a port of the test's own and on a
    // clock that starts yesterday at 06:55 in the offices' zone, so the day can be corrected).
    const QDate day = QDateTime::currentDateTime().toTimeZone(amsterdam).date().addDays(-1);
    const QDateTime start = QDateTime(day, QTime(6, 55), amsterdam).toUTC();
    MailServer mail(mailUser, mailPassword);
    QVERIFY2(mail.start(), qPrintable(mail.errorString()));
    ServerProcess server({"--now", start.toString(Qt::ISODateWithMs), "--smtp", mail.url(), "--smtp-from",
                          "attendance@acme.example", "--smtp-user", mailUser, "--smtp-password-file",
                          mail.passwordFile(mailPassword), "--smtp-ca-file", mail.caFile(),
                          "--smtp-retry-min-ms", "50", "--smtp-retry-max-ms", "200"},
                         ServerProcess::Storage::file);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    m_database = server.databasePath();

    // The organisation, two offices and an administrator.
    for (const QString& command : blocks[2]) {
        const bool admin = command.contains(QLatin1String(" admin add "));
        QCOMPARE(run(command, admin ? adminPassword.toUtf8() + "\n" : QByteArray()).exitCode, 0);
    }
    const QString offices = sh(QStringLiteral("orvane-server office list --database \"$DB\" --org ACME")).out;
    QVERIFY2(offices.contains(QLatin1String("\nHead Office\t")) &&
                 offices.contains(QLatin1String("\nHarbour\t")),
             qPrintable(offices));

    // She signs up in the app with the company code and verifies her address with the code
    // from the e-mail she was sent.
    AppClient app(server.baseURL());
    const auto signup =
        app.signup(employeeEmail, testPassword, QStringLiteral("ACME"), QStringLiteral("Jo Park"));
    QVERIFY2(signup.value, qPrintable(signup.describe()));
    QVERIFY(mail.waitForMessages(1));
    const QJsonObject message = mail.messages().first();
    QCOMPARE(message.value("rcpt_tos").toArray(), QJsonArray{employeeEmail});
    static const QRegularExpression sixDigits(QStringLiteral(R"(\b(\d{6})\b)"));
    const QString code = sixDigits.match(message.value("body").toString()).captured(1);
    QVERIFY2(!code.isEmpty(), qPrintable(message.value("body").toString()));
    const auto verify =
        app.message(QStringLiteral("auth/verify-otp"), {{"email", employeeEmail}, {"code", code}});
    QVERIFY2(verify.value, qPrintable(verify.describe()));
    QCOMPARE(app.login(employeeEmail, testPassword).code(), QStringLiteral("ACCOUNT_PENDING"));

    // Letting her in: the pending list names her, then approval and her office.
    QCOMPARE(blocks[3].size(), 3);
    const Shell pending = run(blocks[3][0]);
    QCOMPARE(pending.exitCode, 0);
    QVERIFY2(
        pending.out.contains(employeeEmail + QStringLiteral("\tPENDING\tyes\tJo Park\tACME\tHead Office")),
        qPrintable(pending.out));
    for (const QString& command : blocks[3].mid(1))
        QCOMPARE(run(command).exitCode, 0);

    // In and out, inside Harbour's radius.
    const auto login = app.login(employeeEmail, testPassword);
    QVERIFY2(login.value, qPrintable(login.describe()));
    const auto today = app.get<std::optional<TodayResponse>>(QStringLiteral("attendance/today"));
    QVERIFY2(today.value && *today.value, qPrintable(today.describe()));
    QCOMPARE((*today.value)->office.name, QStringLiteral("Harbour"));
    const QJsonObject body{{"lat", harbourLat + 0.0004},
                           {"lng", harbourLng + 0.0004},
                           {"accuracy", 12.0},
                           {"deviceId", "JO-PHONE"},
                           {"isMockLocation", false}};
    const auto in = app.post<PunchResponse>(QStringLiteral("attendance/punch"), body);
    QVERIFY2(in.value, qPrintable(in.describe()));
    QCOMPARE(in.value->type, QStringLiteral("IN"));
    QCOMPARE(in.value->status, QStringLiteral("ON_TIME"));
    QVERIFY(server.advanceClock(8 * 3600 + 10 * 60));
    const auto out = app.post<PunchResponse>(QStringLiteral("attendance/punch"), body);
    QVERIFY2(out.value, qPrintable(out.describe()));
    QCOMPARE(out.value->type, QStringLiteral("OUT"));
    const qint64 worked = out.value->workingMinutes.value_or(-1);
    QVERIFY2(worked >= 490 && worked <= 491, qPrintable(QString::number(worked)));
    const QString localIn = in.value->checkInAt->toTimeZone(amsterdam).toString(QStringLiteral("HH:mm"));
    const QString localOut = out.value->checkOutAt->toTimeZone(amsterdam).toString(QStringLiteral("HH:mm"));

    // The month's report shows the day; the correction then shows in it, her history and the audit list.
    QCOMPARE(blocks[4].size(), 3);
    const QString dayRow = QStringLiteral("\r\n%1,%2,Jo Park,Harbour,ON_TIME,%3,%4,%5,0,,,,,\r\n")
                               .arg(day.toString(Qt::ISODate), employeeEmail, localIn, localOut)
                               .arg(worked);
    const Shell report = run(blocks[4][0]);
    QCOMPARE(report.exitCode, 0);
    QVERIFY2(report.out.contains(dayRow), qPrintable(report.out));
    QVERIFY2(
        report.out.contains(
            QStringLiteral(",%1,Jo Park,Harbour,TOTAL,,,%2,0,1,0,0,0,0\r\n").arg(employeeEmail).arg(worked)),
        qPrintable(report.out));

    const Shell correction = run(blocks[4][1]);
    QCOMPARE(correction.exitCode, 0);
    const qint64 corrected = in.value->checkInAt->secsTo(QDateTime(day, QTime(17, 0), amsterdam)) / 60;
    const Shell again = run(blocks[4][0]);
    const QString correctedRow = QStringLiteral("\r\n%1,%2,Jo Park,Harbour,ON_TIME,%3,17:00,%4,0,,,,,\r\n")
                                     .arg(day.toString(Qt::ISODate), employeeEmail, localIn)
                                     .arg(corrected);
    QVERIFY2(again.out.contains(correctedRow), qPrintable(again.out));
    QVERIFY(!again.out.contains(dayRow));

    const auto history = app.get<QList<AttendanceRecord>>(QStringLiteral("attendance/me"));
    QVERIFY2(history.value && history.value->size() == 1, qPrintable(history.describe()));
    QCOMPARE(history.value->first().checkOutAt,
             std::optional(QDateTime(day, QTime(17, 0), amsterdam).toUTC()));
    QCOMPARE(history.value->first().workingMinutes, std::optional<qint64>(corrected));

    const Shell audit = run(blocks[4][2]);
    QCOMPARE(audit.exitCode, 0);
    const QStringList entries = audit.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QStringList actions;
    for (const QString& entry : entries.mid(1))
        actions << entry.section(QLatin1Char('\t'), 2, 2);
    QCOMPARE(actions, (QStringList{"org.add", "office.add", "office.add", "admin.add", "account.approve",
                                   "employee.assign", "attendance.correct"}));
    const QStringList fix = entries.last().split(QLatin1Char('\t'));
    QVERIFY2(fix.value(1).startsWith(QLatin1String("os:")), qPrintable(entries.last()));
    QCOMPARE(fix.value(4), employeeEmail + QLatin1Char(' ') + day.toString(Qt::ISODate));
    QCOMPARE(fix.value(5), QStringLiteral("Forgot to check out"));
    QCOMPARE(QJsonDocument::fromJson(fix.value(6).toUtf8()).object().value("checkOut").toString(), localOut);
    QCOMPARE(QJsonDocument::fromJson(fix.value(7).toUtf8()).object().value("checkOut").toString(),
             QStringLiteral("17:00"));
}

QTEST_MAIN(TestOrganisationJourney)
#include "tst_e2e_organisation.moc"
