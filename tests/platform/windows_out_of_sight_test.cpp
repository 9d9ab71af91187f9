#include "platform/X11WindowsOutOfSight.h"

#include <gtest/gtest.h>

#include <QWindow>

#include <memory>
#include <optional>

// The one record of our windows out of sight while mapped, and why: a capture's taking
// away, a leaving by the owner's hand, or both, each coming back as it stood before the
// first of them.

using namespace scryline;

namespace {

constexpr xcb_window_t frameId = 0x400007;
const QPoint stood(120, 80);

// `window`'s frame shaped to nothing, as a capture or a leaving takes it away, with the
// `opacity` the frame had before.
X11OutOfSight framedAway(QWindow &window, std::optional<uint32_t> opacity = std::nullopt, QPoint position = stood)
{
    X11OutOfSight each{&window, position, frameId};
    each.shapedAway = true;
    each.opacity = opacity;
    each.stillShown = [] { return false; };
    return each;
}

// A popup moved beyond every monitor.
X11OutOfSight popupAway(QWindow &window, QPoint position = stood)
{
    return {&window, position};
}

class WindowsOutOfSightTest : public ::testing::Test {
protected:
    X11WindowsOutOfSight record;
    QWindow window;
    QWindow other;
};

} // namespace

// A capture takes windows away and brings back, once it is over, every one that nothing
// else holds, oldest first, as it stood.
TEST_F(WindowsOutOfSightTest, ACaptureBringsBackWhatItTookAwayOnceItIsOver)
{
    const quint64 first = record.takeForCapture(framedAway(window, 0xc0000000u));
    const quint64 second = record.takeForCapture(popupAway(other, QPoint(5, 5)));
    EXPECT_NE(first, second);
    EXPECT_TRUE(record.isTakenByCapture(&window));
    EXPECT_TRUE(record.isOutOfSight(&other));
    EXPECT_FALSE(record.isLeaving(&window));
    EXPECT_FALSE(record.leavesInPlace(&window));
    ASSERT_NE(record.takenByCapture(first), nullptr);
    EXPECT_EQ(record.takenByCapture(first)->window, &window);
    EXPECT_EQ(record.takenByCapture().size(), 2u);

    const std::vector<X11OutOfSight> back = record.captureOver();
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].window, &window);
    EXPECT_EQ(back[0].opacity, 0xc0000000u);
    EXPECT_EQ(back[0].position, stood);
    EXPECT_EQ(back[1].window, &other);
    EXPECT_FALSE(record.isOutOfSight(&window));
    EXPECT_FALSE(record.isOutOfSight(&other));
    EXPECT_EQ(record.takenByCapture(first), nullptr);
    EXPECT_TRUE(record.captureOver().empty());
}

// A window that a capture took away and that then begins to leave keeps what it had
// before the capture (its place, its opacity, the look it had while whole), not what
// the capture left it with; the capture leaves it to the leaving, and it comes back as
// it stood once neither holds it: where it stays after the capture, at its staying,
// where it stays while the capture holds it, with the capture's end.
TEST_F(WindowsOutOfSightTest, AWindowThatLeavesWhileACaptureHoldsItComesBackAsItStoodBeforeTheCapture)
{
    for (const bool staysWhileCaptured : {false, true}) {
        SCOPED_TRACE(staysWhileCaptured ? "stays while the capture holds it" : "stays after the capture");
        X11WindowsOutOfSight windows;
        bool lookedAtWhole = false;
        X11OutOfSight captured = framedAway(window);
        captured.stillShown = [&lookedAtWhole] { return lookedAtWhole = true; };
        windows.takeForCapture(std::move(captured));
        // What a leaving would read from the window now: shaped to nothing, at none.
        const quint64 leaving = windows.beginLeaving({&window, QPoint(-900, -900), frameId});
        EXPECT_TRUE(windows.isLeaving(&window));
        EXPECT_TRUE(windows.isTakenByCapture(&window));
        EXPECT_TRUE(windows.leavesInPlace(&window));
        EXPECT_EQ(windows.leavingOf(&window), leaving);
        const X11OutOfSight *held = windows.leaving(leaving);
        ASSERT_NE(held, nullptr);
        EXPECT_TRUE(held->shapedAway) << "to be shaped again, its opacity read as none";
        EXPECT_EQ(held->opacity, std::nullopt);
        EXPECT_EQ(held->position, stood);
        ASSERT_TRUE(held->stillShown);
        held->stillShown();
        EXPECT_TRUE(lookedAtWhole);

        std::optional<X11OutOfSight> back;
        if (staysWhileCaptured) {
            EXPECT_EQ(windows.endLeaving(leaving), std::nullopt) << "back while the capture holds it";
            EXPECT_TRUE(windows.isTakenByCapture(&window));
            EXPECT_FALSE(windows.isLeaving(&window));
            std::vector<X11OutOfSight> all = windows.captureOver();
            ASSERT_EQ(all.size(), 1u);
            back = std::move(all.front());
        } else {
            EXPECT_TRUE(windows.captureOver().empty()) << "brought back by the capture while it leaves";
            EXPECT_TRUE(windows.isLeaving(&window));
            EXPECT_FALSE(windows.isTakenByCapture(&window));
            back = windows.endLeaving(leaving);
        }
        ASSERT_TRUE(back);
        EXPECT_EQ(back->window, &window);
        EXPECT_EQ(back->opacity, std::nullopt);
        EXPECT_EQ(back->position, stood);
        EXPECT_FALSE(windows.isOutOfSight(&window));
    }
}

// Each taking away goes by its own serial: a leaving that ended, or that a new one
// replaced, is no longer found by its serial, and ending it again touches nothing; a
// capture that lets go of a window early brings back only one that is not leaving.
TEST_F(WindowsOutOfSightTest, EachTakingAwayGoesByItsOwnSerial)
{
    const quint64 first = record.beginLeaving(popupAway(window));
    const quint64 second = record.beginLeaving(popupAway(window));
    EXPECT_NE(first, second);
    EXPECT_EQ(record.leaving(first), nullptr);
    EXPECT_EQ(record.endLeaving(first), std::nullopt);
    EXPECT_TRUE(record.isLeaving(&window));
    ASSERT_TRUE(record.endLeaving(second));
    EXPECT_FALSE(record.isOutOfSight(&window));
    EXPECT_EQ(record.endLeaving(second), std::nullopt);

    const quint64 captured = record.takeForCapture(framedAway(window));
    const quint64 capturedOther = record.takeForCapture(framedAway(other));
    const quint64 leaving = record.beginLeaving(popupAway(other));
    EXPECT_EQ(record.takenByCapture(leaving), nullptr);
    EXPECT_EQ(record.leaving(captured), nullptr);
    ASSERT_TRUE(record.bringBackFromCapture(captured));
    EXPECT_FALSE(record.isOutOfSight(&window));
    EXPECT_EQ(record.bringBackFromCapture(capturedOther), std::nullopt) << "brought back while it leaves";
    EXPECT_FALSE(record.isTakenByCapture(&other));
    EXPECT_TRUE(record.isLeaving(&other));
    EXPECT_TRUE(record.captureOver().empty());
}

// A window leaves in its place only where its frame is shaped to nothing: a popup
// leaves beyond every monitor, and a window a capture took away is not leaving.
TEST_F(WindowsOutOfSightTest, OnlyAFramedWindowLeavesInItsPlace)
{
    record.beginLeaving({&window, stood, frameId});
    record.beginLeaving({&other, stood, XCB_NONE});
    EXPECT_TRUE(record.leavesInPlace(&window));
    EXPECT_FALSE(record.leavesInPlace(&other));
    EXPECT_TRUE(record.isLeaving(&other));
    QWindow third;
    record.takeForCapture(framedAway(third));
    EXPECT_FALSE(record.leavesInPlace(&third));
    EXPECT_FALSE(record.leavesInPlace(nullptr));
    EXPECT_FALSE(record.isOutOfSight(nullptr));
}

// A window deleted while out of sight answers nothing more: a new window is not taken
// for it, and what is held for it comes back as a window that is gone.
TEST_F(WindowsOutOfSightTest, AWindowDeletedWhileOutOfSightIsNotTakenForAnother)
{
    auto doomed = std::make_unique<QWindow>();
    const quint64 leaving = record.beginLeaving({doomed.get(), stood, frameId});
    doomed.reset();
    EXPECT_FALSE(record.isOutOfSight(nullptr));
    EXPECT_FALSE(record.isLeaving(&window));
    const std::optional<X11OutOfSight> back = record.endLeaving(leaving);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->window, nullptr);
}

// The popover opening anew ends the withdrawals under way, and only those: a window
// hidden through its own leaving still leaves, and a withdrawn window that a capture
// holds too stays held for the capture.
TEST_F(WindowsOutOfSightTest, EndingTheWithdrawalsLeavesEveryOtherLeavingAndCaptureAsItIs)
{
    X11OutOfSight withdrawn = popupAway(window);
    withdrawn.leavingKind = X11LeavingKind::withdrawal;
    const quint64 withdrawal = record.beginLeaving(std::move(withdrawn));
    record.beginLeaving(popupAway(other));
    QWindow captured;
    record.takeForCapture(popupAway(captured));
    X11OutOfSight alsoWithdrawn = popupAway(captured);
    alsoWithdrawn.leavingKind = X11LeavingKind::withdrawal;
    record.beginLeaving(std::move(alsoWithdrawn));
    EXPECT_TRUE(record.isWithdrawn(&window));
    EXPECT_TRUE(record.isLeaving(&window));
    EXPECT_FALSE(record.isWithdrawn(&other));

    record.endWithdrawals();
    EXPECT_FALSE(record.isOutOfSight(&window));
    EXPECT_EQ(record.leaving(withdrawal), nullptr);
    EXPECT_TRUE(record.isLeaving(&other));
    EXPECT_FALSE(record.isWithdrawn(&captured));
    EXPECT_TRUE(record.isTakenByCapture(&captured));
}
