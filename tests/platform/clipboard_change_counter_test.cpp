#include "platform/ClipboardChangeCounter.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using namespace scryline;

namespace {

// What reaches the counter, each with whether we hold the selection at that moment.
enum class Step { OurWrite, OurClear, ReadOwning, ReadLost, NoticeOwning, NoticeLost };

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
        case Step::OurWrite: counter.ownChange(true); break;
        case Step::OurClear: counter.ownChange(false); break;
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
        // We wrote again before the late notice came.
        Sequence{"our_write_before_the_late_notice", {OurWrite, ReadLost, OurWrite, NoticeOwning, ReadOwning}, 3},
        Sequence{"our_clear_before_the_late_notice", {OurWrite, ReadLost, OurClear, NoticeLost, ReadLost}, 3},
        // A further copy by another client after the first was counted ahead.
        Sequence{"two_foreign_copies", {OurWrite, ReadLost, NoticeLost, NoticeLost, ReadLost}, 3},
        // Copies by others while we hold nothing count one each.
        Sequence{"foreign_copies_after_our_clear", {OurClear, NoticeLost, NoticeLost, ReadLost}, 3},
        // A notice while our last write still holds the selection is not a change.
        Sequence{"notice_while_ours", {OurWrite, NoticeOwning, ReadOwning}, 1},
        Sequence{"our_three_writes", {OurClear, OurWrite, OurWrite, ReadOwning}, 3}),
    [](const auto &sequence) { return sequence.param.name; });

} // namespace
