#include "menubar/MenuBarPopoverWindow.h"

#include "capture/CaptureWindowHiding.h"
#include "capture/WindowDepartures.h"
#include "platform/VisibleWindowHider.h"
#include "platform/X11RepaintWatcher.h"
#include "platform/X11WindowLeaving.h"
#include "support/EventLoopWaits.h"
#include "support/FieldAndButtonWindow.h"
#include "support/ManualClock.h"
#include "support/PrivateXServer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>

// The popover leaving the screen under openbox and a compositor that fades, on a server
// of the case's own where the case runs again in a child process, with the X server's
// own clicks and keys: the toolkit holds the pointer and the keyboard for the popover
// until it is hidden, and what it hands the popover meanwhile must reach our other
// windows.

using namespace scryline;

namespace {

constexpr char childRole[] = "SCRYLINE_POPOVER_LEAVING_CHILD";

bool clickAt(QPoint point)
{
    return test::xdotool({QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
        QStringLiteral("click"), QStringLiteral("1")});
}

bool pressKeys(const QStringList &keys)
{
    return test::xdotool(QStringList{QStringLiteral("key")} + keys);
}

// The popover's content with a field that has the focus, as its dropdowns' triggers
// take it: the toolkit hands the popover's keys to it.
QWidget *fieldContent()
{
    auto *content = new QWidget;
    content->setFixedSize(320, 200);
    auto *layout = new QVBoxLayout(content);
    auto *field = new QLineEdit(content);
    field->setObjectName(QStringLiteral("popoverField"));
    layout->addWidget(field);
    content->setFocusProxy(field);
    return content;
}

class PopoverLeavingTest : public ::testing::Test {
protected:
    // Runs the case again in a child process on a server of its own with openbox and
    // the tests' own compositor, which fades every unmapped window out and never grabs
    // the server (picom, stopped at a random moment, now and then held up the whole
    // server until it went on), and checks that it passed there; then true (the case
    // is done here). False in the child, where the case runs.
    static bool ranOnTheDesktop()
    {
        if (qEnvironmentVariableIsSet(childRole))
            return false;
        test::PrivateXServer server;
        EXPECT_TRUE(server.start(QSize(1000, 700))) << server.startError().toStdString();
        EXPECT_TRUE(server.startWindowManager());
        EXPECT_TRUE(server.startCompositor(test::PrivateXServer::steadyFading()));
        if (!::testing::Test::HasFailure()) {
            const test::PrivateXServer::Run run = server.runCurrentTestAgain(childRole);
            EXPECT_TRUE(run.finished && run.exitCode == 0) << run.transcript();
        }
        return true;
    }

    // Advanced only at the end of a case: the popover leaves until its place is drawn,
    // never for its time.
    test::ManualClock clock;
    std::shared_ptr<X11RepaintWatcher> repaints = std::make_shared<X11RepaintWatcher>();
    std::shared_ptr<VisibleWindowHider> hider
        = std::make_shared<VisibleWindowHider>(repaints, CaptureWindowHiding::defaultSettleTime, clock);
    std::shared_ptr<X11WindowLeaving> leaving = std::make_shared<X11WindowLeaving>(hider, repaints);
};

} // namespace

// The popover closed with Escape, or with a click outside it, leaves the screen while
// the compositor draws nothing (a busy machine does not run it for a while): a click on
// another window's button meanwhile reaches it, and keys typed then go to that window's
// focused field, not to the popover's.
TEST_F(PopoverLeavingTest, AClickAndKeysWhileThePopoverLeavesReachOurOtherWindow)
{
    if (ranOnTheDesktop())
        return;
    test::FieldAndButtonWindow ours(QRect(500, 350, 260, 140));
    QWidget &other = ours.window;
    QLineEdit *edit = ours.edit;
    QPushButton *button = ours.button;
    int &clicks = ours.clicks;
    ASSERT_TRUE(test::waitUntil([&] { return other.isActiveWindow(); })) << "the other window never became active";
    edit->setFocus();

    MenuBarPopoverWindow popover(fieldContent());
    popover.setLeaving(leaving);
    auto *popoverField = popover.findChild<QLineEdit *>(QStringLiteral("popoverField"));

    const struct {
        const char *name;
        std::function<bool()> close;
    } closings[] = {
        {"Escape", [] { return pressKeys({QStringLiteral("Escape")}); }},
        {"a click outside", [] { return clickAt(QPoint(950, 650)); }},
    };
    for (const auto &closing : closings) {
        SCOPED_TRACE(closing.name);
        clicks = 0;
        edit->clear();
        popoverField->clear();
        popover.popUp(QRect(100, 0, 24, 24));
        ASSERT_TRUE(test::waitUntil([&] { return popover.windowHandle() && popover.windowHandle()->isExposed(); }));
        ASSERT_TRUE(test::waitUntil([&] { return QApplication::activePopupWidget() == &popover; }));
        popoverField->setFocus();
        ASSERT_TRUE(test::setCompositorStopped(true));
        ASSERT_TRUE(closing.close());
        ASSERT_TRUE(test::waitUntil([&] { return popover.isLeaving(); })) << "never began to leave";

        ASSERT_TRUE(clickAt(button->mapToGlobal(button->rect().center())));
        EXPECT_TRUE(test::waitUntil([&] { return clicks == 1; })) << "the click was lost";
        ASSERT_TRUE(pressKeys({QStringLiteral("a"), QStringLiteral("b")}));
        EXPECT_TRUE(test::waitUntil([&] { return edit->text() == QStringLiteral("ab"); }))
            << "typed into our window: " << edit->text().toStdString()
            << "; into the popover: " << popoverField->text().toStdString();
        EXPECT_TRUE(popover.isLeaving()) << "hidden while the compositor drew nothing: nothing was tested";

        // Whether or not the compositor draws its place once it goes on, the popover is
        // hidden once its place is no longer followed.
        ASSERT_TRUE(test::setCompositorStopped(false));
        clock.advance(WindowDepartures::defaultMemory);
        EXPECT_TRUE(test::waitUntil([&] { return !popover.isVisible(); })) << "never hidden";
        EXPECT_EQ(clicks, 1);
        EXPECT_EQ(popoverField->text(), QString());
    }
}
