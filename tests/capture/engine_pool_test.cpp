#include "capture/EnginePool.h"

#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace scryline;
using namespace std::chrono_literals;

namespace {

// An engine that counts how many of its kind exist.
struct Engine {
    explicit Engine(std::atomic<int> &alive) : m_alive(alive) { ++m_alive; }
    ~Engine() { --m_alive; }
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    std::atomic<int> &m_alive;
    int uses = 0;
};

class EnginePoolTest : public ::testing::Test {
protected:
    EnginePool<Engine> pool(int capacity)
    {
        return EnginePool<Engine>(capacity, 3min, [this] {
            ++made;
            if (failNext.exchange(false))
                throw std::runtime_error("engine did not start");
            return std::make_unique<Engine>(alive);
        }, clock, [this] { releasedBefore.push_back(alive.load()); });
    }

    // Lets the application's thread run what was posted to it.
    static void runPosted() { QCoreApplication::processEvents(); }

    test::ManualClock clock;
    std::atomic<int> made{0};
    std::atomic<int> alive{0};
    std::atomic<bool> failNext{false};
    // For each idle release, the engines alive when it was over.
    std::vector<int> releasedBefore;
};

} // namespace

TEST_F(EnginePoolTest, AWarmEngineIsLentAgain)
{
    auto engines = pool(3);
    for (int i = 0; i < 5; ++i) {
        auto lease = engines.borrow();
        ++lease->uses;
    }
    EXPECT_EQ(made, 1);
    EXPECT_EQ(engines.borrow()->uses, 5);
}

TEST_F(EnginePoolTest, ManyThreadsShareAtMostTheCapacity)
{
    auto engines = pool(2);
    std::atomic<int> lentAtOnce{0};
    std::atomic<int> mostAtOnce{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                auto lease = engines.borrow();
                const int now = ++lentAtOnce;
                int most = mostAtOnce;
                while (now > most && !mostAtOnce.compare_exchange_weak(most, now)) {
                }
                std::this_thread::yield();
                --lentAtOnce;
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_LE(made, 2);
    EXPECT_LE(mostAtOnce, 2);
    EXPECT_EQ(engines.aliveCount(), made.load());
}

TEST_F(EnginePoolTest, AnEngineThatFailsToStartIsNotCounted)
{
    auto engines = pool(1);
    failNext = true;
    EXPECT_THROW(engines.borrow(), std::runtime_error);
    EXPECT_EQ(engines.aliveCount(), 0);
    // The one place is free again, for a borrower as for a warm-up.
    failNext = true;
    EXPECT_THROW(engines.makeOne(), std::runtime_error);
    EXPECT_NO_THROW(engines.borrow());
    EXPECT_EQ(engines.aliveCount(), 1);
}

TEST_F(EnginePoolTest, WarmingUpMakesEnginesUpToTheCapacity)
{
    auto engines = pool(2);
    EXPECT_TRUE(engines.makeOne());
    EXPECT_TRUE(engines.makeOne());
    EXPECT_FALSE(engines.makeOne());
    EXPECT_EQ(alive, 2);
    {
        auto first = engines.borrow();
        auto second = engines.borrow();
    }
    EXPECT_EQ(made, 2) << "the borrowers took the warm engines";
}

TEST_F(EnginePoolTest, EnginesGoAfterTheIdleTimeAndComeBackOnUse)
{
    auto engines = pool(3);
    {
        auto a = engines.borrow();
        auto b = engines.borrow();
    }
    runPosted();
    EXPECT_EQ(alive, 2);

    clock.advance(2min);
    { auto again = engines.borrow(); } // a use postpones the release
    runPosted();
    clock.advance(2min);
    EXPECT_EQ(alive, 2);
    clock.advance(59s);
    EXPECT_EQ(alive, 2);
    clock.advance(1s);
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(engines.aliveCount(), 0);

    { auto fresh = engines.borrow(); }
    EXPECT_EQ(made, 3);
    EXPECT_EQ(alive, 1);
    runPosted();
    clock.advance(3min);
    EXPECT_EQ(alive, 0);
}

TEST_F(EnginePoolTest, KeptEnginesOutlastTheIdleTimeAndTheOthersGo)
{
    auto engines = pool(3);
    engines.setKept(1);
    EXPECT_TRUE(engines.makeOne(engines.kept()));
    EXPECT_FALSE(engines.makeOne(engines.kept())) << "the kept engine exists";
    // A warm-up for a run that never came: two more engines, none of them lent.
    EXPECT_TRUE(engines.makeOne());
    EXPECT_TRUE(engines.makeOne());
    EXPECT_EQ(made, 3);
    runPosted();
    clock.advance(3min);
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(releasedBefore, std::vector<int>{1}) << "the owner hears of the release once the engines are gone";
    clock.advance(1h);
    runPosted();
    EXPECT_EQ(alive, 1) << "the kept engine went";
    EXPECT_EQ(releasedBefore.size(), 1u);
    { auto next = engines.borrow(); }
    EXPECT_EQ(made, 3) << "the next run found no engine warm";
}

// Engines keep what a run made them grow to: a kept engine that was in use goes at
// the idle release with the others, and the owner makes it afresh; one that stayed
// unused is not made again and again.
TEST_F(EnginePoolTest, KeptEnginesThatWereInUseAreLetGoForFreshOnes)
{
    auto engines = pool(3);
    engines.setKept(1);
    engines.makeOne(engines.kept());
    {
        auto a = engines.borrow(); // the kept one
        auto b = engines.borrow(); // two more for the run
        auto c = engines.borrow();
        ++a->uses;
    }
    EXPECT_EQ(made, 3);
    runPosted();
    clock.advance(2min + 59s);
    EXPECT_EQ(alive, 3);
    clock.advance(1s);
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(releasedBefore, std::vector<int>{0});

    // What the owner does when it hears of the release.
    EXPECT_TRUE(engines.makeOne(engines.kept()));
    runPosted();
    clock.advance(1h);
    runPosted();
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(made, 4);
    EXPECT_EQ(releasedBefore.size(), 1u) << "an unused kept engine was let go";
    EXPECT_EQ(engines.borrow()->uses, 0) << "the engine kept was the one in use";

    // A run on the kept engine alone: it is made afresh as well.
    runPosted();
    clock.advance(3min);
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(releasedBefore, (std::vector<int>{0, 0}));
}

TEST_F(EnginePoolTest, AnEngineNoLongerKeptGoesOnceUnusedForTheIdleTime)
{
    auto engines = pool(3);
    engines.setKept(1);
    engines.makeOne(engines.kept());
    clock.advance(1min);
    engines.setKept(0);
    runPosted();
    clock.advance(1min + 59s);
    EXPECT_EQ(alive, 1);
    clock.advance(1s);
    EXPECT_EQ(alive, 0);

    // Unused for longer than the idle time already: it goes at once.
    engines.setKept(1);
    engines.makeOne(engines.kept());
    clock.advance(5min);
    engines.setKept(0);
    runPosted();
    EXPECT_EQ(alive, 0);
}

// A warm-up may still be making an engine when a run starts: the run takes the free
// engine at once instead of waiting for that one.
TEST_F(EnginePoolTest, ABorrowerTakesAFreeEngineWhileAnotherIsStillBeingMade)
{
    std::mutex gate;
    std::condition_variable opened;
    bool open = false;
    std::atomic<bool> makingSecond{false};
    EnginePool<Engine> engines(2, 3min, [&] {
        if (made++ == 1) {
            makingSecond = true;
            std::unique_lock lock(gate);
            opened.wait(lock, [&] { return open; });
        }
        return std::make_unique<Engine>(alive);
    }, clock);
    ASSERT_TRUE(engines.makeOne());
    std::thread warming([&] { engines.makeOne(); });
    while (!makingSecond)
        std::this_thread::yield();

    { auto lease = engines.borrow(); } // would never return if it waited for the second
    {
        std::lock_guard lock(gate);
        open = true;
    }
    opened.notify_all();
    warming.join();
    EXPECT_EQ(made, 2);
    EXPECT_EQ(engines.aliveCount(), 2);
}

TEST_F(EnginePoolTest, NothingGoesWhileAnEngineIsLent)
{
    auto engines = pool(2);
    { auto idle = engines.borrow(); }
    auto held = engines.borrow(); // the warm one
    { auto other = engines.borrow(); }
    runPosted();
    clock.advance(10min);
    EXPECT_EQ(alive, 2) << "released while one was lent";
}

// A release waiting for the idle time holds the pool's engines; they must still go
// with the pool, before the program's end takes the engine library's data away.
TEST_F(EnginePoolTest, EnginesGoWithThePoolEvenWithAReleasePending)
{
    std::optional<EnginePool<Engine>::Lease> lent;
    {
        auto engines = pool(3);
        {
            auto a = engines.borrow();
            auto b = engines.borrow();
        }
        runPosted(); // the release now waits for the idle time
        lent.emplace(engines.borrow());
        EXPECT_EQ(alive, 2);
    }
    EXPECT_EQ(alive, 1) << "the idle engine outlived its pool";
    lent.reset();
    EXPECT_EQ(alive, 0) << "an engine given back after its pool went was kept";
}
