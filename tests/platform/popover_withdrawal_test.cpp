#include "platform/X11PopoverWindowing.h"

#include "base/Log.h"
#include "capture/CaptureWindowHiding.h"
#include "capture/ScreenCaptureService.h"
#include "menubar/MenuBarPopoverWindow.h"
#include "platform/VisibleWindowHider.h"
#include "platform/X11WindowLeaving.h"
#include "support/Async.h"
#include "support/FakeRepaintWatcher.h"
#include "support/FakeScreenGrabber.h"
#include "support/FakeScreenPermission.h"
#include "support/ManualClock.h"
#include "support/StartedTask.h"

#include <gtest/gtest.h>

#include <QRasterWindow>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

using namespace scryline;
using namespace std::chrono_literals;

namespace {

constexpr DisplayID display = 0x42;
constexpr Duration settleTime = CaptureWindowHiding::defaultSettleTime;
const QRect place(400, 30, 320, 120);
const QRgb ground = qRgb(255, 255, 255);

// The popover's window system over a hider of our windows whose places are followed
// by the test, and a screen the test draws.
struct Withdrawal {
    Withdrawal()
    {
        repaints->area = QRegion(place);
        grabber->monitors[display] = QRect(0, 0, 800, 600);
        grabber->root = page();
        // The popover's dark panel, still showing where it stood.
        for (int y = place.top(); y <= place.bottom(); ++y) {
            for (int x = place.left(); x <= place.right(); ++x)
                grabber->root.setPixel(x, y, qRgb(40, 40, 48));
        }
        popover.setFlags(Qt::Tool | Qt::FramelessWindowHint);
        popover.setGeometry(place);
        popover.show();
    }

    // A page on a white ground, as it shows without the popover.
    static QImage page()
    {
        QImage image(800, 600, QImage::Format_RGB32);
        image.fill(ground);
        for (int x = 20; x < 780; x += 5)
            image.setPixel(x, 200, qRgb(0, 0, 0));
        return image;
    }

    std::shared_ptr<test::StartedTask<test::Finished>> withdraw()
    {
        return test::startTask(windowing.withdraw(&popover, [this] {
            ++hides;
            popover.hide();
        }));
    }

    QStringList ranOut() const
    {
        return log.messages(QStringLiteral("capture")).filter(QStringLiteral("ran out"));
    }

    test::ManualClock clock;
    std::shared_ptr<test::FakeRepaintWatcher> repaints = std::make_shared<test::FakeRepaintWatcher>();
    std::shared_ptr<VisibleWindowHider> windows = std::make_shared<VisibleWindowHider>(repaints, settleTime, clock);
    X11PopoverWindowing windowing{windows};
    std::shared_ptr<test::FakeScreenGrabber> grabber = std::make_shared<test::FakeScreenGrabber>();
    ScreenCaptureService service{std::make_shared<test::FakeScreenPermission>(), grabber, windows};
    LogRecorder log;
    QRasterWindow popover;
    int hides = 0;
};

} // namespace

// "Analyse this screen" withdraws the popover and then captures, and the shortcut or
// the hot corner may start a capture while it withdraws: moved beyond every monitor,
// the popover may still show where it stood (fading, or torn) until the desktop has
// drawn its place anew. The capture waits for that place as for any our windows left,
// and paints over what of it is still not drawn at its deadline, in the page's ground
// beyond it, logging the run-out: the frame holds nothing of the popover. The popover
// is hidden once its place is drawn, or once it is no longer followed.
TEST(PopoverWithdrawal, ACaptureThatBeginsWhileThePopoverWithdrawsHoldsNoneOfIt)
{
    const struct {
        const char *name;
        bool drawnWhileTheCaptureWaits;
        QRect notDrawn;
        const char *logged;
    } cases[] = {
        {"drawn while the capture waits", true, QRect(), nullptr},
        {"not drawn at the capture's deadline", false, place,
            "Capture wait for repaint ran out; paintedOverRects=1 paintedOverWidth=320 paintedOverHeight=120"},
        {"half drawn at the capture's deadline", false, QRect(400, 90, 320, 60),
            "Capture wait for repaint ran out; paintedOverRects=1 paintedOverWidth=320 paintedOverHeight=60"},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.name);
        Withdrawal withdrawal;
        test::ManualClock &clock = withdrawal.clock;
        test::FakeRepaintWatcher &repaints = *withdrawal.repaints;

        const auto withdrawn = withdrawal.withdraw();
        ASSERT_EQ(repaints.watchCount(), 1u);
        EXPECT_EQ(repaints.at(0).windows, std::vector<WId>{withdrawal.popover.winId()});
        EXPECT_FALSE(withdrawal.popover.geometry().intersects(QRect(0, 0, 800, 600))) << "still on the screen";
        const auto captured = test::startTask(withdrawal.service.capture(display, false));
        test::drainPostedWork();
        EXPECT_FALSE(captured->done) << "the capture went ahead while the popover's place showed it";
        repaints.at(0).notDrawn = QRegion(each.notDrawn);
        if (each.drawnWhileTheCaptureWaits) {
            withdrawal.grabber->root = Withdrawal::page();
            repaints.repaint(0);
        } else {
            clock.advance(settleTime);
        }
        test::drainPostedWork();
        ASSERT_TRUE(captured->done);
        ASSERT_TRUE(captured->value.has_value());
        QImage expected = withdrawal.grabber->root.copy();
        for (int y = each.notDrawn.top(); y <= each.notDrawn.bottom(); ++y) {
            for (int x = each.notDrawn.left(); x <= each.notDrawn.right(); ++x)
                expected.setPixel(x, y, ground);
        }
        EXPECT_EQ(captured->value->image, expected) << "the frame holds the popover";
        EXPECT_EQ(withdrawal.ranOut(), each.logged ? QStringList{QString::fromLatin1(each.logged)} : QStringList());

        // Hidden once no capture need wait for its place any more.
        clock.advance(WindowDepartures::defaultMemory);
        test::drainPostedWork();
        EXPECT_TRUE(withdrawn->done);
        EXPECT_FALSE(withdrawal.popover.isVisible());
        EXPECT_EQ(withdrawal.hides, 1);

        withdrawal.log.clear();
        const CapturedScreen later = test::runTask(withdrawal.service.capture(display, false));
        EXPECT_EQ(later.image, withdrawal.grabber->root) << "painted over again after its place was forgotten";
        EXPECT_TRUE(withdrawal.ranOut().isEmpty());
        EXPECT_TRUE(repaints.at(0).ended);
    }
}

// The popover is hidden at once where its place cannot be followed, or where it was
// hidden before; otherwise once its place is drawn anew, by the withdrawal that took it
// away (the view asks for the withdrawal again as it starts the analysis), and not if
// it has been opened in its place again by then: it stays open. Opened anew, it is
// withdrawn anew.
TEST(PopoverWithdrawal, ThePopoverIsHiddenOnceItsPlaceIsDrawnUnlessItOpenedAgain)
{
    const struct {
        const char *name;
        bool followable;
        std::function<void(Withdrawal &)> before;
        std::function<void(Withdrawal &)> after;
        size_t watches;
        int hiddenAtOnce;
        bool openAtTheEnd;
    } cases[] = {
        {"withdrawn", true, nullptr, nullptr, 1, 0, false},
        {"withdrawn again while away", true, nullptr, [](Withdrawal &w) { w.withdraw(); }, 1, 0, false},
        {"opened in its place again", true, nullptr, [](Withdrawal &w) { w.popover.setPosition(place.topLeft()); }, 1, 0,
            true},
        // The first withdrawal is over: the second one hides it.
        {"opened anew and withdrawn again", true, nullptr,
            [](Withdrawal &w) {
                w.windowing.popoverWillOpen();
                w.popover.setPosition(place.topLeft());
                w.withdraw();
            },
            2, 0, false},
        {"a place that cannot be followed", false, nullptr, nullptr, 0, 1, false},
        {"hidden before", true, [](Withdrawal &w) { w.popover.hide(); }, nullptr, 0, 1, false},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.name);
        Withdrawal withdrawal;
        withdrawal.repaints->available = each.followable;
        if (each.before)
            each.before(withdrawal);
        const size_t watches = withdrawal.repaints->watchCount();
        const auto withdrawn = withdrawal.withdraw();
        if (each.after)
            each.after(withdrawal);
        EXPECT_TRUE(withdrawn->done);
        EXPECT_EQ(withdrawal.repaints->watchCount() - watches, each.watches);
        EXPECT_EQ(withdrawal.hides, each.hiddenAtOnce);
        if (each.watches > 0)
            withdrawal.repaints->repaint();
        test::drainPostedWork();
        EXPECT_EQ(withdrawal.popover.isVisible(), each.openAtTheEnd);
        EXPECT_EQ(withdrawal.hides, each.openAtTheEnd ? 0 : 1);
    }
}

// The popover's window asks the window system whether it is leaving, and a withdrawal
// is a leaving there: while withdrawn it is closed for its owner, and a close of its
// own meanwhile (its keys, the toolkit) leaves it to the withdrawal, which hides it
// once its place is drawn anew. Its owner hears of the close once.
TEST(PopoverWithdrawal, ThePopoverIsLeavingWhileItIsWithdrawn)
{
    test::ManualClock clock;
    const auto repaints = std::make_shared<test::FakeRepaintWatcher>();
    repaints->area = QRegion(place);
    const auto windows = std::make_shared<VisibleWindowHider>(repaints, settleTime, clock);
    X11PopoverWindowing windowing{windows};
    auto *content = new QWidget;
    content->setFixedSize(place.size());
    MenuBarPopoverWindow popover(content);
    popover.setLeaving(std::make_shared<X11WindowLeaving>(windows, repaints));
    int closes = 0;
    QObject::connect(&popover, &MenuBarPopoverWindow::closed, [&closes] { ++closes; });
    popover.popUp(place);
    ASSERT_TRUE(popover.isVisible());
    ASSERT_FALSE(popover.isLeaving());

    const auto withdrawn = test::startTask(windowing.withdraw(popover.windowHandle(), [&popover] { popover.close(); }));
    EXPECT_TRUE(withdrawn->done);
    EXPECT_TRUE(popover.isVisible());
    EXPECT_TRUE(windows->outOfSight()->isWithdrawn(popover.windowHandle()));
    EXPECT_TRUE(popover.isLeaving());
    popover.close();
    EXPECT_TRUE(popover.isVisible()) << "hidden before its place was drawn";
    EXPECT_EQ(closes, 1);

    repaints->repaint();
    test::drainPostedWork();
    EXPECT_FALSE(popover.isVisible());
    EXPECT_FALSE(popover.isLeaving());
    EXPECT_FALSE(windows->outOfSight()->isOutOfSight(popover.windowHandle()));
    EXPECT_EQ(closes, 1);
}
