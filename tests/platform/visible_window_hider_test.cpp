#include "platform/VisibleWindowHider.h"

#include "support/Async.h"
#include "support/FakeRepaintWatcher.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <QRasterWindow>
#include <QScreen>
#include <QWidget>

#include <memory>
#include <optional>

using namespace scryline;

namespace {

class Panel : public QRasterWindow {
public:
    explicit Panel(Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint)
    {
        setFlags(flags);
        setGeometry(10, 10, 50, 50);
    }
};

QCoro::Task<void> hide(VisibleWindowHider &hider)
{
    co_await hider.hideForCapture();
}

} // namespace

TEST(VisibleWindowHider, HidesVisibleWindowsForTheCaptureAndShowsThemAgain)
{
    VisibleWindowHider hider(nullptr, Duration::zero());
    Panel shown;
    shown.show();
    Panel neverShown;
    Panel trayIcon(Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
    trayIcon.show();
    QWidget widgetPanel(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    widgetPanel.setGeometry(100, 10, 50, 50);
    widgetPanel.show();
    // Moved beyond every monitor (as the popover while it is withdrawn): in no grab,
    // and its owner may hide it meanwhile.
    Panel beyondTheMonitors;
    beyondTheMonitors.show();
    beyondTheMonitors.setPosition(-400, -300);
    ASSERT_FALSE(beyondTheMonitors.screen()->geometry().intersects(beyondTheMonitors.frameGeometry()));

    test::runTask(hide(hider));
    EXPECT_FALSE(shown.isVisible());
    EXPECT_FALSE(widgetPanel.isVisible());
    EXPECT_TRUE(trayIcon.isVisible());
    EXPECT_TRUE(beyondTheMonitors.isVisible());
    beyondTheMonitors.hide();

    hider.showAgain();
    EXPECT_TRUE(shown.isVisible());
    EXPECT_TRUE(widgetPanel.isVisible());
    EXPECT_FALSE(neverShown.isVisible());
    EXPECT_TRUE(trayIcon.isVisible());
    EXPECT_FALSE(beyondTheMonitors.isVisible());
}

TEST(VisibleWindowHider, NestedCapturesShowWindowsOnlyAfterTheLastOne)
{
    VisibleWindowHider hider(nullptr, Duration::zero());
    Panel panel;
    panel.show();

    test::runTask(hide(hider));
    test::runTask(hide(hider));
    hider.showAgain();
    EXPECT_FALSE(panel.isVisible());
    hider.showAgain();
    EXPECT_TRUE(panel.isVisible());

    hider.showAgain(); // unbalanced: nothing to do
    EXPECT_TRUE(panel.isVisible());
}

// The owner may close or delete one of its windows while a capture has it hidden:
// that window must not come back when the capture ends.
TEST(VisibleWindowHider, AWindowClosedOrDeletedDuringTheCaptureStaysAway)
{
    struct Case {
        const char *name;
        bool widget;
        bool deleted;
    };
    const Case cases[] = {
        {"window deleted", false, true},
        {"window closed", false, false},
        {"widget deleted", true, true},
        {"widget closed", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VisibleWindowHider hider(nullptr, Duration::zero());
        std::unique_ptr<Panel> window;
        std::unique_ptr<QWidget> widget;
        if (c.widget) {
            widget = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint);
            widget->setGeometry(100, 10, 50, 50);
            widget->show();
        } else {
            window = std::make_unique<Panel>();
            window->show();
        }
        Panel kept;
        kept.show();

        test::runTask(hide(hider));
        if (c.deleted) {
            window.reset();
            widget.reset();
        } else if (window) {
            window->close();
        } else {
            widget->close();
        }
        hider.showAgain();

        EXPECT_TRUE(kept.isVisible());
        if (window) {
            EXPECT_FALSE(window->isVisible());
        }
        if (widget) {
            EXPECT_FALSE(widget->isVisible());
        }
    }
}

TEST(VisibleWindowHider, WaitsUntilTheHiddenAreaIsDrawnAgainAtMostTheSettleTime)
{
    using namespace std::chrono_literals;
    struct Case {
        const char *name;
        bool shown;             // a panel of ours is on the screen
        bool canFollow;         // the window system reports what it draws
        std::optional<Duration> repaintAfter;
        Duration waited;
    };
    const Case cases[] = {
        {"drawn again after 3 ms", true, true, 3ms, 3ms},
        {"drawn again only after the settle time", true, true, 80ms, 50ms},
        {"never drawn again", true, true, std::nullopt, 50ms},
        {"repaints cannot be followed", true, false, std::nullopt, 50ms},
        {"nothing of ours on the screen", false, true, std::nullopt, 0ms},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::ManualClock clock;
        auto repaints = std::make_shared<test::FakeRepaintWatcher>();
        repaints->available = c.canFollow;
        const QRegion windowsPlace(0, 0, 120, 80);
        repaints->area = windowsPlace;
        VisibleWindowHider hider(repaints, 50ms, clock);
        Panel panel;
        if (c.shown)
            panel.show();

        bool done = false;
        auto capture = [&]() -> QCoro::Task<void> {
            co_await hider.hideForCapture();
            done = true;
        };
        const Clock::Instant start = clock.now();
        auto running = capture();
        EXPECT_FALSE(panel.isVisible());
        const QRegion stillShowing(5, 5, 20, 10);
        if (repaints->watchCount() == 1)
            repaints->last().notDrawn = stillShowing;
        for (Duration step = 0ms; !done && step < 100ms; step += 1ms) {
            if (c.repaintAfter && clock.now() - start == *c.repaintAfter)
                repaints->repaint();
            if (!done)
                clock.advance(1ms);
        }
        EXPECT_TRUE(done);
        EXPECT_EQ(clock.now() - start, c.waited);
        // The capture hears where the wait ran out with the area not drawn again.
        const bool ranOut = c.shown && c.canFollow && !(c.repaintAfter && *c.repaintAfter < 50ms);
        EXPECT_EQ(hider.notDrawnAgain(), ranOut ? std::optional<QRegion>(stillShowing) : std::nullopt);
        // Where the windows stood, as far as followed.
        EXPECT_EQ(hider.windowsArea(), c.shown && c.canFollow ? windowsPlace : QRegion());

        EXPECT_EQ(repaints->watchCount(), c.shown && c.canFollow ? 1u : 0u);
        if (repaints->watchCount() == 1) {
            EXPECT_EQ(repaints->last().windows, std::vector<WId>{panel.winId()});
            EXPECT_TRUE(repaints->last().gone) << "the watch was not told the windows are gone";
            // Followed until the drawing is seen, or else until the capture is over.
            EXPECT_EQ(repaints->last().ended, !ranOut);
        }
        hider.showAgain();
        EXPECT_EQ(hider.notDrawnAgain(), std::nullopt);
        EXPECT_EQ(hider.windowsArea(), QRegion());
        EXPECT_EQ(panel.isVisible(), c.shown);
        if (repaints->watchCount() == 1) {
            EXPECT_TRUE(repaints->last().ended) << "the watch outlived the capture";
        }
    }
}

// A capture within another waits for what the outer one took away to be drawn again,
// and no longer than the outer one's settle time.
TEST(VisibleWindowHider, ANestedCaptureWaitsForTheOuterOnesRepaintWithinItsSettleTime)
{
    using namespace std::chrono_literals;
    for (const bool drawnAgain : {true, false}) {
        SCOPED_TRACE(drawnAgain ? "drawn again" : "never drawn again");
        test::ManualClock clock;
        auto repaints = std::make_shared<test::FakeRepaintWatcher>();
        VisibleWindowHider hider(repaints, 50ms, clock);
        Panel panel;
        panel.show();

        int done = 0;
        auto capture = [&]() -> QCoro::Task<void> {
            co_await hider.hideForCapture();
            ++done;
        };
        auto outer = capture();
        clock.advance(30ms);
        auto inner = capture();
        EXPECT_EQ(repaints->watchCount(), 1u) << "the inner capture follows the outer one's watch";
        clock.advance(19ms);
        EXPECT_EQ(done, 0);
        if (drawnAgain)
            repaints->repaint();
        else
            clock.advance(1ms);
        EXPECT_EQ(done, 2) << "the inner capture waited a settle time of its own";

        // Once that wait is over, a further nested capture goes ahead at once.
        auto late = capture();
        EXPECT_EQ(done, 3);
        hider.showAgain();
        hider.showAgain();
        EXPECT_FALSE(panel.isVisible());
        hider.showAgain();
        EXPECT_TRUE(panel.isVisible());
        EXPECT_TRUE(repaints->last().ended);
    }
}

// A window of ours that left the screen shortly before the capture may still show where
// it stood (a compositing manager fading it out, a page below not repainted yet): the
// capture waits for its place too, within the same settle time, and paints over what
// is still not drawn when that runs out. A place drawn anew, or whose window left
// longer ago than the hider remembers, costs nothing.
TEST(VisibleWindowHider, WaitsForThePlaceOfAWindowThatLeftShortlyBefore)
{
    using namespace std::chrono_literals;
    struct Case {
        const char *name;
        Duration leftBefore;                    // from the window's leaving to the capture
        std::optional<Duration> placeDrawnAfter; // from the window's leaving
        bool alsoShown;                         // a window of ours stands when the capture begins
        Duration waited;
        bool ranOut;
    };
    const Case cases[] = {
        {"drawn anew before the capture", 10ms, 4ms, false, 0ms, false},
        {"drawn anew 7 ms into the capture", 10ms, 17ms, false, 7ms, false},
        {"still not drawn at the settle time", 10ms, std::nullopt, false, 50ms, true},
        {"left longer ago than remembered", 200ms, std::nullopt, false, 0ms, false},
        {"after the window the capture hides", 10ms, 30ms, true, 20ms, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::ManualClock clock;
        auto repaints = std::make_shared<test::FakeRepaintWatcher>();
        const QRegion place(10, 10, 50, 50);
        repaints->area = place;
        VisibleWindowHider hider(repaints, 50ms, clock, 200ms);
        Panel closed;
        closed.show();
        Panel standing;
        standing.setPosition(100, 10);
        if (c.alsoShown)
            standing.show();

        closed.hide();
        ASSERT_EQ(repaints->watchCount(), 1u);
        test::FakeRepaintWatcher::Record &departure = repaints->at(0);
        EXPECT_EQ(departure.windows, std::vector<WId>{closed.winId()});
        EXPECT_TRUE(departure.gone) << "the watch was not told the window went";
        const QRegion stillShowing(12, 12, 20, 10);
        departure.notDrawn = stillShowing;
        const Clock::Instant left = clock.now();
        const auto drawnByThen = [&] {
            if (c.placeDrawnAfter && clock.now() - left >= *c.placeDrawnAfter)
                repaints->repaint(0);
        };
        while (clock.now() - left < c.leftBefore) {
            clock.advance(1ms);
            drawnByThen();
        }

        bool done = false;
        auto capture = [&]() -> QCoro::Task<void> {
            co_await hider.hideForCapture();
            done = true;
        };
        const Clock::Instant start = clock.now();
        auto running = capture();
        const size_t watches = repaints->watchCount();
        EXPECT_EQ(watches, c.alsoShown ? 2u : 1u);
        for (int step = 0; !done && step < 100; ++step) {
            clock.advance(1ms);
            drawnByThen();
            if (c.alsoShown && clock.now() - start == 3ms)
                repaints->repaint(1);
        }
        EXPECT_TRUE(done);
        EXPECT_EQ(clock.now() - start, c.waited);
        EXPECT_EQ(hider.notDrawnAgain(), c.ranOut ? std::optional<QRegion>(stillShowing) : std::nullopt);
        if (c.ranOut) {
            EXPECT_EQ(hider.windowsArea(), place) << "the place is where a frame may show the window";
        }
        hider.showAgain();
        EXPECT_EQ(hider.notDrawnAgain(), std::nullopt);
        // Forgotten once drawn, or once its time is up.
        clock.advance(200ms);
        EXPECT_TRUE(repaints->at(0).ended) << "the place was followed for good";
    }
}

// Every way a window of ours leaves a monitor other than by the capture's hand is
// followed from before it goes; a window that shows on no monitor leaves nothing.
TEST(VisibleWindowHider, FollowsTheWindowsThatLeaveAMonitor)
{
    struct Case {
        const char *name;
        bool widget;
        bool deleted;
        Qt::WindowFlags flags;
        QPoint position;
        bool followed;
    };
    const Qt::WindowFlags tool = Qt::Tool | Qt::FramelessWindowHint;
    const Case cases[] = {
        {"window hidden", false, false, tool, {10, 10}, true},
        {"window deleted while shown", false, true, tool, {10, 10}, true},
        {"widget closed", true, false, tool, {10, 10}, true},
        {"widget deleted while shown", true, true, tool, {10, 10}, true},
        {"popup closed", true, false, Qt::Popup, {10, 10}, true},
        {"beyond every monitor", false, false, tool, {-400, -300}, false},
        {"bypassing the window manager, as the overlays do", false, false, tool | Qt::BypassWindowManagerHint, {10, 10},
            true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto repaints = std::make_shared<test::FakeRepaintWatcher>();
        VisibleWindowHider hider(repaints, Duration::zero());
        std::unique_ptr<Panel> window;
        std::unique_ptr<QWidget> widget;
        if (c.widget) {
            widget = std::make_unique<QWidget>(nullptr, c.flags);
            widget->setGeometry(QRect(c.position, QSize(50, 50)));
            widget->show();
        } else {
            window = std::make_unique<Panel>(c.flags);
            window->setPosition(c.position);
            window->show();
        }
        const WId id = c.widget ? widget->winId() : window->winId();
        ASSERT_EQ(repaints->watchCount(), 0u);
        if (c.deleted) {
            window.reset();
            widget.reset();
        } else if (window) {
            window->hide();
        } else {
            widget->close();
        }
        ASSERT_EQ(repaints->watchCount(), c.followed ? 1u : 0u);
        if (c.followed) {
            EXPECT_EQ(repaints->last().windows, std::vector<WId>{id});
            EXPECT_TRUE(repaints->last().gone);
        }
    }
}
