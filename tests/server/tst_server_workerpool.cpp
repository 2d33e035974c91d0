// The worker pool on its own: one session's calls are answered in the order they came, however
// many workers are free, and the calls of different sessions still run side by side.
#include "clock.h"
#include "database.h"
#include "logger.h"
#include "workerpool.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <map>

class TestServerWorkerPool : public QObject {
    Q_OBJECT

private slots:
    void eachSessionsCallsKeepTheirOrder() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("pool.sqlite"));
        Database::open(path); // the schema is in place before the workers connect, as in the server
        Clock clock;
        Logger log(std::fopen("/dev/null", "w"));
        WorkerPool pool(WorkerPool::Settings{path, 4, 1, PasswordHasher(1000), AuthSettings{}}, clock, log);
        QString error;
        QVERIFY2(pool.start(error), qPrintable(error));

        // Each call looks its token up in the database, so the calls take long enough for four
        // workers to overtake one another if a session's calls were not kept in line.
        constexpr int sessions = 6;
        constexpr int callsEach = 150;
        std::map<int, std::vector<int>> answered;
        int outstanding = sessions * callsEach;
        for (int call = 0; call < callsEach; ++call) {
            for (int session = 0; session < sessions; ++session) {
                ApiRequest request;
                request.method = "GET";
                request.path = QStringLiteral("attendance/today");
                request.authorization = "Bearer session-" + QByteArray::number(session);
                request.client = QStringLiteral("127.0.0.1");
                pool.submit(WorkerPool::laneFor(request), std::move(request), this,
                            [&answered, &outstanding, session, call](ApiReply reply) {
                                QCOMPARE(reply.status, 401);
                                answered[session].push_back(call);
                                --outstanding;
                            });
            }
        }
        QTRY_COMPARE_WITH_TIMEOUT(outstanding, 0, 20000);
        for (const auto& [session, calls] : answered) {
            QCOMPARE(int(calls.size()), callsEach);
            QVERIFY2(std::is_sorted(calls.begin(), calls.end()),
                     qPrintable(QStringLiteral("session %1 was answered out of order").arg(session)));
        }
        pool.stop();
    }
};

QTEST_GUILESS_MAIN(TestServerWorkerPool)
#include "tst_server_workerpool.moc"
