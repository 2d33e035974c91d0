// Several server processes on one PostgreSQL database behave as one server: punches, refresh
// tokens, attempt limits and codes are decided by the database, whichever process is asked,
// and a process that dies loses nothing it acknowledged.
#include "postgrescluster.h"
#include "serverfixture.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QPasswordDigestor>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <algorithm>
#include <map>
#include <vector>

#include <sys/resource.h>

namespace {
const QString demo = QStringLiteral("demo@orvane.test");
const QString demoPassword = QStringLiteral("Demo-1234");
const QString startsAt = QStringLiteral("2025-03-14T08:00:00Z"); // 09:00 in Amsterdam, a Friday
// The server's limits: wrong sign-ins before the lockout, wrong codes before the code is spent.
constexpr int maxFailedSignIns = 10;
constexpr int maxCodeAttempts = 5;

QByteArray json(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

const QByteArray punchBody = json(
    {{"lat", 52.3731}, {"lng", 4.8922}, {"accuracy", 8.5}, {"deviceId", "D"}, {"isMockLocation", false}});

// One request in flight on a network manager of its own, so it takes a connection of its own
// and is written at once rather than queued behind others.
struct Call {
    std::unique_ptr<QNetworkAccessManager> network;
    QNetworkReply* reply = nullptr;
    int status = 0;
    QJsonObject body;
    QByteArray retryAfter;
    bool finished() const { return reply == nullptr || reply->isFinished(); }
};

std::unique_ptr<Call> post(const QUrl& base, const QString& path, const QByteArray& body,
                           const QString& bearer = {}) {
    auto call = std::make_unique<Call>();
    call->network = std::make_unique<QNetworkAccessManager>();
    QUrl url = base;
    url.setPath(url.path() + QLatin1Char('/') + path);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!bearer.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
    call->reply = call->network->post(request, body);
    return call;
}

// Waits for every call and reads its answer; false when one did not finish in time.
bool settle(std::vector<std::unique_ptr<Call>>& calls, int timeoutMs = 60000) {
    const bool done = QTest::qWaitFor(
        [&] {
            for (const auto& call : calls)
                if (!call->finished())
                    return false;
            return true;
        },
        timeoutMs);
    for (auto& call : calls) {
        if (!call->reply)
            continue;
        call->status = call->reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        call->body = QJsonDocument::fromJson(call->reply->readAll()).object();
        call->retryAfter = call->reply->rawHeader("Retry-After");
    }
    return done;
}

QString codeOf(const Call& call) {
    return call.body.value(QStringLiteral("error")).toString();
}

// Three servers on one fresh database, the first seeding the demo organisation.
struct Farm {
    QString address;
    std::vector<std::unique_ptr<ServerProcess>> servers;
    QString error;

    explicit Farm(int count = 3) {
        PostgresCluster* cluster = PostgresCluster::shared(error);
        if (!cluster)
            return;
        address = cluster->createDatabase(error);
        if (address.isEmpty())
            return;
        for (int i = 0; i < count; ++i) {
            // Every employee's punch holds a connection of its own at the peak of a storm, all of
            // them from this one address.
            QStringList arguments{"--now",
                                  startsAt,
                                  "--workers",
                                  "2",
                                  "--max-connections",
                                  "2000",
                                  "--max-connections-per-client",
                                  "2000"};
            if (i == 0)
                arguments << "--demo";
            servers.push_back(std::make_unique<ServerProcess>(arguments, address));
            if (!servers.back()->start()) {
                error = servers.back()->errorString();
                return;
            }
        }
    }
    bool ready() const { return error.isEmpty(); }
    QUrl url(int i) const { return servers[size_t(i) % servers.size()]->baseURL(); }
    ServerProcess& server(int i) { return *servers[size_t(i) % servers.size()]; }
};

// `count` approved employees of the demo office, written straight into the database with a
// cheap password hash (sign-up, code and approval would cost a process start each).
QString seedEmployees(const QString& address, int count) {
    const QByteArray salt = "sixteen-byte-slt";
    const QByteArray key =
        QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, testPassword.toUtf8(), salt, 1000, 32);
    const QString hash = QStringLiteral("pbkdf2-sha256$1000$%1$%2")
                             .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(key.toBase64()));
    QString error;
    {
        QSqlDatabase db = ServerProcess::addTestConnection(address, QStringLiteral("seed"));
        if (!db.open())
            return db.lastError().text();
        QString institute, office;
        {
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral(
                    "SELECT institute_id, office_id FROM accounts WHERE email = 'demo@orvane.test'")) ||
                !q.next())
                error = QStringLiteral("no demo account: ") + q.lastError().text();
            institute = q.value(0).toString();
            office = q.value(1).toString();
        }
        db.transaction();
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral(
            "INSERT INTO accounts (id, email, full_name, password_hash, role, status, email_verified,"
            " institute_id, office_id, created_at, start_date)"
            " VALUES (?, ?, 'Employee', ?, 'EMPLOYEE', 'APPROVED', 1, ?, ?, 0, '2025-03-01')"));
        for (int i = 0; i < count && error.isEmpty(); ++i) {
            insert.addBindValue(QStringLiteral("employee-%1").arg(i));
            insert.addBindValue(QStringLiteral("e%1@orvane.test").arg(i));
            insert.addBindValue(hash);
            insert.addBindValue(institute);
            insert.addBindValue(office);
            if (!insert.exec())
                error = insert.lastError().text();
        }
        if (!db.commit() && error.isEmpty())
            error = db.lastError().text();
        insert.finish();
        insert = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("seed"));
    return error;
}

// Signs every employee in, spread over the servers; their access tokens, or empty.
std::vector<QString> signIn(Farm& farm, int count) {
    std::vector<std::unique_ptr<Call>> calls;
    for (int i = 0; i < count; ++i)
        calls.push_back(
            post(farm.url(i), QStringLiteral("auth/login"),
                 json({{"email", QStringLiteral("e%1@orvane.test").arg(i)}, {"password", testPassword}})));
    if (!settle(calls))
        return {};
    std::vector<QString> tokens;
    for (const auto& call : calls) {
        if (call->status != 200)
            return {};
        tokens.push_back(call->body.value(QStringLiteral("accessToken")).toString());
    }
    return tokens;
}

// Per employee: how many check-ins and check-outs the database holds.
std::map<QString, std::pair<int, int>> recordsByEmployee(const QString& address, QString& error) {
    std::map<QString, std::pair<int, int>> records;
    {
        QSqlDatabase db = ServerProcess::addTestConnection(address, QStringLiteral("inspect"));
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT account_id, check_in_at IS NOT NULL, check_out_at IS NOT NULL"
                                      " FROM attendance WHERE account_id LIKE 'employee-%'"))) {
                while (q.next()) {
                    auto& [in, out] = records[q.value(0).toString()];
                    in += q.value(1).toBool() ? 1 : 0;
                    out += q.value(2).toBool() ? 1 : 0;
                }
            } else {
                error = q.lastError().text();
            }
            q = QSqlQuery();
            db.close();
        } else {
            error = db.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("inspect"));
    return records;
}
} // namespace

class TestServerProcesses : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void processesStartingTogetherMigrateOnce();
    void punchesSpreadOverProcessesCountOnce();
    void aRefreshTokenRacedOnTwoProcessesIsAcceptedOnce();
    void attemptLimitsCountAcrossProcesses();
    void aResendRacedOnTwoProcessesSendsOneCode();
    void aKilledProcessLosesNothingItAcknowledged();
    void aRestartedDatabaseIsReachedAgainAndLosesNothing();
};

// A storm opens several hundred connections at once, past the usual soft limit of descriptors.
void TestServerProcesses::initTestCase() {
    rlimit files{};
    QVERIFY(::getrlimit(RLIMIT_NOFILE, &files) == 0);
    files.rlim_cur = files.rlim_max;
    QVERIFY(::setrlimit(RLIMIT_NOFILE, &files) == 0);
}

void TestServerProcesses::processesStartingTogetherMigrateOnce() {
    QString error;
    PostgresCluster* cluster = PostgresCluster::shared(error);
    QVERIFY2(cluster, qPrintable(error));
    const QString address = cluster->createDatabase(error);
    QVERIFY2(!address.isEmpty(), qPrintable(error));
    // Started without waiting for each other: each migrates and seeds, or finds it done.
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int i = 0; i < 4; ++i) {
        processes.push_back(std::make_unique<QProcess>());
        processes.back()->start(ServerProcess::binaryPath(),
                                {"serve", "--listen", "127.0.0.1:0", "--database", address, "--demo",
                                 "--kdf-iterations", "1000"});
    }
    for (auto& process : processes) {
        QVERIFY(QTest::qWaitFor(
            [&] {
                return process->readAllStandardOutput().contains("listening on") ||
                       process->state() == QProcess::NotRunning;
            },
            15000));
        QVERIFY2(process->state() == QProcess::Running, process->readAllStandardError().constData());
    }
    for (auto& process : processes) {
        process->terminate();
        QVERIFY(process->waitForFinished(10000));
        QCOMPARE(process->exitCode(), 0);
    }
    const auto list = ServerProcess::run({"list", "--database", address});
    QCOMPARE(list.exitCode, 0);
    QCOMPARE(list.standardOutput.count(demo), 1);
}

void TestServerProcesses::punchesSpreadOverProcessesCountOnce() {
    constexpr int employees = 600;
    Farm farm;
    QVERIFY2(farm.ready(), qPrintable(farm.error));
    QCOMPARE(seedEmployees(farm.address, employees), QString());
    const std::vector<QString> tokens = signIn(farm, employees);
    QCOMPARE(int(tokens.size()), employees);

    for (const QString& type : {QStringLiteral("IN"), QStringLiteral("OUT")}) {
        // Round robin; every tenth employee's punch also goes, at the same moment, to the next process.
        std::vector<std::unique_ptr<Call>> calls;
        std::vector<int> owner;
        for (int i = 0; i < employees; ++i) {
            calls.push_back(
                post(farm.url(i), QStringLiteral("attendance/punch"), punchBody, tokens[size_t(i)]));
            owner.push_back(i);
            if (i % 10 == 0) {
                calls.push_back(
                    post(farm.url(i + 1), QStringLiteral("attendance/punch"), punchBody, tokens[size_t(i)]));
                owner.push_back(i);
            }
        }
        QVERIFY(settle(calls));
        std::vector<int> accepted(employees, 0), refused(employees, 0);
        for (size_t c = 0; c < calls.size(); ++c) {
            const Call& call = *calls[c];
            if (call.status == 200) {
                QCOMPARE(call.body.value(QStringLiteral("type")).toString(), type);
                ++accepted[size_t(owner[c])];
            } else {
                QCOMPARE(call.status, 409);
                QCOMPARE(codeOf(call), QStringLiteral("PUNCH_TOO_SOON"));
                ++refused[size_t(owner[c])];
            }
        }
        for (int i = 0; i < employees; ++i) {
            QVERIFY2(accepted[size_t(i)] == 1,
                     qPrintable(QStringLiteral("employee %1: %2 accepted").arg(i).arg(accepted[size_t(i)])));
            QCOMPARE(refused[size_t(i)], i % 10 == 0 ? 1 : 0);
        }
        // Past the guard for the check-out, on every process at once (they share the shift).
        QVERIFY2(farm.server(0).advanceClock(61), qPrintable(farm.server(0).errorString()));
    }
    QString error;
    const auto records = recordsByEmployee(farm.address, error);
    QCOMPARE(error, QString());
    QCOMPARE(int(records.size()), employees);
    for (const auto& [account, counts] : records) {
        QCOMPARE(counts.first, 1);
        QCOMPARE(counts.second, 1);
    }
}

void TestServerProcesses::aRefreshTokenRacedOnTwoProcessesIsAcceptedOnce() {
    Farm farm;
    QVERIFY2(farm.ready(), qPrintable(farm.error));
    for (int round = 0; round < 5; ++round) {
        std::vector<std::unique_ptr<Call>> login;
        login.push_back(post(farm.url(round), QStringLiteral("auth/login"),
                             json({{"email", demo}, {"password", demoPassword}})));
        QVERIFY(settle(login));
        QCOMPARE(login[0]->status, 200);
        const QString refreshToken = login[0]->body.value(QStringLiteral("refreshToken")).toString();

        std::vector<std::unique_ptr<Call>> refreshes;
        for (int p = 1; p <= 2; ++p)
            refreshes.push_back(post(farm.url(round + p), QStringLiteral("auth/refresh"),
                                     json({{"refreshToken", refreshToken}})));
        QVERIFY(settle(refreshes));
        std::vector<int> statuses{refreshes[0]->status, refreshes[1]->status};
        std::sort(statuses.begin(), statuses.end());
        QCOMPARE(statuses, (std::vector<int>{200, 401}));
        const Call& winner = refreshes[0]->status == 200 ? *refreshes[0] : *refreshes[1];
        const Call& loser = refreshes[0]->status == 200 ? *refreshes[1] : *refreshes[0];
        QCOMPARE(codeOf(loser), QStringLiteral("REFRESH_TOKEN_REUSED"));
        // The reuse ended the session: the pair the winner got works on no process.
        const QString access = winner.body.value(QStringLiteral("accessToken")).toString();
        for (int p = 0; p < 3; ++p)
            QCOMPARE(
                rawRequest(endpoint(farm.server(p), QStringLiteral("auth/me")), "GET", {}, access).status,
                401);
        std::vector<std::unique_ptr<Call>> again;
        again.push_back(
            post(farm.url(round), QStringLiteral("auth/refresh"),
                 json({{"refreshToken", winner.body.value(QStringLiteral("refreshToken")).toString()}})));
        QVERIFY(settle(again));
        QCOMPARE(again[0]->status, 401);
    }
}

void TestServerProcesses::attemptLimitsCountAcrossProcesses() {
    Farm farm;
    QVERIFY2(farm.ready(), qPrintable(farm.error));
    // Sixty wrong passwords, sent together and spread over the processes: exactly ten are
    // compared, and the address is locked everywhere.
    std::vector<std::unique_ptr<Call>> wrong;
    for (int i = 0; i < 6 * maxFailedSignIns; ++i)
        wrong.push_back(post(farm.url(i), QStringLiteral("auth/login"),
                             json({{"email", demo}, {"password", "Wrong-0000"}})));
    QVERIFY(settle(wrong));
    int refusedAsWrong = 0;
    for (const auto& call : wrong) {
        QVERIFY2(call->status == 401 ||
                     (call->status == 429 && codeOf(*call) == QLatin1String("TOO_MANY_ATTEMPTS")),
                 qPrintable(QString::number(call->status)));
        refusedAsWrong += call->status == 401 ? 1 : 0;
    }
    QCOMPARE(refusedAsWrong, maxFailedSignIns);
    for (int p = 0; p < 3; ++p) {
        std::vector<std::unique_ptr<Call>> right;
        right.push_back(post(farm.url(p), QStringLiteral("auth/login"),
                             json({{"email", demo}, {"password", demoPassword}})));
        QVERIFY(settle(right));
        QCOMPARE(right[0]->status, 429);
        QCOMPARE(codeOf(*right[0]), QStringLiteral("TOO_MANY_ATTEMPTS"));
    }

    // Wrong codes for another address count on whichever process checks them: the fifth is 429,
    // and the right code is spent with it.
    AppClient client(farm.url(0));
    const QString email = QStringLiteral("codes@orvane.test");
    const auto signup = client.signup(email, testPassword, QStringLiteral("DEMO"));
    QVERIFY2(signup.value, qPrintable(signup.describe()));
    const auto code = farm.server(0).lastCode(email);
    QVERIFY(code);
    const QString wrongCode =
        *code == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    std::vector<std::unique_ptr<Call>> guesses;
    for (int i = 0; i < 3 * maxCodeAttempts; ++i)
        guesses.push_back(post(farm.url(i), QStringLiteral("auth/verify-otp"),
                               json({{"email", email}, {"code", wrongCode}})));
    QVERIFY(settle(guesses));
    int compared = 0;
    for (const auto& call : guesses) {
        QVERIFY2(call->status == 400 || call->status == 429, qPrintable(QString::number(call->status)));
        compared += call->status == 400 ? 1 : 0;
    }
    // The fifth compared is answered 429 like those never compared.
    QCOMPARE(compared, maxCodeAttempts - 1);
    std::vector<std::unique_ptr<Call>> right;
    right.push_back(
        post(farm.url(2), QStringLiteral("auth/verify-otp"), json({{"email", email}, {"code", *code}})));
    QVERIFY(settle(right));
    QCOMPARE(right[0]->status, 429);
}

void TestServerProcesses::aResendRacedOnTwoProcessesSendsOneCode() {
    Farm farm;
    QVERIFY2(farm.ready(), qPrintable(farm.error));
    AppClient client(farm.url(0));
    const QString email = QStringLiteral("resend@orvane.test");
    QVERIFY(client.signup(email, testPassword, QStringLiteral("DEMO")).value);
    // Inside the pause on another process: answered as always, and nothing sent.
    std::vector<std::unique_ptr<Call>> soon;
    soon.push_back(post(farm.url(1), QStringLiteral("auth/resend-otp"), json({{"email", email}})));
    QVERIFY(settle(soon));
    QCOMPARE(soon[0]->status, 200);
    QCOMPARE(farm.server(1).codesFor(email).size(), 0);

    QVERIFY(farm.server(0).advanceClock(61));
    std::vector<std::unique_ptr<Call>> together;
    for (int p = 0; p < 3; ++p)
        together.push_back(post(farm.url(p), QStringLiteral("auth/resend-otp"), json({{"email", email}})));
    QVERIFY(settle(together));
    for (const auto& call : together)
        QCOMPARE(call->status, 200);
    int logged = 0;
    for (int p = 0; p < 3; ++p)
        logged += int(farm.server(p).codesFor(email).size());
    QCOMPARE(logged, 2); // the sign-up's and one resend's
}

void TestServerProcesses::aKilledProcessLosesNothingItAcknowledged() {
    constexpr int employees = 300;
    Farm farm;
    QVERIFY2(farm.ready(), qPrintable(farm.error));
    QCOMPARE(seedEmployees(farm.address, employees), QString());
    const std::vector<QString> tokens = signIn(farm, employees);
    QCOMPARE(int(tokens.size()), employees);

    std::vector<std::unique_ptr<Call>> calls;
    for (int i = 0; i < employees; ++i)
        calls.push_back(post(farm.url(i), QStringLiteral("attendance/punch"), punchBody, tokens[size_t(i)]));
    // Mid-storm: once a sixth of the answers are in, the second process dies without a word.
    QVERIFY(QTest::qWaitFor(
        [&] {
            int done = 0;
            for (const auto& call : calls)
                done += call->finished() ? 1 : 0;
            return done >= employees / 6;
        },
        60000));
    farm.server(1).kill();
    QVERIFY(settle(calls));

    std::vector<int> acknowledged;
    std::vector<int> unanswered;
    for (int i = 0; i < employees; ++i) {
        if (calls[size_t(i)]->status == 200)
            acknowledged.push_back(i);
        else
            unanswered.push_back(i);
    }
    QVERIFY2(!acknowledged.empty(), "no punch was answered");
    for (int i : unanswered)
        QVERIFY2(
            i % 3 == 1,
            qPrintable(
                QStringLiteral("employee %1 on a live process: %2").arg(i).arg(calls[size_t(i)]->status)));

    // The survivors take the punches the dead one left unanswered: recorded now, or refused as
    // too soon when the dead process had recorded it before it died.
    std::vector<std::unique_ptr<Call>> retries;
    for (int i : unanswered)
        retries.push_back(post(farm.url(i % 2 == 0 ? 0 : 2), QStringLiteral("attendance/punch"), punchBody,
                               tokens[size_t(i)]));
    QVERIFY(settle(retries));
    for (const auto& retry : retries)
        QVERIFY2(retry->status == 200 || codeOf(*retry) == QLatin1String("PUNCH_TOO_SOON"),
                 qPrintable(QString::number(retry->status) + codeOf(*retry)));

    QString error;
    const auto records = recordsByEmployee(farm.address, error);
    QCOMPARE(error, QString());
    QCOMPARE(int(records.size()), employees);
    for (int i : acknowledged)
        QVERIFY(records.count(QStringLiteral("employee-%1").arg(i)) == 1);
    for (const auto& [account, counts] : records) {
        QCOMPARE(counts.first, 1);
        QCOMPARE(counts.second, 0);
    }
}

namespace {
std::unique_ptr<Call> get(const QUrl& base, const QString& path, const QString& bearer = {}) {
    auto call = std::make_unique<Call>();
    call->network = std::make_unique<QNetworkAccessManager>();
    QUrl url = base;
    url.setPath(url.path() + QLatin1Char('/') + path);
    QNetworkRequest request(url);
    if (!bearer.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
    call->reply = call->network->get(request);
    return call;
}

bool isUnavailable(const Call& call) {
    return call.status == 503 && codeOf(call) == QLatin1String("DATABASE_UNAVAILABLE") &&
           call.retryAfter.toInt() >= 1;
}
} // namespace

// The cluster shuts down fast (as `pg_ctl restart -m fast` does) in the middle of a storm of
// punches, stays down a moment, and comes back. The server, on its pinned clock (which reads the
// database before every call), stays up: meanwhile it answers 503 with Retry-After, only its own
// health answers 200, and afterwards every worker has reconnected by itself; every punch it
// acknowledged is there, and none is half there.
void TestServerProcesses::aRestartedDatabaseIsReachedAgainAndLosesNothing() {
    constexpr int employees = 60;
    Farm farm(1);
    QVERIFY2(farm.ready(), qPrintable(farm.error));
    QString error;
    PostgresCluster* cluster = PostgresCluster::shared(error);
    QVERIFY2(cluster, qPrintable(error));
    QCOMPARE(seedEmployees(farm.address, employees), QString());
    const std::vector<QString> tokens = signIn(farm, employees);
    QCOMPARE(int(tokens.size()), employees);

    std::vector<std::unique_ptr<Call>> punches;
    for (int i = 0; i < employees; ++i)
        punches.push_back(
            post(farm.url(0), QStringLiteral("attendance/punch"), punchBody, tokens[size_t(i)]));
    QVERIFY(QTest::qWaitFor(
        [&] {
            return std::count_if(punches.begin(), punches.end(),
                                 [](const auto& c) { return c->finished(); }) >= 5;
        },
        60000));
    QVERIFY2(cluster->shutDownFast(error), qPrintable(error));
    QVERIFY(settle(punches));
    std::vector<int> acknowledged, unanswered;
    for (int i = 0; i < employees; ++i) {
        const Call& call = *punches[size_t(i)];
        QVERIFY2(call.status == 200 || isUnavailable(call),
                 qPrintable(QStringLiteral("employee %1: %2 %3").arg(i).arg(call.status).arg(codeOf(call))));
        (call.status == 200 ? acknowledged : unanswered).push_back(i);
    }

    // Down: every call that needs the database is answered at once, and says when to try again.
    std::vector<std::unique_ptr<Call>> whileDown;
    whileDown.push_back(get(farm.url(0), QStringLiteral("ready")));
    whileDown.push_back(get(farm.url(0), QStringLiteral("attendance/today"), tokens[0]));
    whileDown.push_back(
        post(farm.url(0), QStringLiteral("auth/login"), json({{"email", demo}, {"password", demoPassword}})));
    whileDown.push_back(post(farm.url(0), QStringLiteral("attendance/punch"), punchBody, tokens[1]));
    QVERIFY(settle(whileDown, 30000));
    for (const auto& call : whileDown)
        QVERIFY2(isUnavailable(*call), qPrintable(QString::number(call->status) + codeOf(*call)));
    std::vector<std::unique_ptr<Call>> health;
    health.push_back(get(farm.url(0), QStringLiteral("health")));
    QVERIFY(settle(health));
    QCOMPARE(health[0]->status, 200);
    unanswered.push_back(1); // its punch during the outage was not acknowledged either, if it had one to make
    QVERIFY(farm.server(0).isRunning());

    QVERIFY2(cluster->startAgain(error), qPrintable(error));
    // Every worker tries again by itself, its pauses growing while the database was away: soon
    // a round of calls that keeps every worker busy is answered in full.
    QVERIFY(QTest::qWaitFor(
        [&] {
            std::vector<std::unique_ptr<Call>> round;
            for (int i = 0; i < 8; ++i)
                round.push_back(
                    i % 2 ? get(farm.url(0), QStringLiteral("ready"))
                          : get(farm.url(0), QStringLiteral("attendance/today"), tokens[size_t(i)]));
            round.push_back(post(farm.url(0), QStringLiteral("auth/login"),
                                 json({{"email", demo}, {"password", demoPassword}})));
            return settle(round, 10000) &&
                   std::all_of(round.begin(), round.end(), [](const auto& c) { return c->status == 200; });
        },
        30000));
    QVERIFY(farm.server(0).isRunning());

    // Those the outage left unanswered punch again: recorded now, or found recorded already.
    std::vector<std::unique_ptr<Call>> retries;
    for (int i : unanswered)
        retries.push_back(
            post(farm.url(0), QStringLiteral("attendance/punch"), punchBody, tokens[size_t(i)]));
    QVERIFY(settle(retries));
    for (const auto& retry : retries)
        QVERIFY2(retry->status == 200 || codeOf(*retry) == QLatin1String("PUNCH_TOO_SOON"),
                 qPrintable(QString::number(retry->status) + codeOf(*retry)));
    const auto records = recordsByEmployee(farm.address, error);
    QCOMPARE(error, QString());
    for (int i : acknowledged)
        QVERIFY(records.count(QStringLiteral("employee-%1").arg(i)) == 1);
    QCOMPARE(int(records.size()), employees);
    for (const auto& [account, counts] : records) {
        QCOMPARE(counts.first, 1);
        QCOMPARE(counts.second, 0);
    }
}

QTEST_GUILESS_MAIN(TestServerProcesses)
#include "tst_server_processes.moc"
