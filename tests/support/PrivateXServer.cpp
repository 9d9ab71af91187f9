#include "support/PrivateXServer.h"

#include "support/XRedirection.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace scryline::test {

bool runXrandr(const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess xrandr;
    xrandr.setProcessEnvironment(environment);
    xrandr.start(QStringLiteral("xrandr"), arguments);
    return xrandr.waitForFinished(10000) && xrandr.exitStatus() == QProcess::NormalExit && xrandr.exitCode() == 0;
}

namespace {

constexpr char windowManagerVariable[] = "SCRYLINE_TEST_WINDOW_MANAGER_PID";
constexpr char compositorVariable[] = "SCRYLINE_TEST_COMPOSITOR_PID";

// Waits until the server says `ready` (asked over a connection of our own), up to
// twenty seconds: a machine busy with a parallel build can take that long.
bool waitForServer(const QString &display, const std::function<bool(xcb_connection_t *, xcb_window_t)> &ready)
{
    xcb_connection_t *connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    bool done = false;
    for (int i = 0; i < 400 && !done; ++i) {
        done = ready(connection, root);
        if (!done)
            QThread::msleep(50);
    }
    xcb_disconnect(connection);
    return done;
}

xcb_atom_t atomNamed(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply
        = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Whether a compositing manager owns the screen's selection.
bool compositorSelectionOwned(xcb_connection_t *connection)
{
    const xcb_atom_t selection = atomNamed(connection, "_NET_WM_CM_S0");
    xcb_get_selection_owner_reply_t *reply
        = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    const bool owned = reply && reply->owner != XCB_WINDOW_NONE;
    std::free(reply);
    return owned;
}

void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    // A child run may have left it stopped, where it would not see the request to end.
    ::kill(pid_t(process.processId()), SIGCONT);
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace

PrivateXServer::~PrivateXServer()
{
    m_trayHost.stop();
    stop(m_compositor);
    stop(m_windowManager);
    m_server.terminate();
    m_server.waitForFinished(5000);
}

bool PrivateXServer::start(QSize rootSize, const QStringList &options)
{
    if (!m_displayFile.open())
        return false;
    const int fd = m_displayFile.handle();
    m_server.setProgram(QStringLiteral("Xvfb"));
    // -noreset: the server would otherwise forget its monitors whenever its last
    // client (each short-lived xrandr) leaves.
    m_server.setArguments(QStringList{QStringLiteral("-displayfd"), QStringLiteral("3"), QStringLiteral("-noreset"),
        QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("+extension"), QStringLiteral("RANDR"),
        QStringLiteral("-screen"), QStringLiteral("0"),
        QStringLiteral("%1x%2x24").arg(rootSize.width()).arg(rootSize.height())} + options);
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    m_server.setChildProcessModifier([fd] {
        // The file is opened close-on-exec, and dup2 onto the same number keeps that
        // flag: the server would lose the descriptor it announces its display on.
        if (fd == 3)
            ::fcntl(3, F_SETFD, 0);
        else
            ::dup2(fd, 3);
    });
    // A server that ends before it names its display (a display number taken by
    // another server in the same instant) is started again.
    for (int attempt = 0; attempt < 3 && m_display.isEmpty(); ++attempt) {
        m_displayFile.resize(0);
        m_displayFile.seek(0);
        m_server.start();
        if (!m_server.waitForStarted())
            continue;
        // The server writes its display number to the file once it accepts clients
        // (polled for up to twenty seconds, for a busy machine).
        for (int i = 0; i < 400 && m_display.isEmpty(); ++i) {
            QThread::msleep(50);
            m_displayFile.seek(0);
            const QByteArray number = m_displayFile.readAll().trimmed();
            if (!number.isEmpty())
                m_display = QStringLiteral(":") + QString::fromLatin1(number);
            else if (m_server.state() == QProcess::NotRunning || m_server.waitForFinished(0))
                break;
        }
        if (m_display.isEmpty()) {
            m_startError += QString::fromLocal8Bit(m_server.readAll());
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }
    return !m_display.isEmpty();
}

bool PrivateXServer::startWindowManager(const QString &theme, const QString &program)
{
    QStringList arguments{QStringLiteral("--sm-disable")};
    QProcessEnvironment env = environment();
    // The window managers that compose the screen themselves own its compositing-manager
    // selection once they draw it.
    bool composites = false;
    if (program == QLatin1String("marco")) {
        // Its own compositor on. Its settings are its schemas' defaults, kept in memory:
        // nothing of the machine's settings store, nor anything written there.
        arguments << QStringLiteral("--composite");
        env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        composites = true;
    } else if (program == QLatin1String("icewm")) {
        // Its task bar would hold a tray of its own, taking the icons from the tray host
        // the tests start.
        if (!m_windowManagerConfig.open())
            return false;
        m_windowManagerConfig.write("ShowTaskBar=0\n");
        m_windowManagerConfig.flush();
        arguments = {QStringLiteral("--config=%1").arg(m_windowManagerConfig.fileName())};
    } else if (program == QLatin1String("fluxbox")) {
        // Its tool bar would hold a tray of its own. It writes what its configuration
        // lacks into the home folder: it is given a home of its own.
        if (!m_windowManagerHome.isValid())
            return false;
        QFile init(m_windowManagerHome.filePath(QStringLiteral("init")));
        if (!init.open(QIODevice::WriteOnly))
            return false;
        init.write("session.screen0.toolbar.visible: false\nsession.screen0.slit.autoHide: true\n");
        init.close();
        // Nor a wallpaper: the style's is set through fbsetbg, which finds no tool to set
        // it with on a bare machine and leaves a message box over the screen's middle.
        // A stand-in that sets nothing comes first on its PATH.
        const QDir home(m_windowManagerHome.path());
        QFile setter(home.filePath(QStringLiteral("bin/fbsetbg")));
        if (!home.mkpath(QStringLiteral("bin")) || !setter.open(QIODevice::WriteOnly))
            return false;
        setter.write("#!/bin/sh\nexit 0\n");
        setter.close();
        setter.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert(QStringLiteral("PATH"), home.filePath(QStringLiteral("bin")) + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
        env.insert(QStringLiteral("HOME"), m_windowManagerHome.path());
        arguments = {QStringLiteral("-rc"), init.fileName()};
    } else if (!theme.isEmpty()) {
        // Everything else of the configuration keeps openbox's defaults. The title bar
        // holds the window's icon, its title, and the iconify, maximise and close
        // buttons, in that order.
        if (!m_windowManagerConfig.open())
            return false;
        m_windowManagerConfig.write(QStringLiteral("<?xml version=\"1.0\"?>\n"
                                                   "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">"
                                                   "<theme><name>%1</name><titleLayout>NLIMC</titleLayout></theme>"
                                                   "</openbox_config>\n")
                                        .arg(theme.toHtmlEscaped())
                                        .toUtf8());
        m_windowManagerConfig.flush();
        arguments << QStringLiteral("--config-file") << m_windowManagerConfig.fileName();
    }
    m_windowManager.setProcessEnvironment(env);
    m_windowManager.setProgram(program);
    m_windowManager.setArguments(arguments);
    m_windowManager.start();
    if (!m_windowManager.waitForStarted())
        return false;
    // An EWMH window manager announces itself through _NET_SUPPORTING_WM_CHECK early
    // in its start, before it handles the windows mapped meanwhile: openbox drops the
    // map request of a window mapped while it is still starting, and that window then
    // never shows. It is ready once it has taken a window of ours under management.
    if (!waitForServer(m_display, [](xcb_connection_t *connection, xcb_window_t root) {
            const xcb_atom_t check = atomNamed(connection, "_NET_SUPPORTING_WM_CHECK");
            xcb_get_property_reply_t *reply = xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
            const bool present = reply && xcb_get_property_value_length(reply) == 4;
            std::free(reply);
            return present;
        }))
        return false;
    xcb_window_t probe = XCB_WINDOW_NONE;
    bool managed = false;
    const auto listed = [&probe](xcb_connection_t *connection, xcb_window_t root) {
        const xcb_atom_t clients = atomNamed(connection, "_NET_CLIENT_LIST");
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, root, clients, XCB_ATOM_WINDOW, 0, 4096), nullptr);
        bool found = false;
        if (reply && reply->format == 32) {
            const auto *windows = static_cast<const xcb_window_t *>(xcb_get_property_value(reply));
            found = std::find(windows, windows + xcb_get_property_value_length(reply) / 4, probe)
                != windows + xcb_get_property_value_length(reply) / 4;
        }
        std::free(reply);
        return found;
    };
    // The probe lives on a connection of its own that stays open while it is awaited.
    xcb_connection_t *connection = xcb_connect(m_display.toLocal8Bit().constData(), nullptr);
    if (!xcb_connection_has_error(connection)) {
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        probe = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 10, 10, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        for (int i = 0; i < 400 && !managed; ++i) {
            // Asked again every second while the request may have been dropped.
            if (i % 20 == 0) {
                xcb_map_window(connection, probe);
                xcb_flush(connection);
            }
            managed = listed(connection, screen->root);
            if (!managed)
                QThread::msleep(50);
        }
        xcb_destroy_window(connection, probe);
        xcb_flush(connection);
        // Gone from the window manager's list before anything of the test's maps.
        for (int i = 0; i < 400 && managed && listed(connection, screen->root); ++i)
            QThread::msleep(50);
    }
    xcb_disconnect(connection);
    if (!managed || !composites)
        return managed;
    const QByteArray display = m_display.toLocal8Bit();
    return waitForServer(m_display, [&display](xcb_connection_t *asked, xcb_window_t) {
        return compositorSelectionOwned(asked) && windowsRedirected(display);
    });
}

bool PrivateXServer::startCompositor()
{
    return startCompositor({QStringLiteral("xcompmgr"), QStringLiteral("xcompmgr"), {}});
}

std::vector<PrivateXServer::Compositor> PrivateXServer::compositors()
{
    const QStringList picom{QStringLiteral("--backend"), QStringLiteral("xrender"), QStringLiteral("--config"),
        QStringLiteral("/dev/null")};
    return {
        {QStringLiteral("xcompmgr_shadows"), QStringLiteral("xcompmgr"), {QStringLiteral("-c")}},
        {QStringLiteral("picom_shadows"), QStringLiteral("picom"), picom + QStringList{QStringLiteral("-c")}},
        {QStringLiteral("picom_fading"), QStringLiteral("picom"), picom + QStringList{QStringLiteral("-f")}},
        {QStringLiteral("picom_shadows_fading"), QStringLiteral("picom"),
            picom + QStringList{QStringLiteral("-c"), QStringLiteral("-f")}},
    };
}

PrivateXServer::Compositor PrivateXServer::picomShadows()
{
    return compositors().at(1);
}

PrivateXServer::Compositor PrivateXServer::xcompmgrShadowsFading()
{
    return {QStringLiteral("xcompmgr_shadows_fading"), QStringLiteral("xcompmgr"),
        {QStringLiteral("-c"), QStringLiteral("-f")}};
}

PrivateXServer::Compositor PrivateXServer::steadyFading()
{
    return {QStringLiteral("steady_fading"), QStringLiteral(SCRYLINE_TEST_COMPOSITOR_BINARY),
        {QStringLiteral("50"), QStringLiteral("10")}};
}

PrivateXServer::Compositor PrivateXServer::stalledFading()
{
    return {QStringLiteral("stalled_fading"), QStringLiteral(SCRYLINE_TEST_COMPOSITOR_BINARY),
        {QStringLiteral("10"), QStringLiteral("10"), QStringLiteral("3"), QStringLiteral("100")}};
}

PrivateXServer::Compositor PrivateXServer::shapeBlind()
{
    return {QStringLiteral("shape_blind"), QStringLiteral(SCRYLINE_TEST_COMPOSITOR_BINARY),
        {QStringLiteral("0"), QStringLiteral("10")}};
}

bool PrivateXServer::startCompositor(const Compositor &compositor)
{
    m_compositor.setProcessEnvironment(environment());
    m_compositor.setProgram(compositor.program);
    m_compositor.setArguments(compositor.arguments);
    m_compositor.start();
    if (!m_compositor.waitForStarted())
        return false;
    const QByteArray display = m_display.toLocal8Bit();
    return waitForServer(m_display, [&display](xcb_connection_t *connection, xcb_window_t) {
        return compositorSelectionOwned(connection) && windowsRedirected(display);
    });
}

bool PrivateXServer::stopCompositor()
{
    stop(m_compositor);
    return waitForServer(m_display, [](xcb_connection_t *connection, xcb_window_t) {
        return !compositorSelectionOwned(connection);
    });
}

bool PrivateXServer::setCompositorHeld(bool held)
{
    return m_compositor.state() == QProcess::Running && ::kill(pid_t(m_compositor.processId()), held ? SIGSTOP : SIGCONT) == 0;
}

bool PrivateXServer::setWindowManagerHeld(bool held)
{
    return m_windowManager.state() == QProcess::Running
        && ::kill(pid_t(m_windowManager.processId()), held ? SIGSTOP : SIGCONT) == 0;
}

bool PrivateXServer::startTrayHost(const QString &edge)
{
    return m_trayHost.start(m_display, edge);
}

TrayHost::~TrayHost()
{
    stop();
}

bool TrayHost::start(const QString &display, const QString &edge)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    m_process.setProcessEnvironment(env);
    m_process.setProgram(QStringLiteral("trayer"));
    const QSize panel = PrivateXServer::trayPanelGeometry(QSize(1, 1), edge).size();
    m_process.setArguments({QStringLiteral("--edge"), edge, QStringLiteral("--align"),
        QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("pixel"), QStringLiteral("--width"),
        QString::number(panel.width()), QStringLiteral("--height"), QString::number(panel.height())});
    m_process.start();
    if (!m_process.waitForStarted())
        return false;
    return waitForServer(display, [](xcb_connection_t *connection, xcb_window_t) {
        const xcb_atom_t selection = atomNamed(connection, "_NET_SYSTEM_TRAY_S0");
        xcb_get_selection_owner_reply_t *reply
            = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
        const bool owned = reply && reply->owner != XCB_WINDOW_NONE;
        std::free(reply);
        return owned;
    });
}

void TrayHost::stop()
{
    test::stop(m_process);
}

QRect PrivateXServer::trayPanelGeometry(QSize rootSize, const QString &edge)
{
    const QSize panel(100, 24);
    const int top = edge == QLatin1String("bottom") ? rootSize.height() - panel.height() : 0;
    return QRect(QPoint(rootSize.width() - panel.width(), top), panel);
}

QProcessEnvironment PrivateXServer::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    return env;
}

bool PrivateXServer::setMonitor(const QString &name, const QString &geometry, const QString &output) const
{
    return runXrandr({QStringLiteral("--setmonitor"), name, geometry, output}, environment());
}

PrivateXServer::Run PrivateXServer::runCurrentTestAgain(const char *roleVariable) const
{
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString filter = QStringLiteral("--gtest_filter=%1.%2")
                               .arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()));
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QString::fromLatin1(roleVariable), QStringLiteral("1"));
    if (m_windowManager.state() == QProcess::Running)
        env.insert(QString::fromLatin1(windowManagerVariable), QString::number(m_windowManager.processId()));
    if (m_compositor.state() == QProcess::Running)
        env.insert(QString::fromLatin1(compositorVariable), QString::number(m_compositor.processId()));

    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {filter});
    Run run;
    run.finished = child.waitForFinished(60000) && child.exitStatus() == QProcess::NormalExit;
    if (!run.finished) {
        child.kill();
        child.waitForFinished(5000);
    }
    run.exitCode = run.finished ? child.exitCode() : -1;
    run.output = QString::fromUtf8(child.readAllStandardOutput());
    run.errors = QString::fromUtf8(child.readAllStandardError());
    return run;
}

bool setWindowManagerStopped(bool stopped)
{
    bool ok = false;
    const qint64 pid = qEnvironmentVariable(windowManagerVariable).toLongLong(&ok);
    return ok && pid > 0 && ::kill(pid_t(pid), stopped ? SIGSTOP : SIGCONT) == 0;
}

bool setCompositorStopped(bool stopped)
{
    bool ok = false;
    const qint64 pid = qEnvironmentVariable(compositorVariable).toLongLong(&ok);
    return ok && pid > 0 && ::kill(pid_t(pid), stopped ? SIGSTOP : SIGCONT) == 0;
}

} // namespace scryline::test
