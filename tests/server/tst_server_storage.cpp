// The server on a disk that fills up: a SQLite file on a 1 MB tmpfs of its own (in a mount
// namespace of the server's, so nothing outside sees it). The write that finds no room is
// answered 503 STORAGE_FULL, the cause is logged, and the server goes on answering.
#include "serverfixture.h"

#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// One slot holds the whole scenario, because each stage needs the state left by the one before: a
// started server, then a full disk, then reads against that same full disk.
class TestServerStorage : public QObject {
    Q_OBJECT

private slots:
    void aFullDiskIsAnswered503AndLogged();
};

void TestServerStorage::aFullDiskIsAnswered503AndLogged() {
    // A missing tool fails the test here, while a refused mount further down only skips it.
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    QVERIFY2(!unshare.isEmpty(), "unshare (util-linux) is needed");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess server;
    // Declared after dir and server, so it runs before either is destroyed. The server is
    // therefore stopped on the early returns made by QVERIFY, QSKIP and QFAIL too, before its
    // directory is removed.
    const auto stop = qScopeGuard([&] {
        server.terminate();
        if (!server.waitForFinished(10000))
            server.kill();
        server.waitForFinished(5000);
    });
    // Standard output is polled for the listening line and the log, standard error is kept for the
    // reason of a failed start. Merged, the two could not be told apart.
    server.setProcessChannelMode(QProcess::SeparateChannels);
    // The arguments after the script become $0, the mount point, and $1, the server binary. The &&
    // keeps the server from running on the ordinary disk when the mount fails, and exec puts it in
    // the shell's place, so terminate() reaches the server itself. Port 0 lets the system pick a
    // free port.
    server.start(unshare,
                 {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
                  QStringLiteral("sh"), QStringLiteral("-c"),
                  QStringLiteral("mount -t tmpfs -o size=1m tmpfs \"$0\" && exec \"$1\" serve --listen "
                                 "127.0.0.1:0 --database \"$0/server.sqlite\" --kdf-iterations 1000"),
                  dir.path(), ServerProcess::binaryPath()});
    QVERIFY(server.waitForStarted());
    QByteArray output;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     // Each read drains the pipe, so the pieces are gathered in output. An early
                     // exit ends the wait as well, so a refused mount is seen at once and not
                     // after 15 seconds.
                     output += server.readAllStandardOutput();
                     return output.contains("listening on") || server.state() == QProcess::NotRunning;
                 },
                 15000),
             "the server did not start");
    if (server.state() == QProcess::NotRunning) {
        const QByteArray why = server.readAllStandardError();
        if (why.contains("mount:") || why.contains("unshare:"))
            QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs here: ") + QString::fromLocal8Bit(why)));
        QFAIL(why.constData());
    }
    // The chosen port is known only from this output: ":40123/api" gives "40123".
    const auto port =
        QRegularExpression(QStringLiteral(":(\\d+)/api")).match(QString::fromUtf8(output)).captured(1);
    const QString base = QStringLiteral("http://127.0.0.1:%1/api/").arg(port);

    // Sign-ups until the disk is full: each one writes an account and a code.
    RawReply full;
    int accepted = 0;
    // The first reply other than 201 is kept in full and ends the loop through its status. If 2000
    // sign-ups all fit, full.status is still 0 and the comparison with 503 fails.
    for (int i = 0; i < 2000 && full.status == 0; ++i) {
        // The counter keeps the addresses distinct, so no sign-up repeats an earlier one, and the
        // long names fill the disk in fewer rounds.
        const QJsonObject body{{"fullName", QString(100, QLatin1Char('n'))},
                               {"email", QStringLiteral("filler%1@example.test").arg(i)},
                               {"password", testPassword},
                               {"deviceModel", QString(128, QLatin1Char('m'))},
                               {"osVersion", QString(128, QLatin1Char('o'))}};
        const RawReply reply =
            rawRequest(QUrl(base + QStringLiteral("auth/signup")), "POST", QJsonDocument(body).toJson());
        if (reply.status == 201)
            ++accepted;
        else
            full = reply;
    }
    QVERIFY2(accepted > 0, "no sign-up fitted at all");
    QCOMPARE(full.status, 503);
    QCOMPARE(full.json.object().value("error").toString(), QStringLiteral("STORAGE_FULL"));
    // toInt() gives 0 for text that is no number, so this also fails on an unreadable header.
    QVERIFY(full.header("Retry-After").toInt() > 0);
    // The log comes through a pipe, apart from the HTTP reply, and may arrive after it.
    QVERIFY(QTest::qWaitFor(
        [&] {
            output += server.readAllStandardOutput();
            return output.contains("storage full: database or disk is full");
        },
        5000));

    // Reads go on.
    QCOMPARE(rawRequest(QUrl(base + QStringLiteral("health")), "GET").status, 200);
    QCOMPARE(rawRequest(QUrl(base + QStringLiteral("ready")), "GET").status, 200);
}

QTEST_MAIN(TestServerStorage)
#include "tst_server_storage.moc"
