// Sleeps that outlive the event loop they wait on. These tests make and end
// application objects and threads of their own, so this program has its own main.
#include "base/Cancellation.h"
#include "base/Clock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

namespace scryline {
namespace {

using namespace std::chrono_literals;

// Counts its own destruction: held by a waiting task, it goes when the task's frame
// goes.
struct Held {
    explicit Held(int &destroyed) : destroyed(destroyed) {}
    ~Held() { ++destroyed; }
    int &destroyed;
};

struct Outcome {
    bool cancelled = false;
    bool ended = false;
};

// A task that sleeps for an hour holding `held`; with `sleepsAgain` it sleeps once
// more after a cancellation, as a task that waits again while it winds up does.
QCoro::Task<void> sleepHolding(
    Clock &clock, [[maybe_unused]] std::shared_ptr<Held> held, CancelToken token, bool sleepsAgain, Outcome &outcome)
{
    try {
        QCoro::Task<void> sleeping = clock.sleep(1h, token);
        co_await std::move(sleeping);
    } catch (const CancellationError &) {
        outcome.cancelled = true;
    }
    if (outcome.cancelled && sleepsAgain) {
        try {
            QCoro::Task<void> again = clock.sleep(1h);
            co_await std::move(again);
        } catch (const CancellationError &) {
        }
    }
    outcome.ended = true;
}

QCoro::Task<void> sleepBriefly(Clock &clock, bool &woke, bool &done, QEventLoop &loop)
{
    try {
        QCoro::Task<void> sleeping = clock.sleep(1ms);
        co_await std::move(sleeping);
        woke = true;
    } catch (const CancellationError &) {
    }
    done = true;
    loop.quit();
}

// An owner that starts a waiting task and cancels its token when it goes, as the
// application's controllers do.
class Owner {
public:
    Owner(Clock &clock, std::shared_ptr<Held> held, Outcome &outcome)
    {
        QCoro::Task<void> waiting = sleepHolding(clock, std::move(held), m_lifetime, false, outcome);
        Q_UNUSED(waiting);
    }
    ~Owner() { m_lifetime.cancel(); }

private:
    CancelToken m_lifetime;
};

int appArgc = 1;
char appName[] = "clock_loop_end_test";
char *appArgv[] = {appName, nullptr};

struct LoopEndCase {
    const char *name;
    // Starts the waiting task; the returned owner, if any, goes before the application.
    std::function<std::optional<Owner>(Clock &, std::shared_ptr<Held>, Outcome &)> start;
};

void PrintTo(const LoopEndCase &loopEndCase, std::ostream *out)
{
    *out << loopEndCase.name;
}

class SleepAtApplicationEnd : public ::testing::TestWithParam<LoopEndCase> {};

TEST_P(SleepAtApplicationEnd, EndsWithCancellationAndFreesWhatItsTaskHolds)
{
    SystemClock clock;
    int destroyed = 0;
    Outcome outcome;
    {
        QCoreApplication app(appArgc, appArgv);
        std::optional<Owner> owner = GetParam().start(clock, std::make_shared<Held>(destroyed), outcome);
        // A turn of the loop: the sleep is under way and its hour far off.
        QCoreApplication::processEvents();
        owner.reset();
        ASSERT_EQ(destroyed, 0);
    }
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(destroyed, 1) << "the task's frame is gone";

    // A later application object runs sleeps again.
    QCoreApplication app(appArgc, appArgv);
    QEventLoop loop;
    bool woke = false, done = false;
    QCoro::Task<void> briefly = sleepBriefly(clock, woke, done, loop);
    if (!done)
        loop.exec();
    EXPECT_TRUE(woke);
}

INSTANTIATE_TEST_SUITE_P(Cases, SleepAtApplicationEnd,
    ::testing::Values(
        LoopEndCase{"WithoutToken",
            [](Clock &clock, std::shared_ptr<Held> held, Outcome &outcome) -> std::optional<Owner> {
                QCoro::Task<void> waiting = sleepHolding(clock, std::move(held), CancelToken{}, false, outcome);
                Q_UNUSED(waiting);
                return std::nullopt;
            }},
        // The owner's cancellation posts the resumption, which no later turn of the loop
        // runs.
        LoopEndCase{"OwnerCancelledJustBefore",
            [](Clock &clock, std::shared_ptr<Held> held, Outcome &outcome) -> std::optional<Owner> {
                return std::optional<Owner>(std::in_place, clock, std::move(held), outcome);
            }},
        // Sleeping again after the cancellation must not leave it waiting either.
        LoopEndCase{"SleepsAgainWhileWindingUp",
            [](Clock &clock, std::shared_ptr<Held> held, Outcome &outcome) -> std::optional<Owner> {
                QCoro::Task<void> waiting = sleepHolding(clock, std::move(held), CancelToken{}, true, outcome);
                Q_UNUSED(waiting);
                return std::nullopt;
            }}),
    [](const auto &caseInfo) { return std::string(caseInfo.param.name); });

TEST(SleepAtThreadEnd, EndsWithCancellationAndFreesWhatItsTaskHolds)
{
    QCoreApplication app(appArgc, appArgv);
    SystemClock clock;
    int destroyed = 0;
    Outcome outcome;
    std::thread worker([&] {
        QEventLoop loop;
        QCoro::Task<void> waiting = sleepHolding(clock, std::make_shared<Held>(destroyed), CancelToken{}, false, outcome);
        Q_UNUSED(waiting);
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
        loop.exec();
    });
    worker.join();
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_EQ(destroyed, 1) << "the task's frame is gone with its thread";
}

} // namespace
} // namespace scryline

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
