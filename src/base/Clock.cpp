#include "base/Clock.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <coroutine>
#include <ctime>
#include <vector>

namespace scryline {

QDateTime Clock::currentDateTime() const
{
    return QDateTime::currentDateTimeUtc();
}

namespace {

struct SleepState {
    std::atomic<bool> finished{false};
    std::atomic<bool> cancelled{false};
    std::coroutine_handle<> handle;

    void resumeOnce()
    {
        if (!finished.exchange(true))
            handle.resume();
    }

    void endCancelled()
    {
        if (!finished.exchange(true)) {
            cancelled = true;
            handle.resume();
        }
    }
};

// The sleeps waiting on one thread's event loop. A sleep whose loop goes before it
// ends would keep its task suspended for good, and with it everything the task
// holds, its cancel token among them (whose callback holds the sleep in turn). So
// when the loop goes (the application object on its thread, the thread itself
// elsewhere) every sleep still waiting ends with CancellationError: the tasks unwind
// as they do when their owner cancels them, and later sleeps on that thread end at
// once.
class ThreadSleeps {
public:
    ~ThreadSleeps() { endAll(); }

    // The context of the timers and posted resumptions, so that they run on this
    // thread (the application object on its own thread), or null once the loop went.
    QObject *anchor()
    {
        auto *app = QCoreApplication::instance();
        if (app && app->thread() == QThread::currentThread()) {
            if (m_hookedApp != app) {
                m_hookedApp = app;
                m_ended = false;
                qAddPostRoutine([] { current().endAll(); });
            }
            return m_ended ? nullptr : app;
        }
        return m_ended ? nullptr : &m_anchor;
    }

    void add(const std::shared_ptr<SleepState> &state) { m_waiting.push_back(state); }
    void remove(const SleepState *state)
    {
        std::erase_if(m_waiting, [state](const auto &waiting) { return waiting.get() == state; });
    }

    static ThreadSleeps &current()
    {
        thread_local ThreadSleeps sleeps;
        return sleeps;
    }

private:
    void endAll()
    {
        m_ended = true;
        // A resumed task takes itself off the list, so the list is taken first.
        const std::vector<std::shared_ptr<SleepState>> waiting = std::exchange(m_waiting, {});
        for (const auto &state : waiting)
            state->endCancelled();
    }

    QObject m_anchor;
    QPointer<QCoreApplication> m_hookedApp;
    std::vector<std::shared_ptr<SleepState>> m_waiting;
    bool m_ended = false;
};

class SleepAwaiter {
public:
    SleepAwaiter(Duration duration, CancelToken token, QObject *anchor)
        : m_duration(duration), m_token(std::move(token)), m_anchor(anchor)
    {
    }

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> handle)
    {
        auto state = std::make_shared<SleepState>();
        state->handle = handle;
        m_state = state;
        ThreadSleeps::current().add(state);
        QObject *anchor = m_anchor;
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(m_duration).count();
        QTimer::singleShot(std::max<qint64>(ms, 0), Qt::PreciseTimer, anchor, [state] { state->resumeOnce(); });
        m_registration = m_token.onCancel([state, anchor] {
            state->cancelled = true;
            QMetaObject::invokeMethod(anchor, [state] { state->resumeOnce(); }, Qt::QueuedConnection);
        });
    }

    void await_resume()
    {
        m_registration.reset();
        if (!m_state)
            return;
        ThreadSleeps::current().remove(m_state.get());
        if (m_state->cancelled)
            throw CancellationError{};
    }

private:
    Duration m_duration;
    CancelToken m_token;
    QObject *m_anchor;
    std::shared_ptr<SleepState> m_state;
    CancelToken::Registration m_registration;
};

} // namespace

Clock &Clock::system()
{
    static SystemClock clock;
    return clock;
}

Clock::Instant SystemClock::now() const
{
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

QCoro::Task<void> SystemClock::sleep(Duration duration, CancelToken token)
{
    token.throwIfCancelled();
    QObject *anchor = ThreadSleeps::current().anchor();
    if (!anchor)
        throw CancellationError{}; // the thread's event loop has gone
    // Named, not a temporary: GCC 12 may destroy a temporary inside a co_await
    // expression twice.
    SleepAwaiter awaiter(duration, token, anchor);
    co_await std::move(awaiter);
}

} // namespace scryline
