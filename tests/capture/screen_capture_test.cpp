#include "base/Log.h"
#include "capture/ScreenCaptureService.h"
#include "model/ScrylineError.h"
#include "support/Async.h"
#include "support/FakeScreenGrabber.h"
#include "support/FakeScreenPermission.h"
#include "support/FakeWindowHider.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>

using namespace scryline;
using Line = LogRecorder::Line;

namespace {

constexpr DisplayID display = 0x42;

// A root of 1600 × 1000 device pixels whose every pixel tells its own position, and
// one monitor with an offset origin.
class CaptureServiceTest : public ::testing::Test {
protected:
    CaptureServiceTest()
    {
        grabber->root = QImage(1600, 1000, QImage::Format_RGB32);
        for (int y = 0; y < 1000; ++y) {
            for (int x = 0; x < 1600; ++x)
                grabber->root.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 16 + y / 256));
        }
        grabber->monitors[display] = QRect(800, 200, 640, 480);
        grabber->duringGrab = [this] { events << QStringLiteral("grab"); };
    }

    ScreenCaptureService service()
    {
        return ScreenCaptureService(permission, grabber, hider);
    }

    CapturedScreen capture(bool crop)
    {
        ScreenCaptureService capturing = service();
        return test::runTask(capturing.capture(display, crop));
    }

    ScrylineError::Kind failureOf(DisplayID displayID)
    {
        ScreenCaptureService capturing = service();
        try {
            test::runTask(capturing.capture(displayID, true));
        } catch (const ScrylineError &error) {
            return error.kind();
        }
        ADD_FAILURE() << "the capture succeeded";
        return ScrylineError::Kind::server;
    }

    static Line captureLine(LogLevel level, const QString &message) { return {QStringLiteral("capture"), level, message}; }

    std::shared_ptr<test::FakeScreenPermission> permission = std::make_shared<test::FakeScreenPermission>();
    std::shared_ptr<test::FakeScreenGrabber> grabber = std::make_shared<test::FakeScreenGrabber>();
    QStringList events;
    std::shared_ptr<test::FakeWindowHider> hider = std::make_shared<test::FakeWindowHider>(events);
    LogRecorder log;
};

} // namespace

TEST_F(CaptureServiceTest, ReadsTheMonitorsPixelsWithOurWindowsHidden)
{
    const CapturedScreen captured = capture(false);

    EXPECT_EQ(captured.image, grabber->root.copy(800, 200, 640, 480));
    EXPECT_EQ(captured.pointPixelScale, 1.0);
    EXPECT_EQ(captured.contentRect, QRectF(0, 0, 640, 480));
    EXPECT_EQ(captured.displayID, display);
    EXPECT_EQ(events, (QStringList{"hide", "grab", "show"}));
    EXPECT_EQ(log.lines(), (std::vector<Line>{
                               captureLine(LogLevel::Default, "Capture requested; display=66 cropToVisibleFrame=false"),
                               captureLine(LogLevel::Debug, "Capture configured; scale=1.000000 pixelWidth=640 pixelHeight=480 cropped=false"),
                               captureLine(LogLevel::Debug, "Capture produced an image; pixelWidth=640 pixelHeight=480"),
                           }));
}

// Where the wait for the desktop to draw again what our windows covered ran out, what
// may still show of them is painted over in the ground around it, and the log says so.
TEST_F(CaptureServiceTest, WhatTheWaitLeftNotDrawnAgainIsPaintedOverInTheGroundAround)
{
    // A page on a white ground under an answer of ours (magenta) not drawn over yet;
    // the monitor is 640 × 480 at (800, 200) of the root.
    const QRgb ground = qRgb(255, 255, 255);
    grabber->root.fill(ground);
    for (int x = 820; x < 1400; x += 6)
        grabber->root.setPixel(x, 260, qRgb(0, 0, 0)); // a line of the page
    const QRect answer(900, 300, 100, 50);
    for (int y = answer.top(); y <= answer.bottom(); ++y) {
        for (int x = answer.left(); x <= answer.right(); x += 2)
            grabber->root.setPixel(x, y, qRgb(255, 0, 255));
    }
    struct Case {
        const char *name;
        QRegion notDrawn;
        QRect paintedInFrame;
        const char *logged;
    };
    const Case cases[] = {
        {"within the frame", QRegion(answer), answer.translated(-800, -200),
            "Capture wait for repaint ran out; paintedOverRects=1 paintedOverWidth=100 paintedOverHeight=50"},
        {"reaching out of the frame", QRegion(QRect(700, 300, 300, 50)), QRect(0, 100, 200, 50),
            "Capture wait for repaint ran out; paintedOverRects=1 paintedOverWidth=200 paintedOverHeight=50"},
        {"on another monitor", QRegion(QRect(0, 0, 300, 100)), QRect(),
            "Capture wait for repaint ran out; paintedOverRects=0 paintedOverWidth=0 paintedOverHeight=0"},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        log.clear();
        hider->notDrawn = each.notDrawn;
        const CapturedScreen captured = capture(false);

        QImage expected = grabber->root.copy(800, 200, 640, 480);
        for (int y = each.paintedInFrame.top(); y <= each.paintedInFrame.bottom(); ++y) {
            for (int x = each.paintedInFrame.left(); x <= each.paintedInFrame.right(); ++x)
                expected.setPixel(x, y, ground);
        }
        EXPECT_EQ(captured.image, expected);
        EXPECT_TRUE(std::ranges::count(log.lines(), captureLine(LogLevel::Default, each.logged)) == 1);
    }
}

// What is painted over takes the ground from beyond where our windows stood: inside
// their place the frame may still show them (a program below that keeps no background
// and has not drawn yet), and their own dark ground round what is not drawn again
// must not become the colour of the patch. Each place takes the ground around it: our
// icon's the tray panel's, our answer's the page's.
TEST_F(CaptureServiceTest, WhatIsPaintedOverTakesTheGroundBeyondOurWindows)
{
    // The monitor (640 × 480 at (800, 200) of the root): a dark tray panel along its
    // top with our icon, below it a page on a cream ground with a line of text, and
    // our answer (its dark ground) still showing where it stood.
    const QRgb page = qRgb(244, 241, 232);
    const QRgb panel = qRgb(60, 63, 65);
    const QRgb ours = qRgb(24, 24, 24);
    grabber->root.fill(page);
    const QRect panelPlace(800, 200, 640, 24);
    const QRect icon(1400, 201, 22, 22);
    const QRect answer(900, 300, 200, 100);
    const auto fill = [this](const QRect &rect, QRgb colour) {
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x)
                grabber->root.setPixel(x, y, colour);
        }
    };
    fill(panelPlace, panel);
    fill(icon, qRgb(220, 40, 40));
    fill(answer, ours);
    for (int x = 820; x < 1400; x += 6)
        grabber->root.setPixel(x, 260, qRgb(0, 0, 0));
    // The answer's edge counts as drawn again; what it holds is still ours.
    const QRect answerNotDrawn = answer.adjusted(2, 2, -2, -2);
    hider->notDrawn = QRegion(icon) + QRegion(answerNotDrawn);
    hider->area = QRegion(icon) + QRegion(answer) + QRegion(100, 100, 300, 200);

    const CapturedScreen captured = capture(false);

    QImage expected = grabber->root.copy(800, 200, 640, 480);
    for (const auto &[rect, ground] : {std::pair{icon, panel}, std::pair{answerNotDrawn, page}}) {
        const QRect inFrame = rect.translated(-800, -200);
        for (int y = inFrame.top(); y <= inFrame.bottom(); ++y) {
            for (int x = inFrame.left(); x <= inFrame.right(); ++x)
                expected.setPixel(x, y, ground);
        }
    }
    EXPECT_EQ(captured.image, expected);
}

TEST_F(CaptureServiceTest, TitleBarsAreReadWithTheFrameAndNormalisedToIt)
{
    // The monitor is 640 × 480 at (800, 200) of the root.
    grabber->duringTitleBars = [this] { events << QStringLiteral("bars"); };
    grabber->bars = {
        // Within the frame, in two parts beside a window above it, with what of its
        // window shows: told as hidden in part.
        {QStringLiteral("Notes"), {QRect(800, 200, 320, 24), QRect(1280, 200, 160, 24)}, true, false, {}, {},
         QRect(800, 200, 640, 24), {QRect(800, 200, 320, 200), QRect(1280, 200, 160, 200)}},
        // A popup's top across its middle: the upper half shows all along, and part of
        // every letter with it.
        {QStringLiteral("Halves"), {QRect(800, 560, 640, 12), QRect(800, 572, 100, 12), QRect(1000, 572, 440, 12)}, true,
         false, {}, {}, QRect(800, 560, 640, 24), {QRect(800, 560, 640, 40)}},
        // Reaching past the frame's right edge: cut at it, and told so; its whole frame
        // and its own area go on past the edge.
        {QStringLiteral("Reader"), {QRect(1280, 440, 400, 24)}, true, false, {}, {}, QRect(1280, 440, 400, 24),
         {QRect(1280, 440, 400, 300)}, QRect(1280, 440, 400, 300), QRect(1281, 464, 398, 275)},
        // Wholly outside the frame: not on it.
        {QStringLiteral("Elsewhere"), {QRect(0, 0, 300, 24)}},
        // A window whose bar higher windows hide wholly, and one whose bar lies above
        // the frame: each is on it with what of it shows there, no bar.
        {QStringLiteral("Ledger"), {}, true, false, {}, {}, QRect(1120, 260, 320, 24), {QRect(1120, 380, 320, 100)}},
        {QStringLiteral("Above"), {QRect(800, 150, 200, 24)}, true, false, {}, {}, QRect(800, 150, 200, 24),
         {QRect(800, 150, 200, 150)}},
        // A window whose name could not be decoded, and a tooltip over its bar: both
        // say so still.
        {QString(), {QRect(800, 320, 640, 24)}, false},
        {QString(), {QRect(960, 308, 160, 30)}, true, true},
        // A menu with a see-through margin, reaching past the frame's right edge: its
        // box and what shows of its margin are cut at the edge too.
        {QString(), {QRect(1360, 440, 100, 40)}, true, true, QRect(1360, 440, 100, 40),
         {QRect(1344, 424, 132, 16), QRect(1344, 440, 16, 40), QRect(1460, 440, 16, 40), QRect(1344, 480, 132, 16)}},
    };

    const CapturedScreen captured = capture(false);

    EXPECT_EQ(grabber->titleBarRects, std::vector<QRect>{QRect(800, 200, 640, 480)});
    EXPECT_EQ(events, (QStringList{"hide", "grab", "bars", "show"}));
    EXPECT_EQ(captured.titleBars,
              (std::vector<WindowTitleBar>{
                  {QStringLiteral("Notes"), {QRectF(0, 0, 0.5, 0.05), QRectF(0.75, 0, 0.25, 0.05)}, true, false, {}, {},
                   {QRectF(0, 0, 0.5, 200.0 / 480), QRectF(0.75, 0, 0.25, 200.0 / 480)}, false, true},
                  {QStringLiteral("Halves"), {QRectF(0, 0.75, 1, 0.025), QRectF(0, 0.775, 100.0 / 640, 0.025),
                                              QRectF(0.3125, 0.775, 440.0 / 640, 0.025)},
                   true, false, {}, {}, {QRectF(0, 0.75, 1, 40.0 / 480)}},
                  {QStringLiteral("Reader"), {QRectF(0.75, 0.5, 0.25, 0.05)}, true, false, {}, {},
                   {QRectF(0.75, 0.5, 0.25, 0.5)}, true, false, QRectF(0.75, 0.5, 400.0 / 640, 300.0 / 480),
                   QRectF(481.0 / 640, 264.0 / 480, 398.0 / 640, 275.0 / 480)},
                  {QStringLiteral("Ledger"), {}, true, false, {}, {}, {QRectF(0.5, 0.375, 0.5, 100.0 / 480)}},
                  {QStringLiteral("Above"), {}, true, false, {}, {}, {QRectF(0, 0, 200.0 / 640, 100.0 / 480)}, true},
                  {QString(), {QRectF(0, 0.25, 1, 0.05)}, false},
                  {QString(), {QRectF(0.25, 0.225, 0.25, 0.0625)}, true, true},
                  {QString(), {QRectF(0.875, 0.5, 0.125, 1.0 / 12)}, true, true, QRectF(0.875, 0.5, 0.125, 1.0 / 12),
                   {QRectF(0.85, 224.0 / 480, 0.15, 1.0 / 30), QRectF(0.85, 0.5, 0.025, 1.0 / 12),
                    QRectF(0.85, 280.0 / 480, 0.15, 1.0 / 30)}},
              }));
}

TEST_F(CaptureServiceTest, ACropForAScreenTheToolkitDoesNotKnowIsSkipped)
{
    // The offscreen platform has no screen with this display ID.
    const CapturedScreen captured = capture(true);

    EXPECT_EQ(captured.contentRect, QRectF(0, 0, 640, 480));
    EXPECT_EQ(captured.image.size(), QSize(640, 480));
    EXPECT_EQ(log.lines(), (std::vector<Line>{
                               captureLine(LogLevel::Default, "Capture requested; display=66 cropToVisibleFrame=true"),
                               captureLine(LogLevel::Debug, "Chrome crop skipped; the display is no longer attached"),
                               captureLine(LogLevel::Debug, "Capture configured; scale=1.000000 pixelWidth=640 pixelHeight=480 cropped=false"),
                               captureLine(LogLevel::Debug, "Capture produced an image; pixelWidth=640 pixelHeight=480"),
                           }));
}

TEST_F(CaptureServiceTest, WithoutPermissionNothingIsAskedOfTheServer)
{
    permission->granted = false;

    EXPECT_EQ(failureOf(display), ScrylineError::Kind::screenRecordingDenied);
    EXPECT_EQ(grabber->monitorQueries, 0);
    EXPECT_TRUE(grabber->grabbedRects.empty());
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(log.lines(), (std::vector<Line>{
                               captureLine(LogLevel::Default, "Capture requested; display=66 cropToVisibleFrame=true"),
                               captureLine(LogLevel::Error, "Capture blocked because Screen Recording permission is missing"),
                           }));
}

TEST_F(CaptureServiceTest, ADisplayNoMonitorCarriesIsUnavailable)
{
    EXPECT_EQ(failureOf(0x43), ScrylineError::Kind::displayUnavailable);
    EXPECT_EQ(grabber->monitorQueries, 1);
    EXPECT_TRUE(grabber->grabbedRects.empty());
    EXPECT_EQ(log.lines(), (std::vector<Line>{
                               captureLine(LogLevel::Default, "Capture requested; display=67 cropToVisibleFrame=true"),
                               captureLine(LogLevel::Error, "Requested display is unavailable"),
                           }));
}

TEST_F(CaptureServiceTest, AnEmptyMonitorIsUnusable)
{
    grabber->monitors[display] = QRect(800, 200, 0, 480);

    EXPECT_EQ(failureOf(display), ScrylineError::Kind::captureFailed);
    EXPECT_TRUE(grabber->grabbedRects.empty());
    EXPECT_EQ(log.messages("capture").last(), "Capture filter reported an unusable content rect");
}

TEST_F(CaptureServiceTest, WindowSystemFailuresPassOnUnlogged)
{
    struct Case {
        const char *name;
        bool failMonitorQuery;
        bool failGrab;
        QStringList events;
    };
    const Case cases[] = {
        {"monitor query", true, false, {}},
        {"grab, after which our windows come back", false, true, {"hide", "grab", "show"}},
    };
    for (const Case &c : cases) {
        grabber->failMonitorQuery = c.failMonitorQuery;
        grabber->failGrab = c.failGrab;
        events.clear();
        log.clear();

        EXPECT_EQ(failureOf(display), ScrylineError::Kind::captureFailed) << c.name;
        EXPECT_EQ(events, c.events) << c.name;
        for (const Line &line : log.lines())
            EXPECT_NE(line.level, LogLevel::Error) << c.name << ": " << line.message.toStdString();
    }
}

TEST(CapturePixelRect, RoundsHalfAwayFromZeroAndStaysOnTheMonitor)
{
    struct Case {
        QRect monitor;
        QRectF captureRect;
        double scale;
        QRect expected;
    };
    const Case cases[] = {
        {{0, 0, 2880, 1800}, {0, 0, 1440, 900}, 2, {0, 0, 2880, 1800}},
        {{0, 0, 100, 100}, {0, 0, 0.2, 50}, 1, {0, 0, 1, 50}},           // never below 1 pixel
        {{0, 0, 400, 400}, {0, 0, 100.25, 100}, 2, {0, 0, 201, 200}},     // 200.5 → 201
        {{1600, 0, 2880, 1800}, {0, 25, 1440, 875}, 2, {1600, 50, 2880, 1750}},
        {{-1920, -1080, 1920, 1080}, {80, 0, 1840, 1080}, 1, {-1840, -1080, 1840, 1080}},
        {{0, 0, 301, 200}, {0.25, 0, 150.25, 100}, 2, {0, 0, 301, 200}},  // rounding past the edge is pulled back
        {{0, 0, 1600, 1000}, {0, 12.75, 800, 487.25}, 2, {0, 25, 1600, 975}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ScreenCaptureService::pixelRect(c.monitor, c.captureRect, c.scale), c.expected)
            << c.captureRect.x() << "," << c.captureRect.y() << " " << c.captureRect.width() << "x" << c.captureRect.height();
}
