#pragma once

#include "base/Clock.h"

#include <qcoro/qcorotask.h>

#include <QtGlobal>

#include <type_traits>
#include <utility>

namespace scryline {

// The result of a measured phase and how long it took, in whole milliseconds.
template <typename T>
struct Measured {
    T value;
    qint64 milliseconds = 0;
};

template <>
struct Measured<void> {
    qint64 milliseconds = 0;
};

// Named intervals of a run's phases on the "timing" category: each measured phase
// logs its start and its end with the elapsed whole milliseconds.
namespace ScrylineSignpost {
inline constexpr char capture[] = "capture";
inline constexpr char ocr[] = "ocr";
inline constexpr char encode[] = "encode";
inline constexpr char network[] = "network";
inline constexpr char warmUp[] = "warmUp";

namespace detail {
template <typename Awaitable>
struct TaskValue;
template <typename T>
struct TaskValue<QCoro::Task<T>> {
    using type = T;
};

quint64 beginInterval(const char *name);
// Logs the end of a completed interval and returns its whole milliseconds (never
// below 0).
qint64 endInterval(const char *name, quint64 id, Duration elapsed);
// Logs the end of an interval whose phase threw.
void abandonInterval(const char *name, quint64 id);
} // namespace detail

// Runs `body` (a callable returning QCoro::Task<T>) inside the named interval, timed
// on `clock`. Whatever the body throws, cancellation included, is rethrown unchanged
// after the interval was ended; no duration is produced then.
template <typename Body>
auto measure(const char *name, Body body, const Clock &clock = Clock::system())
    -> QCoro::Task<Measured<typename detail::TaskValue<std::invoke_result_t<Body &>>::type>>
{
    using T = typename detail::TaskValue<std::invoke_result_t<Body &>>::type;
    const quint64 id = detail::beginInterval(name);
    const Clock::Instant start = clock.now();
    try {
        if constexpr (std::is_void_v<T>) {
            co_await body();
            co_return Measured<void>{detail::endInterval(name, id, clock.now() - start)};
        } else {
            T value = co_await body();
            const qint64 milliseconds = detail::endInterval(name, id, clock.now() - start);
            co_return Measured<T>{std::move(value), milliseconds};
        }
    } catch (...) {
        detail::abandonInterval(name, id);
        throw;
    }
}
} // namespace ScrylineSignpost

} // namespace scryline
