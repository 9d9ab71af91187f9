#include "base/Clock.h"

#include "base/EventLoopEnd.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <coroutine>
#include <ctime>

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

// An object that lives as long as its thread, used as the context of posted
// resumptions so they run on the thread that suspended.
QObject *threadAnchor()
{
    auto *app = QCoreApplication::instance();
    if (app && app->thread() == QThread::currentThread())
        return app;
    thread_local QObject anchor;
    return &anchor;
}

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
        // A sleep still waiting when its loop goes would keep its task suspended for
        // good, and with it everything the task holds, its token among them (whose
        // callback holds this sleep in turn): it ends as cancelled then.
        m_loopEnd = eventLoopEnd().onCancel([state] { state->endCancelled(); });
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
        m_loopEnd.reset();
        if (m_state && m_state->cancelled)
            throw CancellationError{};
    }

private:
    Duration m_duration;
    CancelToken m_token;
    QObject *m_anchor;
    std::shared_ptr<SleepState> m_state;
    CancelToken::Registration m_registration;
    CancelToken::Registration m_loopEnd;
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
    if (eventLoopEnd().isCancelled())
        throw CancellationError{}; // the thread's event loop has gone
    QObject *anchor = threadAnchor();
    // Named, not a temporary: GCC 12 may destroy a temporary inside a co_await
    // expression twice.
    SleepAwaiter awaiter(duration, token, anchor);
    co_await std::move(awaiter);
}

} // namespace scryline
