#include "capture/ScreenCaptureService.h"
#include "capture/ScreenLookup.h"
#include "platform/VisibleWindowHider.h"
#include "platform/X11DisplayIdentifier.h"
#include "platform/X11RepaintWatcher.h"
#include "platform/X11ScreenGrabber.h"
#include "platform/X11ScreenPermission.h"
#include "base/Log.h"
#include "support/Async.h"
#include "support/ForeignXWindow.h"
#include "support/PrivateXServer.h"
#include "support/SolidWindow.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

// Captures under a compositing manager, on an X server of the test's own. There the
// screen shows what the compositor last drew: right after our panel is unmapped a
// grab of the root still shows it, until the compositor has drawn the frame without
// it. The capture must wait for that frame.

using namespace scryline;

namespace {

constexpr char childRole[] = "SCRYLINE_COMPOSITOR_CAPTURE_CHILD";

bool isChild()
{
    return qEnvironmentVariableIsSet(childRole);
}

bool compositingManagerRuns()
{
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screenNumber);
    auto *atom = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()), nullptr);
    auto *owner = atom ? xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr)
                       : nullptr;
    const bool owned = owner && owner->owner != XCB_NONE;
    std::free(owner);
    std::free(atom);
    xcb_disconnect(connection);
    return owned;
}

QImage pattern(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, ((x + y) * 3) % 256));
    }
    return image;
}

// `area` of the root as the server shows it this moment, read on a connection of
// its own without waiting for anything.
QImage rootPixels(const QRect &area)
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    auto *reply = xcb_get_image_reply(connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(area.x()), int16_t(area.y()),
            uint16_t(area.width()), uint16_t(area.height()), ~0u),
        nullptr);
    QImage image(area.size(), QImage::Format_RGB32);
    if (reply && xcb_get_image_data_length(reply) >= area.width() * area.height() * 4) {
        const auto *data = xcb_get_image_data(reply);
        for (int y = 0; y < area.height(); ++y) {
            std::memcpy(image.scanLine(y), data + size_t(y) * size_t(area.width()) * 4, size_t(area.width()) * 4);
            auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < area.width(); ++x)
                row[x] |= 0xff000000u;
        }
    }
    std::free(reply);
    xcb_disconnect(connection);
    return image;
}

QImage solid(QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

} // namespace

TEST(CompositedCapture, OurPanelIsAbsentFromTheFrameOnceTheCompositorRedrew)
{
    if (!isChild()) {
        test::PrivateXServer server;
        ASSERT_TRUE(server.start(QSize(800, 600)));
        ASSERT_TRUE(server.startCompositor());
        const test::PrivateXServer::Run child = server.runCurrentTestAgain(childRole);
        const bool passed = child.finished && child.exitCode == 0
            && child.output.contains(QStringLiteral("[  PASSED  ] 1 test"));
        EXPECT_TRUE(passed) << child.transcript();
        return;
    }
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ASSERT_TRUE(test::spinUntil(compositingManagerRuns)) << "the compositing manager did not come up";

    const QRect area(200, 150, 300, 200);
    const test::ForeignXWindow below(area, pattern(area.size()));
    const QRect covered(260, 200, 120, 90);
    test::SolidWindow panel(QColor(255, 0, 255));
    panel.setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    panel.setGeometry(covered);

    // The watch reports the area drawn only once the compositor has drawn it: what the
    // root shows at that moment is what lies below, not the panel.
    {
        panel.show();
        ASSERT_TRUE(
            test::spinUntil([&] { return rootPixels(covered) == solid(covered.size(), QColor(255, 0, 255)); }, 20000))
            << "the compositor never showed the panel";
        X11RepaintWatcher watcher;
        std::optional<QImage> atReport;
        const auto watch = watcher.watch({panel.winId()}, [&] { atReport = rootPixels(covered); });
        ASSERT_NE(watch, nullptr);
        panel.hide();
        watch->windowsGone();
        ASSERT_TRUE(test::spinUntil([&] { return atReport.has_value(); }));
        EXPECT_EQ(*atReport, pattern(area.size()).copy(covered.translated(-area.topLeft())));
    }

    auto grabber = std::make_shared<X11ScreenGrabber>();
    ScreenCaptureService service(std::make_shared<X11ScreenPermission>(), grabber,
        std::make_shared<VisibleWindowHider>(std::make_shared<X11RepaintWatcher>()));
    ScreenLookup::setDisplayIdentifying(std::make_shared<X11DisplayIdentifier>());
    const DisplayID display = ScreenLookup::displayID(QGuiApplication::primaryScreen()).value_or(0);
    // Each change waits until the compositor has drawn it (generous: a loaded machine
    // may keep the compositor waiting). A window unmapped and mapped again before a
    // busy compositor caught up may never be drawn again: the compositor loses track of
    // the drawing done while it still took the window for unmapped.
    const auto showsInCovered = [&](const QImage &expected) {
        return test::spinUntil([&] { return test::runTask(grabber->grab(covered)) == expected; }, 20000);
    };
    const QImage panelShown = solid(covered.size(), QColor(255, 0, 255));
    const QImage panelGone = pattern(area.size()).copy(covered.translated(-area.topLeft()));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        panel.show();
        ASSERT_TRUE(showsInCovered(panelShown)) << "the compositor never showed the panel";

        const CapturedScreen captured = test::runTask(service.capture(display, false));
        EXPECT_EQ(captured.image.copy(area), pattern(area.size()));
        EXPECT_TRUE(panel.isVisible());
        ASSERT_TRUE(showsInCovered(panelShown)) << "the compositor never showed the panel again after the capture";
        panel.hide();
        ASSERT_TRUE(showsInCovered(panelGone)) << "the compositor never drew the area without the panel";
    }
}

// Under each compositor desktops run: xcompmgr and picom with shadows, and picom fading
// windows out. A compositor that fades keeps drawing an unmapped window for a while,
// fainter each frame; one that draws shadows draws around it. Our window is taken
// away as the capture takes them: moved out of every monitor (which no compositor
// animates) or unmapped (a managed window's way).
class CompositorsTest : public ::testing::TestWithParam<test::PrivateXServer::Compositor> {
protected:
    // Runs the test in a child on a server of its own with the compositor; true in
    // that child.
    bool inChild()
    {
        if (isChild())
            return true;
        test::PrivateXServer server;
        EXPECT_TRUE(server.start(QSize(800, 600)));
        EXPECT_TRUE(server.startCompositor(GetParam()));
        const test::PrivateXServer::Run child = server.runCurrentTestAgain(childRole);
        const bool passed
            = child.finished && child.exitCode == 0 && child.output.contains(QStringLiteral("[  PASSED  ] 1 test"));
        EXPECT_TRUE(passed) << child.transcript();
        return false;
    }

    const QRect area{200, 150, 300, 200};
    const QRect covered{260, 200, 120, 90};
};

namespace {

enum class TakenAway { moved, unmapped };

void takeAway(QWindow &window, TakenAway how)
{
    if (how == TakenAway::moved)
        window.setPosition(CaptureWindowHiding::awayFromTheScreen(window.size()));
    else
        window.hide();
}

// Whether `frame` shows `expected` everywhere, but inside `inside` where it was
// painted over in one flat colour; where it was (the wait ran out, a compositor's
// shadow around the window may still fade), anything between `inside` and `beside`.
bool showsOrPaintedOver(const QImage &frame, const QImage &expected, const QRect &inside, const QRect &beside)
{
    std::optional<QRgb> paint;
    bool besideDiffers = false;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            const QRgb pixel = frame.pixel(x, y);
            if (pixel == expected.pixel(x, y))
                continue;
            if (beside.contains(x, y) && !inside.contains(x, y)) {
                besideDiffers = true;
                continue;
            }
            if (!inside.contains(x, y) || (paint && *paint != pixel))
                return false;
            paint = pixel;
        }
    }
    return !besideDiffers || paint.has_value();
}

} // namespace

TEST_P(CompositorsTest, TheWatchReportsOnlyOnceTheCompositorNoLongerDrawsOurWindow)
{
    if (!inChild())
        return;
    ASSERT_TRUE(test::spinUntil(compositingManagerRuns)) << "the compositing manager did not come up";
    const test::ForeignXWindow below(area, pattern(area.size()));
    const QImage panelGone = pattern(area.size()).copy(covered.translated(-area.topLeft()));
    const QImage panelShown = solid(covered.size(), QColor(255, 0, 255));
    for (const TakenAway how : {TakenAway::moved, TakenAway::unmapped}) {
        SCOPED_TRACE(how == TakenAway::moved ? "moved away" : "unmapped");
        test::SolidWindow panel(QColor(255, 0, 255));
        panel.setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
            | Qt::BypassWindowManagerHint);
        panel.setGeometry(covered);
        panel.show();
        ASSERT_TRUE(test::spinUntil([&] { return rootPixels(covered) == panelShown; }, 20000))
            << "the compositor never showed the panel";

        X11RepaintWatcher watcher;
        std::optional<QImage> atReport;
        const auto watch = watcher.watch({panel.winId()}, [&] { atReport = rootPixels(covered); });
        ASSERT_NE(watch, nullptr);
        EXPECT_EQ(watch->notYetDrawn(), QRegion(covered));
        takeAway(panel, how);
        watch->windowsGone();
        ASSERT_TRUE(test::spinUntil([&] { return atReport.has_value(); }, 20000));
        EXPECT_EQ(*atReport, panelGone) << "reported while the compositor still drew the panel";
        EXPECT_TRUE(watch->notYetDrawn().isEmpty());
    }
}

// A capture right after our window was shown: whichever way the wait ends, not a
// pixel of ours is in the frame, and what lies below is there unless painted over.
TEST_P(CompositorsTest, OurWindowIsNeverInTheFrame)
{
    if (!inChild())
        return;
    ASSERT_TRUE(test::spinUntil(compositingManagerRuns)) << "the compositing manager did not come up";
    const test::ForeignXWindow below(area, pattern(area.size()));
    auto grabber = std::make_shared<X11ScreenGrabber>();
    ScreenLookup::setDisplayIdentifying(std::make_shared<X11DisplayIdentifier>());
    const DisplayID display = ScreenLookup::displayID(QGuiApplication::primaryScreen()).value_or(0);
    const QImage panelShown = solid(covered.size(), QColor(255, 0, 255));
    const QImage panelGone = pattern(area.size()).copy(covered.translated(-area.topLeft()));
    // The bound as the product has it, and one so short that the wait always runs out.
    for (const Duration bound : {Duration(CaptureWindowHiding::defaultSettleTime), Duration(std::chrono::milliseconds(1))}) {
        SCOPED_TRACE(std::chrono::duration_cast<std::chrono::milliseconds>(bound).count());
        ScreenCaptureService service(std::make_shared<X11ScreenPermission>(), grabber,
            std::make_shared<VisibleWindowHider>(std::make_shared<X11RepaintWatcher>(), bound));
        // A window of its own each time: a compositor that had not caught up with an
        // unmap may never draw the same window mapped again.
        test::SolidWindow panel(QColor(255, 0, 255));
        panel.setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
        panel.setGeometry(covered);
        panel.show();
        ASSERT_TRUE(test::spinUntil([&] { return test::runTask(grabber->grab(covered)) == panelShown; }, 20000))
            << "the compositor never showed the panel";
        const CapturedScreen captured = test::runTask(service.capture(display, false));
        // A shadow around the window, which carries nothing to read, may still show
        // where the wait ran out (with the short bound always, with the product's on a
        // busy machine); nothing else may.
        const QRect inside = covered.translated(-area.topLeft());
        EXPECT_TRUE(showsOrPaintedOver(
            captured.image.copy(area), pattern(area.size()), inside, inside.adjusted(-40, -40, 40, 40)));
        panel.hide();
        ASSERT_TRUE(test::spinUntil([&] { return rootPixels(covered) == panelGone; }, 20000))
            << "the compositor never drew the area without the panel";
    }
}

// A window of ours that closed right before the capture: a compositor that fades keeps
// drawing it where it stood, fainter each frame, for a while after the unmap, and one
// that does not may not have drawn its place anew yet. Whichever way the wait for
// its place ends, not a pixel of it is in the frame: where the fade outlasts the
// wait, what still shows of it is painted over.
TEST_P(CompositorsTest, AWindowClosedRightBeforeTheCaptureIsNotInTheFrame)
{
    if (!inChild())
        return;
    ASSERT_TRUE(test::spinUntil(compositingManagerRuns)) << "the compositing manager did not come up";
    const test::ForeignXWindow below(area, pattern(area.size()));
    auto grabber = std::make_shared<X11ScreenGrabber>();
    ScreenLookup::setDisplayIdentifying(std::make_shared<X11DisplayIdentifier>());
    const DisplayID display = ScreenLookup::displayID(QGuiApplication::primaryScreen()).value_or(0);
    // Made before the window shows, as the application makes it at its start.
    ScreenCaptureService service(std::make_shared<X11ScreenPermission>(), grabber,
        std::make_shared<VisibleWindowHider>(std::make_shared<X11RepaintWatcher>()));
    const QImage panelShown = solid(covered.size(), QColor(255, 0, 255));
    const QImage panelGone = pattern(area.size()).copy(covered.translated(-area.topLeft()));
    // The first capture sets up the grab, which may take longer than a fade: the
    // captures below come right after the close.
    test::runTask(service.capture(display, false));
    for (const bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "deleted" : "hidden");
        auto panel = std::make_unique<test::SolidWindow>(QColor(255, 0, 255));
        panel->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
        panel->setGeometry(covered);
        panel->show();
        ASSERT_TRUE(test::spinUntil([&] { return test::runTask(grabber->grab(covered)) == panelShown; }, 20000))
            << "the compositor never showed the panel";
        if (deleted)
            panel.reset();
        else
            panel->hide();
        const CapturedScreen captured = test::runTask(service.capture(display, false));
        const QRect inside = covered.translated(-area.topLeft());
        const QImage frame = captured.image.copy(area);
        EXPECT_TRUE(showsOrPaintedOver(frame, pattern(area.size()), inside, inside.adjusted(-40, -40, 40, 40)));
        // Painted over in the ground around it, never in the panel's own colour (which
        // the page never shows).
        int panelPixels = 0;
        for (int y = 0; y < frame.height(); ++y) {
            for (int x = 0; x < frame.width(); ++x)
                panelPixels += frame.pixel(x, y) == qRgb(255, 0, 255) ? 1 : 0;
        }
        EXPECT_EQ(panelPixels, 0) << "the panel itself is in the frame";
        if (GetParam().name == test::PrivateXServer::steadyFading().name) {
            // Its fade outlasts the wait: what still shows of it is painted over.
            EXPECT_NE(frame.copy(inside), pattern(area.size()).copy(inside)) << "the fade ended before the wait";
        }
        ASSERT_TRUE(test::spinUntil([&] { return rootPixels(covered) == panelGone; }, 20000))
            << "the compositor never drew the area without the panel";
    }
}

// The grab has the compositor draw every window in the frame anew and reads once each
// was drawn whole. Compositors differ in how: picom draws all asked at once, xcompmgr
// one drawing per window as it hears of each. Either way the frame is read as soon
// as the last window is drawn, never after the wait for the compositor ran out.
TEST_P(CompositorsTest, TheFrameIsReadOnceEveryWindowInItWasDrawnAnew)
{
    if (!inChild())
        return;
    ASSERT_TRUE(test::spinUntil(compositingManagerRuns)) << "the compositing manager did not come up";
    // Three windows, apart and overlapping, and one reaching past the frame's edge.
    const std::vector<QRect> places{{20, 30, 200, 150}, {180, 120, 260, 180}, {500, 60, 150, 100}, {640, 400, 300, 150}};
    std::vector<std::unique_ptr<test::ForeignXWindow>> windows;
    for (const QRect &place : places)
        windows.push_back(std::make_unique<test::ForeignXWindow>(place, pattern(place.size())));
    const QRect frameRect(0, 0, 720, 520);
    auto grabber = std::make_shared<X11ScreenGrabber>();
    ASSERT_TRUE(test::spinUntil(
        [&] {
            const QImage frame = test::runTask(grabber->grab(frameRect));
            return std::ranges::all_of(places, [&](const QRect &place) {
                const QRect topShown = place == places[0] ? place.adjusted(0, 0, -60, -60) : place & frameRect;
                return frame.copy(topShown) == pattern(place.size()).copy(topShown.translated(-place.topLeft()));
            });
        },
        20000))
        << "the compositor never showed the windows";

    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        LogRecorder log;
        const QImage frame = test::runTask(grabber->grab(frameRect));
        EXPECT_EQ(frame.size(), frameRect.size());
        for (const LogRecorder::Line &line : log.lines())
            EXPECT_FALSE(line.message.startsWith(QStringLiteral("Screen read before the compositor drew all of it anew")))
                << line.message.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, CompositorsTest, ::testing::ValuesIn(test::PrivateXServer::compositors()),
    [](const auto &each) { return each.param.name.toStdString(); });

// And under the tests' own compositor, whose every fade is certain and outlasts the
// wait.
INSTANTIATE_TEST_SUITE_P(SteadyFade, CompositorsTest, ::testing::Values(test::PrivateXServer::steadyFading()),
    [](const auto &each) { return each.param.name.toStdString(); });

// And under one that stops in the middle of a fade for longer than the drawing of a
// place that may fade has to rest.
INSTANTIATE_TEST_SUITE_P(StalledFade, CompositorsTest, ::testing::Values(test::PrivateXServer::stalledFading()),
    [](const auto &each) { return each.param.name.toStdString(); });
