// The database layer on PostgreSQL: a transaction that loses a deadlock to another process's is
// run again from the start instead of failing the request.
#include "database.h"
#include "postgrescluster.h"

#include <QTest>

#include <atomic>
#include <latch>
#include <thread>

class TestServerDatabase : public QObject {
    Q_OBJECT

private slots:
    void aDeadlockedTransactionIsRunAgain() {
        QString error;
        PostgresCluster* cluster = PostgresCluster::shared(error);
        QVERIFY2(cluster, qPrintable(error));
        const QString address = cluster->createDatabase(error);
        QVERIFY2(!address.isEmpty(), qPrintable(error));
        {
            const auto db = Database::open(address);
            db->exec(QStringLiteral("INSERT INTO code_check_failures (key, failures, window_started_at)"
                                    " VALUES ('a', 0, 0), ('b', 0, 0)"));
        }

        // Two connections take the same two rows in opposite orders, both holding the first
        // before either asks for the second: PostgreSQL ends one of them with a deadlock.
        std::latch bothHoldTheirFirst(2);
        std::atomic<int> attempts{0};
        std::atomic<int> failures{0};
        const auto worker = [&](const char* first, const char* second) {
            try {
                const auto db = Database::open(address);
                bool waited = false;
                db->transaction([&] {
                    ++attempts;
                    db->exec(QStringLiteral(
                                 "UPDATE code_check_failures SET failures = failures + 1 WHERE key = ?"),
                             {QString::fromLatin1(first)});
                    if (!waited) {
                        waited = true;
                        bothHoldTheirFirst.arrive_and_wait();
                    }
                    db->exec(QStringLiteral(
                                 "UPDATE code_check_failures SET failures = failures + 1 WHERE key = ?"),
                             {QString::fromLatin1(second)});
                });
            } catch (const DatabaseError&) {
                ++failures;
            }
        };
        std::thread one(worker, "a", "b");
        std::thread other(worker, "b", "a");
        one.join();
        other.join();

        QCOMPARE(failures.load(), 0);
        // The loser ran again; a rerun may meet the winner once more before it commits (PostgreSQL
        // does not promise who gets a released row first), so it can take more than one.
        QVERIFY2(attempts.load() >= 3 && attempts.load() <= 2 + Database::maxAttempts,
                 qPrintable(QString::number(attempts.load())));
        const auto db = Database::open(address);
        // Each transaction counted once on each row: the rolled-back attempt left nothing.
        for (const char* key : {"a", "b"})
            QCOMPARE(db->scalar(QStringLiteral("SELECT failures FROM code_check_failures WHERE key = ?"),
                                {QString::fromLatin1(key)})
                         ->toInt(),
                     2);
    }
};

QTEST_GUILESS_MAIN(TestServerDatabase)
#include "tst_server_database.moc"
