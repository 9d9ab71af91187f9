/*
 * Turns a coroutine's sleep into a record in a queue that is woken by hand, so time passes without
 * real waiting. Each suspended sleep shares its record between the awaiter, the queue and the
 * cancel callback. Whichever of advance(), cancellation or the destructor comes first marks it
 * done before resuming it, so the others leave it alone.
 */
#include "support/ManualClock.h"

#include <algorithm>
#include <utility>

namespace scryline::test {

namespace {

struct ManualSleepAwaiter {
    std::shared_ptr<ManualClock::Sleeper> sleeper;
    std::vector<std::shared_ptr<ManualClock::Sleeper>> *queue;
    CancelToken token;
    CancelToken::Registration registration;

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> handle)
    {
        sleeper->handle = handle;
        queue->push_back(sleeper);
        auto s = sleeper;
        registration = token.onCancel([s] {
            if (s->done)
                return;
            s->done = true;
            s->cancelled = true;
            s->handle.resume();
        });
    }

    void await_resume()
    {
        registration.reset();
        if (sleeper->cancelled)
            throw CancellationError{};
    }
};

} // namespace

ManualClock::ManualClock(Instant start)
    : m_now(start)
    , m_start(start)
    , m_calendarStart(QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC))
{
}

ManualClock::~ManualClock()
{
    m_ending = true;
    // A task that catches the cancellation and sleeps again ends at once (m_ending).
    const auto sleepers = std::exchange(m_sleepers, {});
    for (const auto &sleeper : sleepers) {
        if (sleeper->done)
            continue;
        sleeper->done = true;
        sleeper->cancelled = true;
        sleeper->handle.resume();
    }
}

QDateTime ManualClock::currentDateTime() const
{
    return m_calendarStart.addMSecs(std::chrono::duration_cast<std::chrono::milliseconds>(m_now - m_start).count());
}

QCoro::Task<void> ManualClock::sleep(Duration duration, CancelToken token)
{
    token.throwIfCancelled();
    if (m_ending)
        throw CancellationError{};
    auto sleeper = std::make_shared<Sleeper>();
    // A zero or negative duration still suspends: its deadline is the present, and the next
    // advance(), even by zero, wakes it.
    sleeper->deadline = m_now + std::max(duration, Duration::zero());
    sleeper->order = m_order++;
    // Named, not a temporary: GCC 12 destroys an aggregate temporary inside a co_await
    // expression twice.
    ManualSleepAwaiter awaiter{sleeper, &m_sleepers, token, {}};
    co_await std::move(awaiter);
}

void ManualClock::advance(Duration by)
{
    const Instant target = m_now + by;
    for (;;) {
        // The queue is searched afresh each round, since a resumed task may sleep again or cancel
        // others. With a task sleeping 3 s in a loop, advancing 10 s from 1000 s wakes it at 1003,
        // 1006 and 1009, then ends at 1010.
        std::erase_if(m_sleepers, [](const auto &s) { return s->done; });
        auto next = std::min_element(m_sleepers.begin(), m_sleepers.end(), [](const auto &a, const auto &b) {
            return a->deadline != b->deadline ? a->deadline < b->deadline : a->order < b->order;
        });
        if (next == m_sleepers.end() || (*next)->deadline > target)
            break;
        auto sleeper = *next;
        // After a jump() a deadline may lie behind the clock, which must not run backwards.
        m_now = std::max(m_now, sleeper->deadline);
        sleeper->done = true;
        sleeper->handle.resume();
    }
    m_now = target;
}

size_t ManualClock::pendingSleeps() const
{
    // Cancelled sleeps stay queued until the next advance() erases them, so the queue's size would
    // count too many.
    return size_t(std::count_if(m_sleepers.begin(), m_sleepers.end(), [](const auto &s) { return !s->done; }));
}

} // namespace scryline::test
