#include "platform/X11PopoverWindowing.h"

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

#include <QRasterWindow>

#include <algorithm>
#include <memory>
#include <optional>

using namespace scryline;
using namespace std::chrono_literals;

namespace {

constexpr DisplayID display = 0x42;
constexpr Duration settleTime = CaptureWindowHiding::defaultSettleTime;

} // namespace

// "Analyse this screen" withdraws the popover and then captures. Where the popover's
// place was not drawn again by the withdrawal's bound, the screen may still show the
// popover there (faded half out, or torn): the capture paints over what of its place
// is still not drawn, in the page's ground beyond it, and logs the run-out, as for
// the windows it takes away itself. Once that capture is over the place is forgotten.
TEST(PopoverWithdrawal, WhatIsNotDrawnOfThePopoversPlaceAtItsBoundIsPaintedOverByTheCapture)
{
    const QRect place(400, 30, 320, 120);
    const QRgb ground = qRgb(255, 255, 255);
    const struct {
        const char *name;
        bool drawnBeforeTheBound;
        QRect notDrawn;
        const char *logged;
    } cases[] = {
        {"drawn again before the bound", true, QRect(), nullptr},
        {"not drawn at the bound", false, place,
            "Capture wait for repaint ran out; paintedOverRects=1 paintedOverWidth=320 paintedOverHeight=120"},
        {"half drawn at the bound", false, QRect(400, 90, 320, 60),
            "Capture wait for repaint ran out; paintedOverRects=1 paintedOverWidth=320 paintedOverHeight=60"},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.name);
        test::ManualClock clock;
        auto repaints = std::make_shared<test::FakeRepaintWatcher>();
        repaints->area = QRegion(place);
        auto windows = std::make_shared<VisibleWindowHider>(nullptr, settleTime, clock);
        X11PopoverWindowing windowing(repaints, windows, settleTime, clock);
        // The screen: a page on a white ground, with the popover's dark panel still
        // showing where it stood.
        auto grabber = std::make_shared<test::FakeScreenGrabber>();
        grabber->monitors[display] = QRect(0, 0, 800, 600);
        grabber->root = QImage(800, 600, QImage::Format_RGB32);
        grabber->root.fill(ground);
        for (int x = 20; x < 780; x += 5)
            grabber->root.setPixel(x, 200, qRgb(0, 0, 0));
        for (int y = place.top(); y <= place.bottom(); ++y) {
            for (int x = place.left(); x <= place.right(); ++x)
                grabber->root.setPixel(x, y, qRgb(40, 40, 48));
        }
        ScreenCaptureService service(std::make_shared<test::FakeScreenPermission>(), grabber, windows);
        LogRecorder log;
        const auto ranOut = [&log] {
            const QStringList lines = log.messages(QStringLiteral("capture"));
            return QStringList(lines.filter(QStringLiteral("ran out")));
        };

        QRasterWindow popover;
        popover.setFlags(Qt::Tool | Qt::FramelessWindowHint);
        popover.setGeometry(place);
        popover.show();
        const auto withdrawn = test::startTask(windowing.withdraw(&popover, [&popover] { popover.hide(); }));
        ASSERT_EQ(repaints->watchCount(), 1u);
        repaints->last().notDrawn = QRegion(each.notDrawn);
        if (each.drawnBeforeTheBound)
            repaints->repaint();
        else
            clock.advance(settleTime);
        test::drainPostedWork();
        ASSERT_TRUE(withdrawn->done);
        EXPECT_FALSE(popover.isVisible());

        const CapturedScreen captured = test::runTask(service.capture(display, false));
        QImage expected = grabber->root.copy();
        for (int y = each.notDrawn.top(); y <= each.notDrawn.bottom(); ++y) {
            for (int x = each.notDrawn.left(); x <= each.notDrawn.right(); ++x)
                expected.setPixel(x, y, ground);
        }
        EXPECT_EQ(captured.image, expected);
        EXPECT_EQ(ranOut(), each.logged ? QStringList{QString::fromLatin1(each.logged)} : QStringList());

        log.clear();
        const CapturedScreen later = test::runTask(service.capture(display, false));
        EXPECT_EQ(later.image, grabber->root) << "painted over again after the capture that followed";
        EXPECT_TRUE(ranOut().isEmpty());
        EXPECT_TRUE(repaints->last().ended);
    }
}
