/*
 * Runs the server binary as a child process for a test and turns its standard output into lines
 * the test can query. The constructor settles the database location once; start() launches the
 * binary on it and learns the address from the output. drain() is where pipe bytes become entries
 * in m_lines, which outputLines(), codesFor() and lastCode() then read. Those lines outlive
 * stop(), so they cover every run of this object. One-off commands go through run(), which uses a
 * process of its own and leaves this state alone.
 */
#include "serverprocess.h"

#include "postgrescluster.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QUrlQuery>

#include <csignal>
#include <sys/prctl.h>

ServerProcess::ServerProcess(QStringList extraArguments, Storage storage)
    : m_extraArguments(std::move(extraArguments)), m_storage(storage) {
    // PostgreSQL wins over the requested storage, but m_storage keeps the request, so admin() and
    // command() still refuse a server asked for as memory. A failure here only fills m_setupError;
    // start() reports it when it finds the path empty.
    if (PostgresCluster::selected()) {
        // Each server of a test on PostgreSQL gets a database of its own in the test's cluster.
        if (PostgresCluster* cluster = PostgresCluster::shared(m_setupError))
            m_databasePath = cluster->createDatabase(m_setupError);
    } else if (m_storage == Storage::file) {
        // Held as a member so that the folder, and the database in it, lasts across restart() and
        // goes away with this object.
        m_dir = std::make_unique<QTemporaryDir>();
        m_databasePath = m_dir->filePath(QStringLiteral("server.sqlite"));
    } else {
        m_databasePath = QStringLiteral(":memory:");
    }
}

ServerProcess::ServerProcess(QStringList extraArguments, QString databaseLocation)
    : m_extraArguments(std::move(extraArguments)), m_storage(Storage::file),
      m_databasePath(std::move(databaseLocation)) {}

ServerProcess::~ServerProcess() {
    // The destructor's body runs before the members go, so the server has been stopped before
    // m_dir deletes the folder under it.
    stop();
}

QString ServerProcess::binaryPath() {
    return QStringLiteral(ORVANE_SERVER_BINARY);
}

QSqlDatabase ServerProcess::addTestConnection(const QString& location, const QString& connectionName) {
    if (!location.startsWith(QLatin1String("postgresql://"))) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        db.setDatabaseName(location);
        return db;
    }
    const QUrl url(location);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    db.setHostName(url.host());
    // Without a port in the address this is -1, which is also Qt's value for "use the driver's
    // default".
    db.setPort(url.port());
    db.setUserName(url.userName());
    // The path of ".../orders" is "/orders"; dropping the slash leaves the database name.
    db.setDatabaseName(url.path().mid(1));
    db.setPassword(qEnvironmentVariable("PGPASSWORD"));
    // The driver separates options with semicolons, an address with ampersands:
    // "connect_timeout=5&sslmode=disable" becomes "connect_timeout=5;sslmode=disable".
    db.setConnectOptions(QUrlQuery(url).query().replace(QLatin1Char('&'), QLatin1Char(';')));
    return db;
}

bool ServerProcess::isRunning() const {
    return m_process && m_process->state() != QProcess::NotRunning;
}

bool ServerProcess::start(int timeoutMs) {
    // Ends an earlier run first, which also moves its last output into m_lines before firstLine is
    // taken below.
    stop();
    m_error.clear();
    m_baseURL.clear();
    if (m_databasePath.isEmpty()) {
        m_error = QStringLiteral("no database for the server: ") + m_setupError;
        return false;
    }
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    // A test that crashes must not leave its server running (and holding ctest's output pipe).
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // Cheap hashing first, so an explicit --kdf-iterations among the extra arguments wins.
    QStringList arguments{QStringLiteral("serve"),
                          QStringLiteral("--listen"),
                          QStringLiteral("127.0.0.1:0"),
                          QStringLiteral("--database"),
                          m_databasePath,
                          QStringLiteral("--kdf-iterations"),
                          QStringLiteral("1000")};
    arguments += m_extraArguments;
    m_process->start(binaryPath(), arguments);
    if (!m_process->waitForStarted(timeoutMs)) {
        m_error = QStringLiteral("cannot start %1: %2").arg(binaryPath(), m_process->errorString());
        return false;
    }
    static const QRegularExpression listening(QStringLiteral(R"(^listening on (https?://\S+)$)"));
    // Counted from here, after waitForStarted() had its own allowance, so the two waits together
    // can approach twice timeoutMs.
    const QDeadlineTimer deadline(timeoutMs);
    // Earlier runs leave their lines behind. With 12 of them the search begins at index 12, so an
    // old "listening on" line with a dead port is not matched.
    const int firstLine = int(m_lines.size());
    while (!deadline.hasExpired()) {
        for (int i = firstLine; i < m_lines.size(); ++i) {
            const auto match = listening.match(m_lines.at(i));
            if (match.hasMatch()) {
                m_baseURL = QUrl(match.captured(1));
                return true;
            }
        }
        if (m_process->state() == QProcess::NotRunning)
            break;
        // Short waits let the loop notice an exit or the deadline: with 1500 ms left it waits 200,
        // with 30 left 30, with none left 1.
        m_process->waitForReadyRead(
            int(std::max<qint64>(1, std::min<qint64>(deadline.remainingTime(), 200))));
        drain();
    }
    drain();
    // Read before stop(), which destroys the process object and the text still buffered in it.
    m_error = QStringLiteral("the server did not start listening: %1")
                  .arg(QString::fromUtf8(m_process->readAllStandardError()).trimmed());
    stop();
    return false;
}

bool ServerProcess::restart(std::optional<QStringList> extraArguments, int timeoutMs) {
    // New arguments replace the old ones as a whole. An empty list clears them; no value keeps
    // them.
    if (extraArguments)
        m_extraArguments = *extraArguments;
    stop();
    return start(timeoutMs);
}

// Leaves m_process in place, so its output can still be collected. lastExitCode() changes only at
// the next stop() or start(), and is then -1.
void ServerProcess::kill() {
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return;
    m_process->kill();
    m_process->waitForFinished(5000);
}

void ServerProcess::stop() {
    if (!m_process)
        return;
    bool killed = false;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(10000)) {
            killed = true;
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    // A server that exits with 3 after SIGTERM gives 3; one that ignored it for 10 seconds, or
    // died from a signal, gives -1.
    m_lastExitCode = !killed && m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
    // Must come before the reset, or the server's last lines would be lost with the process.
    drain();
    m_process.reset();
}

// Cuts whole lines off m_pending and leaves an unfinished one for the next call: "a\nb" adds "a",
// and a later "c\n" adds "bc". Decoding only whole lines keeps a UTF-8 character split between two
// reads intact.
void ServerProcess::drain() {
    if (!m_process)
        return;
    m_pending += m_process->readAllStandardOutput();
    qsizetype newline;
    while ((newline = m_pending.indexOf('\n')) >= 0) {
        m_lines.append(QString::fromUtf8(m_pending.left(newline)));
        m_pending.remove(0, newline + 1);
    }
}

QStringList ServerProcess::outputLines() {
    // The server flushes each line before it answers, so whatever a finished request logged is
    // already in the pipe; take all of it without waiting for more.
    if (m_process && m_process->state() != QProcess::NotRunning)
        while (m_process->waitForReadyRead(50))
            drain();
    // Also serves a server that has already exited, for which the loop above is skipped.
    drain();
    return m_lines;
}

QStringList ServerProcess::codesFor(const QString& email) {
    const QString prefix = QStringLiteral("code for %1: ").arg(email.trimmed().toLower());
    QStringList codes;
    for (const QString& line : outputLines())
        if (line.startsWith(prefix))
            codes << line.mid(prefix.size()).trimmed();
    return codes;
}

std::optional<QString> ServerProcess::lastCode(const QString& email) {
    const QStringList codes = codesFor(email);
    if (codes.isEmpty())
        return std::nullopt;
    return codes.last();
}

ServerProcess::CommandResult ServerProcess::run(const QStringList& arguments, int timeoutMs,
                                                const QByteArray& input) {
    QProcess process;
    process.start(binaryPath(), arguments);
    CommandResult result;
    const bool started = process.waitForStarted(timeoutMs);
    if (started) {
        process.write(input);
        // Gives the command end of file, so one that reads its input to the end does not wait
        // forever.
        process.closeWriteChannel();
    }
    // On this path the exit code keeps its default of -1, so callers that compare with 0 see a
    // failure.
    if (!started || !process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        result.standardError = QStringLiteral("did not finish: %1").arg(process.errorString());
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.standardOutput = QString::fromUtf8(process.readAllStandardOutput());
    result.standardError = QString::fromUtf8(process.readAllStandardError());
    return result;
}

bool ServerProcess::advanceClock(int seconds) {
    // The seconds travel in admin()'s last parameter, which is simply appended: 60 runs
    // "advance-clock --database PATH 60".
    const CommandResult result = admin(QStringLiteral("advance-clock"), QString::number(seconds));
    if (result.exitCode != 0)
        m_error = QStringLiteral("advance-clock: ") + result.standardError;
    return result.exitCode == 0;
}

ServerProcess::CommandResult ServerProcess::admin(const QString& command, const QString& email) {
    if (m_storage != Storage::file) {
        CommandResult result;
        result.standardError = QStringLiteral("an in-memory server has no database file to administer");
        return result;
    }
    QStringList arguments{command, QStringLiteral("--database"), m_databasePath};
    if (!email.isEmpty())
        arguments << email;
    return run(arguments);
}

ServerProcess::CommandResult ServerProcess::command(const QStringList& words, const QStringList& arguments,
                                                    const QByteArray& input) {
    if (m_storage != Storage::file) {
        CommandResult result;
        result.standardError = QStringLiteral("an in-memory server has no database file to administer");
        return result;
    }
    // The words go first because they select the command: {"office", "add"} with {"X"} runs
    // "office add --database PATH X".
    return run(words + QStringList{QStringLiteral("--database"), m_databasePath} + arguments, 30000, input);
}
