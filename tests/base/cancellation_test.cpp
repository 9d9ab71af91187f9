/*
 * Checks cancellation tokens and the two clocks whose sleeps they can end. The token tests cover
 * callbacks, shared copies and the flow from parent to child. The system clock tests drive real
 * sleeps through test::runTask and bound the elapsed time, while the manual clock tests start
 * coroutines and move time by hand. There recordAfter writes the id of a finished sleep and the
 * negated id of a cancelled one, so a single vector shows both order and outcome.
 */
#include "base/Cancellation.h"
#include "base/Clock.h"
#include "support/Async.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <thread>

using namespace scryline;
using namespace std::chrono_literals;

TEST(CancelToken, CallbacksRunOnceAndRegistrationsDetach)
{
    CancelToken token;
    int first = 0, second = 0;
    // A callback stays attached for as long as its registration object lives, hence the variable.
    // The registration in the inner block is gone before cancel(), so its callback does not run.
    auto keep = token.onCancel([&] { ++first; });
    {
        auto dropped = token.onCancel([&] { ++second; });
    }
    token.cancel();
    token.cancel();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_TRUE(token.isCancelled());
    EXPECT_THROW(token.throwIfCancelled(), CancellationError);

    int late = 0;
    auto afterwards = token.onCancel([&] { ++late; });
    EXPECT_EQ(late, 1) << "registering on a cancelled token runs the callback at once";
}

TEST(CancelToken, CopiesShareStateAndChildrenFollowParents)
{
    CancelToken parent;
    CancelToken copy = parent;
    CancelToken child = parent.child();
    CancelToken lone = parent.child();
    lone.cancel();
    EXPECT_FALSE(parent.isCancelled()) << "a child never cancels its parent";
    copy.cancel();
    EXPECT_TRUE(parent.isCancelled());
    EXPECT_TRUE(child.isCancelled());
}

TEST(CancelToken, CancellationIsNotAStandardException)
{
    // A generic `catch (const std::exception &)` must never swallow a cancellation.
    bool caughtAsStd = false, caughtAsCancellation = false;
    try {
        try {
            // If CancellationError derived from std::exception, the inner handler would take it
            // and the outer one would not be reached.
            throw CancellationError{};
        } catch (const std::exception &) {
            caughtAsStd = true;
        }
    } catch (const CancellationError &) {
        caughtAsCancellation = true;
    }
    EXPECT_FALSE(caughtAsStd);
    EXPECT_TRUE(caughtAsCancellation);
}

TEST(SystemClock, CountsForwardAndSleepsOnTheEventLoop)
{
    SystemClock clock;
    const auto before = clock.now();
    test::runTask(clock.sleep(20ms));
    EXPECT_GE(clock.now() - before, 20ms);
}

TEST(SystemClock, SleepEndsWithCancellationFromAnotherThread)
{
    SystemClock clock;
    CancelToken token;
    // The thread captures a copy of the token, which shares state with the one given to sleep().
    // The 30 s bound below leaves room for a slow machine and still rules out the full 60 s sleep.
    std::thread canceller([token] {
        std::this_thread::sleep_for(30ms);
        token.cancel();
    });
    const auto before = clock.now();
    EXPECT_THROW(test::runTask(clock.sleep(60s, token)), CancellationError);
    canceller.join();
    EXPECT_LT(clock.now() - before, 30s);
}

TEST(SystemClock, AlreadyCancelledTokenThrowsWithoutWaiting)
{
    SystemClock clock;
    CancelToken token;
    token.cancel();
    EXPECT_THROW(test::runTask(clock.sleep(60s, token)), CancellationError);
}

namespace {
// The coroutine frame keeps references to the clock and the log, so both must outlive it. Ids have
// to be above zero for the sign to tell the outcomes apart.
QCoro::Task<void> recordAfter(Clock &clock, Duration d, std::vector<int> &log, int id, CancelToken token = {})
{
    try {
        QCoro::Task<void> sleeping = clock.sleep(d, token);
        co_await sleeping;
        log.push_back(id);
    } catch (const CancellationError &) {
        log.push_back(-id);
    }
}
} // namespace

TEST(ManualClock, ResumesSleepersInDeadlineOrderOnlyWhenAdvanced)
{
    test::ManualClock clock;
    std::vector<int> log;
    CancelToken token;
    auto a = recordAfter(clock, 300ms, log, 1);
    auto b = recordAfter(clock, 100ms, log, 2);
    auto c = recordAfter(clock, 200ms, log, 3, token);
    EXPECT_TRUE(log.empty());
    // At 150 ms just the 100 ms sleep is due. Cancelling then ends the 200 ms sleep without an
    // advance, and the second step lands exactly on 300 ms, which already counts as due.
    clock.advance(150ms);
    EXPECT_EQ(log, (std::vector<int>{2}));
    token.cancel();
    EXPECT_EQ(log, (std::vector<int>{2, -3}));
    clock.advance(150ms);
    EXPECT_EQ(log, (std::vector<int>{2, -3, 1}));
    EXPECT_EQ(clock.pendingSleeps(), 0u);
}

TEST(ManualClock, SleepsStillWaitingEndWhenTheClockGoes)
{
    // Each task holds a counter that goes with its frame.
    auto held = std::make_shared<int>(0);
    std::weak_ptr<int> watch = held;
    std::vector<int> log;
    {
        test::ManualClock clock;
        CancelToken token;
        auto a = recordAfter(clock, 1h, log, 1);
        auto b = recordAfter(clock, 2h, log, 2, token);
        // The lambda captures nothing, because the closure object dies at the end of this
        // statement while the coroutine lives on. What it needs arrives as parameters, which are
        // kept in the frame.
        auto c = [](Clock &on, std::shared_ptr<int> kept) -> QCoro::Task<void> {
            QCoro::Task<void> sleeping = on.sleep(3h);
            co_await std::move(sleeping);
            ++*kept;
        }(clock, std::move(held));
    }
    EXPECT_EQ(log, (std::vector<int>{-1, -2}));
    EXPECT_TRUE(watch.expired()) << "the task's frame is gone with the clock";
}
