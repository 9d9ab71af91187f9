// The configuration window under a real window manager on a 1366 × 768 screen with a
// 32-pixel panel: first start opens the setup wizard in front, fitted so that its
// footer stays on screen; finishing it arms the triggers; the settings window that
// follows comes to the front over another window. Screenshots of every wizard step
// and of the General pane in both appearances are kept under
// <test binary dir>/settings-screenshots for a person to look at.

#include "support/AppModelFakes.h"
#include "support/Async.h"
#include "support/PrivateXServer.h"
#include "ui/kit/ScrylineTheme.h"
#include "ui/settings/GeneralPane.h"
#include "ui/settings/SettingsWindowView.h"
#include "ui/settings/SetupWizardView.h"
#include "ui/settings/WindowCoordinator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstring>

#include <gtest/gtest.h>

using namespace scryline;
using namespace std::chrono_literals;

namespace {

constexpr char childRole[] = "SCRYLINE_CONFIGURATION_WINDOW_CHILD";
constexpr int panelHeight = 32;

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply
        = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

// A desktop panel along the bottom edge that reserves its height.
void reserveBottomPanel(QWidget &panel, QRect screen)
{
    panel.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    panel.setAttribute(Qt::WA_X11NetWmWindowTypeDock);
    panel.setGeometry(0, screen.height() - panelHeight, screen.width(), panelHeight);
    panel.setStyleSheet(QStringLiteral("background: #303030"));
    panel.show();
    xcb_connection_t *connection = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    const quint32 strut[12] = {0, 0, 0, quint32(panelHeight), 0, 0, 0, 0, 0, 0, 0, quint32(screen.width() - 1)};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(panel.winId()),
                        atom(connection, "_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL, 32, 12, strut);
    const quint32 shortStrut[4] = {0, 0, 0, quint32(panelHeight)};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(panel.winId()), atom(connection, "_NET_WM_STRUT"),
                        XCB_ATOM_CARDINAL, 32, 4, shortStrut);
    xcb_flush(connection);
}

QString screenshotDirectory()
{
    const QString directory = QCoreApplication::applicationDirPath() + QStringLiteral("/settings-screenshots");
    QDir().mkpath(directory);
    return directory;
}

void screenshot(const QString &name)
{
    QTest::qWait(350); // animations of the last change end and the window manager repaints
    const QString path = screenshotDirectory() + QLatin1Char('/') + name + QStringLiteral(".png");
    ASSERT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(path)) << path.toStdString();
    std::fprintf(stderr, "screenshot: %s\n", qPrintable(path));
}

// Everything of the window a user needs lies within the screen's free area.
void expectOnScreen(QWidget *widget, const QRect &available, const char *what)
{
    const QRect global(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    EXPECT_TRUE(available.contains(global)) << what << ": " << global.x() << "," << global.y() << " " << global.width()
                                            << "x" << global.height();
    EXPECT_TRUE(widget->isVisible()) << what;
}

QAbstractButton *button(QWidget *root, const char *name)
{
    return root->findChild<QAbstractButton *>(QString::fromLatin1(name));
}

void checkWindows()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    QWidget panel;
    reserveBottomPanel(panel, screen->geometry());
    QTRY_COMPARE_WITH_TIMEOUT(screen->availableGeometry().height(), screen->geometry().height() - panelHeight, 5000);
    const QRect available = screen->availableGeometry();

    test::AppModelFakes fakes;
    fakes.store->stored.configured = false;
    std::unique_ptr<AppModel> model = fakes.makeModel(AppHostMode::production());
    auto coordinator = std::make_shared<WindowCoordinator>(fakes.clock);
    model->setConfigurationWindow(coordinator);

    // First start: the wizard opens half a second after start().
    model->start();
    fakes.clock.advance(500ms);
    ASSERT_NE(coordinator->window(), nullptr);
    ConfigurationWindow *wizardWindow = coordinator->window();
    QTRY_VERIFY_WITH_TIMEOUT(wizardWindow->isActiveWindow(), 5000);
    ASSERT_EQ(wizardWindow->kind(), ConfigurationWindow::Kind::setupWizard);
    QTRY_VERIFY_WITH_TIMEOUT(!wizardWindow->windowHandle()->frameMargins().isNull(), 5000);
    // Once framed, the window is fitted and moved into the free area, which the window
    // manager carries out and reports later still (a busy machine takes its time): the
    // frame is waited for inside the area.
    EXPECT_TRUE(test::spinUntil([&] { return available.contains(wizardWindow->frameGeometry()); }))
        << wizardWindow->frameGeometry().y() << " + " << wizardWindow->frameGeometry().height();
    auto *wizard = qobject_cast<SetupWizardView *>(wizardWindow->root());
    expectOnScreen(button(wizard, "continueSetup"), available, "Continue");

    for (const ScrylineAppearance appearance : {ScrylineAppearance::light, ScrylineAppearance::dark}) {
        const QString suffix = appearance == ScrylineAppearance::dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        ScrylineTheme::setAppearance(appearance);
        while (wizard->step() > 0)
            wizard->back();
        wizard->setPrivacyDetailsShown(false);
        screenshot(QStringLiteral("wizard-1-privacy") + suffix);
        wizard->setPrivacyDetailsShown(true);
        screenshot(QStringLiteral("wizard-1-privacy-details") + suffix);
        wizard->advance();
        screenshot(QStringLiteral("wizard-2-capture") + suffix);
        wizard->advance();
        screenshot(QStringLiteral("wizard-3-checking") + suffix);
        fakes.clock.advance(100ms);
        screenshot(QStringLiteral("wizard-3-ready") + suffix);
        expectOnScreen(button(wizard, "finishSetup"), available, "Finish");
    }

    // Finishing commits the draft and arms the triggers.
    QTest::mouseClick(button(wizard, "finishSetup"), Qt::LeftButton);
    QTRY_VERIFY(coordinator->window() == nullptr);
    EXPECT_TRUE(model->settings().configured);
    EXPECT_EQ(fakes.triggers->armed(), TriggerController::Armed::corner);

    // Another window has the focus; Settings comes in front of it.
    QWidget other;
    other.setWindowTitle(QStringLiteral("Another window"));
    other.resize(600, 400);
    other.show();
    other.activateWindow();
    QTRY_VERIFY_WITH_TIMEOUT(other.isActiveWindow(), 5000);
    model->presentSettings(SettingsDestination::general);
    ConfigurationWindow *settingsWindow = coordinator->window();
    ASSERT_NE(settingsWindow, nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(settingsWindow->isActiveWindow(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!settingsWindow->windowHandle()->frameMargins().isNull(), 5000);
    EXPECT_TRUE(test::spinUntil([&] { return available.contains(settingsWindow->frameGeometry()); }))
        << settingsWindow->frameGeometry().y() << " + " << settingsWindow->frameGeometry().height();
    auto *view = qobject_cast<SettingsView *>(settingsWindow->root());
    ASSERT_NE(view, nullptr);
    fakes.clock.advance(100ms); // the window's own service check

    for (const ScrylineAppearance appearance : {ScrylineAppearance::light, ScrylineAppearance::dark}) {
        const QString suffix = appearance == ScrylineAppearance::dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        ScrylineTheme::setAppearance(appearance);
        view->selectTab(SettingsDestination::capture);
        view->selectTab(SettingsDestination::general);
        screenshot(QStringLiteral("settings-general") + suffix);
        auto *pane = qobject_cast<GeneralPane *>(view->pane());
        ASSERT_NE(pane, nullptr);
        pane->setPrivacyDetailsShown(true);
        screenshot(QStringLiteral("settings-general-details") + suffix);
        view->selectTab(SettingsDestination::capture);
        screenshot(QStringLiteral("settings-capture") + suffix);
    }

    // Not ready: the readiness button leads to the permission, which pulses.
    fakes.permissions->granted = false;
    model->refreshSystemState();
    view->selectTab(SettingsDestination::output);
    QTest::mouseClick(button(view, "readinessAttentionButton"), Qt::LeftButton);
    EXPECT_EQ(view->selectedTab(), SettingsDestination::general);
    fakes.clock.advance(200ms);
    screenshot(QStringLiteral("settings-general-attention-dark"));
    coordinator->close();
    model.reset();
}

TEST(ConfigurationWindowX11, FirstStartOnAShortScreenUnderAWindowManager)
{
    if (qEnvironmentVariableIsSet(childRole)) {
        checkWindows();
        return;
    }
    test::PrivateXServer server;
    ASSERT_TRUE(server.start(QSize(1366, 768)));
    ASSERT_TRUE(server.startWindowManager());
    const test::PrivateXServer::Run run = server.runCurrentTestAgain(childRole);
    ASSERT_TRUE(run.finished) << run.transcript();
    EXPECT_EQ(run.exitCode, 0) << run.transcript();
    std::fprintf(stderr, "%s", qPrintable(run.errors.split('\n').filter(QStringLiteral("screenshot:")).join('\n') + '\n'));
    if (run.exitCode != 0)
        std::fprintf(stderr, "%s", run.transcript().c_str());
}

} // namespace
