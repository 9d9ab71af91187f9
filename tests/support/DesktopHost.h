#pragma once

#include "dev_service/FakeAccountService.h"
#include "dev_service/FakeHttpServer.h"
#include "dev_service/FakeScrylineService.h"
#include "model/AppSettings.h"
#include "support/PrivateXServer.h"
#include "support/ScopedEnv.h"
#include "support/SessionBusFixtures.h"

#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QImage;

namespace scryline::test {

// A finished setup that captures with Super+Alt+E, text only, onto the screen and the
// clipboard, the answer kept until dismissed: what the desktop tests start from.
AppSettings finishedSetup();

// A desktop of a test's or benchmark's own for the whole application: an X server with
// the given monitors, a window manager, a tray host, a session bus with an unlocked
// keyring, the development service on a free loopback port and a stand-in browser on
// PATH. Everything is gone with the object.
class DesktopHost {
public:
    struct Monitor {
        QString name;
        QRect geometry; // device pixels in root coordinates
    };
    using TimePoint = std::chrono::steady_clock::time_point;

    // Monitors side by side from the left, the first one primary.
    explicit DesktopHost(std::vector<Monitor> monitors);
    ~DesktopHost();
    DesktopHost(const DesktopHost &) = delete;
    DesktopHost &operator=(const DesktopHost &) = delete;

    // Starts it all; false with the reason in `error`. `xftDpi` other than 96 is given
    // to the toolkits as the desktop's resource (192: every window at twice the size).
    bool start(QString &error, int xftDpi = 96);
    // The window manager's theme for start() (openbox's default when empty).
    void setWindowManagerTheme(const QString &theme) { m_windowManagerTheme = theme; }
    // The window manager for start(): "openbox" (the default), "icewm", "marco" or
    // "xfwm4" (each composing the screen itself), or "fluxbox".
    void setWindowManager(const QString &program) { m_windowManager = program; }

    // The environment of every program of this desktop.
    QProcessEnvironment environment() const;

    struct ToolRun {
        int exitCode = -1;
        QString output; // standard output, trimmed
        QString errors; // standard error
    };
    // Runs `program` on this desktop to its end (`timeoutMs` at most), with this
    // process's event loop running meanwhile, so that the service goes on answering;
    // `extraEnvironment` adds to or replaces the desktop's variables.
    ToolRun tool(const QString &program, const QStringList &arguments, int timeoutMs = 10000,
        const QProcessEnvironment &extraEnvironment = {}) const;

    // The ids of the windows that `xdotool search` finds with `criteria`, in its order.
    // The tool walks the window tree and dies on the first window that goes while it
    // looks (BadWindow, having printed nothing): such a run is made again, so that
    // "none found" means none.
    QStringList windowIds(const QStringList &criteria) const;

    QString homePath(const QString &relative) const { return m_home.filePath(relative); }
    QString settingsFile() const;
    void storeSettings(const AppSettings &settings) const;

    // Signs in through the stand-in browser as the application would, from this
    // process, so the session lands in the keyring the application then restores.
    // Empty when signed in, otherwise what went wrong.
    QString signInThroughBrowser();
    // The stand-in browser hands the sign-in callback to `command` (a shell command
    // line, given the callback as its last argument) instead of starting the test
    // build's `scryline` with it.
    void handCallbacksTo(const QByteArray &command);

    // Shows `image` in an image viewer at `topLeft`, a window the window manager manages
    // like any other application's, once the screen holds it; null when it did not
    // appear.
    std::unique_ptr<QProcess> showImage(const QImage &image, QPoint topLeft, const QString &title);

    void pointAt(QPoint point) const;
    void click(QPoint point, int button = 1) const;

    // --- Reading the desktop back -------------------------------------------------

    // The text the clipboard holds now (empty when nobody owns it).
    QString clipboard() const;
    // Another program's copy: xclip owns the clipboard with `text` until someone else
    // takes it.
    bool copyAsAnotherProgram(const QString &text) const;

    // The tray panel's height: the application's icon docked there is no overlay.
    static constexpr int trayHeight = 24;
    // Visible windows of the application in root coordinates: its overlays and
    // windows, or with `overlays` false its icon in the tray.
    std::vector<QRect> applicationWindows(bool overlays = true) const;

    // The whole screen now, or saved to `path` (false when it could not be).
    QImage screenImage() const;
    bool saveScreen(const QString &path) const;

    // The words tesseract reads in `area` of the screen now.
    QString textIn(const QRect &area) const;
    // How the words to find are drawn: light on a dark surface, dark on a light one, or
    // dark on a bright filled button.
    enum class Ink { light, dark, onBrightButton };
    // Where tesseract reads `phrase` (words on one line) in `area` of the screen now:
    // the centre of its first match, in root coordinates.
    std::optional<QPoint> findPhrase(const QRect &area, const QString &phrase, Ink ink) const;
    // Clicks `phrase` in `area` once it shows; false when it did not show in time.
    bool clickPhrase(const QRect &area, const QString &phrase, Ink ink, int timeoutMs = 15000) const;

    // The requests the service received, one "METHOD target" line each.
    QString requestLog() const;
    // The analysis requests the service received, as JSON bodies, and when each had
    // arrived whole.
    std::vector<QJsonObject> analyzeRequests() const;
    const std::vector<TimePoint> &analyzeArrivals() const { return m_analyzeArrivals; }
    // While set, the service gives this answer to every analysis request.
    void setAnalyzeResponse(std::optional<FakeHttpServer::Response> response) { m_analyzeResponse = std::move(response); }

    FakeHttpServer &server() { return m_server; }
    const FakeHttpServer &server() const { return m_server; }
    PrivateXServer &x() { return m_x; }

private:
    void writeBrowser(const QByteArray &handOver);

    std::vector<Monitor> m_monitors;
    PrivateSessionBus m_bus{PrivateSessionBus::Activation::none};
    // This process's own calls on the bus go through a connection of this host's:
    // the process-wide session connection stays tied to the first bus it met, which
    // an earlier case's host has taken away.
    QString m_busConnection;
    std::optional<ScopedEnv> m_busAddress;
    ThrowawayKeyring m_keyring;
    PrivateXServer m_x;
    FakeHttpServer m_server;
    FakeScrylineService m_service;
    std::unique_ptr<FakeAccountService> m_accounts;
    std::vector<TimePoint> m_analyzeArrivals;
    std::optional<FakeHttpServer::Response> m_analyzeResponse;
    QTemporaryDir m_home;
    QString m_windowManagerTheme;
    QString m_windowManager = QStringLiteral("openbox");
};

// The program a host runs: the test build, or the one SCRYLINE_HOSTED_PROGRAM names
// (an installed Release build, tried as users run it). Such a build talks to the
// loopback development address only, so the host's service then listens there.
QString hostedProgram();
bool hostsInstalledProgram();
constexpr quint16 installedServicePort = 8787;

// One run of the application (the test build, or the program SCRYLINE_HOSTED_PROGRAM
// names) on a host's desktop, talking to the host's service.
class HostedApp {
public:
    HostedApp(const DesktopHost &host, QStringList arguments, const QProcessEnvironment &extraEnvironment = {});
    ~HostedApp();
    HostedApp(const HostedApp &) = delete;
    HostedApp &operator=(const HostedApp &) = delete;

    bool waitForLine(const QString &text, int timeoutMs = 20000);
    // Its exit code once it ended by itself, or -1 when it did not end in time or
    // crashed.
    int waitForExit(int timeoutMs = 20000);
    // Stops it the way the session would at logout (SIGTERM), then kills it if it stays.
    void stop();
    QString log();
    // What it logged after the first `mark` characters.
    QString logSince(qsizetype mark) { return log().mid(mark); }
    qint64 pid() const { return m_process.processId(); }

    // The number of a field of /proc/<pid>/status: kibibytes for "VmRSS" and "VmHWM",
    // a count for "voluntary_ctxt_switches"; 0 when unreadable.
    qint64 statusValue(const char *field) const;
    // Starts VmHWM afresh at the present VmRSS, so that it gives the most held from
    // now on; false when the kernel refused.
    bool resetPeakResident() const;
    // CPU time the process has used so far, in seconds, in its own code and in the
    // kernel on its behalf.
    struct CpuTimes {
        double user = 0;
        double system = 0;
    };
    CpuTimes cpuTimes() const;
    double cpuSeconds() const
    {
        const CpuTimes times = cpuTimes();
        return times.user + times.system;
    }
    // Summed over all its threads from the scheduler's own accounting: the time they
    // ran, to the nanosecond (user and system times are counted in whole clock ticks,
    // too coarse for an idle program), and how often one went to sleep and was woken.
    struct ThreadTotals {
        double runSeconds = 0;
        qint64 wakeups = 0;
        int threads = 0;
    };
    ThreadTotals threadTotals() const;

private:
    QProcess m_process;
    QString m_log;
};

// Notes the moments the application maps a window of its own that bypasses the window
// manager (its overlays), as the X server reports them: a connection of its own that
// listens to the root window's children.
class OverlayMapWatcher {
public:
    struct Mapped {
        DesktopHost::TimePoint at;
        QRect geometry;
    };

    explicit OverlayMapWatcher(const QString &display);
    ~OverlayMapWatcher();
    OverlayMapWatcher(const OverlayMapWatcher &) = delete;
    OverlayMapWatcher &operator=(const OverlayMapWatcher &) = delete;

    bool isConnected() const;
    // Reads what the server has reported so far (called by the owner's event loop).
    void poll();
    const std::vector<Mapped> &mapped() const { return m_mapped; }
    // How many of the application's overlay windows are mapped now.
    int mappedNow() const { return int(m_open.size()); }

private:
    struct Connection;
    std::unique_ptr<Connection> m_connection;
    std::vector<Mapped> m_mapped;
    std::vector<quint32> m_open;
};

// Runs the event loop, sleeping between events, until `done` holds or `timeoutMs`
// passed; `done` is asked at least every `checkMs`. Unlike a spinning loop it leaves
// the cores to the program being measured.
bool waitUntil(const std::function<bool()> &done, int timeoutMs, int checkMs = 2);

} // namespace scryline::test
