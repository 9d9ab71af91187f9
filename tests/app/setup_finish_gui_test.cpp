// The end of first-run setup as the user meets it: the wizard's Finish or Cancel and
// what is left on screen or running after it, with and without a tray, through the
// real configuration window and the application delegate.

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

// A launched application over fakes whose desktop has a tray or not, with the real
// configuration window coordinator and the first-run wizard on screen.
struct SetupHost {
    test::AppModelFakes fakes;
    std::unique_ptr<AppModel> model = fakes.makeModel();
    std::shared_ptr<WindowCoordinator> coordinator = std::make_shared<WindowCoordinator>(fakes.clock);
    std::shared_ptr<test::FakeTray> desktopTray = std::make_shared<test::FakeTray>();
    QStringList events;
    std::unique_ptr<AppDelegate> delegate;
    ConfigurationWindow *wizardWindow = nullptr;
    SetupWizardView *wizard = nullptr;

    explicit SetupHost(bool tray)
    {
        model->setConfigurationWindow(coordinator);
        desktopTray->available = tray;
        delegate = std::make_unique<AppDelegate>(
            *model, [this](AppModel &) { return std::make_unique<test::FakeTrayStatusItem>(events, desktopTray); },
            fakes.clock);
        delegate->launch(false);
        test::settleWindows();
        // The first-run wizard, as the model's start opens it; the sign-in overlay may
        // ask for the Account pane meanwhile, which only brings the wizard forward.
        coordinator->show(*model, SettingsDestination::general);
        model->presentSettings(SettingsDestination::account);
        wizardWindow = coordinator->window();
        wizard = wizardWindow ? qobject_cast<SetupWizardView *>(wizardWindow->root()) : nullptr;
    }

    // Arrives at the last step and lets its service check answer.
    void toLastStep()
    {
        wizard->advance();
        wizard->advance();
        fakes.clock.advance(100ms);
        test::settleWindows();
    }
    QAbstractButton *footerButton(const QString &title) const
    {
        for (auto *button : wizardWindow->findChildren<QAbstractButton *>()) {
            if (button->text() == title && button->isVisible())
                return button;
        }
        return nullptr;
    }
};

// With a tray, Finish closes the wizard and the icon is the way back. Without one,
// the settings window opens on General, as a start of the finished setup opens it,
// with the notice and its "Quit Scryline", even when the wizard was last asked for
// another pane; nothing vanishes, and nothing quits.
TEST(SetupFinish, WithoutATrayTheSettingsWindowIsLeftOnGeneralWithTheNotice)
{
    for (const bool tray : {true, false}) {
        SCOPED_TRACE(tray ? "a tray" : "no tray");
        SetupHost host(tray);
        ASSERT_NE(host.wizard, nullptr);
        host.toLastStep();
        auto *finish = host.wizardWindow->findChild<QAbstractButton *>(QStringLiteral("finishSetup"));
        ASSERT_NE(finish, nullptr);
        ASSERT_TRUE(finish->isEnabled());
        finish->click();
        test::settleWindows();
        EXPECT_TRUE(test::openConfigurationWindows().isEmpty()) << "the wizard stayed";
        host.fakes.clock.advance(250ms);
        test::settleWindows();
        EXPECT_EQ(host.fakes.quits, 0);

        const QList<ConfigurationWindow *> left = test::openConfigurationWindows();
        if (tray) {
            EXPECT_TRUE(left.isEmpty());
            continue;
        }
        ASSERT_EQ(left.size(), 1);
        ConfigurationWindow *window = left.first();
        EXPECT_EQ(window, host.coordinator->window());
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

// Cancel, or the wizard window's close button, drops the draft: nothing is stored or
// switched on, and the next configuration window is a new wizard from its first step.
// Without a tray, Scryline then quits the way "Quit Scryline" does, so that nothing
// of it runs unseen; with a tray it stays there, running.
TEST(SetupCancel, WithoutATrayTheApplicationQuitsWithTheDraftDropped)
{
    enum class End { cancelOnFirstStep, cancelOnLastStep, closeButton };
    struct Row {
        const char *name;
        bool tray;
        End end;
    };
    const Row rows[] = {
        {"a tray, Cancel", true, End::cancelOnLastStep},
        {"a tray, the close button", true, End::closeButton},
        {"no tray, Cancel on the first step", false, End::cancelOnFirstStep},
        {"no tray, Cancel on the last step", false, End::cancelOnLastStep},
        {"no tray, the close button", false, End::closeButton},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        SetupHost host(row.tray);
        ASSERT_NE(host.wizard, nullptr);
        const AppSettings stored = host.fakes.store->stored;
        const QStringList loginCalls = host.fakes.journal->calls.filter(QStringLiteral("login:"));
        if (row.end != End::cancelOnFirstStep) {
            host.toLastStep();
            host.wizard->setLaunchAtLogin(!stored.launchAtLogin);
        }
        if (row.end == End::closeButton) {
            host.wizardWindow->close();
        } else {
            QAbstractButton *cancel = host.footerButton(QStringLiteral("Cancel"));
            ASSERT_NE(cancel, nullptr);
            cancel->click();
        }
        test::settleWindows();
        host.fakes.clock.advance(250ms);
        test::settleWindows();

        EXPECT_TRUE(test::openConfigurationWindows().isEmpty());
        EXPECT_EQ(host.fakes.quits, row.tray ? 0 : 1);
        EXPECT_EQ(host.fakes.store->saves, 0);
        EXPECT_EQ(host.fakes.store->stored, stored);
        EXPECT_EQ(host.fakes.journal->calls.filter(QStringLiteral("login:")), loginCalls) << "launch at login changed";
        EXPECT_FALSE(host.model->settings().configured);

        host.coordinator->show(*host.model, SettingsDestination::general);
        auto *again = host.coordinator->window() ? qobject_cast<SetupWizardView *>(host.coordinator->window()->root())
                                                 : nullptr;
        ASSERT_NE(again, nullptr) << "setup is still to do";
        EXPECT_EQ(again->step(), 0);
        EXPECT_EQ(again->draft().launchAtLogin, stored.launchAtLogin);
    }
}

// A quit closes the windows on its way out, the wizard's too: that close is no
// Cancel, and the quit under way is not asked for again.
TEST(SetupCancel, AQuitThatClosesTheWizardQuitsOnce)
{
    SetupHost host(false);
    ASSERT_NE(host.wizardWindow, nullptr);
    host.model->terminate();
    host.wizardWindow->close();
    test::settleWindows();
    EXPECT_TRUE(test::openConfigurationWindows().isEmpty());
    EXPECT_EQ(host.fakes.quits, 1);
}

} // namespace
