#pragma once

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace scryline {

// Runs `work` on `pool` and resumes the awaiting task on its own thread with the
// result, or rethrows exactly what `work` threw (QtConcurrent would wrap any
// exception that is not a QException).
template <typename Work>
auto runInBackground(Work work, QThreadPool *pool = QThreadPool::globalInstance())
    -> QCoro::Task<std::invoke_result_t<Work &>>
{
    using T = std::invoke_result_t<Work &>;
    struct Outcome {
        std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
        std::exception_ptr error;
    };
    // The job and its future are named locals: temporaries inside a co_await
    // expression are not reliably destroyed once by GCC 12.
    auto job = [work = std::move(work)]() mutable {
        Outcome result;
        try {
            if constexpr (std::is_void_v<T>) {
                work();
                result.value = true;
            } else {
                result.value.emplace(work());
            }
        } catch (...) {
            result.error = std::current_exception();
        }
        return result;
    };
    QFuture<Outcome> future = QtConcurrent::run(pool, std::move(job));
    // Awaited as a bare future and then moved out of it: a result read by copy would
    // stay in the future's store, which the finished job on the pool thread may still
    // hold a moment after the caller's last copy of the result is gone (a frame's
    // memory would outlive the frame).
    QFuture<void> finished(future);
    co_await finished;
    Outcome outcome = future.takeResult();
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<T>)
        co_return *outcome.value;
}

} // namespace scryline
