#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <ostream>
#include <string>
#include <vector>

namespace scryline::test {

// Runs xrandr with `arguments` against the X server that `environment` names;
// true when it succeeded.
bool runXrandr(const QStringList &arguments,
    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

// A tray host (trayer, a 100 × 24 panel at the right of the screen's `edge`, "top"
// or "bottom") on the X server that `display` names; ended with the object.
class TrayHost {
public:
    TrayHost() = default;
    ~TrayHost();
    TrayHost(const TrayHost &) = delete;
    TrayHost &operator=(const TrayHost &) = delete;

    // Starts it and waits until it owns the screen's system-tray selection; false
    // when it did not.
    bool start(const QString &display, const QString &edge = QStringLiteral("top"));
    // Ends it, if it runs, and waits for its end.
    void stop();

private:
    QProcess m_process;
};

// An Xvfb of one test's own, for monitor layouts the shared test server cannot
// have; stopped with the object.
//
// The toolkit reads the monitors when it starts, and the test program's
// application is already up on the shared server. So a test sets the layout up
// here and then runs its checks in a child process on this server: the same test,
// started again by runCurrentTestAgain() with a role variable set, which its body
// tests to know which side it is on.
class PrivateXServer {
public:
    PrivateXServer() = default;
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer &) = delete;
    PrivateXServer &operator=(const PrivateXServer &) = delete;

    // Starts the server with one root of `rootSize` (24-bit colour, RandR on) and
    // Xvfb's `options` (-bs: a server that keeps no window's contents); false when it
    // did not come up.
    bool start(QSize rootSize, const QStringList &options = {});
    // What the server printed when start() failed.
    QString startError() const { return m_startError; }

    // The environment of this process with DISPLAY naming this server.
    QProcessEnvironment environment() const;

    // Defines the RandR monitor `name` at `geometry` (xrandr's
    // w/mmw x h/mmh +x+y) over `output` ("none" for a monitor without one).
    // The server never resets, so the monitor outlives the xrandr client.
    bool setMonitor(const QString &name, const QString &geometry, const QString &output) const;

    // Starts a window manager (openbox) on this server and waits until it manages
    // windows; false when it did not come up. Stopped with the server. `theme` names
    // one of openbox's themes (the window decorations); empty, its default. `program`
    // "icewm" starts icewm instead, without its task bar (the tests' tray host holds
    // the icons), in its own theme; "fluxbox" starts that without its tool bar nor a wallpaper, in a
    // home folder of its own; "marco" starts that with its own compositor on, and
    // waits until it owns the screen's compositing-manager selection and has its
    // windows redirected.
    bool startWindowManager(const QString &theme = {}, const QString &program = QStringLiteral("openbox"));
    // Starts a compositing manager (xcompmgr, without shadows) and waits until it
    // owns the screen's compositing-manager selection and has the screen's windows
    // redirected: it takes the selection first, and a window shown in between is drawn
    // by the server alone, neither faded nor shadowed; false when it did not.
    bool startCompositor();
    // A compositing manager as the tests run it: `program` with `arguments`.
    struct Compositor {
        QString name; // a test parameter's name
        QString program;
        QStringList arguments;

        friend void PrintTo(const Compositor &compositor, std::ostream *out) { *out << compositor.name.toStdString(); }
    };
    // The compositors desktops run ours under: xcompmgr drawing shadows, and picom
    // (X Render, no configuration file of the machine's) with shadows, with fading,
    // and with both.
    static std::vector<Compositor> compositors();
    // picom drawing a shadow of its own round every window, menus and tooltips too, as
    // it does by its defaults.
    static Compositor picomShadows();
    // xcompmgr drawing shadows and fading windows in and out, as a plain desktop runs
    // it: it draws a window within its shape, but its shadow by its box, whatever its
    // shape, unless the window's opacity says otherwise.
    static Compositor xcompmgrShadowsFading();
    // The tests' own compositor, which fades every unmapped window out at a steady
    // pace: 50 drawings of all of its place, 10 ms apart (500 ms, longer than a
    // capture waits). A test can count on its fades as on no desktop's compositor,
    // whose fades may be skipped.
    static Compositor steadyFading();
    // The same compositor with a short fade, 10 steps 10 ms apart, that stops for
    // 100 ms after its third step each time: a compositor that a busy machine does not
    // run for a while in the middle of a fade, which ends before a capture's wait does.
    static Compositor stalledFading();
    // The tests' own compositor without a fade: an unmapped window goes at once. It
    // draws every window whole, its box, whatever its bounding shape says, as some
    // desktops' compositors do.
    static Compositor shapeBlind();
    bool startCompositor(const Compositor &compositor);
    // Stops the compositing manager started here, if any, and waits until the screen's
    // compositing-manager selection has no owner; false when it kept one.
    bool stopCompositor();
    // Stops the compositing manager started here, as a machine too busy to run it
    // would, or lets it go on; false when there is none.
    bool setCompositorHeld(bool held);
    // The same for the window manager started here: stopped, it neither moves the focus
    // nor lets go of a key it grabbed until it goes on.
    bool setWindowManagerHeld(bool held);
    // Starts a tray host (trayer, a 100 × 24 panel at the right of the screen's
    // `edge`, "top" or "bottom") and waits until it owns the screen's system-tray
    // selection; false when it did not.
    bool startTrayHost(const QString &edge = QStringLiteral("top"));
    // Where that panel stands, once at its edge, on a root of `rootSize`.
    static QRect trayPanelGeometry(QSize rootSize, const QString &edge = QStringLiteral("top"));
    // The display name (":N").
    QString display() const { return m_display; }

    struct Run {
        bool finished = false;
        int exitCode = -1;
        QString output; // standard output
        QString errors; // standard error

        // Both, for a failure message.
        std::string transcript() const { return (output + errors).toStdString(); }
    };

    // Runs the current test again, alone, in a child process of this test program on
    // this server (the xcb platform), with `roleVariable` set to 1. A window manager
    // and a compositing manager started here are the child's to stop and continue
    // (setWindowManagerStopped, setCompositorStopped).
    Run runCurrentTestAgain(const char *roleVariable) const;

private:
    QTemporaryFile m_displayFile;
    QProcess m_server;
    QString m_display;
    QString m_startError;
    QProcess m_windowManager;
    QTemporaryFile m_windowManagerConfig;
    QTemporaryDir m_windowManagerHome;
    QProcess m_compositor;
    TrayHost m_trayHost;
};

// In a child run on a server with a window manager: stops that window manager, as a
// machine too busy to run it would, or lets it go on; false when there is none.
bool setWindowManagerStopped(bool stopped);
// The same for the compositing manager: stopped, it draws nothing until it goes on.
bool setCompositorStopped(bool stopped);

} // namespace scryline::test
