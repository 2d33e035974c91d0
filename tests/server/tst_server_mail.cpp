// Codes and account notices by e-mail, judged by a real mail server (aiosmtpd with STARTTLS and
// AUTH) and Python's own e-mail parser: what arrives, what a hostile name can do to the headers,
// and delivery through a mail server that is down, a restart, wrong credentials and several
// server processes on one PostgreSQL database.
#include "mailserver.h"
#include "postgrescluster.h"
#include "serverfixture.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <map>
#include <set>

namespace {
const QString mailUser = QStringLiteral("orvane-mailer");
const QString mailPassword = QStringLiteral("Mail-Pa55-word");
const QString senderAddress = QStringLiteral("attendance@orvane.test");

// Flags for a server that mails through `mail`, with retries a few milliseconds apart.
QStringList mailFlags(MailServer& mail, const QString& password = mailPassword) {
    return {QStringLiteral("--demo"),
            QStringLiteral("--smtp"),
            mail.url(),
            QStringLiteral("--smtp-from"),
            senderAddress,
            QStringLiteral("--smtp-user"),
            mailUser,
            QStringLiteral("--smtp-password-file"),
            mail.passwordFile(password),
            QStringLiteral("--smtp-ca-file"),
            mail.caFile(),
            QStringLiteral("--smtp-retry-min-ms"),
            QStringLiteral("50"),
            QStringLiteral("--smtp-retry-max-ms"),
            QStringLiteral("200")};
}

QStringList headerNames(const QJsonObject& message) {
    QStringList names;
    for (const QJsonValue& pair : message[QStringLiteral("headers")].toArray())
        names << pair.toArray().at(0).toString();
    return names;
}

QString header(const QJsonObject& message, const QString& name) {
    for (const QJsonValue& pair : message[QStringLiteral("headers")].toArray())
        if (pair.toArray().at(0).toString().compare(name, Qt::CaseInsensitive) == 0)
            return pair.toArray().at(1).toString();
    return {};
}

QStringList recipients(const QJsonObject& message) {
    QStringList all;
    for (const QJsonValue& to : message[QStringLiteral("rcpt_tos")].toArray())
        all << to.toString();
    return all;
}

QString codeIn(const QJsonObject& message) {
    static const QRegularExpression code(QStringLiteral(R"(\b(\d{6})\b)"));
    return code.match(message[QStringLiteral("body")].toString()).captured(1);
}

const QStringList expectedHeaders{"Date",       "From",         "To",           "Subject",
                                  "Message-ID", "MIME-Version", "Content-Type", "Content-Transfer-Encoding"};

// Runs SQL on a server's database from the test, for what the API cannot set up or to look.
class TestDatabase {
public:
    explicit TestDatabase(const QString& location)
        : m_name(QStringLiteral("mailtest%1").arg(++s_count)),
          m_db(ServerProcess::addTestConnection(location, m_name)) {
        m_db.open();
    }
    ~TestDatabase() {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    QString exec(const QString& sql, const QVariantList& values = {}) {
        QSqlQuery q(m_db);
        q.prepare(sql);
        for (const QVariant& v : values)
            q.addBindValue(v);
        if (!q.exec())
            return q.lastError().text();
        return {};
    }
    QStringList column(const QString& sql) {
        QSqlQuery q(m_db);
        QStringList values;
        if (!q.exec(sql))
            return {QStringLiteral("error: ") + q.lastError().text()};
        while (q.next())
            values << q.value(0).toString();
        return values;
    }

private:
    static inline int s_count = 0;
    QString m_name;
    QSqlDatabase m_db;
};

bool waitForLine(ServerProcess& server, const QString& part, int count = 1, int timeoutMs = 15000) {
    return QTest::qWaitFor(
        [&] {
            int seen = 0;
            for (const QString& line : server.outputLines())
                seen += line.contains(part) ? 1 : 0;
            return seen >= count;
        },
        timeoutMs);
}
} // namespace

class MailTest : public QObject {
    Q_OBJECT

private slots:
    void codeArrivesWithItsHeadersAndText();
    void namesCannotAddHeaders();
    void mailServerDownThenBack();
    void queuedMailSurvivesARestart();
    void wrongCredentialsAreRetried_data();
    void wrongCredentialsAreRetried();
    void statusChangesAreMailed();
    void refusedRecipientIsGivenUp();
    void staleMailIsNotSent();
    void tlsByTheAddress_data();
    void tlsByTheAddress();
    void badMailFlagsAreRefused_data();
    void badMailFlagsAreRefused();
    void severalProcessesSendEachMailOnce();
};

void MailTest::codeArrivesWithItsHeadersAndText() {
    MailServer mail(mailUser, mailPassword);
    QVERIFY2(mail.start(), qPrintable(mail.errorString()));
    ServerProcess server(mailFlags(mail), ServerProcess::Storage::file);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    // An organisation's name with letters beyond ASCII: the subject must be encoded, not mangled.
    // Long enough that the subject takes several encoded words on folded lines.
    const QString organisation = QStringLiteral("Zürcher Büro für Zeiterfassung – Ørsted Niederlassung Nord");
    {
        TestDatabase db(server.databasePath());
        QCOMPARE(
            db.exec(QStringLiteral("UPDATE institutes SET name = ? WHERE code = 'DEMO'"), {organisation}),
            QString());
    }

    AppClient client(server.baseURL());
    const QString email = QStringLiteral("ada@example.test");
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const auto signup =
        client.signup(email, testPassword, QStringLiteral("DEMO"), QStringLiteral("Ada Lovelace"));
    QVERIFY2(signup.value, qPrintable(signup.describe()));
    QVERIFY(mail.waitForMessages(1));
    const QJsonObject m = mail.messages().first();

    QCOMPARE(m["mail_from"].toString(), senderAddress);
    QCOMPARE(recipients(m), QStringList{email});
    QVERIFY(m["tls"].toBool());
    QVERIFY(m["authenticated"].toBool());
    QCOMPARE(m["defects"].toArray().size(), 0);
    QCOMPARE(headerNames(m), expectedHeaders);
    QCOMPARE(header(m, "From"), senderAddress);
    QCOMPARE(header(m, "To"), QStringLiteral("Ada Lovelace <ada@example.test>"));
    QCOMPARE(header(m, "Subject"), organisation + QStringLiteral(": your verification code"));
    QVERIFY2(QRegularExpression(QStringLiteral(R"(^<[0-9a-f-]{36}@orvane\.test>$)"))
                 .match(header(m, "Message-ID"))
                 .hasMatch(),
             qPrintable(header(m, "Message-ID")));
    const QDateTime date = QDateTime::fromString(header(m, "Date"), Qt::RFC2822Date);
    QVERIFY2(date.isValid() && date >= before && date <= QDateTime::currentDateTimeUtc().addSecs(1),
             qPrintable(header(m, "Date")));
    QCOMPARE(m["content_type"].toString(), QStringLiteral("text/plain"));
    QCOMPARE(m["charset"].toString(), QStringLiteral("utf-8"));
    // Every line fits the limits of the format, so no relay folds or cuts one.
    for (const QString& line : m["raw"].toString().split(QStringLiteral("\r\n")))
        QVERIFY2(line.size() <= 78, qPrintable(line));

    const QString body = m["body"].toString();
    QVERIFY2(body.contains(QStringLiteral("Hello Ada Lovelace,")), qPrintable(body));
    QVERIFY2(body.contains(organisation), qPrintable(body));
    QVERIFY2(body.contains(QStringLiteral("valid for 10 minutes")), qPrintable(body));
    QVERIFY2(body.contains(QStringLiteral("If you did not ask for this code")), qPrintable(body));
    QVERIFY2(body.contains(QStringLiteral("your %1 attendance account").arg(organisation)), qPrintable(body));
    QVERIFY2(!body.contains(u'%'), qPrintable(body)); // no placeholder left unfilled
    const QString code = codeIn(m);
    QCOMPARE(code.size(), 6);

    // The code in the mail is the code the server checks; it never reaches the log.
    const auto verify = client.message(QStringLiteral("auth/verify-otp"), {{"email", email}, {"code", code}});
    QVERIFY2(verify.value, qPrintable(verify.describe()));
    QVERIFY(waitForLine(server, QStringLiteral(": sent")));
    for (const QString& line : server.outputLines())
        QVERIFY2(!line.contains(code) && !line.startsWith(QStringLiteral("code for")), qPrintable(line));
}

// Names reach the database by ways other than the sign-up form (the administrator's commands,
// older rows), so the mail's headers must hold whatever a name carries.
void MailTest::namesCannotAddHeaders() {
    MailServer mail(mailUser, mailPassword);
    QVERIFY2(mail.start(), qPrintable(mail.errorString()));
    ServerProcess server(mailFlags(mail), ServerProcess::Storage::file);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    TestDatabase db(server.databasePath());

    struct Case {
        const char* name;
        QString fullName;
        QString organisation;
    };
    const QList<Case> cases{
        {"CRLF", QStringLiteral("Eve\r\nBcc: victim@example.test"),
         QStringLiteral("Acme\r\nX-Injected: yes")},
        {"bare LF and a blank line", QStringLiteral("Eve\n\nBody: text"),
         QStringLiteral("Acme\nTo: other@example.test")},
        {"bare CR", QStringLiteral("Eve\rCc: victim@example.test"),
         QStringLiteral("Acme\rReply-To: x@example.test")},
        {"non-ASCII with CRLF", QStringLiteral("Ève\r\nBcc: victim@example.test"),
         QStringLiteral("Açme\r\nX-Injected: yes")},
        {"line separators and NUL", QStringLiteral("Eve\u2028Bcc: victim@example.test"),
         QStringLiteral("Acme") + QChar(0) + QStringLiteral("\u2029X-Injected: yes")},
        {"quotes and angle brackets", QStringLiteral("\"Eve\" <victim@example.test>, x"),
         QStringLiteral("Acme=?utf-8?q?=0D=0AX-Injected:_yes?=")},
    };
    int expected = 0;
    for (const Case& c : cases) {
        const QString email = QStringLiteral("eve%1@example.test").arg(expected);
        AppClient client(server.baseURL());
        const auto signup = client.signup(email, testPassword, QStringLiteral("DEMO"));
        QVERIFY2(signup.value, qPrintable(signup.describe()));
        expected += 1; // the verification code
        QVERIFY(mail.waitForMessages(expected));
        QCOMPARE(
            db.exec(QStringLiteral("UPDATE accounts SET full_name = ? WHERE email = ?"), {c.fullName, email}),
            QString());
        QCOMPARE(
            db.exec(QStringLiteral("UPDATE institutes SET name = ? WHERE code = 'DEMO'"), {c.organisation}),
            QString());
        const auto approve = server.admin(QStringLiteral("approve"), email);
        QVERIFY2(approve.exitCode == 0, qPrintable(approve.standardError));
        expected += 1;
        QVERIFY2(mail.waitForMessages(expected), c.name);
        const QJsonObject m = mail.messages().at(expected - 1);
        QVERIFY2(headerNames(m) == expectedHeaders,
                 qPrintable(QString::fromUtf8(c.name) + u' ' + headerNames(m).join(u',')));
        QVERIFY2(recipients(m) == QStringList{email}, c.name);
        QVERIFY2(m["defects"].toArray().isEmpty(), c.name);
        const QString to = header(m, "To");
        QVERIFY2(to.endsWith(u'<' + email + u'>') && !to.contains(u'\n') && !to.contains(u'\r'),
                 qPrintable(QString::fromUtf8(c.name) + u' ' + to));
        const QString subject = header(m, "Subject");
        QVERIFY2(subject.endsWith(QStringLiteral(": your account is approved")) && !subject.contains(u'\n'),
                 qPrintable(QString::fromUtf8(c.name) + u' ' + subject));
    }
}

// Codes issued while the mail server is down go out when it is back, each once; meanwhile the
// API answers as it always does, registered address or not.
void MailTest::mailServerDownThenBack() {
    MailServer mail(mailUser, mailPassword);
    QVERIFY2(mail.start(), qPrintable(mail.errorString()));
    mail.stop(); // its port is known now, and nothing listens there
    ServerProcess server(mailFlags(mail), ServerProcess::Storage::file);
    QVERIFY2(server.start(), qPrintable(server.errorString()));

    AppClient client(server.baseURL());
    const QStringList emails{"one@example.test", "two@example.test", "three@example.test"};
    for (const QString& email : emails) {
        const auto signup = client.signup(email, testPassword, QStringLiteral("DEMO"));
        QVERIFY2(signup.value, qPrintable(signup.describe()));
    }
    const auto known =
        client.message(QStringLiteral("auth/forgot-password"), {{"email", "demo@orvane.test"}});
    const auto unknown =
        client.message(QStringLiteral("auth/forgot-password"), {{"email", "nobody@example.test"}});
    QVERIFY2(known.value && unknown.value, qPrintable(known.describe() + u' ' + unknown.describe()));
    QCOMPARE(known.value->message, unknown.value->message);
    QCOMPARE(known.value->demoCode, unknown.value->demoCode);

    // Tried, failed and tried again while it is down, each pause twice the one before, up to
    // the cap (50 ms, then 100, 200, 200).
    QVERIFY(waitForLine(server, QStringLiteral("to one@example.test not sent (attempt 4)")));
    static const QRegularExpression attempt(QStringLiteral(
        R"(to one@example\.test not sent \(attempt (\d+)\): .*; next attempt in ([0-9.]+) s$)"));
    QStringList pauses;
    for (const QString& line : server.outputLines())
        if (const auto match = attempt.match(line); match.hasMatch() && match.captured(1).toInt() <= 4)
            pauses << match.captured(2);
    QCOMPARE(pauses, (QStringList{"0.05", "0.1", "0.2", "0.2"}));
    QVERIFY2(mail.start(), qPrintable(mail.errorString()));
    QVERIFY(mail.waitForMessages(4));
    TestDatabase db(server.databasePath());
    QVERIFY(QTest::qWaitFor(
        [&] {
            return db.column(QStringLiteral("SELECT COUNT(*) FROM outbox WHERE state <> 'SENT'")) ==
                   QStringList{"0"};
        },
        15000));
    QCOMPARE(db.column(QStringLiteral("SELECT COUNT(*) FROM outbox WHERE body <> ''")), QStringList{"0"});

    std::map<QString, int> received;
    for (const QJsonObject& m : mail.messages())
        for (const QString& to : recipients(m))
            ++received[to];
    const std::map<QString, int> once{
        {"one@example.test", 1}, {"two@example.test", 1}, {"three@example.test", 1}, {"demo@orvane.test", 1}};
    QCOMPARE(received, once);
    for (const QJsonObject& m : mail.messages()) {
        if (recipients(m).first() != QLatin1String("two@example.test"))
            continue;
        const auto verify = client.message(QStringLiteral("auth/verify-otp"),
                                           {{"email", "two@example.test"}, {"code", codeIn(m)}});
        QVERIFY2(verify.value, qPrintable(verify.describe()));
    }
}

void MailTest::queuedMailSurvivesARestart() {
    MailServer mail(mailUser, mailPassword);
    QVERIFY2(mail.start(), qPrintable(mail.errorString()));
    mail.stop();
    ServerProcess server(mailFlags(mail), ServerProcess::Storage::file);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    AppClient client(server.baseURL());
    const QString email = QStringLiteral("late@example.test");
    const auto signup = client.signup(email, testPassword, QStringLiteral("DEMO"));
    QVERIFY2(signup.value, qPrintable(signup.describe()));
    QVERIFY(waitForLine(server, QStringLiteral("not sent (attempt 1)")));
    server.stop();
    QCOMPARE(server.lastExitCode(), 0);

    QVERIFY2(mail.start(), qPrintable(mail.errorString()));
    QVERIFY2(server.restart(), qPrintable(server.errorString()));
    QVERIFY(mail.waitForMessages(1));
    const QJsonObject m = mail.messages().first();
    QCOMPARE(recipients(m), QStringList{email});
    AppClient again(server.baseURL());
    const auto verify =
        again.message(QStringLiteral("auth/verify-otp"), {{"email", email}, {"code", codeIn(m)}});
    QVERIFY2(verify.value, qPrintable(verify.describe()));
}

// Sign-in trouble is a setting to put right, for every mail alike: each mail is kept and tried
// again, and goes out once the setting is right.
void MailTest::wrongCredentialsAreRetried_data() {
    QTest::addColumn<QString>("password"); // empty: no --smtp-user at all
    QTest::addColumn<QString>("says");
    QTest::newRow("wrong password") << QStringLiteral("Not-the-Pa55word")
                                    << QStringLiteral("refused the sign-in of ") + mailUser;
    QTest::newRow("no sign-in") << QString() << QStringLiteral("wants a sign-in");
}

void MailTest::wrongCredentialsAreRetried() {
    QFETCH(QString, password);
    QFETCH(QString, says);
    MailServer mail(mailUser, mailPassword);
    QVERIFY2(mail.start(), qPrintable(mail.errorString()));
    QStringList flags = mailFlags(mail, password);
    if (password.isEmpty())
        for (const QString& option : {QStringLiteral("--smtp-user"), QStringLiteral("--smtp-password-file")})
            flags.remove(flags.indexOf(option), 2);
    ServerProcess server(flags, ServerProcess::Storage::file);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    AppClient client(server.baseURL());
    const QString email = QStringLiteral("patient@example.test");
    const auto signup = client.signup(email, testPassword, QStringLiteral("DEMO"));
    QVERIFY2(signup.value, qPrintable(signup.describe()));

    QVERIFY(waitForLine(server, says, 3));
    QVERIFY(waitForLine(server, QStringLiteral("not sent (attempt 3)")));
    if (!password.isEmpty()) {
        QVERIFY(mail.authAttempts().size() >= 3);
        QCOMPARE(mail.authAttempts().first(), QStringLiteral("FAIL ") + mailUser);
        for (const QString& line : server.outputLines())
            QVERIFY2(!line.contains(password), qPrintable(line));
    }
    QCOMPARE(mail.messages().size(), 0);

    // Put right, the same mail goes out: the password from the environment this time.
    server.stop();
    flags = mailFlags(mail);
    flags.remove(flags.indexOf(QStringLiteral("--smtp-password-file")), 2);
    qputenv("ORVANE_SMTP_PASSWORD", mailPassword.toUtf8());
    const bool restarted = server.restart(flags);
    qunsetenv("ORVANE_SMTP_PASSWORD");
    QVERIFY2(restarted, qPrintable(server.errorString()));
    QVERIFY(mail.waitForMessages(1));
    QCOMPARE(recipients(mail.messages().first()), QStringList{email});
    QCOMPARE(mail.authAttempts().last(), QStringLiteral("OK ") + mailUser);
}

// Each change of status tells the account's owner, once; repeating a change tells nothing.
void MailTest::statusChangesAreMailed() {
    MailServer mail(mailUser, mailPassword);
    QVERIFY2(mail.start(), qPrintable(mail.errorString()));
    ServerProcess server(mailFlags(mail), ServerProcess::Storage::file);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    AppClient client(server.baseURL());
    const QString email = QStringLiteral("status@example.test");
    const auto signup = client.signup(email, testPassword, QStringLiteral("DEMO"));
    QVERIFY2(signup.value, qPrintable(signup.describe()));
    QVERIFY(mail.waitForMessages(1));

    struct Step {
        QString command;
        QString subject; // empty: no mail
        QString says;
    };
    const QList<Step> steps{
        {"approve", "Orvane Demo: your account is approved", "You can sign in"},
        {"approve", {}, {}},
        {"suspend", "Orvane Demo: your account is suspended", "suspended your attendance account"},
        {"reject", "Orvane Demo: your account request was rejected", "rejected your request"},
    };
    for (const Step& step : steps) {
        const auto result = server.admin(step.command, email);
        QVERIFY2(result.exitCode == 0, qPrintable(result.standardError));
    }
    // Mails go out in the order they were written, so a mail for the repeated approval would
    // come between the first approval's and the suspension's.
    QVERIFY(mail.waitForMessages(4));
    const QList<QJsonObject> messages = mail.messages();
    int next = 1;
    for (const Step& step : steps) {
        if (step.subject.isEmpty())
            continue;
        const QJsonObject m = messages.at(next++);
        QCOMPARE(header(m, "Subject"), step.subject);
        QCOMPARE(recipients(m), QStringList{email});
        QVERIFY2(m["body"].toString().contains(step.says), qPrintable(m["body"].toString()));
    }
}

// smtps:// is TLS from the first byte; smtp:// without STARTTLS is allowed only to this machine,
// since elsewhere it would hand the code and the password to the network in the clear. The case
// off loopback needs an address of this machine that is not a loopback one: its own CTest entry
// runs it in a private network namespace, where 192.0.2.25 is such an address.
// A mailbox the mail server refuses for good is not tried again, and its body goes at once;
// the mails after it still go out.
void MailTest::refusedRecipientIsGivenUp() {
    MailServer mail(mailUser, mailPassword);
    QVERIFY2(mail.start(), qPrintable(mail.errorString()));
    ServerProcess server(mailFlags(mail), ServerProcess::Storage::file);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    AppClient client(server.baseURL());
    for (const QString& email :
         {QStringLiteral("refused@example.test"), QStringLiteral("fine@example.test")}) {
        const auto signup = client.signup(email, testPassword, QStringLiteral("DEMO"));
        QVERIFY2(signup.value, qPrintable(signup.describe()));
    }
    QVERIFY(mail.waitForMessages(1));
    QCOMPARE(recipients(mail.messages().first()), QStringList{"fine@example.test"});
    QVERIFY(waitForLine(server, QStringLiteral("to refused@example.test: the mail server refused the mail")));
    TestDatabase db(server.databasePath());
    QCOMPARE(db.column(QStringLiteral("SELECT state || ' ' || attempts || ' ' || length(body) FROM outbox"
                                      " WHERE recipient = 'refused@example.test'")),
             QStringList{"FAILED 1 0"});
}

// A code's mail that waited past the code's life (a mail server down for long) would only
// confuse: it is given up unsent, its body gone, while a mail still worth sending goes out.
void MailTest::staleMailIsNotSent() {
    MailServer mail(mailUser, mailPassword);
    QVERIFY2(mail.start(), qPrintable(mail.errorString()));
    ServerProcess server(mailFlags(mail), ServerProcess::Storage::file);
    QVERIFY2(server.start(), qPrintable(server.errorString())); // makes the schema
    server.stop();
    {
        TestDatabase db(server.databasePath());
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const QString insert = QStringLiteral(
            "INSERT INTO outbox (recipient, recipient_name, subject, body, message_id, created_at, "
            "expires_at,"
            " next_attempt_at) VALUES (?, 'Name', 'Subject', 'Your code is 123456', ?, ?, ?, ?)");
        QCOMPARE(db.exec(insert, {"stale@example.test", "a1b2", now - 700'000, now - 100'000, now - 650'000}),
                 QString());
        QCOMPARE(db.exec(insert, {"fresh@example.test", "c3d4", now, now + 600'000, now}), QString());
    }
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    QVERIFY(mail.waitForMessages(1));
    QCOMPARE(recipients(mail.messages().first()), QStringList{"fresh@example.test"});
    QVERIFY(waitForLine(server, QStringLiteral("gave up 1 mail(s) no longer worth sending")));
    TestDatabase db(server.databasePath());
    QCOMPARE(db.column(QStringLiteral("SELECT recipient || ' ' || state || ' ' || length(body) FROM outbox"
                                      " ORDER BY id")),
             (QStringList{"stale@example.test FAILED 0", "fresh@example.test SENT 0"}));
    QCOMPARE(mail.messages().size(), 1);
}

void MailTest::tlsByTheAddress_data() {
    QTest::addColumn<MailServer::Tls>("tls");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("delivered");
    const QString offLoopback = qEnvironmentVariable("ORVANE_TEST_OFF_LOOPBACK");
    QTest::newRow("smtps") << MailServer::Tls::implicit << QStringLiteral("127.0.0.1") << true;
    QTest::newRow("plain to loopback") << MailServer::Tls::none << QStringLiteral("127.0.0.1") << true;
    QTest::newRow("plain off loopback") << MailServer::Tls::none << offLoopback << false;
}

void MailTest::tlsByTheAddress() {
    QFETCH(MailServer::Tls, tls);
    QFETCH(QString, host);
    QFETCH(bool, delivered);
    if (host.isEmpty())
        QSKIP("needs a private network namespace: run by tst_server_mail_offloopback");
    MailServer mail(mailUser, mailPassword, tls, host);
    QVERIFY2(mail.start(), qPrintable(mail.errorString()));
    ServerProcess server(mailFlags(mail), ServerProcess::Storage::file);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    AppClient client(server.baseURL());
    const QString email = QStringLiteral("tls@example.test");
    const auto signup = client.signup(email, testPassword, QStringLiteral("DEMO"));
    QVERIFY2(signup.value, qPrintable(signup.describe()));
    if (delivered) {
        QVERIFY(mail.waitForMessages(1));
        QCOMPARE(recipients(mail.messages().first()), QStringList{email});
        QCOMPARE(mail.messages().first()["tls"].toBool(), tls != MailServer::Tls::none);
        return;
    }
    QVERIFY(waitForLine(server, QStringLiteral("not sent (attempt 2)")));
    QCOMPARE(mail.messages().size(), 0);
    // Nothing was said in the clear: not even the sign-in.
    QCOMPARE(mail.authAttempts(), QStringList());
}

void MailTest::badMailFlagsAreRefused_data() {
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<QString>("says");
    const QString from = QStringLiteral("--smtp-from");
    const QString at = QStringLiteral("a@example.test");
    QTest::newRow("not an SMTP URL") << QStringList{"--smtp", "http://mail.example.test", from, at}
                                     << "--smtp needs smtp://";
    QTest::newRow("a password in the URL")
        << QStringList{"--smtp", "smtp://user:Secret-1@mail.example.test:587", from, at}
        << "must not carry a user";
    QTest::newRow("no sender") << QStringList{"--smtp", "smtp://mail.example.test:587"} << "go together";
    QTest::newRow("sender not an address")
        << QStringList{"--smtp", "smtp://mail.example.test", from, "nobody"}
        << "--smtp-from needs an e-mail address";
    QTest::newRow("password on the command line")
        << QStringList{"--smtp", "smtp://mail.example.test", from, at, "--smtp-password", "Secret-1"}
        << "never taken on the command line";
    QTest::newRow("user without a password")
        << QStringList{"--smtp", "smtp://mail.example.test", from, at, "--smtp-user", "u"}
        << "--smtp-user needs a password";
    QTest::newRow("unreadable password file") << QStringList{"--smtp",
                                                             "smtp://mail.example.test",
                                                             from,
                                                             at,
                                                             "--smtp-user",
                                                             "u",
                                                             "--smtp-password-file",
                                                             "/nonexistent/password"}
                                              << "cannot read --smtp-password-file";
    QTest::newRow("CA file without certificates")
        << QStringList{"--smtp", "smtp://mail.example.test", from, at, "--smtp-ca-file", "/dev/null"}
        << "holds no PEM certificate";
    QTest::newRow("mail flags without --smtp") << QStringList{"--smtp-user", "u"} << "need --smtp";
    QTest::newRow("retry pauses the wrong way round")
        << QStringList{"--smtp", "smtp://mail.example.test", from, at, "--smtp-retry-min-ms",
                       "500",    "--smtp-retry-max-ms",      "100"}
        << "must not exceed";
}

void MailTest::badMailFlagsAreRefused() {
    QFETCH(QStringList, flags);
    QFETCH(QString, says);
    const auto result =
        ServerProcess::run(QStringList{"serve", "--listen", "127.0.0.1:0", "--database", ":memory:"} + flags);
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.standardError.contains(says), qPrintable(result.standardError));
    QVERIFY2(!result.standardError.contains(QStringLiteral("Secret-1")), qPrintable(result.standardError));
}

// Three servers on one PostgreSQL database, each with its senderAddress, and mail piled up while the
// mail server was down: when it is back, every mail goes out exactly once.
void MailTest::severalProcessesSendEachMailOnce() {
    QString error;
    PostgresCluster* cluster = PostgresCluster::shared(error);
    QVERIFY2(cluster, qPrintable(error));
    const QString address = cluster->createDatabase(error);
    QVERIFY2(!address.isEmpty(), qPrintable(error));
    MailServer mail(mailUser, mailPassword);
    QVERIFY2(mail.start(), qPrintable(mail.errorString()));
    mail.stop();

    std::vector<std::unique_ptr<ServerProcess>> servers;
    for (int i = 0; i < 3; ++i) {
        servers.push_back(std::make_unique<ServerProcess>(mailFlags(mail), address));
        QVERIFY2(servers.back()->start(), qPrintable(servers.back()->errorString()));
    }
    std::set<QString> expected;
    for (int i = 0; i < 9; ++i) {
        const QString email = QStringLiteral("many%1@example.test").arg(i);
        AppClient client(servers.at(size_t(i % 3))->baseURL());
        const auto signup = client.signup(email, testPassword, QStringLiteral("DEMO"));
        QVERIFY2(signup.value, qPrintable(signup.describe()));
        expected.insert(email);
    }
    QVERIFY(waitForLine(*servers.front(), QStringLiteral("not sent (attempt 2)")));
    QVERIFY2(mail.start(), qPrintable(mail.errorString()));
    QVERIFY(mail.waitForMessages(9));
    TestDatabase db(address);
    QVERIFY(QTest::qWaitFor(
        [&] {
            return db.column(QStringLiteral("SELECT COUNT(*) FROM outbox WHERE state <> 'SENT'")) ==
                   QStringList{"0"};
        },
        15000));
    std::multiset<QString> received;
    for (const QJsonObject& m : mail.messages())
        for (const QString& to : recipients(m))
            received.insert(to);
    QCOMPARE(received.size(), expected.size());
    QCOMPARE(std::set<QString>(received.begin(), received.end()), expected);
    int sentLines = 0;
    for (auto& server : servers)
        for (const QString& line : server->outputLines())
            sentLines += line.endsWith(QStringLiteral(": sent")) ? 1 : 0;
    QCOMPARE(sentLines, 9);
}

QTEST_MAIN(MailTest)
#include "tst_server_mail.moc"
