#include "platform/ClipboardChangeCounter.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using namespace scryline;

namespace {

// What reaches the counter, each with whether we hold the selection at that moment.
// A clear of ours either reaches the server (the selection had an owner: the toolkit
// reports it at once and again later) or finds nothing to clear.
enum class Step { OurWrite, OurClear, OurClearOfNothing, ReadOwning, ReadLost, NoticeOwning, NoticeLost };

// Each sequence ends with a read; `expected` is what that read returns.
struct Sequence {
    std::string name;
    std::vector<Step> steps;
    int expected;
};

void PrintTo(const Sequence &sequence, std::ostream *out) { *out << sequence.name; }

int run(const std::vector<Step> &steps)
{
    ClipboardChangeCounter counter;
    int read = -1;
    for (Step step : steps) {
        switch (step) {
        case Step::OurWrite: counter.ownWrite(true); break;
        case Step::OurClear: counter.ownClear(true); break;
        case Step::OurClearOfNothing: counter.ownClear(false); break;
        case Step::ReadOwning: read = counter.count(true); break;
        case Step::ReadLost: read = counter.count(false); break;
        case Step::NoticeOwning: counter.foreignNotice(true); break;
        case Step::NoticeLost: counter.foreignNotice(false); break;
        }
    }
    return read;
}

class ClipboardChangeCounterTest : public ::testing::TestWithParam<Sequence> {};

TEST_P(ClipboardChangeCounterTest, CountsEachChangeOnce)
{
    EXPECT_EQ(run(GetParam().steps), GetParam().expected);
}

using enum Step;
INSTANTIATE_TEST_SUITE_P(Orders, ClipboardChangeCounterTest,
    ::testing::Values(
        // Another client's copy after ours: its notice in the same turn as the loss…
        Sequence{"notice_with_the_loss", {OurWrite, NoticeLost, ReadLost}, 2},
        // …or a read between the loss and the notice, as on a busy machine.
        Sequence{"read_before_the_notice", {OurWrite, ReadLost, NoticeLost, ReadLost}, 2},
        Sequence{"reads_on_both_sides", {OurWrite, ReadOwning, ReadLost, ReadLost, NoticeLost, ReadLost}, 2},
        // We wrote again before the late notice came: the toolkit drops it, as its
        // change is older than our write.
        Sequence{"our_write_before_the_late_notice", {OurWrite, ReadLost, OurWrite, ReadOwning}, 3},
        // …so the next copies by others each count: five changes, five counted.
        Sequence{"foreign_copies_after_a_dropped_notice",
            {OurWrite, ReadLost, OurWrite, NoticeLost, ReadLost, NoticeLost, ReadLost}, 5},
        Sequence{"foreign_copy_seen_lost_after_a_dropped_notice",
            {OurWrite, ReadLost, OurWrite, ReadLost, NoticeLost, NoticeLost, ReadLost}, 5},
        // Our clear after a loss counted ahead: the loss's notice and the clear's own.
        Sequence{"our_clear_before_the_late_notice", {OurWrite, ReadLost, OurClear, NoticeLost, ReadLost}, 3},
        Sequence{"our_clear_and_both_late_notices", {OurWrite, ReadLost, OurClear, NoticeLost, NoticeLost, ReadLost}, 3},
        Sequence{"a_foreign_copy_after_our_clear_and_both_late_notices",
            {OurWrite, ReadLost, OurClear, NoticeLost, NoticeLost, NoticeLost, ReadLost}, 4},
        // The toolkit reports our clear once more, later, as it would another client's.
        Sequence{"our_clear_reported_late", {OurWrite, OurClear, NoticeLost, ReadLost}, 2},
        Sequence{"a_foreign_copy_after_our_clear_reported_late", {OurWrite, OurClear, NoticeLost, NoticeLost, ReadLost}, 3},
        // A write right after the clear (a copy of ours) makes the toolkit drop that notice.
        Sequence{"our_copy_after_a_clear", {OurWrite, OurClear, OurWrite, OurWrite, NoticeLost, ReadLost}, 5},
        // A further copy by another client after the first was counted ahead.
        Sequence{"two_foreign_copies", {OurWrite, ReadLost, NoticeLost, NoticeLost, ReadLost}, 3},
        // Copies by others while we hold nothing count one each.
        Sequence{"foreign_copies_after_our_clear", {OurClearOfNothing, NoticeLost, NoticeLost, ReadLost}, 3},
        // A notice while our last write still holds the selection is not a change.
        Sequence{"notice_while_ours", {OurWrite, NoticeOwning, ReadOwning}, 1},
        Sequence{"our_three_writes", {OurClear, OurWrite, OurWrite, ReadOwning}, 3}),
    [](const auto &sequence) { return sequence.param.name; });

} // namespace
