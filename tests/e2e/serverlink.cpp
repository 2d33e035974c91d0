/*
 * Gives the tour what a user would get outside the app: the codes the server prints, an account's
 * approval and a later clock. Codes are polled from the server's output through a callback, so an
 * own server and an attached one's log file are read alike. Approvals and clock changes run the
 * server program as a short-lived admin command on the same database. Failures of either kind are
 * thrown as StepFailure.
 */
#include "serverlink.h"

#include "uidriver.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

ServerLink::ServerLink(QString serverProgram, QString databasePath, std::function<QString()> output)
    : m_program(std::move(serverProgram)), m_database(std::move(databasePath)), m_output(std::move(output)) {
}

QString ServerLink::waitForCode(const QString& email, std::chrono::milliseconds timeout) const {
    // The address is escaped so that its dots match only dots; the trailing \s* also accepts a
    // carriage return.
    const QRegularExpression line(
        QStringLiteral("^code for %1: (\\d{6})\\s*$").arg(QRegularExpression::escape(email)),
        QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
    QDeadlineTimer deadline(timeout);
    for (;;) {
        QString code;
        // The whole output is searched each round and the last match wins: after 111111 and then
        // 222222 for one address, 222222 is returned.
        for (auto it = line.globalMatch(m_output()); it.hasNext();)
            code = it.next().captured(1);
        if (!code.isEmpty())
            return code;
        // Checked after the search, so even a zero timeout looks once.
        if (deadline.hasExpired())
            throw StepFailure(QStringLiteral("the server printed no \"code for %1: NNNNNN\" line")
                                  .arg(email)
                                  .toStdString());
        // Keeps this process's event loop running, and with it the app under test.
        QTest::qWait(50);
    }
}

void ServerLink::approve(const QString& email) const {
    runAdmin({QStringLiteral("approve"), QStringLiteral("--database"), m_database, email});
}

void ServerLink::advanceClock(int seconds) const {
    runAdmin({QStringLiteral("advance-clock"), QStringLiteral("--database"), m_database,
              QString::number(seconds)});
}

void ServerLink::runAdmin(const QStringList& arguments) const {
    const QString what = QStringLiteral("orvane-server ") + arguments.first();
    QProcess admin;
    // Error output joins standard output, so the failure message below quotes both.
    admin.setProcessChannelMode(QProcess::MergedChannels);
    admin.start(m_program, arguments);
    if (!admin.waitForStarted(10000))
        throw StepFailure(
            QStringLiteral("could not start %1: %2").arg(m_program, admin.errorString()).toStdString());
    // The tour's own event loop has nothing to do meanwhile: the server is another process.
    if (!admin.waitForFinished(30000)) {
        admin.kill();
        admin.waitForFinished(2000);
        throw StepFailure((what + QStringLiteral(" did not finish within 30 s")).toStdString());
    }
    if (admin.exitStatus() != QProcess::NormalExit || admin.exitCode() != 0)
        throw StepFailure(QStringLiteral("%1 failed (exit %2): %3")
                              .arg(what)
                              .arg(admin.exitCode())
                              .arg(QString::fromUtf8(admin.readAll()).trimmed())
                              .toStdString());
}

// Opens the file anew at each call, so lines added since are seen. An unreadable file counts as
// empty output, and waitForCode keeps polling until its deadline.
std::function<QString()> ServerLink::fileOutput(const QString& path) {
    return [path] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(file.readAll());
    };
}
