// The server's command line: usage errors, start-up failures, the administrator's commands,
// the log lines scripts rely on, TLS, and the schema it leaves on disk.
#include "distanceresponse.h"
#include "serverfixture.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSslError>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {
QVariant pragma(const QString& path, const QString& name) {
    QVariant value;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("inspect"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("PRAGMA %1").arg(name)) && q.next())
                value = q.value(0);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("inspect"));
    return value;
}

bool setSchemaVersion(const QString& path, int version) {
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("inspect"));
        db.setDatabaseName(path);
        if (db.open())
            ok = QSqlQuery(db).exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("inspect"));
    return ok;
}
}

class TestServerCommandLine : public QObject {
    Q_OBJECT

private slots:
    void badCommandLines_data();
    void badCommandLines();
    void aPasswordInTheDatabaseAddressIsRefused_data();
    void aPasswordInTheDatabaseAddressIsRefused();
    void helpPrintsUsage();
    void portInUse();
    void unusableDatabase_data();
    void unusableDatabase();
    void schemaIsVersionedAndWal();
    void administratorCommands();
    void listeningLineAndRequestLog();
    void servesHttpsWithACertificate();
    void optionsFromAConfigurationFile();
    void badConfigurationFiles_data();
    void badConfigurationFiles();
};

void TestServerCommandLine::badCommandLines_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("nothing") << QStringList{};
    QTest::newRow("unknown command") << QStringList{"launch"};
    QTest::newRow("unknown option") << QStringList{"serve", "--bogus"};
    QTest::newRow("stray argument") << QStringList{"serve", "extra"};
    QTest::newRow("listen without port") << QStringList{"serve", "--listen", "127.0.0.1"};
    QTest::newRow("listen on a name") << QStringList{"serve", "--listen", "example.test:80"};
    QTest::newRow("port out of range") << QStringList{"serve", "--listen", "127.0.0.1:70000"};
    QTest::newRow("listen without value") << QStringList{"serve", "--listen"};
    QTest::newRow("now without zone") << QStringList{"serve", "--now", "2025-03-14T09:00:00"};
    QTest::newRow("now a word") << QStringList{"serve", "--now", "yesterday"};
    QTest::newRow("zero iterations") << QStringList{"serve", "--kdf-iterations", "0"};
    QTest::newRow("negative ttl") << QStringList{"serve", "--access-ttl", "-5"};
    QTest::newRow("certificate without key") << QStringList{"serve", "--tls-cert", "cert.pem"};
    QTest::newRow("database without value") << QStringList{"serve", "--database"};
    QTest::newRow("trusted proxy a name") << QStringList{"serve", "--trusted-proxy", "proxy.internal"};
    QTest::newRow("trusted proxy bad prefix") << QStringList{"serve", "--trusted-proxy", "10.0.0.0/40"};
    QTest::newRow("trusted proxy without value") << QStringList{"serve", "--trusted-proxy"};
    QTest::newRow("approve without database") << QStringList{"approve", "a@example.test"};
    QTest::newRow("approve without email") << QStringList{"approve", "--database", "x.sqlite"};
    QTest::newRow("suspend with two emails") << QStringList{"suspend", "--database", "x.sqlite", "a@x.test", "b@x.test"};
    QTest::newRow("list with an argument") << QStringList{"list", "--database", "x.sqlite", "extra"};
    QTest::newRow("a group without its verb") << QStringList{"office", "--database", "x.sqlite"};
    QTest::newRow("an unknown verb") << QStringList{"office", "move", "--database", "x.sqlite"};
    QTest::newRow("office add without a time zone") << QStringList{
        "office", "add",   "--database", "x.sqlite", "--org", "A",       "--name",      "N",      "--lat",
        "1",      "--lng", "1",          "--radius", "50",    "--hours", "09:00-17:00", "--days", "Mon-Fri"};
    QTest::newRow("office edit with nothing to change")
        << QStringList{"office", "edit", "--database", "x.sqlite", "--org", "A", "--name", "N"};
    QTest::newRow("a flag twice") << QStringList{"org", "add",    "--database", "x.sqlite", "--name",
                                                 "A",   "--name", "B",          "--code",   "C"};
    QTest::newRow("a flag of another command")
        << QStringList{"org", "add", "--database", "x.sqlite", "--name", "A", "--code", "C", "--radius", "5"};
    QTest::newRow("a flag without its value")
        << QStringList{"employee", "list", "--database", "x.sqlite", "--org"};
    QTest::newRow("admin add without --password-stdin") << QStringList{
        "admin", "add", "--database", "x.sqlite", "--org", "A", "--email", "a@a.test", "--name", "A"};
    QTest::newRow("a password on the command line")
        << QStringList{"admin",   "add",      "--database", "x.sqlite", "--org",      "A",
                       "--email", "a@a.test", "--name",     "A",        "--password", "Hunter-2024"};
    QTest::newRow("employee assign without an office")
        << QStringList{"employee", "assign", "--database", "x.sqlite", "a@a.test"};
    QTest::newRow("report without a month") << QStringList{"report", "--database", "x.sqlite", "--org", "A"};
    QTest::newRow("correct without a time")
        << QStringList{"attendance", "correct",    "--database", "x.sqlite", "a@a.test",
                       "--date",     "2025-03-03", "--reason",   "r"};
    QTest::newRow("correct without a reason")
        << QStringList{"attendance", "correct",    "--database",  "x.sqlite", "a@a.test",
                       "--date",     "2025-03-03", "--check-out", "17:00"};
}

void TestServerCommandLine::badCommandLines() {
    QFETCH(QStringList, arguments);
    const auto r = ServerProcess::run(arguments);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.standardError.contains(QStringLiteral("Usage:")), qPrintable(r.standardError));
    QVERIFY(r.standardError.startsWith(QStringLiteral("orvane-server: ")));
    QVERIFY2(!r.standardError.contains(QStringLiteral("Hunter-2024")), qPrintable(r.standardError));
}

void TestServerCommandLine::aPasswordInTheDatabaseAddressIsRefused_data() {
    QTest::addColumn<QStringList>("arguments");
    const QString inUserInfo = QStringLiteral("postgresql://orvane:Hunter-2024@127.0.0.1:5432/orvane");
    const QString inQuery = QStringLiteral("postgresql://orvane@127.0.0.1:5432/orvane?password=Hunter-2024");
    QTest::newRow("serve, user:password@") << QStringList{"serve", "--database", inUserInfo};
    QTest::newRow("serve, ?password=") << QStringList{"serve", "--database", inQuery};
    QTest::newRow("list, user:password@") << QStringList{"list", "--database", inUserInfo};
    QTest::newRow("approve, ?password=") << QStringList{"approve", "--database", inQuery, "a@example.test"};
}

// A password on the command line is readable by every user of the machine: refused before any
// connection, pointing at PGPASSWORD, and never repeated back.
void TestServerCommandLine::aPasswordInTheDatabaseAddressIsRefused() {
    QFETCH(QStringList, arguments);
    const auto r = ServerProcess::run(arguments);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.standardError.contains(QStringLiteral("PGPASSWORD")), qPrintable(r.standardError));
    QVERIFY2(!r.standardError.contains(QStringLiteral("Hunter-2024")), qPrintable(r.standardError));
}

void TestServerCommandLine::helpPrintsUsage() {
    const auto r = ServerProcess::run({"help"});
    QCOMPARE(r.exitCode, 0);
    for (const char* flag : {"--listen",
                             "--database",
                             "--demo",
                             "--demo-password",
                             "--disclose-codes",
                             "--now",
                             "--access-ttl",
                             "--kdf-iterations",
                             "--tls-cert",
                             "--tls-key",
                             "approve",
                             "list",
                             "org add",
                             "office add",
                             "office edit",
                             "office list",
                             "office remove",
                             "employee assign",
                             "employee list",
                             "admin add",
                             "--password-stdin",
                             "report",
                             "attendance correct",
                             "audit list"})
        QVERIFY2(r.standardOutput.contains(QLatin1String(flag)), flag);
}

void TestServerCommandLine::portInUse() {
    ServerProcess first;
    QVERIFY2(first.start(), qPrintable(first.errorString()));
    const QString listen = QStringLiteral("127.0.0.1:%1").arg(first.baseURL().port());
    const auto second = ServerProcess::run({"serve", "--listen", listen, "--database", ":memory:"});
    QVERIFY(second.exitCode != 0);
    QVERIFY2(second.standardError.contains(QStringLiteral("cannot listen on ") + listen),
             qPrintable(second.standardError));
    // The first one is unharmed.
    QCOMPARE(rawRequest(endpoint(first, "auth/me"), "GET").status, 401);
}

void TestServerCommandLine::unusableDatabase_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("messagePart");
    QTest::newRow("not a database") << "garbage" << "not a database";
    QTest::newRow("a directory") << "directory" << "is a directory";
    QTest::newRow("from a newer server") << "newer" << "newer than this server knows";
}

void TestServerCommandLine::unusableDatabase() {
    QFETCH(QString, kind);
    QFETCH(QString, messagePart);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("server.sqlite"));
    if (kind == QLatin1String("garbage")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(8192, 'x'));
    } else if (kind == QLatin1String("directory")) {
        path = dir.path();
    } else {
        QVERIFY(setSchemaVersion(path, 99));
    }
    const auto r = ServerProcess::run({"serve", "--listen", "127.0.0.1:0", "--database", path});
    QVERIFY(r.exitCode != 0 && r.exitCode != 2);
    QVERIFY2(r.standardError.contains(messagePart), qPrintable(r.standardError));
    QVERIFY(!r.standardOutput.contains(QStringLiteral("listening")));
}

void TestServerCommandLine::schemaIsVersionedAndWal() {
    ServerProcess server({"--demo"}, ServerProcess::Storage::file);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    server.stop();
    // A stop is a clean exit, with the journal folded back into the file.
    QCOMPARE(server.lastExitCode(), 0);
    QVERIFY(!QFile::exists(server.databasePath() + "-wal"));
    QCOMPARE(pragma(server.databasePath(), "user_version").toInt(), 6);
    QCOMPARE(pragma(server.databasePath(), "journal_mode").toString(), QStringLiteral("wal"));
    // Opening it again applies nothing twice.
    QVERIFY2(server.start(), qPrintable(server.errorString()));
}

void TestServerCommandLine::administratorCommands() {
    ServerProcess server({"--demo"}, ServerProcess::Storage::file);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    AppClient client(server.baseURL());
    QVERIFY(client.signup(QStringLiteral("new@example.test"), testPassword, QStringLiteral("DEMO")).value);

    const auto list = server.admin(QStringLiteral("list"));
    QCOMPARE(list.exitCode, 0);
    const QStringList lines = list.standardOutput.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines[1].startsWith(QStringLiteral("demo@orvane.test\tAPPROVED\tyes\t")));
    QVERIFY(lines[2].startsWith(QStringLiteral("new@example.test\tPENDING\tno\t")));
    QVERIFY2(lines[1].endsWith(QStringLiteral("\tHead Office")), qPrintable(lines[1]));

    const auto unknown = server.admin(QStringLiteral("approve"), QStringLiteral("ghost@example.test"));
    QCOMPARE(unknown.exitCode, 1);
    QVERIFY(unknown.standardError.contains(QStringLiteral("ghost@example.test")));
    const auto suspend = server.admin(QStringLiteral("suspend"), QStringLiteral("New@Example.test"));
    QCOMPARE(suspend.exitCode, 0);
    QVERIFY(server.admin(QStringLiteral("list")).standardOutput.contains(QStringLiteral("new@example.test\tSUSPENDED")));

    QTemporaryDir dir;
    const auto missing = ServerProcess::run({"list", "--database", dir.filePath("absent.sqlite")});
    QCOMPARE(missing.exitCode, 1);
    QVERIFY(missing.standardError.contains(QStringLiteral("no database")));
    QVERIFY(!QFile::exists(dir.filePath("absent.sqlite")));
}

void TestServerCommandLine::listeningLineAndRequestLog() {
    ServerProcess server({"--demo", "--now", "2025-03-14T08:00:00Z"});
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    QVERIFY(server.baseURL().port() > 0);
    QCOMPARE(server.outputLines().value(0),
             QStringLiteral("listening on http://127.0.0.1:%1/api").arg(server.baseURL().port()));

    AppClient client(server.baseURL());
    QVERIFY(client.login(QStringLiteral("demo@orvane.test"), QStringLiteral("Demo-1234")).value);
    QVERIFY(client.get<std::optional<DistanceResponse>>(QStringLiteral("attendance/distance"),
                                                         {{"lat", "52.3731"}, {"lng", "4.8922"}})
                .value);
    const QStringList lines = server.outputLines();
    const QRegularExpression request(
        QStringLiteral(R"(^2025-03-14T08:00:\d\d\.\d{3}Z GET /api/attendance/distance 200 \d+ms$)"));
    QVERIFY2(std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return request.match(l).hasMatch(); }),
             qPrintable(lines.join('\n')));
    QVERIFY(!lines.join('\n').contains(QStringLiteral("52.3731")));
}

void TestServerCommandLine::servesHttpsWithACertificate() {
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        QSKIP("openssl is not installed");
    QTemporaryDir dir;
    QProcess make;
    make.start(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                         "-keyout", dir.filePath("key.pem"), "-out", dir.filePath("cert.pem")});
    QVERIFY(make.waitForFinished(60000));
    QCOMPARE(make.exitCode(), 0);

    ServerProcess server({"--tls-cert", dir.filePath("cert.pem"), "--tls-key", dir.filePath("key.pem")});
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    QCOMPARE(server.baseURL().scheme(), QStringLiteral("https"));

    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(QNetworkRequest(endpoint(server, "nothing")));
    // Self-signed for this test only.
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [reply](const QList<QSslError>&) { reply->ignoreSslErrors(); });
    QVERIFY(QTest::qWaitFor([reply] { return reply->isFinished(); }, 30000));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
    QCOMPARE(QJsonDocument::fromJson(reply->readAll()).object().value("error").toString(), QStringLiteral("NOT_FOUND"));
    reply->deleteLater();

    const auto badKey = ServerProcess::run({"serve", "--listen", "127.0.0.1:0", "--database", ":memory:", "--tls-cert",
                                             dir.filePath("cert.pem"), "--tls-key", dir.filePath("cert.pem")});
    QCOMPARE(badKey.exitCode, 1);
    QVERIFY(badKey.standardError.contains(QStringLiteral("private key")));
}

// The options a service's unit names in one file: values, flags alone, comments and blank lines,
// and options after --config still win, as on a command line.
void TestServerCommandLine::optionsFromAConfigurationFile() {
    QTemporaryDir dir;
    QFile config(dir.filePath("orvane-server.conf"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("# the demo, on a pinned clock\n"
                 "demo\n"
                 "\n"
                 "demo-password = Long pass phrase = 7\n"
                 "now = 2025-03-14T08:00:00Z\n"
                 "   listen   =   192.0.2.1:8787   \n");
    config.close();
    ServerProcess server({"--config", config.fileName(), "--listen", "127.0.0.1:0"});
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    AppClient client(server.baseURL());
    QVERIFY(client.login(QStringLiteral("demo@orvane.test"), QStringLiteral("Long pass phrase = 7")).value);
    const QStringList lines = server.outputLines();
    QVERIFY2(lines.size() > 1 && lines.at(1).startsWith(QStringLiteral("2025-03-14T08:00:")),
             qPrintable(lines.join('\n')));
}

void TestServerCommandLine::badConfigurationFiles_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("said");
    QTest::newRow("missing file") << QByteArray() << QStringLiteral("cannot read");
    QTest::newRow("not an option name")
        << QByteArray("demo\n--listen = 127.0.0.1:0\n") << QStringLiteral(":2: not an option name");
    QTest::newRow("a configuration within")
        << QByteArray("config = /etc/passwd\n") << QStringLiteral(":1: not an option name");
    QTest::newRow("unknown option") << QByteArray("colour = blue\n") << QStringLiteral("unknown option");
    QTest::newRow("bad value") << QByteArray("listen = nowhere\n") << QStringLiteral("--listen needs");
}

void TestServerCommandLine::badConfigurationFiles() {
    QFETCH(QByteArray, content);
    QFETCH(QString, said);
    QTemporaryDir dir;
    const QString path = dir.filePath("server.conf");
    if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const auto r = ServerProcess::run({"serve", "--config", path, "--database", ":memory:"});
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.standardError.contains(said), qPrintable(r.standardError));
}

QTEST_MAIN(TestServerCommandLine)
#include "tst_server_cli.moc"
