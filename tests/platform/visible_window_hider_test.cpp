#include "platform/VisibleWindowHider.h"

#include "support/Async.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <QRasterWindow>
#include <QWidget>

#include <memory>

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
    VisibleWindowHider hider(Duration::zero());
    Panel shown;
    shown.show();
    Panel neverShown;
    Panel trayIcon(Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
    trayIcon.show();
    QWidget widgetPanel(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    widgetPanel.setGeometry(100, 10, 50, 50);
    widgetPanel.show();

    test::runTask(hide(hider));
    EXPECT_FALSE(shown.isVisible());
    EXPECT_FALSE(widgetPanel.isVisible());
    EXPECT_TRUE(trayIcon.isVisible());

    hider.showAgain();
    EXPECT_TRUE(shown.isVisible());
    EXPECT_TRUE(widgetPanel.isVisible());
    EXPECT_FALSE(neverShown.isVisible());
    EXPECT_TRUE(trayIcon.isVisible());
}

TEST(VisibleWindowHider, NestedCapturesShowWindowsOnlyAfterTheLastOne)
{
    VisibleWindowHider hider(Duration::zero());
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
        VisibleWindowHider hider(Duration::zero());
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

TEST(VisibleWindowHider, WaitsForTheDesktopToRepaintOnlyWhenSomethingWasHidden)
{
    using namespace std::chrono_literals;
    test::ManualClock clock;
    VisibleWindowHider hider(50ms, clock);

    bool done = false;
    auto nothingShown = [&]() -> QCoro::Task<void> {
        co_await hider.hideForCapture();
        done = true;
    };
    auto first = nothingShown();
    EXPECT_TRUE(done);
    hider.showAgain();

    Panel panel;
    panel.show();
    done = false;
    auto second = nothingShown();
    EXPECT_FALSE(done);
    EXPECT_FALSE(panel.isVisible());
    clock.advance(49ms);
    EXPECT_FALSE(done);
    clock.advance(1ms);
    EXPECT_TRUE(done);
    hider.showAgain();
    EXPECT_TRUE(panel.isVisible());
}
