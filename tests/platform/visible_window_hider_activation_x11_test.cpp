#include "platform/VisibleWindowHider.h"

#include "support/Async.h"
#include "support/EventLoopWaits.h"
#include "support/PrivateXServer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>

// The window that has the keyboard when a capture hides our windows must be the
// active window again once it is back and the window manager has given it the
// keyboard, however quickly the capture was over: otherwise its tool tips never show
// and it looks like a window in the background while the user types into it. Needs a
// window manager to hand the focus back, so it runs on an X server of its own.

using namespace scryline;

namespace {

constexpr char childRole[] = "SCRYLINE_HIDER_ACTIVATION_CHILD";

// The window that has the X input focus, read on a connection of our own.
xcb_window_t inputFocus()
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    auto *reply = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    const xcb_window_t focus = reply ? reply->focus : xcb_window_t(XCB_WINDOW_NONE);
    std::free(reply);
    xcb_disconnect(connection);
    return focus;
}

bool toolTipShown()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QTipLabel") && widget->isVisible())
            return true;
    }
    return false;
}

QCoro::Task<void> hide(VisibleWindowHider &hider)
{
    co_await hider.hideForCapture();
}

} // namespace

TEST(VisibleWindowHiderActivation, TheActiveWindowIsActiveAgainAfterAQuickCaptureAndShowsItsToolTips)
{
    if (!qEnvironmentVariableIsSet(childRole)) {
        test::PrivateXServer server;
        ASSERT_TRUE(server.start(QSize(800, 600)));
        ASSERT_TRUE(server.startWindowManager());
        const test::PrivateXServer::Run child = server.runCurrentTestAgain(childRole);
        ASSERT_TRUE(child.finished) << child.transcript();
        EXPECT_EQ(child.exitCode, 0) << child.transcript();
        return;
    }
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));

    QWidget window;
    window.setWindowTitle(QStringLiteral("Settings"));
    auto *layout = new QVBoxLayout(&window);
    auto *button = new QPushButton(QStringLiteral("Switch"), &window);
    button->setToolTip(QStringLiteral("Switch to dark appearance"));
    layout->addWidget(button);
    window.setGeometry(200, 150, 300, 200);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == &window; }, 10000))
        << "the window never became active";
    ASSERT_TRUE(test::waitUntil([&] { return inputFocus() == xcb_window_t(window.winId()); }));

    // No settle time and no repaint to wait for: the windows are back at once, before
    // the toolkit has stopped waiting for the focus to come back.
    VisibleWindowHider hider(nullptr, Duration::zero());
    test::runTask(hide(hider));
    ASSERT_FALSE(window.isVisible());
    hider.showAgain();

    ASSERT_TRUE(test::waitUntil([&] { return inputFocus() == xcb_window_t(window.winId()); }, 10000))
        << "the window manager did not give the window the keyboard back";
    // Past the toolkit's wait for the focus, which would end an activation it did not
    // see come back.
    test::settle(1000);
    EXPECT_EQ(QApplication::activeWindow(), &window);
    EXPECT_TRUE(window.isActiveWindow());

    const QPoint centre = button->mapToGlobal(button->rect().center());
    ASSERT_TRUE(test::xdotool({QStringLiteral("mousemove"), QString::number(centre.x() - 3), QString::number(centre.y())}));
    ASSERT_TRUE(test::xdotool({QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y())}));
    EXPECT_TRUE(test::waitUntil(toolTipShown, 5000)) << "hovering the button showed no tool tip";
}
