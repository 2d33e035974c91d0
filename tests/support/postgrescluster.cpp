/*
 * Sets up and runs a throwaway PostgreSQL cluster that the tests of one process share. shared()
 * creates it once; start() writes a password file, runs initdb with it and then launches the
 * postmaster, and createDatabase() signs in to add a numbered database. shutDownFast() and
 * startAgain() form a pair that keeps the data folder and the port, so addresses already handed
 * out stay valid. Each child process goes through prepareChild(), which makes it run as the owner
 * of the folder.
 */
#include "postgrescluster.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QUuid>

#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {
// initdb, pg_ctl and postgres must come from the same major version, since a data folder works
// only with the one that made it. The final slash is needed because program names are appended
// directly.
const QString binaries = QStringLiteral("/usr/lib/postgresql/15/bin/");

// While change is false the ids are meaningless and children keep the current user.
struct RunAs {
    bool change = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

// PostgreSQL refuses to run as root; as root, the cluster belongs to `nobody`.
RunAs unprivileged() {
    RunAs who;
    if (::geteuid() != 0)
        return who;
    // Without such an account change stays false; initdb then refuses to run as root and start()
    // reports its output.
    if (const passwd* pw = ::getpwnam("nobody")) {
        who.change = true;
        who.uid = pw->pw_uid;
        who.gid = pw->pw_gid;
    }
    return who;
}

// In the child, before exec: drop to the user, then ask for SIGQUIT (PostgreSQL's immediate
// shutdown) when the parent dies. The order matters: a change of user clears that request.
void prepareChild(QProcess& process, RunAs who, bool tieToParent) {
    process.setChildProcessModifier([who, tieToParent] {
        if (who.change) {
            // Groups go first and the user last, because after setuid() the process may no longer
            // change its groups. On failure the child leaves before exec, so the program never
            // runs as root; _exit() skips the exit handlers copied from the parent.
            if (::setgroups(0, nullptr) != 0 || ::setgid(who.gid) != 0 || ::setuid(who.uid) != 0)
                ::_exit(127);
        }
        // Only the postmaster outlives the call that starts it; initdb and pg_ctl are waited for
        // on the spot.
        if (tieToParent)
            ::prctl(PR_SET_PDEATHSIG, SIGQUIT);
    });
}

// Changes this one path, not what a folder contains; with no change of user it succeeds without
// doing anything.
bool giveTo(const QString& path, RunAs who) {
    return !who.change || ::chown(QFile::encodeName(path).constData(), who.uid, who.gid) == 0;
}

// Listening on port 0 lets the system choose. The probe closes on return, which frees the port for
// the postmaster; 0 means that none was found.
quint16 freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// Owned by the post routine that shared() registers; a plain pointer, so static destruction does
// not touch the cluster.
PostgresCluster* sharedCluster = nullptr;
} // namespace

bool PostgresCluster::selected() {
    return qEnvironmentVariable("ORVANE_TEST_DATABASE") == QLatin1String("postgresql");
}

// A failed start is not remembered: the half-made cluster is destroyed and the next call tries
// again from the beginning.
PostgresCluster* PostgresCluster::shared(QString& error) {
    if (sharedCluster)
        return sharedCluster;
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<PostgresCluster> cluster(new PostgresCluster);
    if (!cluster->start(error))
        return nullptr;
    sharedCluster = cluster.release();
    // Stopped while the application still stands, before static destruction.
    qAddPostRoutine([] {
        delete sharedCluster;
        // Keeps a later shared() from returning the deleted cluster.
        sharedCluster = nullptr;
    });
    return sharedCluster;
}

// The postmaster must be gone before m_dir deletes the data folder under it.
PostgresCluster::~PostgresCluster() {
    stop();
}

bool PostgresCluster::start(QString& error) {
    if (!m_dir.isValid()) {
        error = QStringLiteral("cannot create a folder for the cluster");
        return false;
    }
    const RunAs who = unprivileged();
    m_password = QUuid::createUuid().toString(QUuid::Id128);
    const QString passwordFile = m_dir.filePath(QStringLiteral("password"));
    {
        // The inner scope closes the file, and so writes out its buffer, before initdb reads it.
        QFile file(passwordFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(m_password.toUtf8() + '\n') < 0) {
            error = QStringLiteral("cannot write %1").arg(passwordFile);
            return false;
        }
    }
    // The temporary folder is open to its owner alone, and initdb has to create the data folder
    // inside it; the password file was made by the current user, so it needs its own change of
    // owner.
    if (!giveTo(m_dir.path(), who) || !giveTo(passwordFile, who)) {
        error = QStringLiteral("cannot hand %1 to the user nobody").arg(m_dir.path());
        return false;
    }
    QProcess initdb;
    prepareChild(initdb, who, false);
    initdb.setProcessChannelMode(QProcess::MergedChannels);
    // The test's current folder may be closed to the user the child runs as.
    initdb.setWorkingDirectory(m_dir.path());
    initdb.start(binaries + QStringLiteral("initdb"),
                 {QStringLiteral("-D"), m_dir.filePath(QStringLiteral("data")), QStringLiteral("-U"),
                  userName(), QStringLiteral("--auth=scram-sha-256"),
                  QStringLiteral("--pwfile=") + passwordFile, QStringLiteral("-E"), QStringLiteral("UTF8"),
                  QStringLiteral("--locale=C"), QStringLiteral("--no-sync"),
                  QStringLiteral("--no-instructions")});
    // The wait also fails when the program cannot be started at all; errorString() explains that
    // case, while the output explains a non-zero exit code.
    if (!initdb.waitForFinished(120000) || initdb.exitStatus() != QProcess::NormalExit ||
        initdb.exitCode() != 0) {
        error = QStringLiteral("initdb failed: %1 %2")
                    .arg(initdb.errorString(), QString::fromLocal8Bit(initdb.readAll()).trimmed());
        return false;
    }
    // Only initdb needs the file; from here on the password lives in m_password and the
    // environment.
    QFile::remove(passwordFile);
    // Every process the test starts (servers, administrator's commands) signs in with it.
    qputenv("PGPASSWORD", m_password.toUtf8());
    // A port found free may be taken before the postmaster binds it: try a few.
    for (int attempt = 0; attempt < 5; ++attempt)
        if (startPostmaster(error))
            return true;
    return false;
}

bool PostgresCluster::shutDownFast(QString& error) {
    if (!m_postmaster || m_postmaster->state() == QProcess::NotRunning) {
        error = QStringLiteral("the cluster is not running");
        return false;
    }
    QProcess pgCtl;
    // pg_ctl refuses to run as root, and it must be the postmaster's own user to signal it.
    prepareChild(pgCtl, unprivileged(), false);
    pgCtl.setProcessChannelMode(QProcess::MergedChannels);
    pgCtl.setWorkingDirectory(m_dir.path());
    pgCtl.start(binaries + QStringLiteral("pg_ctl"),
                {QStringLiteral("stop"), QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("-w"),
                 QStringLiteral("-D"), m_dir.filePath(QStringLiteral("data"))});
    if (!pgCtl.waitForFinished(60000) || pgCtl.exitStatus() != QProcess::NormalExit ||
        pgCtl.exitCode() != 0) {
        error =
            QStringLiteral("pg_ctl stop failed: %1").arg(QString::fromLocal8Bit(pgCtl.readAll()).trimmed());
        return false;
    }
    // pg_ctl has already waited for the shutdown; this lets the QProcess notice the exit before it
    // is destroyed.
    m_postmaster->waitForFinished(15000);
    m_postmaster.reset();
    return true;
}

// Makes a single attempt, with no other port to fall back on, because the addresses from
// createDatabase() contain this one.
bool PostgresCluster::startAgain(QString& error) {
    return startPostmaster(error, m_port);
}

bool PostgresCluster::startPostmaster(QString& error, quint16 port) {
    // Set before the launch, so a failed attempt also changes it; each retry in start() passes 0
    // and picks a new port.
    m_port = port != 0 ? port : freePort();
    if (m_port == 0) {
        error = QStringLiteral("no free port on 127.0.0.1");
        return false;
    }
    m_postmaster = std::make_unique<QProcess>();
    prepareChild(*m_postmaster, unprivileged(), true);
    m_postmaster->setProcessChannelMode(QProcess::MergedChannels);
    m_postmaster->setWorkingDirectory(m_dir.path());
    // Durability settings off: the cluster lives only as long as the test, and the tests kill
    // server processes, never PostgreSQL (a fast shutdown still writes everything out).
    m_postmaster->start(
        binaries + QStringLiteral("postgres"),
        {QStringLiteral("-D"), m_dir.filePath(QStringLiteral("data")), QStringLiteral("-p"),
         QString::number(m_port), QStringLiteral("-c"), QStringLiteral("listen_addresses=127.0.0.1"),
         QStringLiteral("-c"), QStringLiteral("unix_socket_directories="), QStringLiteral("-c"),
         QStringLiteral("fsync=off"), QStringLiteral("-c"), QStringLiteral("synchronous_commit=off"),
         QStringLiteral("-c"), QStringLiteral("full_page_writes=off"), QStringLiteral("-c"),
         QStringLiteral("max_connections=300")});
    QByteArray output;
    const QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        m_postmaster->waitForReadyRead(100);
        // Collected across reads, because the awaited phrase may be split between two of them.
        output += m_postmaster->readAll();
        if (output.contains("ready to accept connections")) {
            // From here on its log is not read: let it go nowhere rather than fill the pipe.
            m_postmaster->setReadChannel(QProcess::StandardOutput);
            QObject::connect(m_postmaster.get(), &QProcess::readyRead, m_postmaster.get(),
                             [p = m_postmaster.get()] { p->readAll(); });
            return true;
        }
        // Checked after reading, so the last messages of a postmaster that gave up, for instance
        // over a taken port, are in the error.
        if (m_postmaster->state() == QProcess::NotRunning)
            break;
    }
    error = QStringLiteral("postgres did not start: %1").arg(QString::fromLocal8Bit(output).trimmed());
    stop();
    return false;
}

// Harmless when nothing runs, as after shutDownFast() or a failed start, so the destructor can
// call it unconditionally.
void PostgresCluster::stop() {
    if (!m_postmaster)
        return;
    // QProcess::terminate() would send SIGTERM, on which PostgreSQL waits for its clients to
    // leave; one forgotten connection would use up the whole wait.
    if (m_postmaster->state() != QProcess::NotRunning) {
        // Fast shutdown: ends the sessions still open and stops.
        ::kill(pid_t(m_postmaster->processId()), SIGINT);
        if (!m_postmaster->waitForFinished(15000)) {
            m_postmaster->kill();
            m_postmaster->waitForFinished(5000);
        }
    }
    m_postmaster.reset();
}

QString PostgresCluster::createDatabase(QString& error) {
    // Counts up even when creation fails, so a name is not tried twice: t1, then t2.
    const QString name = QStringLiteral("t%1").arg(++m_databases);
    const QString connection = QStringLiteral("cluster-admin");
    bool created = false;
    {
        // The inner scope destroys the query and the handle before removeDatabase(), which warns
        // about a connection still in use otherwise.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
        db.setHostName(QStringLiteral("127.0.0.1"));
        db.setPort(m_port);
        db.setUserName(userName());
        db.setPassword(m_password);
        // CREATE DATABASE needs a session in an existing database, and initdb always makes this
        // one.
        db.setDatabaseName(QStringLiteral("postgres"));
        if (!db.open()) {
            error = QStringLiteral("cannot reach the cluster: ") + db.lastError().text();
        } else {
            QSqlQuery query(db);
            // The name is our own counter; CREATE DATABASE takes no bound values.
            created = query.exec(QStringLiteral("CREATE DATABASE %1").arg(name));
            if (!created)
                error = QStringLiteral("cannot create a database: ") + query.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    // The address below carries no password; clients take it from PGPASSWORD, which start() set.
    if (!created)
        return {};
    // The cluster has neither Kerberos nor TLS: trying them first only slows every connection.
    return QStringLiteral("postgresql://%1@127.0.0.1:%2/%3?gssencmode=disable&sslmode=disable")
        .arg(userName())
        .arg(m_port)
        .arg(name);
}
