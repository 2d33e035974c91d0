/*
 * Answers API requests on background threads, each with its own database connection and services.
 * A request gets a lane from laneFor(), submit() puts it on a queue, a worker in run() answers it,
 * and the reply goes back to the thread of the caller's context object. Quick workers have a queue
 * each, while the hashing workers share one. Call start() before submit(), which picks among the
 * queues start() creates.
 */
#include "workerpool.h"

#include "attendanceservice.h"
#include "clock.h"
#include "clockshift.h"
#include "database.h"
#include "logger.h"

#include <QMetaObject>

WorkerPool::WorkerPool(Settings settings, Clock& clock, Logger& log)
    : m_settings(std::move(settings)), m_clock(clock), m_log(log) {}

WorkerPool::~WorkerPool() {
    stop();
}

// A worker finishes the request it is answering, but jobs still queued are dropped without a
// reply. A second call, such as the destructor's, finds no threads and returns early.
void WorkerPool::stop() {
    m_stopping = true;
    std::vector<Queue*> queues{&m_hashing};
    for (const auto& queue : m_quick)
        queues.push_back(queue.get());
    for (Queue* queue : queues) {
        std::lock_guard lock(queue->mutex); // no worker is between its check and its wait
        queue->ready.notify_all();
    }
    if (m_threads.empty())
        return;
    for (std::thread& thread : m_threads)
        thread.join();
    m_threads.clear();
    // Workers closing at the same moment each see the others still there, and none folds the
    // journal back; one connection opened and closed alone afterwards does.
    try {
        // The returned pointer is discarded, so the connection closes again at the end of this
        // statement.
        Database::open(m_settings.databasePath);
    } catch (const DatabaseError& e) {
        m_log.line(QStringLiteral("cannot checkpoint the database: ") + QString::fromUtf8(e.what()));
    }
}

// Blocks until every worker has opened its connection or failed, and reports the first failure.
// Workers that did open keep running until stop() joins them.
bool WorkerPool::start(QString& error) {
    std::vector<std::future<QString>> opened;
    const auto spawn = [&](Queue& queue, int count) {
        for (int i = 0; i < std::max(1, count); ++i) {
            std::promise<QString> promise;
            opened.push_back(promise.get_future());
            m_threads.emplace_back(
                [this, &queue, p = std::move(promise)]() mutable { run(queue, std::move(p)); });
        }
    };
    for (int i = 0; i < std::max(1, m_settings.quickWorkers); ++i) {
        // Threads hold a reference to their queue, so it lives behind a pointer and stays put
        // while the vector grows.
        m_quick.push_back(std::make_unique<Queue>());
        spawn(*m_quick.back(), 1);
    }
    spawn(m_hashing, m_settings.hashingWorkers);
    for (auto& result : opened) {
        const QString failure = result.get();
        if (!failure.isEmpty() && error.isEmpty())
            error = failure;
    }
    return error.isEmpty();
}

WorkerPool::Lane WorkerPool::laneFor(const ApiRequest& request) {
    static const QStringList hashing{QStringLiteral("auth/login"), QStringLiteral("auth/signup"),
                                     QStringLiteral("auth/change-password"),
                                     QStringLiteral("auth/reset-password")};
    // Method and path must both match: POST auth/login is hashing, GET auth/login is quick.
    return request.method == "POST" && hashing.contains(request.path) ? Lane::hashing : Lane::quick;
}

void WorkerPool::submit(Lane lane, ApiRequest request, QObject* context, std::function<void(ApiReply)> done) {
    // One caller's quick requests land on the same queue and so run in order on one worker. With 4
    // queues, a hash of 7 picks index 3.
    const QByteArray& key = request.authorization.isEmpty() ? request.client.toUtf8() : request.authorization;
    Queue& queue = lane == Lane::hashing ? m_hashing : *m_quick[qHash(key) % m_quick.size()];
    std::lock_guard lock(queue.mutex);
    queue.jobs.push_back(Job{std::move(request), context, std::move(done)});
    queue.ready.notify_one();
}

// The promise must be set on both the failing and the successful path, or start() would wait
// forever.
void WorkerPool::run(Queue& queue, std::promise<QString> opened) {
    std::unique_ptr<Database> db;
    try {
        db = Database::open(m_settings.databasePath);
    } catch (const DatabaseError& e) {
        opened.set_value(QString::fromUtf8(e.what()));
        return;
    }
    // Declared after db, so the services that refer to the connection are destroyed before it.
    AuthService auth(*db, m_clock, m_log, m_settings.hasher, m_settings.auth);
    AttendanceService attendance(*db, m_clock);
    Routes routes(auth, attendance);
    opened.set_value({});

    for (;;) {
        Job job;
        {
            std::unique_lock lock(queue.mutex);
            queue.ready.wait(lock, [&] { return m_stopping || !queue.jobs.empty(); });
            if (m_stopping)
                return;
            job = std::move(queue.jobs.front());
            queue.jobs.pop_front();
        }
        // Each request reads the database as it stands now, not as an earlier read left it.
        db->finishStatements();
        // A pinned clock takes its shift from the database before each request, so a shift stored
        // through another connection counts from the next request on.
        if (m_clock.isPinned())
            m_clock.setShift(ClockShift::read(*db));
        ApiReply reply = routes.answer(job.request, m_log);
        db->finishStatements();
        // Queued, so done runs in the event loop of the thread that context lives in, not on this
        // worker. The context must still exist at this point.
        QMetaObject::invokeMethod(
            job.context,
            [done = std::move(job.done), reply = std::move(reply)]() mutable { done(std::move(reply)); },
            Qt::QueuedConnection);
    }
}
