#pragma once

#include "base/Clock.h"

#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace scryline {

// A bounded set of costly engines that threads borrow one at a time. Engines are
// made on demand (or ahead, by makeOne()) up to `capacity`, kept warm between uses,
// and released once none has been used for `idleTime`, all but the `kept()` ones.
// Engines grow with what they are used for and never shrink, so the kept ones go at
// that release too when any engine was lent since the last one: the owner makes them
// afresh (`afterRelease`), and the idle level does not carry the largest work of the
// day.
// Borrowing blocks while every engine is lent or being made. Any thread may borrow;
// the release is timed on the application's thread, so without an application object
// engines are kept.
template <typename Engine>
class EnginePool {
    struct State; // what the pool and its leases share, defined below

public:
    using Factory = std::function<std::unique_ptr<Engine>()>;

    // `afterRelease`, when given, runs on the application's thread after the idle
    // release has let engines go, kept ones included when they were in use.
    EnginePool(int capacity, Duration idleTime, Factory make, Clock &clock = Clock::system(),
        std::function<void()> afterRelease = {})
        : m_state(std::make_shared<State>(std::max(1, capacity), idleTime, std::move(make), clock,
              std::move(afterRelease)))
    {
    }
    // The idle engines go with the pool: a release still waiting for the idle time
    // would otherwise keep them until it ends, past the owner and maybe past the
    // engine library's own data. Engines lent now go when their leases do.
    ~EnginePool()
    {
        {
            std::lock_guard lock(m_state->mutex);
            m_state->closed = true;
        }
        releaseIdle();
    }
    EnginePool(const EnginePool &) = delete;
    EnginePool &operator=(const EnginePool &) = delete;

    // One engine, lent to the holder until the lease goes.
    class Lease {
    public:
        Lease(Lease &&other) noexcept : m_state(std::move(other.m_state)), m_engine(std::move(other.m_engine)) {}
        Lease(const Lease &) = delete;
        Lease &operator=(const Lease &) = delete;
        Lease &operator=(Lease &&) = delete;
        ~Lease()
        {
            if (m_state && m_engine)
                giveBack(m_state, std::move(m_engine));
        }

        Engine &operator*() const { return *m_engine; }
        Engine *operator->() const { return m_engine.get(); }

    private:
        friend class EnginePool;
        Lease(std::shared_ptr<typename EnginePool::State> state, std::unique_ptr<Engine> engine)
            : m_state(std::move(state)), m_engine(std::move(engine))
        {
        }

        std::shared_ptr<typename EnginePool::State> m_state;
        std::unique_ptr<Engine> m_engine;
    };

    // A warm engine when one is free, else a new one while fewer than `capacity`
    // exist, else the next one given back. Throws what the factory throws.
    Lease borrow()
    {
        State &state = *m_state;
        std::unique_lock lock(state.mutex);
        state.freed.wait(lock, [&] { return !state.idle.empty() || state.alive < state.capacity; });
        ++state.lent;
        state.usedSinceRelease = true;
        if (!state.idle.empty()) {
            std::unique_ptr<Engine> engine = std::move(state.idle.back());
            state.idle.pop_back();
            return Lease(m_state, std::move(engine));
        }
        ++state.alive;
        lock.unlock();
        // Made outside the lock: making takes long, and other threads may make
        // theirs at the same time.
        try {
            return Lease(m_state, state.make());
        } catch (...) {
            lock.lock();
            --state.alive;
            --state.lent;
            lock.unlock();
            state.freed.notify_one();
            throw;
        }
    }

    // Makes one engine ahead of use, when fewer than `upTo` (at most `capacity`) exist,
    // counting those lent and being made; false when there were enough. Throws what
    // the factory throws.
    bool makeOne(int upTo = std::numeric_limits<int>::max())
    {
        State &state = *m_state;
        {
            std::lock_guard lock(state.mutex);
            if (state.alive >= std::min(upTo, state.capacity))
                return false;
            ++state.alive;
            ++state.lent;
        }
        std::unique_ptr<Engine> engine;
        try {
            engine = state.make();
        } catch (...) {
            {
                std::lock_guard lock(state.mutex);
                --state.alive;
                --state.lent;
            }
            state.freed.notify_one();
            throw;
        }
        giveBack(m_state, std::move(engine));
        return true;
    }

    // How many engines outlast the idle time (at most `capacity`); 0 at first. Raising
    // it makes nothing: makeOne(kept()) does. Lowering it lets the engines beyond it go
    // once the idle time since the last use has passed, at once when it has.
    void setKept(int count)
    {
        bool schedule = false;
        {
            std::lock_guard lock(m_state->mutex);
            m_state->kept = std::clamp(count, 0, m_state->capacity);
            schedule = scheduleReleaseLocked(*m_state);
        }
        if (schedule)
            postRelease(m_state);
    }
    int kept() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->kept;
    }

    // How long an engine may go unused before it goes; takes effect from the next
    // release it schedules.
    void setIdleTime(Duration idleTime)
    {
        std::lock_guard lock(m_state->mutex);
        m_state->idleTime = idleTime;
    }

    // Lets every engine that is not lent go now, kept ones too.
    void releaseIdle()
    {
        std::vector<std::unique_ptr<Engine>> released;
        {
            std::lock_guard lock(m_state->mutex);
            released = std::move(m_state->idle);
            m_state->idle.clear();
            m_state->alive -= int(released.size());
            m_state->usedSinceRelease = false;
        }
        m_state->freed.notify_all();
    }

    int capacity() const { return m_state->capacity; }

    // Engines that exist now, lent or not.
    int aliveCount() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->alive;
    }

private:
    struct State {
        State(int c, Duration i, Factory m, Clock &k, std::function<void()> a)
            : capacity(c), idleTime(i), make(std::move(m)), clock(k), afterRelease(std::move(a))
        {
        }

        const int capacity;
        Duration idleTime;
        const Factory make;
        Clock &clock;
        const std::function<void()> afterRelease;

        std::mutex mutex;
        std::condition_variable freed;
        std::vector<std::unique_ptr<Engine>> idle;
        int alive = 0; // idle, lent and being made
        int lent = 0;  // lent and being made
        Clock::Instant lastUse{};
        int kept = 0; // engines the idle release leaves, unless in use since the last one
        bool usedSinceRelease = false; // lent since the last idle release
        bool releaseScheduled = false;
        bool closed = false; // the pool is gone: engines given back go at once
    };

    static void giveBack(const std::shared_ptr<State> &state, std::unique_ptr<Engine> engine)
    {
        bool schedule = false;
        {
            std::lock_guard lock(state->mutex);
            --state->lent;
            if (state->closed) {
                --state->alive;
                return; // the engine, a parameter, goes after the lock
            }
            state->idle.push_back(std::move(engine));
            state->lastUse = state->clock.now();
            schedule = scheduleReleaseLocked(*state);
        }
        state->freed.notify_one();
        if (schedule)
            postRelease(state);
    }

    // Whether the idle release would let an engine go: there are more engines than
    // are kept, or engines that were in use. Under the lock.
    static bool releasableLocked(const State &state)
    {
        return state.alive > state.kept || (state.usedSinceRelease && state.alive > 0);
    }

    // Whether a release is to be posted now: none is pending, nothing is lent and an
    // engine would go. Marks it pending. Under the lock.
    static bool scheduleReleaseLocked(State &state)
    {
        if (state.releaseScheduled || state.lent > 0 || !releasableLocked(state) || state.closed
            || !QCoreApplication::instance())
            return false;
        state.releaseScheduled = true;
        return true;
    }

    static void postRelease(const std::shared_ptr<State> &state)
    {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [state] {
                QCoro::Task<void> releasing = releaseWhenIdle(state);
                Q_UNUSED(releasing);
            },
            Qt::QueuedConnection);
    }

    // Waits until no engine has been used for the idle time, then lets every engine
    // beyond the kept ones go, and those too when engines were in use; gives up when
    // one is lent meanwhile (its return schedules anew).
    static QCoro::Task<void> releaseWhenIdle(std::shared_ptr<State> state)
    {
        for (;;) {
            Duration remaining;
            {
                std::lock_guard lock(state->mutex);
                if (state->lent > 0 || !releasableLocked(*state) || state->closed) {
                    state->releaseScheduled = false;
                    co_return;
                }
                remaining = state->lastUse + state->idleTime - state->clock.now();
            }
            if (remaining > Duration::zero()) {
                co_await state->clock.sleep(remaining);
                continue;
            }
            std::vector<std::unique_ptr<Engine>> released;
            {
                std::lock_guard lock(state->mutex);
                if (state->lent > 0 || state->clock.now() - state->lastUse < state->idleTime)
                    continue;
                const auto extra = state->usedSinceRelease
                    ? state->idle.size()
                    : std::min(state->idle.size(), size_t(std::max(0, state->alive - state->kept)));
                for (size_t i = 0; i < extra; ++i) {
                    released.push_back(std::move(state->idle.back()));
                    state->idle.pop_back();
                }
                state->alive -= int(released.size());
                state->usedSinceRelease = false;
                state->releaseScheduled = false;
            }
            const bool releasedAny = !released.empty();
            released.clear(); // the engines go here, outside the lock
            if (releasedAny && state->afterRelease)
                state->afterRelease();
            co_return;
        }
    }

    std::shared_ptr<State> m_state;
};

} // namespace scryline
