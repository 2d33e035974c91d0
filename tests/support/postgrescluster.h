#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A private PostgreSQL cluster for one test process: initdb into a temporary folder, the
// postmaster on a free port of 127.0.0.1 with password (SCRAM) sign-in only. Run as root (as
// the tests are here and on CI), both run as the unprivileged user `nobody`, which owns the
// folder. The postmaster is told to quit at once when the test process dies, so a crashed test
// leaves no server behind.
//
//   PostgresCluster* cluster = PostgresCluster::shared(error);
//   const QString address = cluster->createDatabase(error); // postgresql://orvane@127.0.0.1:PORT/tN
//
// The password reaches every process the test starts through PGPASSWORD.
class PostgresCluster {
public:
    // The test process's cluster, started on first use and stopped when the application ends;
    // nullptr (and `error`) when it cannot start.
    static PostgresCluster* shared(QString& error);
    // Whether the tests of this process run on PostgreSQL (ORVANE_TEST_DATABASE=postgresql).
    static bool selected();

    ~PostgresCluster();
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

    // A new, empty database; its postgresql:// address, or empty (and `error`).
    QString createDatabase(QString& error);
    quint16 port() const { return m_port; }

    // The first half of `pg_ctl restart -m fast`, run by pg_ctl itself: every session is ended and
    // the cluster shuts down cleanly. Nothing answers on the port until startAgain().
    bool shutDownFast(QString& error);
    // The second half: the postmaster on the same port again, ready for connections.
    bool startAgain(QString& error);
    static QString userName() { return QStringLiteral("orvane"); }

private:
    PostgresCluster() = default;
    bool start(QString& error);
    // On `port`, or on any free one when 0.
    bool startPostmaster(QString& error, quint16 port = 0);
    void stop();

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_postmaster;
    QString m_password;
    quint16 m_port = 0;
    int m_databases = 0;
};
