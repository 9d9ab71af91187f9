#include "menubar/MenuBarPopoverView.h"
#include "menubar/PopoverDropdownViews.h"
#include "menubar/StatusItemController.h"
#include "platform/SystemTrayStatusBar.h"
#include "support/AppModelFakes.h"
#include "support/EventLoopWaits.h"
#include "support/PrivateXServer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>

// The popover view in the real popup, opened from the icon in a tray host under a
// window manager, on an X server of the test's own (the test runs itself again on it
// in its child role). With SCRYLINE_POPOVER_SCREENSHOTS naming a folder it leaves
// pictures of the popover and its lists there, light and dark.

using namespace scryline;
using namespace std::chrono_literals;

namespace {

using test::settle;
using test::waitUntil;
using test::xdotool;

constexpr char childRole[] = "SCRYLINE_POPOVER_VIEW_CHILD";

bool clickAt(QPoint point)
{
    return xdotool({QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
        QStringLiteral("click"), QStringLiteral("1")});
}

bool press(const QString &key)
{
    const bool sent = xdotool({QStringLiteral("key"), key});
    settle(150);
    return sent;
}

void screenshot(const QString &name)
{
    const QString folder = qEnvironmentVariable("SCRYLINE_POPOVER_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    settle(400);
    QProcess::execute(QStringLiteral("sh"),
        {QStringLiteral("-c"), QStringLiteral("import -silent -window root '%1/%2.png'").arg(folder, name)});
}

QPoint centreOf(QWidget *widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

int visibleWindows()
{
    int count = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        count += widget->isVisible() ? 1 : 0;
    return count;
}

TEST(PopoverViewX11, OpenedFromTheTrayIcon)
{
    if (!qEnvironmentVariableIsSet(childRole)) {
        test::PrivateXServer server;
        ASSERT_TRUE(server.start(QSize(1280, 800)));
        ASSERT_TRUE(server.startWindowManager());
        ASSERT_TRUE(server.startTrayHost());
        const test::PrivateXServer::Run run = server.runCurrentTestAgain(childRole);
        ASSERT_TRUE(run.finished) << run.transcript();
        EXPECT_EQ(run.exitCode, 0) << run.transcript();
        return;
    }

    test::AppModelFakes fakes;
    fakes.store->stored.configured = true;
    fakes.permissions->granted = true;
    std::unique_ptr<AppModel> model = fakes.makeModel();
    {
        QCoro::Task<void> check = model->refreshServiceStatus();
        fakes.clock.advance(fakes.analysis->latency);
        settle(50);
    }
    LastAnalysis last;
    last.text = QStringLiteral("B. The mitochondria is the powerhouse of the cell: it turns glucose and oxygen into "
                               "ATP through cellular respiration, which is why muscle cells carry so many of them. "
                               "Options A, C and D describe the nucleus, the ribosome and the Golgi apparatus.");
    last.completedAt = fakes.clock.currentDateTime().addSecs(-5 * 60);
    model->setLastAnalysisForTesting(last);

    ScrylineTheme::setAppearance(ScrylineAppearance::light);
    auto bar = std::make_shared<SystemTrayStatusBar>();
    ScrylineStatusItemController controller(*model, bar, {}, fakes.clock);
    ASSERT_TRUE(controller.statusItem());
    // Until the tray host has taken the icon in, its place is the origin, and the
    // panel may still be moving to its edge: the icon is waited for inside the panel.
    const QRect panel = test::PrivateXServer::trayPanelGeometry(QSize(1280, 800));
    QRect icon;
    ASSERT_TRUE(waitUntil([&] {
        icon = controller.statusItem()->geometry();
        return !icon.isEmpty() && panel.contains(icon);
    })) << "the icon never docked in the tray panel; last at " << icon.x() << "," << icon.y();

    for (const ScrylineAppearance appearance : {ScrylineAppearance::light, ScrylineAppearance::dark}) {
        const QString look = appearance == ScrylineAppearance::dark ? QStringLiteral("dark") : QStringLiteral("light");
        SCOPED_TRACE(look.toStdString());
        ScrylineTheme::setAppearance(appearance);
        // Light in hot-corner mode, with the triggers refusing any shortcut; dark in
        // keyboard-shortcut mode.
        const bool dark = appearance == ScrylineAppearance::dark;
        fakes.hotKeys.registerStatus = dark ? 0 : 10;
        AppSettings settings = model->settings();
        settings.activationMode = dark ? ActivationMode::hotkey : ActivationMode::corner;
        model->updateSettings(settings);
        fakes.triggers->configure(model->settings());
        settle(200);

        ASSERT_TRUE(clickAt(icon.center()));
        ASSERT_TRUE(waitUntil([&] { return controller.isPopoverShown(); })) << "no popover";
        auto *view = qobject_cast<MenuBarPopoverView *>(controller.popover()->content());
        ASSERT_TRUE(view);
        settle(300);
        EXPECT_EQ(controller.popover()->width(), 320);
        EXPECT_TRUE(waitUntil([&] { return controller.popover()->height() == view->sizeHint().height(); }))
            << "not sized by its content: " << controller.popover()->height() << " for " << view->sizeHint().height();
        const int windows = visibleWindows();
        screenshot(QStringLiteral("popover-") + look);

        // The Preset list opens inside the popover, not as a window of its own.
        ASSERT_TRUE(clickAt(centreOf(view->trigger(PopoverDropdownID::preset))));
        ASSERT_TRUE(waitUntil([&] { return controller.popoverDropdowns().open() == PopoverDropdownID::preset; }));
        EXPECT_TRUE(view->dropdownList()->isVisible());
        EXPECT_EQ(visibleWindows(), windows);
        screenshot(QStringLiteral("popover-preset-list-") + look);

        // The keys reach the list: Down and Return choose the next preset.
        const Preset before = model->settings().preset;
        ASSERT_TRUE(press(QStringLiteral("Down")));
        ASSERT_TRUE(press(QStringLiteral("Return")));
        ASSERT_TRUE(waitUntil([&] { return model->settings().preset != before; })) << "the keys did not reach the list";
        EXPECT_FALSE(controller.popoverDropdowns().open());
        EXPECT_TRUE(controller.isPopoverShown());

        ASSERT_TRUE(clickAt(centreOf(view->trigger(PopoverDropdownID::trigger))));
        ASSERT_TRUE(waitUntil([&] { return controller.popoverDropdowns().open() == PopoverDropdownID::trigger; }));
        ASSERT_TRUE(press(QStringLiteral("Up")));
        screenshot(QStringLiteral("popover-trigger-list-") + look);
        if (!dark) {
            // The shortcut row, refused: the caption under the blocks, the popover open.
            ASSERT_TRUE(press(QStringLiteral("End")));
            ASSERT_TRUE(press(QStringLiteral("Return")));
            EXPECT_TRUE(waitUntil([&] { return view->errorMessage().has_value(); }));
            EXPECT_TRUE(waitUntil([&] { return controller.popover()->height() == view->sizeHint().height(); }))
                << "not grown by the caption: " << controller.popover()->height() << " for " << view->sizeHint().height();
            screenshot(QStringLiteral("popover-refused-") + look);
            ASSERT_TRUE(clickAt(centreOf(view->trigger(PopoverDropdownID::trigger))));
            ASSERT_TRUE(waitUntil([&] { return controller.popoverDropdowns().open().has_value(); }));
        }

        // Escape in two stages.
        ASSERT_TRUE(press(QStringLiteral("Escape")));
        EXPECT_TRUE(waitUntil([&] { return !controller.popoverDropdowns().open(); }));
        EXPECT_TRUE(controller.isPopoverShown());
        ASSERT_TRUE(press(QStringLiteral("Escape")));
        ASSERT_TRUE(waitUntil([&] { return !controller.isPopoverShown(); }));
        settle(200);
    }
    ScrylineTheme::setAppearance(ScrylineAppearance::light);
    controller.invalidate();
}

} // namespace
