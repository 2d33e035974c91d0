#pragma once

#include "authservice.h"
#include "routes.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

class Clock;
class Logger;

// Where every database statement and every password hash runs: threads of their own, each with
// its own SQLite connection and its own services over it, so the HTTP thread only parses,
// routes and answers. Calls that hash a password wait in a lane of their own, so a wave of
// sign-ins never holds up the quick calls.
class WorkerPool {
public:
    enum class Lane { quick, hashing };

    struct Settings {
        QString databasePath;
        int quickWorkers = 4;
        int hashingWorkers = 2;
        PasswordHasher hasher;
        AuthSettings auth;
    };

    WorkerPool(Settings settings, Clock& clock, Logger& log);
    ~WorkerPool();
    // Finishes the requests already taken, drops the rest, and closes every connection.
    void stop();

    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Opens every worker's connection; false with a sentence in `error` when one cannot.
    bool start(QString& error);

    // Answers `request` on a worker; `done` then runs on `context`'s thread. `context` must
    // outlive the pool.
    void submit(Lane lane, ApiRequest request, QObject* context, std::function<void(ApiReply)> done);

    static Lane laneFor(const ApiRequest& request);

private:
    struct Job {
        ApiRequest request;
        QObject* context = nullptr;
        std::function<void(ApiReply)> done;
        QByteArray key; // whose calls must keep their order; empty in the hashing lane
    };
    struct Queue {
        std::mutex mutex;
        std::condition_variable ready;
        std::deque<Job> jobs;
        // The keys of the calls being answered right now; a call waits while its key is here.
        std::vector<QByteArray> inFlight;
        // The oldest job a worker may take now, or jobs.end().
        std::deque<Job>::iterator nextFree();
    };

    void run(Queue& queue, std::promise<QString> opened);

    Settings m_settings;
    Clock& m_clock;
    Logger& m_log;
    // One queue for all quick workers: any free worker takes the oldest call whose session (or,
    // without one, client address) has no call in the works, so one session's calls are handled
    // one after the other in the order they came, as from one server thread, while different
    // sessions spread over whichever workers are free.
    Queue m_quick;
    Queue m_hashing;
    std::atomic<bool> m_stopping{false};
    std::vector<std::thread> m_threads;
};
