/*
 * Plays SoftDeadline against a ManualClock, so time passes only when a test advances it. The
 * table-driven suite runs scripted arm and cancel steps, collects the moment of each callback and
 * then compares those moments and the final state with the table. The plain tests cover what a
 * script can't express: the default length, destruction while armed and arming again from inside
 * the callback.
 */
#include "base/SoftDeadline.h"

#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace scryline {
namespace {

using namespace std::chrono_literals;
using test::ManualClock;

// One scripted timeline of a deadline on the manual clock: at each step the clock
// first moves to `atMs`, then the action runs.
struct DeadlineStep {
    enum Action { arm, cancel, none } action;
    // Counted from the start of the timeline, not from the previous step, so steps must be listed
    // in ascending order.
    int atMs;
};

struct DeadlineCase {
    const char *name;
    std::vector<DeadlineStep> steps;
    // Expected callback times in milliseconds from the same start; empty means the callback must
    // not run.
    std::vector<int> firesAtMs;
    bool armedAtEnd;
    bool elapsedAtEnd;
};

// GoogleTest finds this by argument-dependent lookup and shows the case name in a failure.
void PrintTo(const DeadlineCase &c, std::ostream *os) { *os << c.name; }

class SoftDeadlineTimeline : public ::testing::TestWithParam<DeadlineCase> {};

TEST_P(SoftDeadlineTimeline, FiresOnlyForTheLastArmingThatWasNotCancelled)
{
    ManualClock clock;
    const auto origin = clock.now();
    SoftDeadline deadline(clock);
    std::vector<int> fired;
    const auto onElapse = [&] {
        // The callback already sees the finished state.
        EXPECT_FALSE(deadline.isArmed());
        EXPECT_TRUE(deadline.hasElapsed());
        fired.push_back(int(wholeMilliseconds(clock.now() - origin)));
    };
    for (const DeadlineStep &step : GetParam().steps) {
        // Turns the absolute time into a relative advance. A deadline due on the way fires in
        // here, before the step's action: moving from 0 to 6000 records 5000, and only then does
        // the cancel run.
        clock.advance(origin + std::chrono::milliseconds(step.atMs) - clock.now());
        if (step.action == DeadlineStep::arm) {
            deadline.arm(5s, onElapse);
            EXPECT_TRUE(deadline.isArmed());
            EXPECT_FALSE(deadline.hasElapsed());
        } else if (step.action == DeadlineStep::cancel) {
            deadline.cancel();
            EXPECT_FALSE(deadline.isArmed());
        }
    }
    // Far longer than the 5 s of an arming, so a timer left over from an earlier arm would show
    // up. Arming at 0 and 3000 must give 8000 alone, not 5000 as well.
    clock.advance(60s);
    EXPECT_EQ(fired, GetParam().firesAtMs);
    EXPECT_EQ(deadline.isArmed(), GetParam().armedAtEnd);
    EXPECT_EQ(deadline.hasElapsed(), GetParam().elapsedAtEnd);
    EXPECT_EQ(clock.pendingSleeps(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, SoftDeadlineTimeline, ::testing::Values(
    DeadlineCase{"ArmOnce", {{DeadlineStep::arm, 0}, {DeadlineStep::none, 4999}}, {5000}, false, true},
    DeadlineCase{"RearmWithinTheDeadline", {{DeadlineStep::arm, 0}, {DeadlineStep::arm, 3000}}, {8000}, false, true},
    DeadlineCase{"CancelBeforeItFires", {{DeadlineStep::arm, 0}, {DeadlineStep::cancel, 4900}}, {}, false, false},
    DeadlineCase{"CancelAfterItFired", {{DeadlineStep::arm, 0}, {DeadlineStep::cancel, 6000}}, {5000}, false, true},
    DeadlineCase{"ArmAgainAfterItFired", {{DeadlineStep::arm, 0}, {DeadlineStep::arm, 7000}, {DeadlineStep::cancel, 9000}},
        {5000}, false, false},
    DeadlineCase{"CancelWhenNeverArmed", {{DeadlineStep::cancel, 100}}, {}, false, false}));

TEST(SoftDeadlineTest, StaysArmedUntilTheTimeIsUp)
{
    ManualClock clock;
    SoftDeadline deadline(clock);
    int calls = 0;
    deadline.arm([&] { ++calls; });
    clock.advance(AnalysisSLO::softDeadline - 1ms);
    EXPECT_TRUE(deadline.isArmed());
    EXPECT_EQ(calls, 0);
    clock.advance(1ms);
    EXPECT_EQ(calls, 1);
}

TEST(SoftDeadlineTest, ArmingAfterElapseResetsAtOnce)
{
    ManualClock clock;
    SoftDeadline deadline(clock);
    deadline.arm(1s, [] {});
    clock.advance(1s);
    ASSERT_TRUE(deadline.hasElapsed());
    deadline.arm(1s, [] {});
    EXPECT_FALSE(deadline.hasElapsed());
    EXPECT_TRUE(deadline.isArmed());
}

TEST(SoftDeadlineTest, DestroyedWhileArmedNeverCallsBack)
{
    ManualClock clock;
    int calls = 0;
    {
        SoftDeadline deadline(clock);
        deadline.arm(1s, [&] { ++calls; });
    }
    clock.advance(10s);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(clock.pendingSleeps(), 0u);
}

TEST(SoftDeadlineTest, CallbackMayRearmForAFreshRound)
{
    ManualClock clock;
    SoftDeadline deadline(clock);
    int calls = 0;
    // A named std::function, because the lambda has to refer to itself. It rearms on the first
    // call only, so the rounds end at 1 s and 3 s.
    std::function<void()> onElapse = [&] {
        if (++calls == 1)
            deadline.arm(2s, onElapse);
    };
    deadline.arm(1s, onElapse);
    clock.advance(1s);
    // Finishing the first round must not overwrite the state that the callback's own arm has just
    // set.
    EXPECT_TRUE(deadline.isArmed());
    EXPECT_FALSE(deadline.hasElapsed());
    clock.advance(2s);
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(deadline.hasElapsed());
}

} // namespace
} // namespace scryline
