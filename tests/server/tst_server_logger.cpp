// The log's writer thread: lines from many threads at once arrive whole and in each thread's
// order, none is lost when the log closes, and a line to a quiet log is out without waiting.
#include "logger.h"

#include <QTest>

#include <cstdio>
#include <thread>
#include <vector>

#include <poll.h>
#include <unistd.h>

class TestServerLogger : public QObject {
    Q_OBJECT

private slots:
    void linesFromManyThreadsArriveWholeAndInOrder() {
        std::FILE* out = std::tmpfile();
        QVERIFY(out);
        constexpr int threads = 8;
        constexpr int linesEach = 2000;
        {
            Logger log(out);
            std::vector<std::thread> writers;
            for (int t = 0; t < threads; ++t)
                writers.emplace_back([&log, t] {
                    for (int n = 0; n < linesEach; ++n)
                        log.line(QStringLiteral("thread %1 line %2 %3").arg(t).arg(n).arg(QString(40, u'x')));
                });
            for (std::thread& writer : writers)
                writer.join();
        } // closing the log writes what is still waiting
        std::rewind(out);
        std::vector<int> next(threads, 0);
        char buffer[256];
        int lines = 0;
        while (std::fgets(buffer, sizeof buffer, out)) {
            int t = -1;
            int n = -1;
            char tail[64] = {};
            QVERIFY2(std::sscanf(buffer, "thread %d line %d %63s", &t, &n, tail) == 3 && t >= 0 &&
                         t < threads && QByteArray(tail) == QByteArray(40, 'x'),
                     buffer);
            QCOMPARE(n, next[size_t(t)]);
            ++next[size_t(t)];
            ++lines;
        }
        QCOMPARE(lines, threads * linesEach);
        std::fclose(out);
    }

    // Out while the log stays open and nothing else is logged: no later line or close is needed.
    void aLineToAQuietLogIsOutAtOnce() {
        int ends[2];
        QCOMPARE(::pipe(ends), 0);
        std::FILE* out = ::fdopen(ends[1], "w");
        QVERIFY(out);
        {
            Logger log(out);
            for (int round = 0; round < 3; ++round) {
                QTest::qWait(20); // the writer is at rest again
                log.line(QStringLiteral("ping"));
                pollfd readable{ends[0], POLLIN, 0};
                QCOMPARE(::poll(&readable, 1, 10000), 1);
                char text[5] = {};
                QCOMPARE(::read(ends[0], text, 5), ssize_t(5));
                QCOMPARE(QByteArray(text, 5), QByteArray("ping\n"));
            }
        }
        std::fclose(out);
        ::close(ends[0]);
    }
};

QTEST_GUILESS_MAIN(TestServerLogger)
#include "tst_server_logger.moc"
