#pragma once

#include "account/AuthenticationError.h"
#include "base/Cancellation.h"

#include <qcoro/qcorotask.h>

#include <QCoreApplication>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace scryline::test {

// How a task started with startTask() has ended so far.
template <typename T>
struct StartedTask {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;

    std::optional<AuthenticationError::Case> authError() const
    {
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const AuthenticationError &failure) {
            return failure.errorCase();
        } catch (...) {
        }
        return std::nullopt;
    }
    bool cancelled() const
    {
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const CancellationError &) {
            return true;
        } catch (...) {
        }
        return false;
    }
};

struct Finished {};

namespace detail {
template <typename T>
QCoro::Task<void> record(QCoro::Task<T> task, std::shared_ptr<StartedTask<std::conditional_t<std::is_void_v<T>, Finished, T>>> out)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            out->value = Finished{};
        } else {
            T value = co_await std::move(task);
            out->value = std::move(value);
        }
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}
} // namespace detail

// Runs `task` until its first wait and returns a record of how it ends, so a test
// can move a manual clock or drive fakes while the task waits.
template <typename T>
auto startTask(QCoro::Task<T> task)
{
    using Value = std::conditional_t<std::is_void_v<T>, Finished, T>;
    auto out = std::make_shared<StartedTask<Value>>();
    detail::record(std::move(task), out);
    return out;
}

// Runs the posted work of a few turns of the event loop; moves no clock.
inline void drainPostedWork()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

} // namespace scryline::test
