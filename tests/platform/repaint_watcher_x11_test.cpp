#include "platform/X11RepaintServer.h"
#include "platform/X11RepaintWatcher.h"
#include "platform/X11Support.h"

#include "support/Async.h"
#include "support/LivelyClientWindow.h"
#include "support/PrivateXServer.h"
#include "support/SolidWindow.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRegion>
#include <QScreen>

#include <poll.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <thread>
#include <utility>
#include <vector>

// The watcher on a bare X server (the test script's Xvfb) and under a window manager
// (openbox, on a server of the case's own, where the case runs again in a child
// process), without a compositor: a panel of ours leaves the screen, and the area it
// covered must count as drawn only once what shows there now has been drawn by
// whoever draws it. Our settings window and wizard are managed windows: the window
// manager frames them, and takes a frame away only after the window has gone. Then
// under the compositing managers desktops run, each on a server of its own.

using namespace scryline;

namespace {

// A window of another X client, painted only when the test says so. Without a
// background the server leaves whatever was on the screen where it is uncovered;
// with one it fills that at once. When the client `repaints`, it listens for what is
// uncovered, as a program does that draws its content itself; otherwise the server's
// fill is all there ever is. A window that asks the server to keep its contents
// (backing store, as an image viewer does) gets them put back by the server, where it
// keeps them, and hears of nothing. With `inner`, a second window inside it (its own
// coordinates), of the same kind as `innerRepaints` says: a program's window in its
// window manager's frame.
struct WindowKind {
    bool background = false;
    bool repaints = false;
    bool kept = false;
    bool bypassing = false; // an inner window that bypasses any window manager, as ours do
};

class ForeignClientWindow {
public:
    explicit ForeignClientWindow(QRect geometry, WindowKind kind = {}, std::optional<QRect> inner = {}, WindowKind innerKind = {})
        : m_geometry(geometry)
    {
        m_connection = xcb_connect(nullptr, nullptr);
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = create(screen, screen->root, geometry, kind, true);
        if (inner) {
            m_inner = create(screen, m_window, *inner, innerKind, false);
            m_innerGeometry = inner->translated(geometry.topLeft());
            xcb_map_window(m_connection, m_inner);
        }
        const uint32_t green = 0x00ff00;
        m_gc = xcb_generate_id(m_connection);
        xcb_create_gc(m_connection, m_gc, m_window, XCB_GC_FOREGROUND, &green);
        xcb_map_window(m_connection, m_window);
        // At the bottom of the stack, as a program's window stands below our panels:
        // a window manager stacks the panels' frames above the windows it manages,
        // not above one that bypasses it.
        const uint32_t bottom = XCB_STACK_MODE_BELOW;
        xcb_configure_window(m_connection, m_window, XCB_CONFIG_WINDOW_STACK_MODE, &bottom);
        paint(geometry);
    }
    ~ForeignClientWindow() { xcb_disconnect(m_connection); }
    ForeignClientWindow(const ForeignClientWindow &) = delete;
    ForeignClientWindow &operator=(const ForeignClientWindow &) = delete;

    // Paints `area` (root coordinates) green and waits until the server has done it.
    void paint(const QRect &area)
    {
        fill(m_window, area.intersected(m_geometry).translated(-m_geometry.topLeft()));
        if (m_inner)
            fill(m_inner, area.intersected(m_innerGeometry).translated(-m_innerGeometry.topLeft()));
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    WId window() const { return m_window; }
    WId inner() const { return m_inner; }

private:
    xcb_window_t create(xcb_screen_t *screen, xcb_window_t parent, QRect geometry, WindowKind kind, bool topLevel)
    {
        const xcb_window_t window = xcb_generate_id(m_connection);
        uint32_t mask = 0;
        std::vector<uint32_t> values;
        mask |= kind.background ? XCB_CW_BACK_PIXEL : XCB_CW_BACK_PIXMAP;
        values.push_back(kind.background ? 0x000080u : uint32_t(XCB_BACK_PIXMAP_NONE));
        if (kind.kept) {
            mask |= XCB_CW_BACKING_STORE;
            values.push_back(XCB_BACKING_STORE_WHEN_MAPPED);
        }
        if (topLevel || kind.bypassing) {
            mask |= XCB_CW_OVERRIDE_REDIRECT;
            values.push_back(1);
        }
        if (kind.repaints) {
            mask |= XCB_CW_EVENT_MASK;
            values.push_back(XCB_EVENT_MASK_EXPOSURE);
        }
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, parent, int16_t(geometry.x()),
            int16_t(geometry.y()), uint16_t(geometry.width()), uint16_t(geometry.height()), 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, mask, values.data());
        return window;
    }

    void fill(xcb_window_t window, const QRect &local)
    {
        if (local.isEmpty())
            return;
        const xcb_rectangle_t rectangle{int16_t(local.x()), int16_t(local.y()), uint16_t(local.width()),
            uint16_t(local.height())};
        xcb_poly_fill_rectangle(m_connection, window, m_gc, 1, &rectangle);
    }

    QRect m_geometry;
    QRect m_innerGeometry;
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_window = 0;
    xcb_window_t m_inner = 0;
    xcb_gcontext_t m_gc = 0;
};

class Panel : public test::SolidWindow {
public:
    explicit Panel(QRect geometry) : SolidWindow(QColor(255, 0, 255))
    {
        setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
        setGeometry(geometry);
    }
};

// Lets the event loop run for a while, for checking that something does NOT happen.
void settle()
{
    test::spinUntil([] { return false; }, 200);
}

enum class Desktop { bare, windowManager };

void PrintTo(Desktop desktop, std::ostream *os)
{
    *os << (desktop == Desktop::bare ? "bare" : "windowManager");
}

constexpr char childRole[] = "SCRYLINE_REPAINT_WATCHER_CHILD";
// Set in the child process of a case that runs on a server keeping no window's contents.
constexpr char keepsNothingRole[] = "SCRYLINE_REPAINT_WATCHER_KEEPS_NOTHING";

// A watcher whose watches count their reports in `calls`.
struct CountedWatches {
    std::unique_ptr<ScreenRepaintWatching::Watch> watch(const std::vector<WId> &windows)
    {
        return watcher.watch(windows, [this] { ++calls; });
    }

    X11RepaintWatcher watcher;
    int calls = 0;
};

class RepaintWatcherTest : public ::testing::TestWithParam<Desktop>, protected CountedWatches {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run through the test script's Xvfb";
    }

    // Under a window manager, runs the case again in a child process on a server of
    // its own with openbox and checks that it passed there; then true (the case is
    // done here). False where the case runs here.
    static bool ranUnderAWindowManager()
    {
        if (GetParam() == Desktop::bare || qEnvironmentVariableIsSet(childRole))
            return false;
        test::PrivateXServer server;
        EXPECT_TRUE(server.start(QSize(1600, 1000))) << server.startError().toStdString();
        EXPECT_TRUE(server.startWindowManager());
        if (!::testing::Test::HasFailure()) {
            const test::PrivateXServer::Run run = server.runCurrentTestAgain(childRole);
            EXPECT_TRUE(run.finished && run.exitCode == 0) << run.transcript();
        }
        return true;
    }

    // Shows `panel` and waits until the server has it mapped and painted.
    static void showAndWait(Panel &panel)
    {
        panel.show();
        ASSERT_TRUE(test::spinUntil([&] { return panel.isExposed(); }));
        settle();
    }

    // Shows `panel`, follows its area and takes it away, as a capture does.
    std::unique_ptr<ScreenRepaintWatching::Watch> showThenTakeAway(Panel &panel)
    {
        showAndWait(panel);
        auto following = watch({panel.winId()});
        if (following) {
            panel.hide();
            following->windowsGone();
        }
        return following;
    }
};

} // namespace

// Where a panel of ours was, the server at once fills what it uncovers with the
// background of the window below, if that has one. The fill stands for the window's
// content only where no program paints over it; elsewhere the area counts as drawn
// once the window's program has painted all of it, however late.
TEST_P(RepaintWatcherTest, TheAreaCountsAsDrawnOnceAllOfItIsPaintedByTheProgramBelow)
{
    if (ranUnderAWindowManager())
        return;
    struct Case {
        const char *name;
        WindowKind below;
        bool serverFillStays;
    };
    const Case cases[] = {
        {"no background, nobody repaints", {false, false}, false},
        {"no background, its program repaints", {false, true}, false},
        {"a background its program paints over", {true, true}, false},
        {"a background nobody paints over", {true, false}, true},
    };
    const QRect below(200, 200, 300, 200);
    const QRect covered(250, 250, 100, 80);
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        calls = 0;
        ForeignClientWindow window(below, each.below);
        Panel panel(covered);
        const auto following = showThenTakeAway(panel);
        ASSERT_NE(following, nullptr);
        if (each.serverFillStays) {
            // Without a window manager at once; with one, once it has taken the frame away.
            if (GetParam() == Desktop::windowManager)
                test::spinUntil([&] { return calls == 1; });
            EXPECT_EQ(calls, 1) << "the server's fill is all that comes";
            continue;
        }
        settle();
        EXPECT_EQ(calls, 0) << "the program below painted nothing where the panel was";

        window.paint(covered.adjusted(0, 0, -covered.width() / 2, 0));
        settle();
        EXPECT_EQ(calls, 0) << "only the left half was painted";

        window.paint(below);
        EXPECT_TRUE(test::spinUntil([&] { return calls == 1; }));
        window.paint(below);
        settle();
        EXPECT_EQ(calls, 1) << "reported once";
    }
}

// A window whose contents the server keeps is not exposed where a panel of ours
// uncovers it: the server puts back what it showed, and its program, which listens
// for exposures, draws nothing more. What the server put back is the page, whether it
// did so before the panel's requests were followed by the mark or after. A server
// that keeps no window's contents (on a bare desktop, the case runs on one too, in a
// child process) fills the window's background and tells its program, which has not
// drawn yet: the area waits for it as for any program.
TEST_P(RepaintWatcherTest, WhereTheServerKeepsAWindowsContentsItsPuttingThemBackIsTheRepaint)
{
    if (ranUnderAWindowManager())
        return;
    const bool keepsNothing = qEnvironmentVariableIsSet(keepsNothingRole);
    if (GetParam() == Desktop::bare && !keepsNothing) {
        test::PrivateXServer server;
        ASSERT_TRUE(server.start(QSize(1600, 1000), {QStringLiteral("-bs")})) << server.startError().toStdString();
        const test::PrivateXServer::Run run = server.runCurrentTestAgain(keepsNothingRole);
        EXPECT_TRUE(run.finished && run.exitCode == 0) << run.transcript();
    }
    xcb_connection_t *toolkit = x11ToolkitConnection();
    ASSERT_NE(toolkit, nullptr);
    const bool kept = xcb_setup_roots_iterator(xcb_get_setup(toolkit)).data->backing_stores
        != XCB_BACKING_STORE_NOT_USEFUL;
    if (keepsNothing) {
        ASSERT_FALSE(kept) << "the server was started to keep nothing";
    }
    const QRect below(200, 200, 300, 200);
    const QRect covered(250, 250, 100, 80);
    for (const bool doneBeforeTheMark : {true, false}) {
        SCOPED_TRACE(doneBeforeTheMark ? "the server took the panel away before the mark came"
                                       : "the panel's requests and the mark came together");
        calls = 0;
        ForeignClientWindow window(below, {true, true, true});
        Panel panel(covered);
        showAndWait(panel);
        const auto following = watch({panel.winId()});
        ASSERT_NE(following, nullptr);
        panel.hide();
        if (doneBeforeTheMark)
            x11RoundTrip(toolkit);
        following->windowsGone();
        if (!kept) {
            settle();
            EXPECT_EQ(calls, 0) << "the server's fill was taken for the page, whose program has not drawn";
            window.paint(below);
            EXPECT_TRUE(test::spinUntil([&] { return calls == 1; }));
            continue;
        }
        EXPECT_TRUE(test::spinUntil([&] { return calls == 1; })) << "the contents put back were not taken for the page";
        // The premise: the page shows there again, its program's green over its dark
        // ground, though the program drew nothing since.
        const QImage shown = QGuiApplication::primaryScreen()
                                 ->grabWindow(0, covered.x(), covered.y(), covered.width(), covered.height())
                                 .toImage();
        EXPECT_EQ(shown.pixelColor(covered.width() / 2, covered.height() / 2), QColor(0, 255, 0));
    }
}

// A program's window in its window manager's frame: the frame is the server's to
// paint, the window inside it its program's.
TEST_P(RepaintWatcherTest, InAFrameOnlyTheProgramsWindowWaitsForItsProgram)
{
    if (ranUnderAWindowManager())
        return;
    const QRect below(200, 200, 300, 200);
    const QRect inside(150, 0, 150, 200); // the right half, in the frame's terms
    const QRect covered(250, 250, 200, 80);
    ForeignClientWindow framed(below, {true, false}, inside, {true, true});
    Panel panel(covered);
    const auto following = showThenTakeAway(panel);
    ASSERT_NE(following, nullptr);
    settle();
    EXPECT_EQ(calls, 0) << "the program inside painted nothing yet";
    framed.paint(covered.intersected(inside.translated(below.topLeft())));
    EXPECT_TRUE(test::spinUntil([&] { return calls == 1; }));
}

// A panel with rounded corners uncovers nothing outside its shape: the program below
// repaints only what was uncovered.
TEST_P(RepaintWatcherTest, WhatAShapedPanelLeavesUncoveredIsNotWaitedFor)
{
    if (ranUnderAWindowManager())
        return;
    const QRect below(200, 200, 300, 200);
    const QRect covered(250, 250, 100, 80);
    ForeignClientWindow window(below, {true, true});
    Panel panel(covered);
    panel.setMask(QRegion(0, 0, covered.width() / 2, covered.height()));
    const auto following = showThenTakeAway(panel);
    ASSERT_NE(following, nullptr);
    settle();
    EXPECT_EQ(calls, 0);
    window.paint(covered.adjusted(0, 0, -covered.width() / 2, 0));
    EXPECT_TRUE(test::spinUntil([&] { return calls == 1; }));
}

TEST_P(RepaintWatcherTest, AWindowTheServerPaintsItselfIsDrawnAtOnce)
{
    if (ranUnderAWindowManager())
        return;
    const QRect covered(250, 250, 100, 80);
    ForeignClientWindow below(QRect(200, 200, 300, 200), {true, false});
    Panel panel(covered);
    Panel other(QRect(600, 100, 50, 50));
    showAndWait(panel);
    showAndWait(other);

    // Two windows of ours: both areas must be drawn again.
    const auto following = watch({panel.winId(), other.winId()});
    ASSERT_NE(following, nullptr);
    panel.hide();
    following->windowsGone();
    settle();
    EXPECT_EQ(calls, 0) << "the second panel is still there";
    other.hide();
    EXPECT_TRUE(test::spinUntil([&] { return calls == 1; }));
}

// A panel that bypasses the window manager leaves the screen by moving out of every
// monitor, as an overlay does for a capture: what it uncovers of a window the server
// paints itself is drawn at once, as after an unmap.
TEST_P(RepaintWatcherTest, APanelMovedOffTheScreenOverAWindowTheServerPaintsIsDrawnAtOnce)
{
    if (ranUnderAWindowManager())
        return;
    ForeignClientWindow below(QRect(200, 200, 300, 200), {true, false});
    Panel panel(QRect(250, 250, 100, 80));
    panel.setFlag(Qt::BypassWindowManagerHint);
    showAndWait(panel);
    const auto following = watch({panel.winId()});
    ASSERT_NE(following, nullptr);
    panel.setPosition(-600, -600);
    following->windowsGone();
    EXPECT_TRUE(test::spinUntil([&] { return calls == 1; }));
}

// What a window above hides of a panel does not change when the panel goes: only what
// shows of the panel is waited for.
TEST_P(RepaintWatcherTest, WhatAWindowAboveHidesOfAPanelIsNotWaitedFor)
{
    if (ranUnderAWindowManager())
        return;
    for (const bool wholly : {true, false}) {
        SCOPED_TRACE(wholly ? "wholly hidden" : "partly hidden");
        calls = 0;
        Panel panel(QRect(250, 250, 100, 80));
        panel.setFlag(Qt::BypassWindowManagerHint);
        showAndWait(panel);
        // Shown after the panel, it stands above it.
        Panel above(wholly ? QRect(200, 200, 300, 200) : QRect(200, 200, 100, 200));
        above.setFlag(Qt::BypassWindowManagerHint);
        showAndWait(above);
        const auto following = watch({panel.winId()});
        ASSERT_NE(following, nullptr);
        EXPECT_EQ(calls, wholly ? 1 : 0) << "only a panel nobody sees is not waited for";
    }
}

// Before the program below has drawn, what may still show of a panel is only where
// the window below has no background: there the server leaves the panel's pixels;
// elsewhere it filled them at once.
TEST_P(RepaintWatcherTest, WhatMayStillShowOfAPanelIsWhereNothingFilledItsPlace)
{
    if (ranUnderAWindowManager())
        return;
    const QRect covered(250, 250, 100, 80);
    for (const bool background : {true, false}) {
        SCOPED_TRACE(background ? "window below with a background" : "window below without one");
        calls = 0;
        ForeignClientWindow below(QRect(200, 200, 300, 200), {background, true});
        Panel panel(covered);
        const auto following = showThenTakeAway(panel);
        ASSERT_NE(following, nullptr);
        settle();
        ASSERT_EQ(calls, 0) << "the program below has not drawn";
        EXPECT_EQ(following->notYetDrawn(), background ? QRegion() : QRegion(covered));
    }
}

// A program that paints what is uncovered at once may draw before the watcher could
// ask the server anything after our panel left: its drawing is not the server's fill,
// whether the panel was moved away, as an overlay is, or unmapped.
TEST_P(RepaintWatcherTest, AProgramThatPaintsAtOnceIsSeen)
{
    if (ranUnderAWindowManager())
        return;
    const QRect covered(250, 250, 100, 80);
    for (const bool moved : {true, false}) {
        SCOPED_TRACE(moved ? "moved away" : "unmapped");
        calls = 0;
        test::LivelyClientWindow below(QRect(200, 200, 300, 200));
        Panel panel(covered);
        panel.setFlag(Qt::BypassWindowManagerHint);
        showAndWait(panel);
        const int paintsBefore = below.paints();
        const auto following = watch({panel.winId()});
        ASSERT_NE(following, nullptr);
        if (moved)
            panel.setPosition(-600, -600);
        else
            panel.hide();
        following->windowsGone();
        ASSERT_TRUE(test::spinUntil([&] { return below.paints() > paintsBefore; })) << "the program never painted";
        EXPECT_TRUE(test::spinUntil([&] { return calls == 1; })) << "its drawing was taken for the server's fill";
    }
}

// A program's first drawing where a panel stood need not be its page: many clear all
// of their window first and draw what it holds part after part, or copy what they drew
// before, the server's fill among it, before they have read that a part was
// uncovered. The area counts as drawn once the program has drawn it again, or once
// its drawing there has rested for a moment.
TEST_P(RepaintWatcherTest, AProgramsFirstDrawingCountsOnceDrawnAgainOrRested)
{
    if (ranUnderAWindowManager())
        return;
    const QRect below(200, 200, 300, 200);
    const QRect covered(250, 250, 100, 80);
    for (const bool drawnAgain : {true, false}) {
        SCOPED_TRACE(drawnAgain ? "drawn again" : "drawn once");
        calls = 0;
        ForeignClientWindow window(below, {true, true});
        Panel panel(covered);
        const auto following = showThenTakeAway(panel);
        ASSERT_NE(following, nullptr);
        settle();
        ASSERT_EQ(calls, 0) << "the program below has not drawn";

        QElapsedTimer sinceFirst;
        sinceFirst.start();
        window.paint(below);
        // Its drawing read, well within the rest (a machine that held this process up
        // for longer tells nothing here).
        test::spinUntil([] { return false; }, 5);
        if (sinceFirst.elapsed() < 20) {
            EXPECT_EQ(calls, 0) << "the program's first drawing was taken for its page";
        }
        if (drawnAgain)
            window.paint(below);
        EXPECT_TRUE(test::spinUntil([&] { return calls == 1; }));
    }
}

TEST_P(RepaintWatcherTest, WindowsNotOnTheScreenAreDrawnAtOnce)
{
    if (ranUnderAWindowManager())
        return;
    Panel neverShown(QRect(250, 250, 100, 80));
    neverShown.create();
    Panel offScreen(QRect(-500, -500, 100, 80));
    // A window manager keeps a part of every window it manages on the screen: only a
    // window that bypasses it stays out of every monitor.
    if (GetParam() == Desktop::windowManager)
        offScreen.setFlag(Qt::BypassWindowManagerHint);
    showAndWait(offScreen);

    for (const std::vector<WId> &windows : {std::vector<WId>{}, std::vector<WId>{neverShown.winId()},
                                            std::vector<WId>{offScreen.winId()}, std::vector<WId>{0x7ffffff}}) {
        calls = 0;
        const auto following = watch(windows);
        ASSERT_NE(following, nullptr);
        EXPECT_EQ(calls, 1);
    }
}

TEST_P(RepaintWatcherTest, AnEndedWatchReportsNothing)
{
    if (ranUnderAWindowManager())
        return;
    const QRect covered(250, 250, 100, 80);
    ForeignClientWindow window(QRect(200, 200, 300, 200));
    Panel panel(covered);
    showAndWait(panel);

    auto following = watch({panel.winId()});
    ASSERT_NE(following, nullptr);
    following.reset();
    panel.hide();
    window.paint(covered);
    settle();
    EXPECT_EQ(calls, 0);

    // A new watch on the same connection works as the first did.
    panel.show();
    ASSERT_TRUE(test::spinUntil([&] { return panel.isExposed(); }));
    settle();
    following = watch({panel.winId()});
    panel.hide();
    following->windowsGone();
    settle();
    window.paint(covered);
    EXPECT_TRUE(test::spinUntil([&] { return calls == 1; }));
}

INSTANTIATE_TEST_SUITE_P(Desktops, RepaintWatcherTest, ::testing::Values(Desktop::bare, Desktop::windowManager),
    [](const ::testing::TestParamInfo<Desktop> &param) {
        return std::string(param.param == Desktop::bare ? "bare" : "windowManager");
    });

namespace {

constexpr char compositedRole[] = "SCRYLINE_REPAINT_WATCHER_COMPOSITED";

// Under a compositing manager (each that desktops run, on a server of the case's own,
// where the case runs again in a child process): the compositor draws the screen
// from the windows' contents, which it keeps, so nothing is filled or exposed.
class CompositedRepaintWatcherTest : public ::testing::TestWithParam<test::PrivateXServer::Compositor>,
                                     protected CountedWatches {
protected:
    // Runs the case again in a child process on a server of its own under the
    // compositor and checks that it passed there; then true (the case is done here).
    // False in the child, where the case runs.
    static bool ranUnderTheCompositor()
    {
        if (qEnvironmentVariableIsSet(compositedRole))
            return false;
        test::PrivateXServer server;
        EXPECT_TRUE(server.start(QSize(1600, 1000))) << server.startError().toStdString();
        EXPECT_TRUE(server.startCompositor(GetParam()));
        if (!::testing::Test::HasFailure()) {
            const test::PrivateXServer::Run run = server.runCurrentTestAgain(compositedRole);
            EXPECT_TRUE(run.finished && run.exitCode == 0) << run.transcript();
        }
        return true;
    }

    // Whether the compositor fades windows out, and whether it does so for every
    // window at a steady pace (the tests' own), rather than now and then.
    static bool fades() { return GetParam().name.contains(QStringLiteral("fading")); }
    static bool fadesSteadily() { return GetParam().name == test::PrivateXServer::steadyFading().name; }

    // A panel of ours over `place`, shown and drawn by the compositor.
    static std::unique_ptr<Panel> shownPanel(const QRect &place)
    {
        auto panel = std::make_unique<Panel>(place);
        panel->setFlag(Qt::BypassWindowManagerHint);
        panel->show();
        EXPECT_TRUE(test::spinUntil([&] { return panel->isExposed(); }));
        // The compositor's first frames, fading the panel in where it fades.
        EXPECT_TRUE(test::spinUntil([&] { return panelPixels(place, 250) == place.width() * place.height(); }));
        return panel;
    }

    // Where `place` shows the panel's colour on the screen (root coordinates), or with
    // `atLeast` lower, a part of it: a panel partly faded.
    static QRegion panelShowing(const QRect &place, int atLeast = 16)
    {
        const QImage image = QGuiApplication::primaryScreen()
                                 ->grabWindow(0, place.x(), place.y(), place.width(), place.height())
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
        QRegion showing;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width();) {
                const int start = x;
                while (x < image.width() && qRed(image.pixel(x, y)) > atLeast)
                    ++x;
                if (x > start)
                    showing += QRect(place.x() + start, place.y() + y, x - start, 1);
                else
                    ++x;
            }
        }
        return showing;
    }

    // How many pixels of `place` show the panel, as above.
    static int panelPixels(const QRect &place, int atLeast = 16)
    {
        int count = 0;
        for (const QRect &each : panelShowing(place, atLeast))
            count += each.width() * each.height();
        return count;
    }
};

} // namespace

// A page that keeps drawing where a panel of ours stood keeps the compositor drawing
// there: the place counts as drawn once the compositor has drawn it since the panel
// left, while the page goes on drawing, all of the place, a part of it (where the rest
// stays still, the compositor draws that only once) or beside it. Before it left,
// drawing there shows the panel and counts for nothing. A panel that was unmapped may
// be faded out, which the compositor draws in the same frames as the page's drawing:
// its place counts only once nothing of the panel shows there, and whatever of it
// still shows is not yet drawn (what a capture that runs out paints over). Where the
// page draws all of the place, its drawing cannot be told from a fade's: the place
// may not count while the page draws, and is not drawn meanwhile.
TEST_P(CompositedRepaintWatcherTest, APageThatKeepsDrawingWhereAPanelStoodIsDrawnWhileItDraws)
{
    if (ranUnderTheCompositor())
        return;
    struct Case {
        const char *name;
        QRect drawn; // what the page draws again and again, in its own coordinates
        bool unmapped; // or moved away
    };
    const QRect page(200, 200, 300, 200);
    const QRect covered(250, 250, 100, 80);
    const QRect all(QPoint(), page.size());
    const QRect leftHalf(0, 0, covered.center().x() - page.x(), page.height());
    const QRect across(0, 70, page.width(), 20);
    const QRect beside(0, 150, page.width(), 20);
    ASSERT_FALSE(beside.translated(page.topLeft()).intersects(covered));
    const Case cases[] = {
        {"moved, all of the place", all, false},
        {"moved, the place's left half, the rest still", leftHalf, false},
        {"moved, a band across the place, the rest still", across, false},
        {"moved, a band beside the place, the place still", beside, false},
        {"unmapped, all of the place", all, true},
        {"unmapped, the place's left half, the rest still", leftHalf, true},
        {"unmapped, a band across the place, the rest still", across, true},
        {"unmapped, a band beside the place, the place still", beside, true},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        test::LivelyClientWindow lively(page, std::chrono::milliseconds(5), each.drawn);
        const std::unique_ptr<Panel> panel = shownPanel(covered);
        std::optional<int> showingWhenDrawn;
        const auto following = watcher.watch({panel->winId()}, [&] { showingWhenDrawn = panelPixels(covered); });
        ASSERT_NE(following, nullptr);
        const int paintsBefore = lively.paints();
        ASSERT_TRUE(test::spinUntil([&] { return lively.paints() > paintsBefore + 10; })) << "the page stopped drawing";
        EXPECT_FALSE(showingWhenDrawn.has_value()) << "the panel still stands";

        if (each.unmapped)
            panel->hide();
        else
            panel->setPosition(-600, -600);
        following->windowsGone();
        // Well within what a capture may wait once a fade is over, whichever the
        // compositor's pace: the compositor draws the page's every change.
        const int paintsWhenGone = lively.paints();
        QRegion showingAndCounted;
        ASSERT_TRUE(test::spinUntil([&] {
            // Asked first: the compositor's drawing meanwhile only takes the panel away.
            const QRegion notYetDrawn = following->notYetDrawn();
            if (!showingWhenDrawn)
                showingAndCounted += panelShowing(covered) - notYetDrawn;
            return showingWhenDrawn || lively.paints() > paintsWhenGone + 300;
        }));
        EXPECT_TRUE(showingAndCounted.isEmpty()) << "counted as drawn while the panel showed there: "
                                                 << showingAndCounted.boundingRect().width() << "x"
                                                 << showingAndCounted.boundingRect().height();
        if (!each.unmapped || each.drawn != all) {
            ASSERT_TRUE(showingWhenDrawn.has_value()) << "not while the page draws";
        }
        if (showingWhenDrawn) {
            EXPECT_EQ(*showingWhenDrawn, 0) << "reported while the panel still showed";
        }
    }
}

// A panel that is unmapped may be faded out by the compositor: the place counts as
// drawn only once nothing of the panel shows there any more, and until then, whatever
// of it still shows is not yet drawn (what a capture that runs out paints over).
TEST_P(CompositedRepaintWatcherTest, WhereAPanelWasUnmappedItsFadeIsWaitedOut)
{
    if (ranUnderTheCompositor())
        return;
    const QRect covered(250, 250, 100, 80);
    test::LivelyClientWindow page(QRect(200, 200, 300, 200));
    const std::unique_ptr<Panel> panel = shownPanel(covered);
    std::optional<int> showingWhenDrawn;
    const auto following = watcher.watch({panel->winId()}, [&] { showingWhenDrawn = panelPixels(covered); });
    ASSERT_NE(following, nullptr);
    panel->hide();
    following->windowsGone();
    QRegion showingAndCounted;
    ASSERT_TRUE(test::spinUntil([&] {
        // Asked first: the compositor's drawing meanwhile only takes the panel away.
        const QRegion notYetDrawn = following->notYetDrawn();
        if (!showingWhenDrawn)
            showingAndCounted += panelShowing(covered) - notYetDrawn;
        return showingWhenDrawn.has_value();
    }));
    EXPECT_EQ(*showingWhenDrawn, 0) << "reported while the panel was still faded out";
    EXPECT_TRUE(showingAndCounted.isEmpty()) << "counted as drawn while the panel showed there: "
                                             << showingAndCounted.boundingRect().width() << "x"
                                             << showingAndCounted.boundingRect().height();
}

namespace {

// Another client that draws into a window of ours (as a program draws what it holds),
// and counts on a connection of its own, in the order the server made them, the
// compositor's drawings of all of the window's place since its own drawing there.
class CompositorDrawings {
public:
    CompositorDrawings(WId window, const QRect &place) : m_window(xcb_window_t(window)), m_place(place)
    {
        m_connection = xcb_connect(nullptr, nullptr);
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_damageNotify = uint8_t(xcb_get_extension_data(m_connection, &xcb_damage_id)->first_event + XCB_DAMAGE_NOTIFY);
        std::free(xcb_damage_query_version_reply(m_connection,
            xcb_damage_query_version(m_connection, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION), nullptr));
        m_rootDamage = xcb_generate_id(m_connection);
        xcb_damage_create(m_connection, m_rootDamage, screen->root, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        const xcb_damage_damage_t own = xcb_generate_id(m_connection);
        xcb_damage_create(m_connection, own, m_window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        const uint32_t green = 0x00ff00;
        m_gc = xcb_generate_id(m_connection);
        xcb_create_gc(m_connection, m_gc, m_window, XCB_GC_FOREGROUND, &green);
        count();
        m_windowDrew = false;
    }
    ~CompositorDrawings() { xcb_disconnect(m_connection); }
    CompositorDrawings(const CompositorDrawings &) = delete;
    CompositorDrawings &operator=(const CompositorDrawings &) = delete;

    // Paints all of the window green.
    void paint()
    {
        const xcb_rectangle_t whole{0, 0, uint16_t(m_place.width()), uint16_t(m_place.height())};
        xcb_poly_fill_rectangle(m_connection, m_window, m_gc, 1, &whole);
        xcb_flush(m_connection);
    }

    // Whether the window has drawn since this began following it, up to now.
    bool windowDrew()
    {
        count();
        return m_windowDrew;
    }

    // How many times the compositor has drawn all of the place since the window drew,
    // up to now.
    int count()
    {
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            if ((event->response_type & 0x7f) == m_damageNotify) {
                const auto *notify = reinterpret_cast<const xcb_damage_notify_event_t *>(event);
                const QRect rect(notify->area.x, notify->area.y, notify->area.width, notify->area.height);
                if (notify->damage != m_rootDamage)
                    m_windowDrew = true;
                else if (m_windowDrew && rect.contains(m_place))
                    ++m_drawings;
            }
            std::free(event);
        }
        return m_drawings;
    }

private:
    xcb_window_t m_window;
    QRect m_place;
    xcb_connection_t *m_connection = nullptr;
    uint8_t m_damageNotify = 0;
    xcb_damage_damage_t m_rootDamage = 0;
    xcb_gcontext_t m_gc = 0;
    bool m_windowDrew = false;
    int m_drawings = 0;
};


} // namespace

// A window of ours that another program holds (an icon in a tray) stays in its place
// and draws anew: on a still screen the compositor draws that once and rests, and the
// first drawing may be the frame it made before it heard of it. The place counts as
// drawn once the compositor has drawn it twice since, not after its drawing rested,
// and shows the new drawing then.
TEST_P(CompositedRepaintWatcherTest, WhereAHeldWindowDrewAnewOnAStillScreenTheCompositorDrawsItTwice)
{
    if (ranUnderTheCompositor())
        return;
    const QRect trayPlace(1400, 0, 100, 24);
    const QRect place(1450, 1, 22, 22);
    ForeignClientWindow tray(trayPlace, {true, false});
    const std::unique_ptr<QWindow> holder(QWindow::fromWinId(tray.window()));
    Panel held(place.translated(-trayPlace.topLeft()));
    held.setFlag(Qt::BypassWindowManagerHint);
    held.setParent(holder.get());
    held.show();
    ASSERT_TRUE(test::spinUntil([&] { return held.isExposed(); }));
    ASSERT_TRUE(test::spinUntil([&] { return panelPixels(place, 250) == place.width() * place.height(); }))
        << "the held window was never drawn";
    settle();

    CompositorDrawings drawings(held.winId(), place);
    std::optional<int> drawnWhenReported;
    std::optional<int> showingWhenReported;
    const auto following = watcher.watch({held.winId()}, [&] {
        drawnWhenReported = drawings.count();
        showingWhenReported = panelPixels(place);
    });
    ASSERT_NE(following, nullptr);
    drawings.paint();
    following->windowsGone();
    ASSERT_TRUE(test::spinUntil([&] { return drawnWhenReported.has_value(); }));
    EXPECT_EQ(*showingWhenReported, 0) << "reported while the window's old drawing still showed";
    EXPECT_GE(*drawnWhenReported, 2) << "reported before the compositor drew the place twice";
}

// Until the held window has drawn anew, whatever the compositor draws in its place
// shows what it held before, however often it draws there (something else there
// changed): the place does not count. Once the window has drawn, the place counts as
// the compositor draws that. The held window here draws only when the test says so.
TEST_P(CompositedRepaintWatcherTest, WhatTheCompositorDrawsWhereAHeldWindowHasNotDrawnAnewDoesNotCount)
{
    if (ranUnderTheCompositor())
        return;
    const QRect trayPlace(1400, 0, 100, 24);
    const QRect place(1450, 1, 22, 22);
    const ForeignClientWindow tray(trayPlace, {true, false}, place.translated(-trayPlace.topLeft()), {.bypassing = true});
    // Whether the held window's green drawing shows all of its place.
    const auto heldShows = [&] {
        const QImage shown = QGuiApplication::primaryScreen()
                                 ->grabWindow(0, place.x(), place.y(), place.width(), place.height())
                                 .toImage();
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                if (shown.pixel(x, y) != qRgb(0, 255, 0))
                    return false;
            }
        }
        return true;
    };
    ASSERT_TRUE(test::spinUntil(heldShows)) << "the compositor never drew the tray";
    settle();
    CompositorDrawings drawings(tray.inner(), place);
    std::optional<int> drawnWhenReported;
    const auto following = watcher.watch({tray.inner()}, [&] { drawnWhenReported = drawings.count(); });
    ASSERT_NE(following, nullptr);
    following->windowsGone();
    // Another window covers the place, and goes: the compositor draws the place at
    // least twice, and then rests. Either counts where the window has drawn anew.
    // A watch of the cover on the same connection reads the same drawings in the order
    // the server made them: once it reports, the compositor has drawn the cover's
    // place without it, fade and all, and the held window's watch has had each of
    // those drawings.
    const std::unique_ptr<Panel> cover = shownPanel(trayPlace);
    bool coverGone = false;
    const auto coverFollowing = watcher.watch({cover->winId()}, [&] { coverGone = true; });
    ASSERT_NE(coverFollowing, nullptr);
    cover->hide();
    coverFollowing->windowsGone();
    ASSERT_TRUE(test::spinUntil([&] { return panelPixels(place) == 0; })) << "never uncovered";
    ASSERT_TRUE(test::spinUntil([&] { return coverGone; })) << "the cover's place was never drawn without it";
    ASSERT_FALSE(drawings.windowDrew()) << "the cover told of a drawing of the held window";
    EXPECT_FALSE(drawnWhenReported.has_value()) << "counted before the held window drew anew";

    drawings.paint();
    ASSERT_TRUE(test::spinUntil([&] { return drawnWhenReported.has_value(); }));
    EXPECT_GE(*drawnWhenReported, 1) << "reported before the compositor drew the window's new drawing";
}

INSTANTIATE_TEST_SUITE_P(Compositors, CompositedRepaintWatcherTest,
    ::testing::ValuesIn(test::PrivateXServer::compositors()),
    [](const auto &each) { return each.param.name.toStdString(); });

// And under the tests' own compositor, which fades every window out at a steady pace:
// what the watch holds of a fade is seen each time.
INSTANTIATE_TEST_SUITE_P(SteadyFade, CompositedRepaintWatcherTest,
    ::testing::Values(test::PrivateXServer::steadyFading()),
    [](const auto &each) { return each.param.name.toStdString(); });

namespace {

// What the screen shows is drawn on it, as a compositor's frames are: another client
// that counts, on a connection of its own and in the order the server made them, the
// drawings on the screen that take in all of `place`, each whole however many boxes
// the server tells it in, and that draws there itself.
class ScreenDrawings {
public:
    explicit ScreenDrawings(const QRect &place) : m_place(place)
    {
        m_connection = xcb_connect(nullptr, nullptr);
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_root = screen->root;
        m_damageNotify = uint8_t(xcb_get_extension_data(m_connection, &xcb_damage_id)->first_event + XCB_DAMAGE_NOTIFY);
        std::free(xcb_damage_query_version_reply(m_connection,
            xcb_damage_query_version(m_connection, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION), nullptr));
        const xcb_damage_damage_t damage = xcb_generate_id(m_connection);
        xcb_damage_create(m_connection, damage, m_root, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        // Over every window, on the screen itself.
        const uint32_t values[] = {0, XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS};
        m_gc = xcb_generate_id(m_connection);
        xcb_create_gc(m_connection, m_gc, m_root, XCB_GC_FOREGROUND | XCB_GC_SUBWINDOW_MODE, values);
        // The server reports all of the screen at the damage object's creation.
        read();
        m_drawings = 0;
    }
    ~ScreenDrawings() { xcb_disconnect(m_connection); }
    ScreenDrawings(const ScreenDrawings &) = delete;
    ScreenDrawings &operator=(const ScreenDrawings &) = delete;

    // How many drawings since this began took in all of the place, up to now.
    int drawings()
    {
        read();
        return m_drawings;
    }

    // Draws `place` in `colour` on the screen over everything, and waits until the
    // server has.
    void paint(const QRect &place, QRgb colour)
    {
        const uint32_t pixel = colour & 0xffffff;
        xcb_change_gc(m_connection, m_gc, XCB_GC_FOREGROUND, &pixel);
        const xcb_rectangle_t box{int16_t(place.x()), int16_t(place.y()), uint16_t(place.width()),
            uint16_t(place.height())};
        xcb_poly_fill_rectangle(m_connection, m_root, m_gc, 1, &box);
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

private:
    void read()
    {
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            if ((event->response_type & 0x7f) == m_damageNotify) {
                const auto *notify = reinterpret_cast<const xcb_damage_notify_event_t *>(event);
                m_drawing += QRect(notify->area.x, notify->area.y, notify->area.width, notify->area.height);
                // Set while more boxes of the same drawing follow.
                if ((notify->level & 0x80) == 0) {
                    if ((QRegion(m_place) - m_drawing).isEmpty())
                        ++m_drawings;
                    m_drawing = QRegion();
                }
            }
            std::free(event);
        }
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    uint8_t m_damageNotify = 0;
    xcb_gcontext_t m_gc = 0;
    QRect m_place;
    QRegion m_drawing;
    int m_drawings = 0;
};

// Under the tests' own compositor, which here fades a window out in 20 steps 10 ms
// apart and stops for 400 ms after the third step of each fade: a compositor that a
// busy machine does not run for a while.
class LateHearingRepaintWatcherTest : public CompositedRepaintWatcherTest {};

} // namespace

// The compositor's first frame after it heard that a panel of ours was unmapped may
// come long after the unmap, and a frame it made before, still holding the panel, may
// be drawn after the unmap, all of the panel's place: a drawing there that looks like
// a step of a fade. Its fade takes its first step only a step's time after it heard.
// Here the compositor is not run from before the panel goes (its stop after another
// window's step) until well after the watch has asked whether it heard, and such a
// frame is drawn once the panel has gone. The frame that answers the ask, the first
// after the compositor heard, shows no step, and the panel still shows whole: the place
// is not drawn by it, and counts only once a later frame shows that the fade is over,
// with nothing of the panel left.
TEST_P(LateHearingRepaintWatcherTest, APlaceIsNotDrawnByTheFirstFrameAfterTheCompositorHeardOfTheUnmap)
{
    if (ranUnderTheCompositor())
        return;
    const QRect covered(250, 250, 100, 80);
    // Above the panel's place: the compositor draws the box round all it changed in a
    // frame, and the frame that answers the ask (a pixel at the top of the place) takes
    // in the other window's step.
    const QRect elsewhere(900, 50, 100, 80);
    // A page whose program draws nothing once it has drawn, not even when it is
    // uncovered: nothing else is drawn in the panel's place meanwhile.
    const ForeignClientWindow page(QRect(200, 200, 300, 200));
    const std::unique_ptr<Panel> panel = shownPanel(covered);
    const std::unique_ptr<Panel> other = shownPanel(elsewhere);
    std::optional<int> showingWhenDrawn;
    const auto following = watcher.watch({panel->winId()}, [&] { showingWhenDrawn = panelPixels(covered); });
    ASSERT_NE(following, nullptr);

    // The other window's third step: the compositor stops now.
    ScreenDrawings drawings(elsewhere);
    other->hide();
    ASSERT_TRUE(test::spinUntil([&] { return drawings.drawings() >= 3; })) << "the other window never faded";
    panel->hide();
    x11RoundTrip(x11ToolkitConnection());
    following->windowsGone();
    // The frame made before the compositor stopped, holding the panel.
    drawings.paint(covered, qRgb(255, 0, 255));

    QRegion showingAndCounted;
    ASSERT_TRUE(test::spinUntil([&] {
        // Asked first: the compositor's drawing meanwhile only takes the panel away.
        const QRegion notYetDrawn = following->notYetDrawn();
        if (!showingWhenDrawn)
            showingAndCounted += panelShowing(covered) - notYetDrawn;
        return showingWhenDrawn.has_value();
    }));
    EXPECT_EQ(*showingWhenDrawn, 0) << "reported while the panel was still faded out";
    EXPECT_TRUE(showingAndCounted.isEmpty()) << "counted as drawn while the panel showed there: "
                                             << showingAndCounted.boundingRect().width() << "x"
                                             << showingAndCounted.boundingRect().height();
}

INSTANTIATE_TEST_SUITE_P(LateHearing, LateHearingRepaintWatcherTest,
    ::testing::Values(test::PrivateXServer::Compositor{QStringLiteral("late_hearing_fading"),
        test::PrivateXServer::stalledFading().program,
        {QStringLiteral("20"), QStringLiteral("10"), QStringLiteral("3"), QStringLiteral("400")}}),
    [](const auto &each) { return each.param.name.toStdString(); });
