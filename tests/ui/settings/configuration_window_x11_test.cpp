// The configuration window under a real window manager on a 1366 × 768 screen with a
// 32-pixel panel: first start opens the setup wizard in front, fitted so that its
// footer stays on screen; finishing it arms the triggers; the settings window that
// follows comes to the front over another window. Screenshots of every wizard step
// and of the General pane in both appearances are kept under
// <test binary dir>/settings-screenshots for a person to look at.
// On three monitors side by side, the window opens on the one under the pointer,
// fitted to it, and goes wherever it is dragged or moved.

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
#include <QCursor>
#include <QDir>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <optional>

#include <gtest/gtest.h>

using namespace scryline;
using namespace std::chrono_literals;

namespace {

constexpr char childRole[] = "SCRYLINE_CONFIGURATION_WINDOW_CHILD";
constexpr char monitorsRole[] = "SCRYLINE_CONFIGURATION_WINDOW_MONITORS_CHILD";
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

// Three monitors side by side: two alike, and a third too short for the settings
// window's full height.
const QRect firstMonitor(0, 0, 1280, 800);
const QRect secondMonitor(1280, 0, 1280, 800);
const QRect shortMonitor(2560, 0, 1024, 600);

std::string describe(const std::optional<QRect> &frame)
{
    if (!frame)
        return "no frame";
    return std::to_string(frame->x()) + "," + std::to_string(frame->y()) + " " + std::to_string(frame->width()) + "x"
        + std::to_string(frame->height());
}

// Runs xdotool with `arguments` while this process goes on handling its events, as
// a window does while the user drags it.
bool xdotoolWhileRunning(const QStringList &arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    return tool.waitForStarted() && test::spinUntil([&] { return tool.state() == QProcess::NotRunning; })
        && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

void pointAt(QPoint point)
{
    QCursor::setPos(point);
    ASSERT_TRUE(test::spinUntil([&] { return QCursor::pos() == point; })) << "the pointer did not move";
}

// Waits until the window's frame on the server stands wholly on `monitor`, and the
// window itself knows it stands there: a window that answers its move by moving
// back has done so by then.
::testing::AssertionResult wholeOn(const QWidget &window, const QRect &monitor)
{
    std::optional<QRect> frame;
    const bool there = test::spinUntil([&] {
        frame = frameOnServer(window);
        return frame && monitor.contains(*frame) && monitor.contains(window.geometry());
    });
    if (!there)
        return ::testing::AssertionFailure() << "the frame stands at " << describe(frame) << ", not within "
                                             << describe(monitor);
    // Whatever the window asked of the window manager on its way there has been
    // carried out once the server has answered a request made after it.
    xcb_connection_t *connection = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    test::settle(200);
    frame = frameOnServer(window);
    if (!frame || !monitor.contains(*frame) || !monitor.contains(window.geometry()))
        return ::testing::AssertionFailure() << "the frame left for " << describe(frame);
    return ::testing::AssertionSuccess();
}

// The window's frame is centred across `monitor`, and upright near enough: it is
// placed before the window manager has told how its frame divides between top and
// bottom.
void expectCentredOn(const QWidget &window, const QRect &monitor, const char *where)
{
    const std::optional<QRect> frame = frameOnServer(window);
    ASSERT_TRUE(frame) << where;
    EXPECT_LE(std::abs(frame->center().x() - monitor.center().x()), 1) << where << ": " << describe(frame);
    EXPECT_LE(std::abs(frame->center().y() - monitor.center().y()), 16) << where << ": " << describe(frame);
}

void closeWindow(WindowCoordinator &coordinator)
{
    QPointer<ConfigurationWindow> window = coordinator.window();
    ASSERT_TRUE(window);
    window->close();
    ASSERT_TRUE(test::spinUntil([&] { return !window; })) << "the window stayed";
}

// The settings window of a configured application over fakes, on the three monitors.
struct SettingsOnThreeMonitors {
    test::AppModelFakes fakes;
    std::unique_ptr<AppModel> model;
    WindowCoordinator coordinator{fakes.clock};

    SettingsOnThreeMonitors()
    {
        fakes.store->stored.configured = true;
        model = fakes.makeModel();
    }

    // Opens the window with the pointer at `pointer`, and waits until it stands wholly
    // on `monitor`.
    ConfigurationWindow *open(QPoint pointer, const QRect &monitor)
    {
        pointAt(pointer);
        coordinator.show(*model);
        ConfigurationWindow *window = coordinator.window();
        EXPECT_NE(window, nullptr);
        if (window) {
            EXPECT_TRUE(wholeOn(*window, monitor));
        }
        return window;
    }
};

void checkOpening()
{
    ASSERT_EQ(QGuiApplication::screens().size(), 3) << "the toolkit does not see the three monitors";
    SettingsOnThreeMonitors settings;
    // Opened, the window is centred on the monitor under the pointer, and fitted to it.
    struct Opening {
        const char *where;
        QRect monitor;
    };
    for (const Opening &opening : {Opening{"on the second monitor", secondMonitor},
             Opening{"on the short monitor", shortMonitor}, Opening{"on the first monitor", firstMonitor}}) {
        SCOPED_TRACE(opening.where);
        ConfigurationWindow *window = settings.open(opening.monitor.center() + QPoint(100, 50), opening.monitor);
        ASSERT_FALSE(::testing::Test::HasFailure());
        expectCentredOn(*window, opening.monitor, opening.where);
        if (opening.monitor.height() < 681)
            EXPECT_EQ(frameOnServer(*window)->height(), opening.monitor.height());
        else
            EXPECT_EQ(window->height(), 681);
        ASSERT_NO_FATAL_FAILURE(closeWindow(settings.coordinator));
    }
}

void checkMoving()
{
    ASSERT_EQ(QGuiApplication::screens().size(), 3) << "the toolkit does not see the three monitors";
    SettingsOnThreeMonitors settings;
    ConfigurationWindow *window = settings.open(firstMonitor.center(), firstMonitor);
    ASSERT_FALSE(::testing::Test::HasFailure());

    // Dragged by its title bar from the first monitor to the second, it goes all the
    // way, across the moment it stands on both.
    const std::optional<QRect> start = frameOnServer(*window);
    ASSERT_TRUE(start);
    const QPoint grip(start->left() + start->width() / 3, (start->top() + window->geometry().top()) / 2);
    QStringList drag{QStringLiteral("mousemove"), QString::number(grip.x()), QString::number(grip.y()),
        QStringLiteral("mousedown"), QStringLiteral("1")};
    constexpr int steps = 32;
    for (int step = 1; step <= steps; ++step) {
        drag << QStringLiteral("sleep") << QStringLiteral("0.03") << QStringLiteral("mousemove")
             << QString::number(grip.x() + secondMonitor.width() * step / steps) << QString::number(grip.y());
    }
    drag << QStringLiteral("sleep") << QStringLiteral("0.1") << QStringLiteral("mouseup") << QStringLiteral("1");
    ASSERT_TRUE(xdotoolWhileRunning(drag));
    ASSERT_TRUE(wholeOn(*window, secondMonitor)) << "dragged";
    EXPECT_EQ(frameOnServer(*window)->topLeft(), start->topLeft() + QPoint(secondMonitor.width(), 0));

    // Moved by the window manager, there and back and onto the short monitor, where
    // it is fitted anew. The window manager puts the window itself where it is told, its
    // frame around it: the window goes as far under the short monitor's top as the frame
    // reaches above it.
    const int frameTop = window->geometry().top() - frameOnServer(*window)->top();
    struct Move {
        const char *where;
        QPoint to;
        QRect monitor;
    };
    for (const Move &move : {Move{"back to the first monitor", firstMonitor.topLeft() + QPoint(120, 40), firstMonitor},
             Move{"to the second monitor", secondMonitor.topLeft() + QPoint(200, 60), secondMonitor},
             Move{"to the short monitor", shortMonitor.topLeft() + QPoint(40, frameTop), shortMonitor}}) {
        SCOPED_TRACE(move.where);
        ASSERT_TRUE(xdotoolWhileRunning({QStringLiteral("windowmove"), QString::number(window->winId()),
            QString::number(move.to.x()), QString::number(move.to.y())}));
        ASSERT_TRUE(wholeOn(*window, move.monitor));
    }
    EXPECT_LT(window->height(), 681);
    settings.coordinator.close();
}

void checkReopening()
{
    ASSERT_EQ(QGuiApplication::screens().size(), 3) << "the toolkit does not see the three monitors";
    SettingsOnThreeMonitors settings;
    ConfigurationWindow *window = settings.open(firstMonitor.center(), firstMonitor);
    ASSERT_FALSE(::testing::Test::HasFailure());
    // Moved by the window manager to the second monitor, then closed there and opened
    // again with the pointer on either monitor, it stands wholly on that one.
    ASSERT_TRUE(xdotoolWhileRunning({QStringLiteral("windowmove"), QString::number(window->winId()),
        QString::number(secondMonitor.left() + 120), QStringLiteral("60")}));
    ASSERT_TRUE(wholeOn(*window, secondMonitor));
    for (const QRect &monitor : {secondMonitor, firstMonitor}) {
        SCOPED_TRACE(monitor.x());
        ASSERT_NO_FATAL_FAILURE(closeWindow(settings.coordinator));
        window = settings.open(monitor.center(), monitor);
        ASSERT_FALSE(::testing::Test::HasFailure());
        expectCentredOn(*window, monitor, "reopened");
        EXPECT_EQ(window->height(), 681);
    }
    settings.coordinator.close();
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

// Runs the current test again as a child on a private screen of three monitors
// side by side under a window manager, where the child does the checking.
void runOnThreeMonitorsUnderAWindowManager()
{
    test::PrivateXServer server;
    const QRect root = firstMonitor.united(secondMonitor).united(shortMonitor);
    ASSERT_TRUE(server.start(root.size())) << server.startError().toStdString();
    ASSERT_TRUE(server.setMonitor(QStringLiteral("First"), QStringLiteral("1280/338x800/212+0+0"), QStringLiteral("screen")));
    ASSERT_TRUE(server.setMonitor(QStringLiteral("Second"), QStringLiteral("1280/338x800/212+1280+0"), QStringLiteral("none")));
    ASSERT_TRUE(server.setMonitor(QStringLiteral("Short"), QStringLiteral("1024/271x600/159+2560+0"), QStringLiteral("none")));
    ASSERT_TRUE(server.startWindowManager());
    const test::PrivateXServer::Run run = server.runCurrentTestAgain(monitorsRole);
    ASSERT_TRUE(run.finished) << run.transcript();
    EXPECT_EQ(run.exitCode, 0) << run.transcript();
}

TEST(ConfigurationWindowOnThreeMonitorsX11, OpensCentredOnTheMonitorUnderThePointerAndFittedToIt)
{
    if (qEnvironmentVariableIsSet(monitorsRole)) {
        checkOpening();
        return;
    }
    runOnThreeMonitorsUnderAWindowManager();
}

TEST(ConfigurationWindowOnThreeMonitorsX11, StandsWhereverItIsDraggedOrMovedAndIsFittedThere)
{
    if (qEnvironmentVariableIsSet(monitorsRole)) {
        checkMoving();
        return;
    }
    runOnThreeMonitorsUnderAWindowManager();
}

TEST(ConfigurationWindowOnThreeMonitorsX11, ClosedAndOpenedAgainItStandsOnTheMonitorUnderThePointer)
{
    if (qEnvironmentVariableIsSet(monitorsRole)) {
        checkReopening();
        return;
    }
    runOnThreeMonitorsUnderAWindowManager();
}

} // namespace
