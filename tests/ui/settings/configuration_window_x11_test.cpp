// The configuration window under a real window manager on a 1366 × 768 screen with a
// 32-pixel panel: first start opens the setup wizard in front, fitted so that its
// footer stays on screen; finishing it arms the triggers; the settings window that
// follows comes to the front over another window. Screenshots of every wizard step
// and of the General pane in both appearances are kept under
// <test binary dir>/settings-screenshots for a person to look at.

#include "support/AppModelFakes.h"
#include "support/Async.h"
#include "support/EventLoopWaits.h"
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
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstring>
#include <optional>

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

// The window's frame as the server shows it, once the window manager has framed the
// window: its frame window (the ancestor that is a child of the root), border
// included, around the window. The toolkit's own idea of the frame may be a measure
// taken while the window manager was still building it.
std::optional<QRect> frameOnServer(const QWidget &window)
{
    xcb_connection_t *connection = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    const xcb_window_t client = xcb_window_t(window.winId());
    xcb_window_t frame = client;
    xcb_window_t root = XCB_NONE;
    for (;;) {
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, frame), nullptr);
        if (!tree)
            return std::nullopt;
        const xcb_window_t parent = tree->parent;
        root = tree->root;
        std::free(tree);
        if (parent == root)
            break;
        frame = parent;
    }
    xcb_get_geometry_reply_t *frameGeometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, frame), nullptr);
    xcb_get_geometry_reply_t *clientGeometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, client), nullptr);
    xcb_translate_coordinates_reply_t *clientOrigin = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, client, root, 0, 0), nullptr);
    std::optional<QRect> result;
    if (frameGeometry && clientGeometry && clientOrigin) {
        const QRect outer(frameGeometry->x, frameGeometry->y, frameGeometry->width + 2 * frameGeometry->border_width,
                          frameGeometry->height + 2 * frameGeometry->border_width);
        const QRect inner(clientOrigin->dst_x, clientOrigin->dst_y, clientGeometry->width, clientGeometry->height);
        if (frame != client && outer.contains(inner) && outer != inner)
            result = outer;
    }
    std::free(frameGeometry);
    std::free(clientGeometry);
    std::free(clientOrigin);
    return result;
}

// Waits until the window manager has framed the window and its frame on the server
// lies inside `available`.
::testing::AssertionResult framedInside(const QWidget &window, const QRect &available)
{
    std::optional<QRect> frame;
    if (test::spinUntil([&] { return (frame = frameOnServer(window)) && available.contains(*frame); }))
        return ::testing::AssertionSuccess();
    if (!frame)
        return ::testing::AssertionFailure() << "the window manager never framed the window";
    return ::testing::AssertionFailure() << "the frame at " << frame->x() << "," << frame->y() << " " << frame->width()
                                         << "x" << frame->height() << " leaves the free area of height "
                                         << available.height();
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

// Reserves `panel` along the bottom of the primary screen and waits until the window
// manager has taken it off the free area, which `available` then holds.
void reserveBottomPanelOnThePrimaryScreen(QWidget &panel, QRect &available)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    reserveBottomPanel(panel, screen->geometry());
    ASSERT_TRUE(test::spinUntil([&] { return screen->availableGeometry().height() == screen->geometry().height() - panelHeight; }))
        << "the window manager never took the panel off the free area";
    available = screen->availableGeometry();
}

void checkWindows()
{
    QWidget panel;
    QRect available;
    ASSERT_NO_FATAL_FAILURE(reserveBottomPanelOnThePrimaryScreen(panel, available));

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
    ASSERT_TRUE(test::spinUntil([&] { return wizardWindow->isActiveWindow(); })) << "the wizard is not in front";
    ASSERT_EQ(wizardWindow->kind(), ConfigurationWindow::Kind::setupWizard);
    // Once framed, the window is fitted and moved into the free area, which the window
    // manager carries out and reports later still (a busy machine takes its time): the
    // frame is waited for inside the area.
    EXPECT_TRUE(framedInside(*wizardWindow, available));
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
    ASSERT_TRUE(test::spinUntil([&] { return coordinator->window() == nullptr; })) << "the wizard stayed open";
    EXPECT_TRUE(model->settings().configured);
    EXPECT_EQ(fakes.triggers->armed(), TriggerController::Armed::corner);

    // Another window has the focus; Settings comes in front of it.
    QWidget other;
    other.setWindowTitle(QStringLiteral("Another window"));
    other.resize(600, 400);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(test::spinUntil([&] { return other.isActiveWindow(); })) << "the other window is not in front";
    model->presentSettings(SettingsDestination::general);
    ConfigurationWindow *settingsWindow = coordinator->window();
    ASSERT_NE(settingsWindow, nullptr);
    ASSERT_TRUE(test::spinUntil([&] { return settingsWindow->isActiveWindow(); })) << "Settings is not in front";
    EXPECT_TRUE(framedInside(*settingsWindow, available));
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
        // Without a tray, scrolled part-way: the notice's band stands apart from the
        // column and holds the Quit.
        model->setTrayAvailable(false);
        QScrollBar *scroll = view->findChild<QScrollArea *>()->verticalScrollBar();
        scroll->setValue(scroll->maximum() / 2);
        expectOnScreen(button(view, "noTrayQuitButton"), available, "Quit Scryline");
        screenshot(QStringLiteral("settings-capture-no-tray") + suffix);
        scroll->setValue(0);
        model->setTrayAvailable(true);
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

// The window manager is stopped (a machine too busy to run it) while the wizard is
// shown, and frames it only seconds later: the window still ends up inside the free
// area, although no move of its own tells it the frame has come.
void checkLateFrame()
{
    QWidget panel;
    QRect available;
    ASSERT_NO_FATAL_FAILURE(reserveBottomPanelOnThePrimaryScreen(panel, available));

    ConfigurationWindow window(ConfigurationWindow::Kind::setupWizard, new QWidget);
    ASSERT_TRUE(test::setWindowManagerStopped(true));
    window.bringForward();
    test::settle(3000);
    ASSERT_TRUE(test::setWindowManagerStopped(false));
    EXPECT_TRUE(framedInside(window, available));
}

// Runs the current test again as a child on a short private screen (1366 × 768) with a
// window manager, where the child does the checking.
void runOnAShortScreenUnderAWindowManager(test::PrivateXServer::Run &run)
{
    test::PrivateXServer server;
    ASSERT_TRUE(server.start(QSize(1366, 768)));
    ASSERT_TRUE(server.startWindowManager());
    run = server.runCurrentTestAgain(childRole);
    ASSERT_TRUE(run.finished) << run.transcript();
    EXPECT_EQ(run.exitCode, 0) << run.transcript();
}

TEST(ConfigurationWindowX11, AWindowManagerThatFramesTheWindowLate)
{
    if (qEnvironmentVariableIsSet(childRole)) {
        checkLateFrame();
        return;
    }
    test::PrivateXServer::Run run;
    runOnAShortScreenUnderAWindowManager(run);
}

TEST(ConfigurationWindowX11, FirstStartOnAShortScreenUnderAWindowManager)
{
    if (qEnvironmentVariableIsSet(childRole)) {
        checkWindows();
        return;
    }
    test::PrivateXServer::Run run;
    runOnAShortScreenUnderAWindowManager(run);
    if (!run.finished)
        return;
    std::fprintf(stderr, "%s", qPrintable(run.errors.split('\n').filter(QStringLiteral("screenshot:")).join('\n') + '\n'));
    if (run.exitCode != 0)
        std::fprintf(stderr, "%s", run.transcript().c_str());
}

} // namespace
