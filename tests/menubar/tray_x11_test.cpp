#include "app/AppStatusItem.h"
#include "menubar/StatusItemController.h"
#include "platform/SystemTrayStatusBar.h"
#include "support/AppModelFakes.h"
#include "support/PrivateXServer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QScreen>

// The tray item in a real tray host. The host (trayer) and the checks run on an X
// server of their own, so the shared server of the other X11 tests stays bare: each
// test starts the server, then runs itself again on it in its child role.

using namespace scryline;
using namespace std::chrono_literals;

namespace {

constexpr char childRole[] = "SCRYLINE_TRAY_CHILD";

bool waitUntil(const std::function<bool()> &condition, int milliseconds = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void settle(int milliseconds = 300)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool xdotool(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

bool clickAt(QPoint point, int button = 1, bool control = false)
{
    QStringList arguments{QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())};
    if (control)
        arguments << QStringLiteral("keydown") << QStringLiteral("ctrl");
    arguments << QStringLiteral("click") << QString::number(button);
    if (control)
        arguments << QStringLiteral("keyup") << QStringLiteral("ctrl");
    return xdotool(arguments);
}

// A picture of the whole screen for looking at, when SCRYLINE_TRAY_SCREENSHOTS names
// a folder.
void screenshot(const QString &name)
{
    const QString folder = qEnvironmentVariable("SCRYLINE_TRAY_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    settle(200);
    QProcess::execute(QStringLiteral("sh"),
        {QStringLiteral("-c"), QStringLiteral("xwd -root -silent | convert xwd:- '%1/%2.png'").arg(folder, name)});
}

test::PrivateXServer::Run runInChild(bool withTrayHost)
{
    test::PrivateXServer server;
    if (!server.start(QSize(1280, 800)))
        return {};
    if (withTrayHost && !server.startTrayHost())
        return {};
    return server.runCurrentTestAgain(childRole);
}

struct Fixture {
    Fixture()
    {
        fakes.store->stored.configured = true;
        fakes.permissions->granted = true;
    }
    test::AppModelFakes fakes;
};

void launchCheck(bool expectSettings)
{
    Fixture fixture;
    std::unique_ptr<AppModel> model = fixture.fakes.makeModel();
    AppDelegate delegate(
        *model, [&fixture](AppModel &shown) { return makeTrayStatusItem(shown, {}, fixture.fakes.clock); },
        fixture.fakes.clock);
    delegate.launch(false);
    settle(100);
    fixture.fakes.clock.advance(250ms);
    settle(100);
    const std::vector<SettingsDestination> expected =
        expectSettings ? std::vector<SettingsDestination>{SettingsDestination::general} : std::vector<SettingsDestination>{};
    EXPECT_EQ(fixture.fakes.window->shown, expected);
    delegate.willTerminate();
}

TEST(TrayX11, WithoutATrayHostTheLaunchOpensSettings)
{
    if (!qEnvironmentVariableIsSet(childRole)) {
        const test::PrivateXServer::Run run = runInChild(false);
        ASSERT_TRUE(run.finished) << run.transcript();
        EXPECT_EQ(run.exitCode, 0) << run.transcript();
        return;
    }
    EXPECT_FALSE(SystemTrayStatusBar().isAvailable());
    launchCheck(true);
}

TEST(TrayX11, IconPopoverAndMenuInATrayHost)
{
    if (!qEnvironmentVariableIsSet(childRole)) {
        const test::PrivateXServer::Run run = runInChild(true);
        ASSERT_TRUE(run.finished) << run.transcript();
        EXPECT_EQ(run.exitCode, 0) << run.transcript();
        return;
    }
    ASSERT_TRUE(SystemTrayStatusBar().isAvailable());
    // With a tray the icon is the way in: the launch opens no window.
    launchCheck(false);

    ScrylineTheme::setAppearance(ScrylineAppearance::light);
    Fixture fixture;
    std::unique_ptr<AppModel> model = fixture.fakes.makeModel();
    auto bar = std::make_shared<SystemTrayStatusBar>();
    ScrylineStatusItemController controller(
        *model, bar,
        [](AppModel &) {
            auto *content = new QLabel(QStringLiteral("popover"));
            content->setFixedSize(320, 120);
            return content;
        },
        fixture.fakes.clock);
    ASSERT_TRUE(controller.statusItem());
    QRect icon;
    ASSERT_TRUE(waitUntil([&] {
        icon = controller.statusItem()->geometry();
        // Until the tray host has taken the icon in, its place is the origin.
        return !icon.isEmpty() && icon.topLeft() != QPoint(0, 0);
    })) << "the icon never appeared in the tray";
    // trayer: a 100 × 24 panel at the top right of the 1280-wide screen.
    EXPECT_GE(icon.left(), 1280 - 100);
    EXPECT_LE(icon.bottom(), 24);
    screenshot(QStringLiteral("tray-icon-light"));

    // A click opens the popover under the icon; a click elsewhere closes it.
    ASSERT_TRUE(clickAt(icon.center()));
    ASSERT_TRUE(waitUntil([&] { return controller.isPopoverShown(); })) << "no popover";
    const QRect popover = controller.popover()->frameGeometry();
    EXPECT_GE(popover.top(), icon.bottom());
    EXPECT_EQ(popover.width(), 320);
    EXPECT_LE(popover.right(), 1279) << "the popover left the screen";
    ASSERT_TRUE(clickAt(QPoint(300, 500)));
    ASSERT_TRUE(waitUntil([&] { return !controller.isPopoverShown(); })) << "an outside click left it open";

    // A click on the icon while the popover is open closes it, without reopening it.
    ASSERT_TRUE(clickAt(icon.center()));
    ASSERT_TRUE(waitUntil([&] { return controller.isPopoverShown(); }));
    ASSERT_TRUE(clickAt(icon.center()));
    ASSERT_TRUE(waitUntil([&] { return !controller.isPopoverShown(); }));
    settle(500);
    EXPECT_FALSE(controller.isPopoverShown()) << "the closing click reopened the popover";

    // A right click opens the menu; so does a Control-click.
    QMenu &menu = controller.secondaryMenu();
    ASSERT_TRUE(clickAt(icon.center(), 3));
    ASSERT_TRUE(waitUntil([&] { return menu.isVisible(); })) << "no menu on a right click";
    EXPECT_EQ(menu.actions().first()->text(), QStringLiteral("Analyze Current Display"));
    screenshot(QStringLiteral("tray-menu-light"));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(waitUntil([&] { return !menu.isVisible(); }));

    ASSERT_TRUE(clickAt(icon.center(), 1, true));
    ASSERT_TRUE(waitUntil([&] { return menu.isVisible(); })) << "no menu on a Control-click";
    EXPECT_FALSE(controller.isPopoverShown());
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(waitUntil([&] { return !menu.isVisible(); }));

    // Dark: the icon redraws in the dark colours, the menu follows the palette.
    ScrylineTheme::setAppearance(ScrylineAppearance::dark);
    settle(300);
    screenshot(QStringLiteral("tray-icon-dark"));
    ASSERT_TRUE(clickAt(icon.center(), 3));
    ASSERT_TRUE(waitUntil([&] { return menu.isVisible(); }));
    screenshot(QStringLiteral("tray-menu-dark"));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    ScrylineTheme::setAppearance(ScrylineAppearance::light);

    controller.invalidate();
}

} // namespace
