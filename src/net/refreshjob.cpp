#include "refreshjob.h"

#include <utility>

void RefreshJob::finish(std::exception_ptr error) {
    m_finished = true;
    m_error = std::move(error);
    // A resumed waiter may run on until its next suspension and even await another job; take
    // the list first so nothing it does can disturb this loop.
    const std::vector<std::coroutine_handle<>> waiters = std::exchange(m_waiters, {});
    for (std::coroutine_handle<> waiter : waiters)
        waiter.resume();
}

void RefreshJob::Awaiter::await_resume() const {
    if (m_job.m_error)
        std::rethrow_exception(m_job.m_error);
}
