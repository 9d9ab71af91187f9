#include "platform/VisibleWindowHider.h"

#include "platform/X11RepaintWatcher.h"
#include "platform/X11ScreenGrabber.h"
#include "support/Async.h"
#include "support/ForeignXWindow.h"
#include "support/SolidWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QToolTip>
#include <QWidget>

#include <functional>
#include <memory>

// A window of ours first shown while a capture holds our windows away (the popover
// when the tray icon is clicked, the configuration window asked for by a second
// launch, the tray menu, a tool tip whose timer fires) must be missing from the frame
// too, and appear once the capture is over. A foreign window drawn by a second X client
// stands under it, so the grab shows whether ours was there.

using namespace scryline;

namespace {

const QRect below(300, 240, 200, 150);
const QColor belowColour(0, 128, 255);

QImage solid(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

QImage grabNow(X11ScreenGrabber &grabber, QRect rect)
{
    return test::runTask(grabber.grab(rect));
}

QCoro::Task<void> hide(VisibleWindowHider &hider)
{
    co_await hider.hideForCapture();
}

struct Case {
    const char *name;
    // Shows a window of ours over the foreign window, while the capture waits; returns
    // the window.
    std::function<QWidget *()> show;
};

} // namespace

TEST(VisibleWindowHiderMidCapture, AWindowShownWhileTheCaptureHoldsOurWindowsIsNotInTheFrameAndComesBackAfter)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run through the test script's Xvfb";
    X11ScreenGrabber grabber;
    test::ForeignXWindow foreign(below, solid(below.size(), belowColour));
    ASSERT_TRUE(test::spinUntil([&] { return grabNow(grabber, below) == solid(below.size(), belowColour); }));

    QWidget window;
    window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    window.setStyleSheet(QStringLiteral("background: #ff00ff"));
    window.setGeometry(320, 260, 80, 60);
    QMenu menu;
    menu.addAction(QStringLiteral("Settings"));
    menu.addAction(QStringLiteral("Quit"));
    QWidget tipOwner;

    const Case cases[] = {
        {"a window", [&] {
             window.show();
             return &window;
         }},
        {"a popup menu", [&] {
             menu.popup(QPoint(330, 270));
             return static_cast<QWidget *>(&menu);
         }},
        {"a tool tip", [&]() -> QWidget * {
             QToolTip::showText(QPoint(330, 270), QStringLiteral("Scryline is capturing"), &tipOwner);
             for (QWidget *widget : QApplication::topLevelWidgets()) {
                 if (widget->inherits("QTipLabel") && widget->isVisible())
                     return widget;
             }
             return nullptr;
         }},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        // A panel of ours over part of the foreign window, which the capture takes away
        // and whose place it waits for.
        test::SolidWindow panel(QColor(255, 255, 0));
        panel.setFlags(Qt::Tool | Qt::FramelessWindowHint);
        panel.setGeometry(below.x() + 100, below.y() + 80, 60, 40);
        panel.show();
        ASSERT_TRUE(test::spinUntil([&] { return grabNow(grabber, panel.geometry()) == solid(QSize(60, 40), QColor(255, 255, 0)); }));

        VisibleWindowHider hider(X11RepaintWatcher::shared(), std::chrono::seconds(5));
        QCoro::Task<void> hiding = hide(hider);
        ASSERT_FALSE(panel.isVisible());
        QWidget *shown = each.show();
        ASSERT_NE(shown, nullptr);
        const QRect place = shown->geometry();
        test::runTask(std::move(hiding));

        EXPECT_EQ(grabNow(grabber, below), solid(below.size(), belowColour)) << "a window of ours is in the frame";

        hider.showAgain();
        EXPECT_TRUE(shown->isVisible());
        EXPECT_EQ(shown->geometry(), place);
        EXPECT_TRUE(test::spinUntil([&] { return grabNow(grabber, place) != solid(place.size(), belowColour); }))
            << "it did not come back on the screen";
        shown->hide();
        panel.hide();
        ASSERT_TRUE(test::spinUntil([&] { return grabNow(grabber, below) == solid(below.size(), belowColour); }));
    }
}
