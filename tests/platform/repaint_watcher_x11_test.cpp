#include "platform/X11RepaintWatcher.h"

#include "support/Async.h"
#include "support/PrivateXServer.h"
#include "support/SolidWindow.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QRegion>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

// The watcher on a bare X server (the test script's Xvfb) and under a window manager
// (openbox, on a server of the case's own, where the case runs again in a child
// process), without a compositor: a panel of ours leaves the screen, and the area it
// covered must count as drawn only once what shows there now has been drawn by
// whoever draws it. Our settings window and wizard are managed windows: the window
// manager frames them, and takes a frame away only after the window has gone.

using namespace scryline;

namespace {

// A window of another X client, painted only when the test says so. Without a
// background the server leaves whatever was on the screen where it is uncovered;
// with one it fills that at once. When the client `repaints`, it listens for what is
// uncovered, as a program does that draws its content itself; otherwise the server's
// fill is all there ever is. With `inner`, a second window inside it (its own
// coordinates), of the same kind as `innerRepaints` says: a program's window in its
// window manager's frame.
struct WindowKind {
    bool background = false;
    bool repaints = false;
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

private:
    xcb_window_t create(xcb_screen_t *screen, xcb_window_t parent, QRect geometry, WindowKind kind, bool topLevel)
    {
        const xcb_window_t window = xcb_generate_id(m_connection);
        uint32_t mask = 0;
        std::vector<uint32_t> values;
        mask |= kind.background ? XCB_CW_BACK_PIXEL : XCB_CW_BACK_PIXMAP;
        values.push_back(kind.background ? 0x000080u : uint32_t(XCB_BACK_PIXMAP_NONE));
        if (topLevel) {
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

class RepaintWatcherTest : public ::testing::TestWithParam<Desktop> {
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

    std::unique_ptr<ScreenRepaintWatching::Watch> watch(const std::vector<WId> &windows)
    {
        return watcher.watch(windows, [this] { ++calls; });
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

    X11RepaintWatcher watcher;
    int calls = 0;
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
