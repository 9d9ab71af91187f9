#pragma once

#include "base/Cancellation.h"

#include <qcoro/qcorotask.h>

#include <QDateTime>

#include <chrono>

namespace scryline {

using Duration = std::chrono::nanoseconds;

// A monotonic clock that keeps counting through system suspend. Timed behaviour
// takes a Clock so that tests can drive it by hand.
class Clock {
public:
    // Time since an arbitrary fixed origin; only differences mean anything.
    using Instant = std::chrono::nanoseconds;

    virtual ~Clock() = default;

    virtual Instant now() const = 0;

    // The calendar time (UTC). Expiry times that the service states as points in
    // time are compared with it; durations are measured with now().
    virtual QDateTime currentDateTime() const;

    // Suspends the calling task for `duration` (at once resumed, through the event
    // loop, when it is zero or negative). Throws CancellationError when `token` is
    // cancelled first, or when what drives the sleep goes first, so that a waiting
    // task never outlives it suspended. The task resumes on the thread that started
    // the sleep, which must run an event loop.
    virtual QCoro::Task<void> sleep(Duration duration, CancelToken token = {}) = 0;

    // The process-wide production clock.
    static Clock &system();
};

// CLOCK_BOOTTIME with sleeps on the thread's event loop. The loop goes with the
// application object on its thread and with the thread elsewhere: sleeps still
// waiting then end with CancellationError, and later ones on that thread at once.
class SystemClock final : public Clock {
public:
    Instant now() const override;
    QCoro::Task<void> sleep(Duration duration, CancelToken token = {}) override;
};

// Milliseconds between two instants, rounded down, as the timing logs report them.
inline qint64 wholeMilliseconds(Duration elapsed)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

} // namespace scryline
