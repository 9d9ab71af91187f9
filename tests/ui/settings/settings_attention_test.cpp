// The readiness attention pulse on a manual clock.

#include "support/ManualClock.h"
#include "ui/settings/SettingsAttention.h"

#include <gtest/gtest.h>

#include <vector>

using namespace scryline;
using namespace std::chrono_literals;

namespace {

// Every change of the highlight, with the time it happened and whether it was animated.
struct Trace {
    struct Change {
        std::chrono::milliseconds at;
        bool highlighted;
        bool animated;
    };
    std::vector<Change> changes;
};

// Records each flip of the highlight against a clock that the test moves by hand. clock and
// reduceMotion stand before attention because its initialiser uses both. The lambdas hold this, so
// a Fixture has to stay where it was built.
struct Fixture {
    test::ManualClock clock;
    bool reduceMotion = false;
    SettingsAttention attention{clock, [this] { return reduceMotion; }};
    Trace trace;
    Clock::Instant start = clock.now();
    bool last = false;

    Fixture()
    {
        // The signal may arrive without the highlight having flipped; comparing with last drops
        // those arrivals, so the trace holds transitions only.
        QObject::connect(&attention, &SettingsAttention::changed, [this] {
            if (attention.isHighlighted() == last)
                return;
            last = attention.isHighlighted();
            trace.changes.push_back({std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - start), last,
                                     attention.lastAnimation().has_value()});
        });
    }
    // A distance that is no multiple of 10 ms runs on to the next one: 25 ms would move the clock
    // by 30.
    void advance(std::chrono::milliseconds by)
    {
        // One step at a time, so that each sleep starts at the time it was asked for.
        for (auto done = 0ms; done < by; done += 10ms)
            clock.advance(10ms);
    }
    // Leaves out the animated flag, so that a test can compare times and states with a short table
    // and check the animation separately.
    std::vector<std::pair<int, bool>> timeline() const
    {
        std::vector<std::pair<int, bool>> result;
        for (const auto &change : trace.changes)
            result.emplace_back(int(change.at.count()), change.highlighted);
        return result;
    }
};

TEST(SettingsAttention, ReadinessLeadsToTheControlThatFixesIt)
{
    struct Case {
        ReadinessState readiness;
        std::optional<SettingsAttentionTarget> target;
        SettingsDestination tab;
    };
    const Case cases[] = {
        {ReadinessState::checking, SettingsAttentionTarget::serviceConnection, SettingsDestination::general},
        {ReadinessState::ready, std::nullopt, SettingsDestination::general},
        {ReadinessState::needsPermission, SettingsAttentionTarget::screenRecording, SettingsDestination::general},
        {ReadinessState::needsService, SettingsAttentionTarget::serviceConnection, SettingsDestination::general},
        {ReadinessState::invalidSettings, SettingsAttentionTarget::customPrompt, SettingsDestination::capture},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(attentionTarget(c.readiness), c.target) << int(c.readiness);
        // ready has nothing to fix and so no target; its tab in the table is a filler that is not
        // compared.
        if (c.target) {
            EXPECT_EQ(destinationOf(*c.target), c.tab) << int(c.readiness);
        }
    }
}

TEST(SettingsAttention, PulsesThreeTimesAfterTheLeadInThenForgetsTheTarget)
{
    Fixture f;
    f.attention.start(SettingsAttentionTarget::screenRecording);
    EXPECT_EQ(f.attention.target(), SettingsAttentionTarget::screenRecording);
    EXPECT_FALSE(f.attention.isHighlighted());
    f.advance(1400ms);
    // A lead-in of 180 ms, then three pulses of 220 ms with 160 ms between them: 180 + 220 = 400,
    // 400 + 160 = 560, and so on up to 1160. The 1400 ms above therefore cover the whole sequence.
    const std::vector<std::pair<int, bool>> expected = {{180, true}, {400, false}, {560, true},
                                                        {780, false}, {940, true}, {1160, false}};
    EXPECT_EQ(f.timeline(), expected);
    for (const auto &change : f.trace.changes)
        EXPECT_TRUE(change.animated);
    EXPECT_FALSE(f.attention.isHighlighted());
    EXPECT_EQ(f.attention.target(), std::nullopt);
    EXPECT_FALSE(f.attention.isRunning());
}

TEST(SettingsAttention, ReduceMotionIsReadWhenTheLeadInEnds)
{
    Fixture f;
    f.attention.start(SettingsAttentionTarget::serviceConnection);
    f.advance(100ms);
    f.reduceMotion = true; // switched on during the lead-in: counts for this press
    f.advance(1400ms);
    // The switch at 100 ms falls inside the 180 ms lead-in. One steady highlight of 1140 ms then
    // replaces the three pulses, from 180 to 1320, and neither end of it is animated.
    const std::vector<std::pair<int, bool>> expected = {{180, true}, {1320, false}};
    EXPECT_EQ(f.timeline(), expected);
    for (const auto &change : f.trace.changes)
        EXPECT_FALSE(change.animated);
    EXPECT_EQ(f.attention.target(), std::nullopt);
}

TEST(SettingsAttention, CancellingLeavesTheHighlightOffAndTheTargetInPlace)
{
    for (const auto cancelAt : {100ms, 250ms, 450ms}) { // lead-in, on-phase, off-phase
        Fixture f;
        f.attention.start(SettingsAttentionTarget::screenRecording);
        f.advance(cancelAt);
        f.attention.cancel();
        EXPECT_FALSE(f.attention.isHighlighted()) << cancelAt.count();
        // Counted after cancel(), so the switch-off that a cancel at 250 ms causes is already
        // included. The 2000 ms that follow outlast a full sequence of 1160 ms, so a step left
        // pending would have come due.
        const size_t changes = f.trace.changes.size();
        f.advance(2000ms);
        EXPECT_EQ(f.trace.changes.size(), changes) << "nothing moves after the cancel at " << cancelAt.count();
        EXPECT_EQ(f.attention.target(), SettingsAttentionTarget::screenRecording) << cancelAt.count();
        EXPECT_FALSE(f.attention.isHighlighted());
    }
}

TEST(SettingsAttention, APressDuringAPulseStartsAFreshSequenceTheOldOneCannotDisturb)
{
    Fixture f;
    f.attention.start(SettingsAttentionTarget::screenRecording);
    f.advance(250ms); // first pulse on
    ASSERT_TRUE(f.attention.isHighlighted());
    // Empties the trace and moves its zero to the second press. last stays true, so the switch-off
    // made by start() counts as a change and appears as {0, false}.
    f.trace.changes.clear();
    f.start = f.clock.now();
    f.attention.start(SettingsAttentionTarget::serviceConnection);
    EXPECT_FALSE(f.attention.isHighlighted()); // off at once
    f.advance(1400ms);
    const std::vector<std::pair<int, bool>> expected = {{0, false}, {180, true}, {400, false}, {560, true},
                                                        {780, false}, {940, true}, {1160, false}};
    EXPECT_EQ(f.timeline(), expected);
    EXPECT_EQ(f.attention.target(), std::nullopt);
}

TEST(SettingsAttention, ARingFollowsOnlyItsOwnTarget)
{
    Fixture f;
    bool screen = false;
    bool service = false;
    QObject::connect(&f.attention, &SettingsAttention::changed, [&] {
        // Both answers are taken at each signal. At 200 ms the first pulse, from 180 to 400, is
        // on, so a ring that ignored the target would show up in screen as well.
        screen = f.attention.highlights(SettingsAttentionTarget::screenRecording);
        service = f.attention.highlights(SettingsAttentionTarget::serviceConnection);
    });
    f.attention.start(SettingsAttentionTarget::serviceConnection);
    f.advance(200ms);
    EXPECT_TRUE(service);
    EXPECT_FALSE(screen);
}

} // namespace
