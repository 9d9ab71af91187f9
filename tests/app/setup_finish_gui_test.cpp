// The end of first-run setup as the user meets it: the wizard's Finish and what is
// left on screen after it, with and without a tray, through the real configuration
// window and the application delegate.

#include "app/AppDelegate.h"
#include "support/ConfigurationWindows.h"
#include "support/AppModelFakes.h"
#include "support/FakeTray.h"
#include "ui/settings/SettingsWindowView.h"
#include "ui/settings/SetupWizardView.h"
#include "ui/settings/WindowCoordinator.h"

#include <QAbstractButton>
#include <QApplication>

#include <gtest/gtest.h>

using namespace scryline;
using namespace std::chrono_literals;

namespace {

// With a tray, Finish closes the wizard and the icon is the way back. Without one,
// the settings window opens on General, as a start of the finished setup opens it,
// with the notice and its "Quit Scryline", even when the wizard was last asked for
// another pane; nothing vanishes.
TEST(SetupFinish, WithoutATrayTheSettingsWindowIsLeftOnGeneralWithTheNotice)
{
    for (const bool tray : {true, false}) {
        SCOPED_TRACE(tray ? "a tray" : "no tray");
        test::AppModelFakes fakes;
        const auto model = fakes.makeModel();
        const auto coordinator = std::make_shared<WindowCoordinator>(fakes.clock);
        model->setConfigurationWindow(coordinator);
        const auto desktopTray = std::make_shared<test::FakeTray>();
        desktopTray->available = tray;
        QStringList events;
        AppDelegate delegate(
            *model, [&](AppModel &) { return std::make_unique<test::FakeTrayStatusItem>(events, desktopTray); },
            fakes.clock);
        delegate.launch(false);
        test::settleWindows();

        // The first-run wizard, as the model's start opens it; the sign-in overlay may
        // ask for the Account pane meanwhile, which only brings the wizard forward.
        coordinator->show(*model, SettingsDestination::general);
        model->presentSettings(SettingsDestination::account);
        ConfigurationWindow *first = coordinator->window();
        ASSERT_NE(first, nullptr);
        auto *wizard = qobject_cast<SetupWizardView *>(first->root());
        ASSERT_NE(wizard, nullptr);
        wizard->advance();
        wizard->advance();
        fakes.clock.advance(100ms);
        test::settleWindows();
        auto *finish = first->findChild<QAbstractButton *>(QStringLiteral("finishSetup"));
        ASSERT_NE(finish, nullptr);
        ASSERT_TRUE(finish->isEnabled());
        finish->click();
        test::settleWindows();
        EXPECT_TRUE(test::openConfigurationWindows().isEmpty()) << "the wizard stayed";
        fakes.clock.advance(250ms);
        test::settleWindows();

        const QList<ConfigurationWindow *> left = test::openConfigurationWindows();
        if (tray) {
            EXPECT_TRUE(left.isEmpty());
            continue;
        }
        ASSERT_EQ(left.size(), 1);
        ConfigurationWindow *window = left.first();
        EXPECT_EQ(window, coordinator->window());
        EXPECT_EQ(window->kind(), ConfigurationWindow::Kind::settings);
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Scryline Settings"));
        auto *view = qobject_cast<SettingsView *>(window->root());
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->selectedTab(), SettingsDestination::general);
        auto *notice = window->findChild<QWidget *>(QStringLiteral("noTrayNotice"));
        ASSERT_NE(notice, nullptr);
        EXPECT_TRUE(notice->isVisible());
        auto *quit = window->findChild<QAbstractButton *>(QStringLiteral("noTrayQuitButton"));
        ASSERT_NE(quit, nullptr);
        EXPECT_TRUE(quit->isVisible());
        EXPECT_EQ(quit->text(), QStringLiteral("Quit Scryline"));
    }
}

} // namespace
