// Several server processes on one PostgreSQL database, driven by wrk:
//   scale_out ratio   accepted punches per second with three processes over those with one, on
//                     the same private cluster, in the same run
// Every punch is a check-in of an employee of its own (the guard refuses a second one), so each
// wrk client takes the next of many seeded sessions. The number of usable cores is printed on
// the line before the figure: three processes need cores to spread over.
#include "benchserver.h"
#include "postgrescluster.h"
#include "serverprocess.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <vector>

#include <sched.h>

namespace {
constexpr int secondsPerRun = 4;
constexpr int warmUpSeconds = 2;
constexpr int clientsPerDriver = 16;
constexpr int drivers = 3;               // wrk processes, one per server (all on the one server alone)
constexpr int sessionsPerDriver = 30000; // more than a driver can spend in a run

void fail(const QString& why) {
    std::fprintf(stderr, "scale_out: %s\n", qPrintable(why));
    std::exit(1);
}

using Server = BenchServer;

Server startServer(const QString& database, bool demo, quint16& port) {
    QStringList arguments{"serve",  "--listen",         "127.0.0.1:0", "--database",
                          database, "--kdf-iterations", "1000"};
    if (demo)
        arguments << "--demo";
    QString error;
    Server server = startBenchServer(QStringLiteral(ORVANE_SERVER_BINARY), arguments, port, error);
    if (!server)
        fail(error);
    return server;
}

// Employees of the demo office with a live session each, written by the database itself: the
// access token of employee N is "bench-N" (stored, like every token, as its SHA-256).
void seedSessions(const QString& address, int count) {
    const QString name = QStringLiteral("seed");
    {
        QSqlDatabase db = ServerProcess::addTestConnection(address, name);
        if (!db.open())
            fail(db.lastError().text());
        QSqlQuery q(db);
        const QStringList statements{
            QStringLiteral(
                "INSERT INTO accounts (id, email, full_name, password_hash, role, status, email_verified,"
                " institute_id, office_id, created_at, start_date)"
                " SELECT 'bench-' || g, 'bench-' || g || '@orvane.test', 'Bench', 'none', 'EMPLOYEE',"
                " 'APPROVED', 1, d.institute_id, d.office_id, 0, '2025-01-01'"
                " FROM generate_series(1, %1) g,"
                " (SELECT institute_id, office_id FROM accounts WHERE email = 'demo@orvane.test') d")
                .arg(count),
            QStringLiteral("INSERT INTO sessions (id, account_id, created_at)"
                           " SELECT 'bench-' || g, 'bench-' || g, 0 FROM generate_series(1, %1) g")
                .arg(count),
            QStringLiteral("INSERT INTO access_tokens (token_hash, session_id, expires_at)"
                           " SELECT sha256(convert_to('bench-' || g, 'UTF8')), 'bench-' || g, 4102444800000"
                           " FROM generate_series(1, %1) g")
                .arg(count),
            // A day of history each, as a working organisation has: the planner then sees the
            // attendance table as what it is. On an empty one, a process's first statements get
            // plans that scan it whole, kept until autovacuum's next analyze, and that process
            // slows as the table grows (the lone process of the first round did).
            QStringLiteral("INSERT INTO attendance (id, account_id, office_id, work_date, status, check_in_at,"
                           " check_out_at)"
                           " SELECT 'history-' || g, 'bench-' || g, d.office_id, '2025-01-02', 'ON_TIME',"
                           " 1735808400000, 1735840800000"
                           " FROM generate_series(1, %1) g,"
                           " (SELECT office_id FROM accounts WHERE email = 'demo@orvane.test') d")
                .arg(count),
            QStringLiteral("ANALYZE")};
        for (const QString& statement : statements)
            if (!q.exec(statement))
                fail(q.lastError().text());
        q = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// A wrk script that punches with the session after the previous one, from `first` on.
QString punchScript(const QString& path, int first) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail(QStringLiteral("cannot write ") + path);
    file.write(
        QStringLiteral(
            "local n = %1\n"
            "local body = '{\"lat\":52.3731,\"lng\":4.8922,\"accuracy\":8.5,\"isMockLocation\":false}'\n"
            "request = function()\n"
            "  n = n + 1\n"
            "  return wrk.format('POST', '/api/attendance/punch', {['Content-Type'] = 'application/json',"
            " ['Authorization'] = 'Bearer bench-' .. n}, body)\n"
            "end\n")
            .arg(first)
            .toUtf8());
    return path;
}

// Runs one wrk per port at once, each on its own range of sessions; the accepted punches per second.
double punchesPerSecond(const std::vector<quint16>& ports, int& nextSession, QTemporaryDir& dir,
                        int seconds = secondsPerRun) {
    std::vector<std::unique_ptr<QProcess>> runs;
    for (int i = 0; i < drivers; ++i) {
        const QString script =
            punchScript(dir.filePath(QStringLiteral("punch-%1.lua").arg(nextSession)), nextSession);
        nextSession += sessionsPerDriver;
        auto process = std::make_unique<QProcess>();
        process->start(QStringLiteral("wrk"),
                       {QStringLiteral("-t1"), QStringLiteral("-c%1").arg(clientsPerDriver),
                        QStringLiteral("-d%1s").arg(seconds), QStringLiteral("-s"), script,
                        QStringLiteral("http://127.0.0.1:%1/").arg(ports[size_t(i) % ports.size()])});
        if (!process->waitForStarted(10000))
            fail(QStringLiteral("cannot start wrk (scripts/deps installs it)"));
        runs.push_back(std::move(process));
    }
    double accepted = 0;
    for (auto& process : runs) {
        // The servers' logs are read by the event loop while wrk runs.
        QEventLoop loop;
        QObject::connect(process.get(), &QProcess::finished, &loop, &QEventLoop::quit);
        if (process->state() != QProcess::NotRunning)
            loop.exec();
        const QString out = QString::fromUtf8(process->readAllStandardOutput());
        const auto total =
            QRegularExpression(QStringLiteral("(\\d+) requests in ([0-9.]+)(ms|s)")).match(out);
        if (!total.hasMatch())
            fail(QStringLiteral("cannot read wrk's output:\n") + out);
        const auto refused =
            QRegularExpression(QStringLiteral("Non-2xx or 3xx responses: (\\d+)")).match(out);
        const double requests =
            total.captured(1).toDouble() - (refused.hasMatch() ? refused.captured(1).toDouble() : 0);
        if (requests >= sessionsPerDriver)
            fail(QStringLiteral("a driver ran out of sessions; seed more"));
        const double elapsed =
            total.captured(2).toDouble() / (total.captured(3) == QLatin1String("ms") ? 1000 : 1);
        accepted += requests / elapsed;
    }
    return accepted;
}

int usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (QStandardPaths::findExecutable(QStringLiteral("wrk")).isEmpty())
        fail(QStringLiteral("wrk is not installed (scripts/deps installs it)"));
    QString error;
    PostgresCluster* cluster = PostgresCluster::shared(error);
    if (!cluster)
        fail(error);
    const QString address = cluster->createDatabase(error);
    if (address.isEmpty())
        fail(error);
    QTemporaryDir dir;

    std::vector<Server> servers;
    std::vector<quint16> ports;
    for (int i = 0; i < 3; ++i) {
        quint16 port = 0;
        servers.push_back(startServer(address, i == 0, port));
        ports.push_back(port);
    }
    // A warm-up of each, then two runs with one process and two with three, spending sessions in turn.
    seedSessions(address, 6 * drivers * sessionsPerDriver);
    int nextSession = 0;
    // Uncounted: the freshly seeded tables and every process's connections and statements are
    // warm before the first figure (the first round ran slow without it).
    punchesPerSecond({ports.front()}, nextSession, dir, warmUpSeconds);
    punchesPerSecond(ports, nextSession, dir, warmUpSeconds);
    double one = 0, three = 0;
    for (int round = 0; round < 2; ++round) {
        const double alone = punchesPerSecond({ports.front()}, nextSession, dir);
        const double spread = punchesPerSecond(ports, nextSession, dir);
        std::printf("  round %d: one process %.0f punches/s, three processes %.0f punches/s\n", round + 1,
                    alone, spread);
        one += alone;
        three += spread;
    }
    std::printf("  on %d usable cores\n", usableCores());
    std::printf("scale_out ratio %.2f\n", three / one);
    return 0;
}
