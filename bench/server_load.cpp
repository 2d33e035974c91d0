// The server under load, against a bare Qt HttpServer in the same run, driven by wrk:
//   sandbox_today ratio           GET attendance/today requests/s at 16 clients over hello world's,
//                                 on SQLite
//   sandbox_today_postgresql ratio the same, one process on a private PostgreSQL cluster
//   sandbox_signin_blocking ratio p99 of a GET during 8 concurrent default-cost sign-ins over its
//                                 p99 with none
// Other work on the machine moves both figures; each is the median of a few rounds.
// Usage: server_load [--server PROGRAM] [LINE...]  runs only the lines named (all without one),
// against PROGRAM instead of this build's server (an older build, to compare).
#include "benchserver.h"
#include "postgrescluster.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

namespace {
constexpr int rounds = 3;

void fail(const QString& why) {
    std::fprintf(stderr, "server_load: %s\n", qPrintable(why));
    std::exit(1);
}

using Server = BenchServer;

Server startServer(const QString& program, const QStringList& arguments, quint16& port) {
    QString error;
    Server server = startBenchServer(program, arguments, port, error);
    if (!server)
        fail(error);
    return server;
}

QString signIn(quint16 port) {
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/api/auth/login").arg(port)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QNetworkReply* reply = network.post(request, R"({"email":"demo@orvane.test","password":"Demo-1234"})");
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QString token = QJsonDocument::fromJson(reply->readAll()).object().value("accessToken").toString();
    reply->deleteLater();
    if (token.isEmpty())
        fail(QStringLiteral("the demo sign-in failed"));
    return token;
}

struct WrkResult {
    double requestsPerSecond = 0;
    double p99Ms = 0;
};

double toMs(const QString& number, const QString& unit) {
    const double n = number.toDouble();
    return unit == QLatin1String("us") ? n / 1000 : unit == QLatin1String("s") ? n * 1000 : n;
}

// Runs wrk with the event loop turning, so the bench's own clients (the sign-ins) keep going.
// `bearer` is a token, or a wrk script (its path, ending in .lua) that hands out several.
WrkResult wrk(const QString& url, int connections, int seconds, const QString& bearer = {}) {
    QStringList arguments{QStringLiteral("-t4"), QStringLiteral("-c%1").arg(connections),
                          QStringLiteral("-d%1s").arg(seconds), QStringLiteral("--latency")};
    if (bearer.endsWith(QLatin1String(".lua")))
        arguments << QStringLiteral("-s") << bearer;
    else if (!bearer.isEmpty())
        arguments << QStringLiteral("-H") << QStringLiteral("Authorization: Bearer ") + bearer;
    arguments << url;
    QProcess process;
    process.start(QStringLiteral("wrk"), arguments);
    if (!process.waitForStarted(10000))
        fail(QStringLiteral("cannot start wrk (scripts/deps installs it)"));
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const auto rate = QRegularExpression(QStringLiteral("Requests/sec:\\s+([0-9.]+)")).match(out);
    const auto p99 = QRegularExpression(QStringLiteral("99%\\s+([0-9.]+)(us|ms|s)")).match(out);
    if (!rate.hasMatch() || !p99.hasMatch())
        fail(QStringLiteral("cannot read wrk's output:\n") + out);
    if (out.contains(QLatin1String("Non-2xx")))
        fail(QStringLiteral("the server refused requests under load:\n") + out);
    return WrkResult{rate.captured(1).toDouble(), toMs(p99.captured(1), p99.captured(2))};
}

// Sixteen clients are sixteen people: a wrk script that sends each request with the next of
// their tokens.
QString tokenScript(const QString& path, const QStringList& tokens) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail(QStringLiteral("cannot write ") + path);
    QByteArray lua = "local tokens = {";
    for (const QString& token : tokens)
        lua += "\"" + token.toLatin1() + "\",";
    lua += "}\nlocal n = 0\nrequest = function()\n  n = n + 1\n"
           "  return wrk.format(\"GET\", nil, {[\"Authorization\"] = \"Bearer \" .. tokens[(n % #tokens) + "
           "1]})\nend\n";
    file.write(lua);
    return path;
}

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Eight clients that sign in again as soon as their last sign-in is answered.
class SignInStorm {
public:
    SignInStorm(quint16 port, int clients)
        : m_url(QStringLiteral("http://127.0.0.1:%1/api/auth/login").arg(port)) {
        for (int i = 0; i < clients; ++i)
            m_networks.push_back(std::make_unique<QNetworkAccessManager>());
    }
    void start() {
        m_running = true;
        for (auto& network : m_networks)
            send(network.get());
    }
    void stop() { m_running = false; }
    int answered() const { return m_answered; }

private:
    void send(QNetworkAccessManager* network) {
        QNetworkRequest request(m_url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        QNetworkReply* reply =
            network->post(request, R"({"email":"demo@orvane.test","password":"Demo-1234"})");
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, network, reply] {
            reply->deleteLater();
            ++m_answered;
            if (m_running)
                send(network);
        });
    }

    QUrl m_url;
    std::vector<std::unique_ptr<QNetworkAccessManager>> m_networks;
    bool m_running = false;
    int m_answered = 0;
};
// GET attendance/today at 16 clients against hello world, in alternating rounds, with the server
// on `database`: the median ratio of their rates.
double todayRatio(const QString& server, const QTemporaryDir& dir, const QString& database) {
    quint16 serverPort = 0;
    quint16 helloPort = 0;
    auto process = startServer(
        server,
        {"serve", "--demo", "--listen", "127.0.0.1:0", "--database", database, "--kdf-iterations", "1000"},
        serverPort);
    auto hello = startServer(QStringLiteral(ORVANE_HELLO_BINARY), {}, helloPort);
    QStringList tokens;
    for (int i = 0; i < 16; ++i)
        tokens << signIn(serverPort);
    const QString token = tokenScript(dir.filePath(QStringLiteral("tokens.lua")), tokens);
    const QString today = QStringLiteral("http://127.0.0.1:%1/api/attendance/today").arg(serverPort);
    const QString root = QStringLiteral("http://127.0.0.1:%1/").arg(helloPort);
    wrk(today, 16, 1, token); // warm-up
    wrk(root, 16, 1);
    QList<double> ratios;
    for (int i = 0; i < rounds; ++i) {
        const double serverRate = wrk(today, 16, 3, token).requestsPerSecond;
        const double helloRate = wrk(root, 16, 3).requestsPerSecond;
        std::printf("  round %d: server %.0f req/s, hello world %.0f req/s\n", i + 1, serverRate, helloRate);
        std::fflush(stdout);
        ratios << serverRate / helloRate;
    }
    return median(ratios);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (QStandardPaths::findExecutable(QStringLiteral("wrk")).isEmpty())
        fail(QStringLiteral("wrk is not installed (scripts/deps installs it)"));
    QTemporaryDir dir;
    QString program = QStringLiteral(ORVANE_SERVER_BINARY);
    QStringList lines = app.arguments().mid(1);
    if (lines.size() >= 2 && lines.first() == QLatin1String("--server")) {
        program = lines.at(1);
        lines = lines.mid(2);
    }
    const QStringList known{QStringLiteral("sandbox_today"), QStringLiteral("sandbox_today_postgresql"),
                            QStringLiteral("sandbox_signin_blocking")};
    for (const QString& line : lines)
        if (!known.contains(line))
            fail(QStringLiteral("no line named %1 (%2)").arg(line, known.join(QLatin1String(", "))));
    const auto runs = [&](const char* line) {
        return lines.isEmpty() || lines.contains(QLatin1String(line));
    };

    if (runs("sandbox_today")) {
        std::printf("sandbox_today ratio %.2f\n", todayRatio(program, dir, dir.filePath("today.sqlite")));
        std::fflush(stdout);
    }
    if (runs("sandbox_today_postgresql")) {
        QString error;
        PostgresCluster* cluster = PostgresCluster::shared(error);
        const QString address = cluster ? cluster->createDatabase(error) : QString();
        if (address.isEmpty())
            fail(QStringLiteral("no PostgreSQL cluster: ") + error);
        std::printf("sandbox_today_postgresql ratio %.2f\n", todayRatio(program, dir, address));
        std::fflush(stdout);
    }

    // A GET's p99 during eight concurrent sign-ins at the default cost, over its p99 without.
    if (runs("sandbox_signin_blocking")) {
        quint16 port = 0;
        auto server = startServer(
            program,
            {"serve", "--demo", "--listen", "127.0.0.1:0", "--database", dir.filePath("signin.sqlite")},
            port);
        const QString token = signIn(port);
        const QString today = QStringLiteral("http://127.0.0.1:%1/api/attendance/today").arg(port);
        wrk(today, 4, 1, token); // warm-up
        QList<double> ratios;
        for (int i = 0; i < rounds; ++i) {
            const double quiet = wrk(today, 4, 3, token).p99Ms;
            SignInStorm storm(port, 8);
            storm.start();
            const double busy = wrk(today, 4, 3, token).p99Ms;
            storm.stop();
            QEventLoop settle;
            QTimer::singleShot(2000, &settle, &QEventLoop::quit); // the sign-ins in flight finish
            settle.exec();
            std::printf("  round %d: p99 %.2f ms alone, %.2f ms during sign-ins (%d answered)\n", i + 1,
                        quiet, busy, storm.answered());
            ratios << busy / quiet;
        }
        std::printf("sandbox_signin_blocking ratio %.2f\n", median(ratios));
    }
    return 0;
}
