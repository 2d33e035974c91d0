#include "workerpool.h"

#include "admindirectory.h"
#include "adminsessionservice.h"
#include "attendanceservice.h"
#include "auditlog.h"
#include "clock.h"
#include "clockshift.h"
#include "correctionservice.h"
#include "database.h"
#include "logger.h"
#include "organisationservice.h"
#include "reportservice.h"
#include "readiness.h"

#include <QMetaObject>
#include <QRandomGenerator>

#include <algorithm>
#include <chrono>

WorkerPool::WorkerPool(Settings settings, Clock& clock, Logger& log)
    : m_settings(std::move(settings)), m_clock(clock), m_log(log) {}

WorkerPool::~WorkerPool() {
    stop();
}

void WorkerPool::stop() {
    m_stopping = true;
    for (Queue* queue : {&m_quick, &m_hashing}) {
        std::lock_guard lock(queue->mutex); // no worker is between its check and its wait
        queue->ready.notify_all();
    }
    if (m_threads.empty())
        return;
    for (std::thread& thread : m_threads)
        thread.join();
    m_threads.clear();
    // Workers closing at the same moment each see the others still there, and none folds the
    // journal back; one connection opened and closed alone afterwards does. PostgreSQL keeps
    // its own journal.
    if (Database::isServerAddress(m_settings.databasePath))
        return;
    try {
        Database::open(m_settings.databasePath);
    } catch (const DatabaseError& e) {
        m_log.line(QStringLiteral("cannot checkpoint the database: ") + QString::fromUtf8(e.what()));
    }
}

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
    spawn(m_quick, m_settings.quickWorkers);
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
                                     QStringLiteral("auth/reset-password"), QStringLiteral("admin/session")};
    return request.method == "POST" && hashing.contains(request.path) ? Lane::hashing : Lane::quick;
}

void WorkerPool::submit(Lane lane, ApiRequest request, QObject* context, std::function<void(ApiReply)> done) {
    QByteArray key;
    if (lane == Lane::quick)
        key = !request.authorization.isEmpty() ? request.authorization
              : !request.cookie.isEmpty()      ? request.cookie // a console session
                                               : request.client.toUtf8();
    Queue& queue = lane == Lane::hashing ? m_hashing : m_quick;
    {
        std::lock_guard lock(queue.mutex);
        queue.jobs.push_back(Job{std::move(request), context, std::move(done), std::move(key)});
    }
    queue.ready.notify_one();
}

std::deque<WorkerPool::Job>::iterator WorkerPool::Queue::nextFree() {
    // The first job met for a key is that key's oldest, so taking it keeps the key's order.
    return std::find_if(jobs.begin(), jobs.end(), [this](const Job& job) {
        return job.key.isEmpty() || std::find(inFlight.begin(), inFlight.end(), job.key) == inFlight.end();
    });
}

namespace {
using SteadyClock = std::chrono::steady_clock;

// Pauses between attempts to reach a lost database: 100 ms, doubling up to 5 s, each with up to a
// quarter more at random, so that the workers of several processes do not knock all at once.
SteadyClock::duration reconnectPause(int failedAttempts) {
    const qint64 base = std::min<qint64>(qint64(100) << std::min(failedAttempts, 6), 5000);
    return std::chrono::milliseconds(base + QRandomGenerator::global()->bounded(base / 4 + 1));
}

int secondsUntil(SteadyClock::time_point when) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when - SteadyClock::now()).count();
    return int(std::max<qint64>(1, (ms + 999) / 1000));
}
} // namespace

void WorkerPool::run(Queue& queue, std::promise<QString> opened) {
    std::unique_ptr<Database> db;
    try {
        db = Database::open(m_settings.databasePath);
    } catch (const DatabaseError& e) {
        opened.set_value(QString::fromUtf8(e.what()));
        return;
    }
    AuthService auth(*db, m_clock, m_log, m_settings.hasher, m_settings.auth);
    AttendanceService attendance(*db, m_clock);
    Readiness readiness(*db);
    AdminSessionService adminSessions(*db, m_clock, auth);
    AdminDirectory directory(*db);
    OrganisationService organisations(*db, m_clock, m_settings.hasher);
    ReportService reports(*db, m_clock);
    CorrectionService corrections(*db, m_clock);
    AuditLog audit(*db, m_clock);
    Routes routes(auth, attendance, readiness,
                  AdminServices{auth, attendance, adminSessions, directory, organisations, reports,
                                corrections, audit});
    opened.set_value({});

    // A lost connection (the database restarted, the network failed) is opened again by the
    // worker itself, with growing pauses; meanwhile its calls are answered 503 at once.
    int failedReconnects = 0;
    SteadyClock::time_point nextReconnect;
    const auto connectionLost = [&] {
        m_log.line(QStringLiteral("database connection lost (%1); reconnecting").arg(db->lostCause()));
        failedReconnects = 0;
        nextReconnect = SteadyClock::now() + reconnectPause(0);
    };
    const auto reconnect = [&] {
        QString error;
        if (db->reconnect(error)) {
            m_log.line(QStringLiteral("database connection open again"));
            return;
        }
        nextReconnect = SteadyClock::now() + reconnectPause(++failedReconnects);
    };

    Job job;
    for (;;) {
        bool wakeAnother = false;
        {
            std::unique_lock lock(queue.mutex);
            if (!job.key.isEmpty()) {
                // The key's next call may be waiting; another worker may take it if this one
                // takes something else.
                queue.inFlight.erase(std::find(queue.inFlight.begin(), queue.inFlight.end(), job.key));
                job.key.clear();
                wakeAnother = true;
            }
            auto next = queue.jobs.end();
            const auto workWaits = [&] {
                return m_stopping || (next = queue.nextFree()) != queue.jobs.end();
            };
            if (!db->unavailable()) {
                queue.ready.wait(lock, workWaits);
            } else if (!queue.ready.wait_until(lock, nextReconnect, workWaits)) {
                // Nobody asked during the pause: try again all the same, so the worker is ready
                // when the next call comes.
                lock.unlock();
                if (wakeAnother)
                    queue.ready.notify_one();
                reconnect();
                continue;
            }
            if (m_stopping)
                return;
            job = std::move(*next);
            queue.jobs.erase(next);
            if (!job.key.isEmpty())
                queue.inFlight.push_back(job.key);
            wakeAnother = wakeAnother && queue.nextFree() != queue.jobs.end();
        }
        if (wakeAnother)
            queue.ready.notify_one();

        if (db->unavailable() && SteadyClock::now() >= nextReconnect)
            reconnect();
        ApiReply reply;
        if (db->unavailable()) {
            reply = Routes::failureReply(
                DatabaseError("the database is not reachable", DatabaseError::Kind::unavailable), m_log);
        } else {
            try {
                // Each request reads the database as it stands now, not as an earlier read left it.
                db->finishStatements();
                if (m_clock.isPinned())
                    m_clock.setShift(ClockShift::read(*db));
                reply = routes.answer(job.request, m_log);
            } catch (const DatabaseError& e) {
                reply = Routes::failureReply(e, m_log);
            }
            if (db->unavailable())
                connectionLost();
            else
                db->finishStatements();
        }
        if (reply.retryAfter > 0 && db->unavailable())
            reply.retryAfter = secondsUntil(nextReconnect);
        QMetaObject::invokeMethod(
            job.context,
            [done = std::move(job.done), reply = std::move(reply)]() mutable { done(std::move(reply)); },
            Qt::QueuedConnection);
        job.request = {};
        job.context = nullptr;
        job.done = {};
    }
}
