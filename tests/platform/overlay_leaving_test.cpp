#include "platform/X11OverlayLeaving.h"

#include "base/Log.h"
#include "capture/CaptureWindowHiding.h"
#include "capture/ScreenCaptureService.h"
#include "platform/VisibleWindowHider.h"
#include "support/Async.h"
#include "support/FakeRepaintWatcher.h"
#include "support/FakeScreenGrabber.h"
#include "support/FakeScreenPermission.h"
#include "support/ManualClock.h"
#include "support/StartedTask.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QRasterWindow>

#include <functional>
#include <memory>

using namespace scryline;
using namespace std::chrono_literals;

namespace {

constexpr DisplayID display = 0x42;
constexpr Duration settleTime = CaptureWindowHiding::defaultSettleTime;
const QRect monitor(0, 0, 800, 600);
const QRect place(480, 420, 300, 160);
const QRgb ground = qRgb(255, 255, 255);

// A closed overlay handed to the leaving of our windows, over a hider whose places the
// test follows, and a screen the test draws: the overlay's dark panel still shows
// where it stood until its place is drawn anew.
struct ClosedOverlay {
    ClosedOverlay()
    {
        repaints->area = QRegion(place);
        grabber->monitors[display] = monitor;
        grabber->root = QImage(monitor.size(), QImage::Format_RGB32);
        grabber->root.fill(ground);
        for (int y = place.top(); y <= place.bottom(); ++y) {
            for (int x = place.left(); x <= place.right(); ++x)
                grabber->root.setPixel(x, y, qRgb(40, 40, 48));
        }
        overlay->setFlags(
            Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint);
        overlay->setGeometry(place);
        overlay->show();
    }

    bool leave()
    {
        const QPointer<QRasterWindow> window = overlay.get();
        return leaving.leave(
            *overlay,
            [this, window] {
                ++moves;
                movedAwayFirst = window && window->position() == CaptureWindowHiding::awayFromTheScreen(window->size())
                    && repaints->watchCount() == 1 && !repaints->last().gone;
            },
            [this, window] {
                ++goes;
                if (window)
                    window->hide();
            });
    }

    bool isLeaving() const { return windows->outOfSight()->isLeaving(overlay.get()); }
    bool standsAway() const { return !overlay->geometry().intersects(monitor); }

    test::ManualClock clock;
    std::shared_ptr<test::FakeRepaintWatcher> repaints = std::make_shared<test::FakeRepaintWatcher>();
    std::shared_ptr<VisibleWindowHider> windows = std::make_shared<VisibleWindowHider>(repaints, settleTime, clock);
    X11OverlayLeaving leaving{windows};
    std::shared_ptr<test::FakeScreenGrabber> grabber = std::make_shared<test::FakeScreenGrabber>();
    ScreenCaptureService service{std::make_shared<test::FakeScreenPermission>(), grabber, windows};
    LogRecorder log;
    std::unique_ptr<QRasterWindow> overlay = std::make_unique<QRasterWindow>();
    int moves = 0;
    bool movedAwayFirst = false;
    int goes = 0;
};

} // namespace

// A closed overlay leaves as every window of ours does: held as leaving in the record
// of our windows out of sight from the call on, moved beyond every monitor (its place
// followed from before the move, and told gone only once the server has it away). A
// capture that begins meanwhile waits for its place, paints over what is still not
// drawn at its deadline, and leaves the overlay to its leaving: it is still away and
// still leaving once the capture is over. It goes once its place is drawn.
TEST(OverlayLeaving, ACaptureWhileAClosedOverlayLeavesHoldsNoneOfItAndLeavesItAway)
{
    ClosedOverlay closed;
    ASSERT_TRUE(closed.leave());
    EXPECT_EQ(closed.moves, 1);
    EXPECT_TRUE(closed.movedAwayFirst) << "its place was told gone before the move, or followed after it";
    EXPECT_TRUE(closed.repaints->last().gone);
    EXPECT_EQ(closed.repaints->last().windows, std::vector<WId>{closed.overlay->winId()});
    EXPECT_TRUE(closed.isLeaving()) << "its leaving went round the record of our windows out of sight";
    EXPECT_TRUE(closed.standsAway());
    EXPECT_TRUE(closed.overlay->isVisible());

    const auto captured = test::startTask(closed.service.capture(display, false));
    test::drainPostedWork();
    EXPECT_FALSE(captured->done) << "the capture went ahead while the overlay's place showed it";
    closed.repaints->last().notDrawn = QRegion(place);
    closed.clock.advance(settleTime);
    test::drainPostedWork();
    ASSERT_TRUE(captured->done);
    ASSERT_TRUE(captured->value.has_value());
    QImage expected(monitor.size(), QImage::Format_RGB32);
    expected.fill(ground);
    EXPECT_EQ(captured->value->image, expected) << "the frame holds the overlay";
    EXPECT_TRUE(closed.windows->outOfSight()->takenByCapture().empty()) << "the capture took the overlay for its own";
    EXPECT_TRUE(closed.isLeaving());
    EXPECT_TRUE(closed.standsAway()) << "the capture brought the closed overlay back";
    EXPECT_EQ(closed.goes, 0);

    closed.repaints->repaint();
    test::drainPostedWork();
    EXPECT_EQ(closed.goes, 1);
    EXPECT_FALSE(closed.overlay->isVisible());
    EXPECT_FALSE(closed.windows->outOfSight()->isOutOfSight(closed.overlay.get()));
}

// A closed overlay never comes back: its leaving ends in its going, once, whatever
// happened to it meanwhile, and the record lets go of it then. Where its place cannot
// be followed nothing is done or held, and the caller hides it.
TEST(OverlayLeaving, AClosedOverlayGoesOnceWhateverHappensToItMeanwhile)
{
    const struct {
        const char *name;
        std::function<void(ClosedOverlay &)> meanwhile;
        std::function<void(ClosedOverlay &)> end;
    } cases[] = {
        {"its place drawn", nullptr, [](ClosedOverlay &c) { c.repaints->repaint(); }},
        {"its place no longer followed", nullptr, [](ClosedOverlay &c) { c.clock.advance(WindowDepartures::defaultMemory); }},
        {"put back in its place", [](ClosedOverlay &c) { c.overlay->setPosition(place.topLeft()); },
            [](ClosedOverlay &c) { c.repaints->repaint(); }},
        {"hidden", [](ClosedOverlay &c) { c.overlay->hide(); }, [](ClosedOverlay &c) { c.repaints->repaint(); }},
        {"deleted", [](ClosedOverlay &c) { c.overlay.reset(); }, [](ClosedOverlay &c) { c.repaints->repaint(); }},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.name);
        ClosedOverlay closed;
        ASSERT_TRUE(closed.leave());
        if (each.meanwhile)
            each.meanwhile(closed);
        EXPECT_EQ(closed.goes, 0);
        each.end(closed);
        test::drainPostedWork();
        EXPECT_EQ(closed.goes, 1);
        if (closed.overlay) {
            EXPECT_FALSE(closed.overlay->isVisible());
            EXPECT_FALSE(closed.windows->outOfSight()->isOutOfSight(closed.overlay.get()));
        }
        closed.clock.advance(WindowDepartures::defaultMemory);
        test::drainPostedWork();
        EXPECT_EQ(closed.goes, 1) << "gone twice";
    }

    ClosedOverlay unfollowed;
    unfollowed.repaints->available = false;
    EXPECT_FALSE(unfollowed.leave());
    EXPECT_EQ(unfollowed.moves, 0);
    EXPECT_FALSE(unfollowed.isLeaving());
    EXPECT_FALSE(unfollowed.windows->outOfSight()->isOutOfSight(unfollowed.overlay.get()));
    EXPECT_FALSE(unfollowed.standsAway());
    EXPECT_EQ(unfollowed.goes, 0);
}

