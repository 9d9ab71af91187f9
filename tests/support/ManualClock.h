#pragma once

#include "base/Clock.h"

#include <coroutine>
#include <memory>
#include <vector>

namespace scryline::test {

// A clock that moves only when the test says so. Sleeps end, in deadline order,
// inside advance(); a cancelled sleep ends at once with CancellationError, and so
// does every sleep still waiting when the clock goes (as the system clock's do when
// the event loop goes). Single-threaded: use it on the test's main thread.
class ManualClock final : public Clock {
public:
    // The calendar time starts at the real time of construction, in whole seconds, and
    // moves with advance().
    explicit ManualClock(Instant start = std::chrono::seconds(1000));
    ~ManualClock() override;
    ManualClock(const ManualClock &) = delete;
    ManualClock &operator=(const ManualClock &) = delete;

    Instant now() const override { return m_now; }
    QDateTime currentDateTime() const override;
    QCoro::Task<void> sleep(Duration duration, CancelToken token = {}) override;

    // Moves time forward, resuming every sleeper whose deadline is reached.
    void advance(Duration by);
    // Moves time forward without waking anyone, as a system suspend does: sleepers
    // whose deadline passed wake late, at the next advance() (advance(0) will do).
    void jump(Duration by) { m_now += by; }
    // Number of sleeps currently waiting.
    size_t pendingSleeps() const;

    struct Sleeper {
        Instant deadline;
        quint64 order;
        std::coroutine_handle<> handle;
        bool done = false;
        bool cancelled = false;
    };

private:
    Instant m_now;
    Instant m_start;
    QDateTime m_calendarStart;
    quint64 m_order = 0;
    bool m_ending = false;
    std::vector<std::shared_ptr<Sleeper>> m_sleepers;
};

} // namespace scryline::test
