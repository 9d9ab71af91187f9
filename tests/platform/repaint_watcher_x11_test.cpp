#include "platform/X11RepaintWatcher.h"

#include "support/Async.h"
#include "support/ForeignXWindow.h"
#include "support/SolidWindow.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

// The watcher on the test script's Xvfb (no window manager, no compositor): a panel of
// ours leaves the screen, and the area it covered must count as drawn only once the
// window below has painted all of it.

using namespace scryline;

namespace {

// A window of another X client without a background: the server leaves whatever was
// on the screen where it is uncovered, until the client paints there, which this one
// does only when the test says so.
class LazyForeignWindow {
public:
    explicit LazyForeignWindow(QRect geometry) : m_geometry(geometry)
    {
        m_connection = xcb_connect(nullptr, nullptr);
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        const uint32_t values[] = {XCB_BACK_PIXMAP_NONE, 1};
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, int16_t(geometry.x()),
            int16_t(geometry.y()), uint16_t(geometry.width()), uint16_t(geometry.height()), 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
        const uint32_t green = 0x00ff00;
        m_gc = xcb_generate_id(m_connection);
        xcb_create_gc(m_connection, m_gc, m_window, XCB_GC_FOREGROUND, &green);
        xcb_map_window(m_connection, m_window);
        paint(geometry);
    }
    ~LazyForeignWindow() { xcb_disconnect(m_connection); }
    LazyForeignWindow(const LazyForeignWindow &) = delete;
    LazyForeignWindow &operator=(const LazyForeignWindow &) = delete;

    // Paints `area` (root coordinates) green and waits until the server has done it.
    void paint(const QRect &area)
    {
        const QRect local = area.intersected(m_geometry).translated(-m_geometry.topLeft());
        const xcb_rectangle_t rectangle{int16_t(local.x()), int16_t(local.y()), uint16_t(local.width()),
            uint16_t(local.height())};
        xcb_poly_fill_rectangle(m_connection, m_window, m_gc, 1, &rectangle);
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

private:
    QRect m_geometry;
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_window = 0;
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

class RepaintWatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run through the test script's Xvfb";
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

    X11RepaintWatcher watcher;
    int calls = 0;
};

} // namespace

TEST_F(RepaintWatcherTest, TheAreaCountsAsDrawnOnlyOnceAllOfItIsPaintedAgain)
{
    const QRect below(200, 200, 300, 200);
    const QRect covered(250, 250, 100, 80);
    LazyForeignWindow window(below);
    Panel panel(covered);
    showAndWait(panel);

    const auto following = watch({panel.winId()});
    ASSERT_NE(following, nullptr);
    panel.hide();
    settle();
    EXPECT_EQ(calls, 0) << "nothing was painted where the panel was";

    window.paint(covered.adjusted(0, 0, -covered.width() / 2, 0));
    settle();
    EXPECT_EQ(calls, 0) << "only the left half was painted";

    window.paint(below);
    EXPECT_TRUE(test::spinUntil([&] { return calls == 1; }));
    window.paint(below);
    settle();
    EXPECT_EQ(calls, 1) << "reported once";
}

TEST_F(RepaintWatcherTest, AWindowTheServerPaintsItselfIsDrawnAtOnce)
{
    const QRect covered(250, 250, 100, 80);
    QImage content(QSize(300, 200), QImage::Format_RGB32);
    content.fill(QColor(0, 0, 255));
    test::ForeignXWindow below(QRect(200, 200, 300, 200), content);
    Panel panel(covered);
    Panel other(QRect(600, 100, 50, 50));
    showAndWait(panel);
    showAndWait(other);

    // Two windows of ours: both areas must be drawn again.
    const auto following = watch({panel.winId(), other.winId()});
    ASSERT_NE(following, nullptr);
    panel.hide();
    settle();
    EXPECT_EQ(calls, 0) << "the second panel is still there";
    other.hide();
    EXPECT_TRUE(test::spinUntil([&] { return calls == 1; }));
}

TEST_F(RepaintWatcherTest, WindowsNotOnTheScreenAreDrawnAtOnce)
{
    Panel neverShown(QRect(250, 250, 100, 80));
    neverShown.create();
    Panel offScreen(QRect(-500, -500, 100, 80));
    showAndWait(offScreen);

    for (const std::vector<WId> &windows : {std::vector<WId>{}, std::vector<WId>{neverShown.winId()},
                                            std::vector<WId>{offScreen.winId()}, std::vector<WId>{0x7ffffff}}) {
        calls = 0;
        const auto following = watch(windows);
        ASSERT_NE(following, nullptr);
        EXPECT_EQ(calls, 1);
    }
}

TEST_F(RepaintWatcherTest, AnEndedWatchReportsNothing)
{
    const QRect covered(250, 250, 100, 80);
    LazyForeignWindow window(QRect(200, 200, 300, 200));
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
    settle();
    window.paint(covered);
    EXPECT_TRUE(test::spinUntil([&] { return calls == 1; }));
}
