// The running application, measured from outside as a user's desktop meets it: the
// test build of `scryline` on a desktop of this program's own (one 2880 × 1800 monitor
// at twice the size, openbox, trayer, a session bus with an unlocked keyring, the
// development service in this process answering at once, a stand-in browser for the
// sign-in), with a rendered text page in a window under the pointer.
//
// Run it, built with optimisation, with one command:
//
//     scripts/bench desktop_session
//
// (further arguments go to the program, e.g. --benchmark_filter=Shortcut; with
// SCRYLINE_BENCH_LOG=FILE the application's log is kept, QT_LOGGING_RULES reaches the
// application). Not part of scripts/test: it takes about five minutes, CaptureSeries
// thirteen more, and its figures depend on the machine.
//
// What it reports:
// Times run from the moment the key press is sent (xdotool started, a few
// milliseconds early) and end as this program sees the request or the X server
// reports the overlay mapped.
//   ShortcutToRequest    capture shortcut pressed → the analysis request arrived whole
//                        at the service (Hyper Private, engines warm from an earlier
//                        run); counters: the application's own stage times, the CPU it
//                        used on the way (all threads) and what the request carried
//   ShortcutToAnswerShown  the same press → the result overlay mapped on the screen
//   ShortcutToRequest/firstAfterLaunch  the same as ShortcutToRequest for the first
//                        capture of a fresh launch, pressed 5 s after the application
//                        was armed and signed in; idleArmedMB is its VmRSS just before
//                        the press
//   ShortcutToRequest/firstAfterLaunchAtOnce  the same, pressed as soon as the
//                        application is armed and signed in
//   ShortcutToRequest/afterIdleTime  the same for a capture once the recognition
//                        engines' idle time has passed since the run before it (the
//                        idle time shortened to 10 s with the launch switch that sets
//                        it); idleArmedMB is VmRSS just before the press
//   ResidentMemory       VmRSS of the fresh idle application, the most held during
//                        runs, after them, and VmHWM (the most it ever held)
//   ReleaseCycles        a day of use in short: 15 cycles of a capture on every engine
//                        followed by the engines' idle time (10 s, as above) and their
//                        release. runPeakMaxMB is the most the application held during
//                        any cycle's run (VmHWM started afresh at each press),
//                        idleAfterReleaseMaxMB the most VmRSS right after any release
//                        with the shortcut armed; the first and last cycle's figures
//                        show a climb, and toRequestMedianMs is the median time of the
//                        cycles' captures, each the first after the idle time
//   CaptureSeries        a day of presses in short: a fresh launch under picom with
//                        fading over a Tk page that scrolls on every 10 ms, the shortcut
//                        pressed every 3 s with the answer up, 250 times (about 13
//                        minutes; SCRYLINE_BENCH_SERIES_CAPTURES=N for another count of
//                        60 or more). VmRSS after 25 and 50 captures and after all,
//                        kibPerCapture* the least-squares climb of VmRSS after the 50th
//                        (goal: under 5 KiB a capture) and hwmMB the most it held (goal:
//                        under 150 MiB)
// Every capture case reports grabShare, the share of the time to the request that the
// application spent grabbing the frame (its captureMS), and appCaptureMs itself.
//   IdleCpu/shortcut, IdleCpu/hotCorner  CPU (user + system) of the idle application
//                        over 25 s, in percent of one core, with only the shortcut
//                        armed and with the hot corner watched; runPercentOfOneCore is
//                        the same from the scheduler's nanosecond accounting, and the
//                        wakeups are counted for the main thread and for all threads
//   Capture/DESKTOP/PAGE/OURS  what a capture costs on a desktop as users run it:
//                        DESKTOP noCompositor, picom_shadows_fading (picom with X Render,
//                        shadows and fading) or xcompmgr_shadows (xcompmgr -c); PAGE the
//                        text page alone (stillPage) or with a window that scrolls on
//                        every 10 ms where the answer stands (tickingPage); OURS
//                        nothingOfOurs (the application without its tray icon, no
//                        answer up), trayIcon (a capture alone with our icon in the
//                        tray), trayIconAndAnswer (each capture right after another,
//                        its answer still up) or trayIconAndAnswerClosed (the same, the
//                        answer closed with Escape right before the press: it leaves
//                        its place without a fade, and that place is waited for).
//                        appCaptureMs is the median of five captures, with their
//                        least and most, ranOut how many waits for
//                        the screen to be drawn again ran to their bound, load the
//                        machine's one-minute load. Beside the same desktop and page
//                        with nothing of ours in this run (run the nothingOfOurs case
//                        too when filtering): nothingOfOursMs, ratio, and goalMs, 1.3 ×
//                        that capture, 50 ms more with the answer up or just closed;
//                        withinGoal 1 when the median met it. Reported, not
//                        checked: run --benchmark_filter=Capture/ for these alone (about
//                        eleven minutes).

#include "support/DesktopHost.h"
#include "support/ScreenTextFixtures.h"

#include "EvaluationScreens.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>

using namespace scryline;
using test::DesktopHost;
using test::HostedApp;
using test::waitUntil;

namespace {

const QRect monitorRect(0, 0, 2880, 1800);
constexpr int pixelsPerPoint = 2;
constexpr int idleSeconds = 25;
// How long a fresh launch is left before its first capture.
constexpr int launchSettleMs = 5000;
// The recognition engines' idle time for the afterIdleTime runs, and how long past it
// the capture comes.
constexpr int engineIdleSeconds = 10;
constexpr int pastIdleMs = 3000;

double milliseconds(DesktopHost::TimePoint from, DesktopHost::TimePoint to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

double mebibytes(qint64 kib)
{
    return double(kib) / 1024.0;
}

// One analysis as the benchmark saw it.
struct RunFigures {
    double toRequestMs = 0;
    double toShownMs = 0;
    double cpuToRequestMs = 0; // CPU the application used from the press to the request
    double peakResidentMB = 0; // the most held from the press to the answer on screen
    bool imageSent = false;
    int screenTextChars = 0;
    // The application's own timing line.
    double captureMs = 0, ocrMs = 0, encodeMs = 0;
    // The capture's wait for the screen to be drawn again ran to its bound.
    bool ranOut = false;
};

// Everything the benchmarks share: one desktop, one signed-in account, the page.
class Session {
public:
    ~Session()
    {
        keepLog();
        for (std::unique_ptr<QProcess> *process : {&tickingPage, &page}) {
            if (*process) {
                (*process)->kill();
                (*process)->waitForFinished(5000);
            }
        }
    }

    bool start(QString &error)
    {
        if (!host.start(error, 96 * pixelsPerPoint))
            return false;
        const QString signIn = host.signInThroughBrowser();
        if (!signIn.isEmpty()) {
            error = QStringLiteral("sign-in: ") + signIn;
            return false;
        }
        // The text-dense page drawn at two pixels per point, in a window that leaves
        // the desktop's edges free.
        const bench::RenderedScreen rendered = bench::render(bench::denseScreen(), false, pixelsPerPoint);
        pageTruthChars = int(rendered.truth.size());
        page = host.showImage(rendered.image, QPoint(120, 60), QStringLiteral("Known text"));
        if (!page) {
            error = QStringLiteral("the text page did not appear");
            return false;
        }
        watcher = std::make_unique<test::OverlayMapWatcher>(host.x().display());
        if (!watcher->isConnected()) {
            error = QStringLiteral("no connection to watch the overlays");
            return false;
        }
        return launch(ActivationMode::hotkey, QStringLiteral("Registered global shortcut"), error);
    }

    // (Re)starts the application with the trigger of `mode` armed.
    bool launch(ActivationMode mode, const QString &armedLine, QString &error, const QStringList &arguments = {})
    {
        keepLog();
        app.reset();
        warmed = false;
        lifePeakKiB = 0;
        // Hyper Private onto the screen and the clipboard; the overlay stays until
        // Escape, so each run ends the same way.
        AppSettings settings = test::finishedSetup();
        settings.activationMode = mode;
        settings.showInMenuBar = showIcon;
        host.storeSettings(settings);
        const std::size_t refreshesBefore = refreshCount();
        app = std::make_unique<HostedApp>(host, arguments);
        if (!app->waitForLine(armedLine, 30000)) {
            error = QStringLiteral("not armed:\n") + app->log();
            return false;
        }
        // Ready once the stored session has been restored with a token refresh.
        if (!waitUntil([&] { return refreshCount() > refreshesBefore; }, 30000, 20)) {
            error = QStringLiteral("the session was not restored:\n") + host.requestLog();
            return false;
        }
        return true;
    }

    // Presses the capture shortcut with the pointer over the page and follows the run
    // to the answer on screen; the overlay is closed with Escape and the machine left
    // to settle before it returns. With `keepAnswer`, the answer stays up for the next
    // capture and the run ends once the application has shown it (under a compositor
    // an answer shown before is moved back rather than mapped again), after `settleMs`.
    // With `closingFirst`, the answer up is closed with Escape right before the press
    // (the tool's own pause between two keys apart).
    std::optional<RunFigures> shortcutRun(
        QString &error, bool keepAnswer = false, int settleMs = 1500, bool closingFirst = false)
    {
        host.pointAt(monitorRect.center());
        const std::size_t requestsBefore = host.analyzeArrivals().size();
        const qsizetype mark = app->log().size();
        RunFigures figures;
        qint64 peakKiB = 0;
        const auto sample = [&] { peakKiB = std::max(peakKiB, app->statusValue("VmRSS")); };
        // The peak of this run alone, to the page, where the kernel offers it; the
        // samples otherwise. The peak of the whole life is kept aside first.
        noteLifePeak();
        const bool exactPeak = app->resetPeakResident();

        DesktopHost::TimePoint pressed;
        double cpuBefore = 0;
        bool requested = false;
        // A busy machine may let a press pass before the application reads its
        // events: press again only when the application never saw the first.
        for (int attempt = 0; attempt < 3 && !requested; ++attempt) {
            watcher->poll();
            cpuBefore = app->cpuSeconds();
            pressed = std::chrono::steady_clock::now();
            QStringList keys{QStringLiteral("key")};
            if (closingFirst && attempt == 0)
                keys << QStringLiteral("Escape");
            host.tool(QStringLiteral("xdotool"), keys << QStringLiteral("super+alt+e"));
            const auto arrived = [&] {
                sample();
                return host.analyzeArrivals().size() > requestsBefore;
            };
            requested = waitUntil(arrived, 3000);
            if (!requested && app->log().mid(mark).contains(QStringLiteral("Global shortcut fired")))
                requested = waitUntil(arrived, 30000);
        }
        if (!requested) {
            error = QStringLiteral("no request arrived:\n") + app->log().mid(mark);
            return std::nullopt;
        }
        const DesktopHost::TimePoint arrived = host.analyzeArrivals().back();
        figures.toRequestMs = milliseconds(pressed, arrived);
        figures.cpuToRequestMs = (app->cpuSeconds() - cpuBefore) * 1000.0;

        std::optional<DesktopHost::TimePoint> shown;
        const bool mapped = keepAnswer || waitUntil([&] {
            sample();
            watcher->poll();
            for (const test::OverlayMapWatcher::Mapped &map : watcher->mapped()) {
                if (map.at >= arrived && !shown) {
                    shown = map.at;
                    answerRect = map.geometry;
                }
            }
            return shown.has_value();
        }, 10000);
        const bool resultShown = mapped && waitUntil([&] {
            return app->log().mid(mark).contains(QStringLiteral("Showing result overlay"));
        }, 10000, 20);
        if (!resultShown) {
            error = QStringLiteral("no result overlay:\n") + app->log().mid(mark);
            return std::nullopt;
        }
        figures.toShownMs = shown ? milliseconds(pressed, *shown) : 0;
        sample();
        if (exactPeak)
            peakKiB = std::max(peakKiB, app->statusValue("VmHWM"));
        figures.peakResidentMB = mebibytes(peakKiB);

        const QJsonObject request = host.analyzeRequests().back();
        figures.imageSent = request.contains(QStringLiteral("image_data_url"));
        figures.screenTextChars = int(request.value(QStringLiteral("screen_text")).toString().size());
        if (figures.imageSent) {
            // The page is all text: an image sent means something covered it, and the
            // figures would be of another screen.
            const QString picture = QDir::current().filePath(QStringLiteral("desktop-session-unread.png"));
            host.saveScreen(picture);
            error = QStringLiteral("the page was not read (the image was sent); the screen is in ") + picture
                + QStringLiteral("\n") + app->log().mid(mark);
            return std::nullopt;
        }
        static const QRegularExpression timing(
            QStringLiteral("Analysis timing; captureMS=([0-9.]+) ocrMS=([0-9.]+) encodeMS=([0-9.]+)"));
        waitUntil([&] { return timing.match(app->log().mid(mark)).hasMatch(); }, 5000, 20);
        const QRegularExpressionMatch times = timing.match(app->log().mid(mark));
        if (times.hasMatch()) {
            figures.captureMs = times.captured(1).toDouble();
            figures.ocrMs = times.captured(2).toDouble();
            figures.encodeMs = times.captured(3).toDouble();
        }
        figures.ranOut = app->log().mid(mark).contains(QStringLiteral("Capture wait for repaint ran out"));

        if (!keepAnswer)
            closeAnswer();
        settle(settleMs);
        return figures;
    }

    // Closes the answer with Escape and waits until no overlay is mapped.
    void closeAnswer()
    {
        host.tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
        waitUntil([&] {
            watcher->poll();
            return watcher->mappedNow() == 0;
        }, 10000, 10);
    }

    // With SCRYLINE_BENCH_LOG naming a file, the application's log is added to it when
    // the application stops, for the timing lines of a slow run.
    void keepLog()
    {
        if (!app)
            return;
        app->stop();
        const QString path = qEnvironmentVariable("SCRYLINE_BENCH_LOG");
        QFile file(path);
        if (!path.isEmpty() && file.open(QIODevice::Append))
            file.write(app->log().toUtf8());
    }

    // The most the application held since it started (VmHWM is started afresh for
    // each run's peak).
    double lifePeakMB()
    {
        noteLifePeak();
        return mebibytes(lifePeakKiB);
    }
    void noteLifePeak()
    {
        if (app)
            lifePeakKiB = std::max(lifePeakKiB, app->statusValue("VmHWM"));
    }

    // Lets the event loop run without asking anything for `ms`.
    static void settle(int ms)
    {
        waitUntil([] { return false; }, ms, 100);
    }

    std::size_t refreshCount() const
    {
        return std::size_t(host.requestLog().count(QStringLiteral("POST /v1/auth/refresh")));
    }

    DesktopHost host{{{QStringLiteral("Main"), monitorRect}}};
    std::unique_ptr<QProcess> page;
    // A page that scrolls on every 10 ms where the answer stands, while it runs.
    std::unique_ptr<QProcess> tickingPage;
    // Whether the application shows its icon in the tray (from its next launch on).
    bool showIcon = true;
    // Where the answer was last seen mapped.
    QRect answerRect;
    // The compositing manager running (a name of PrivateXServer::compositors()), empty
    // for none.
    QString compositor;
    std::unique_ptr<test::OverlayMapWatcher> watcher;
    std::unique_ptr<HostedApp> app;
    int pageTruthChars = 0;
    double freshIdleMB = 0;
    qint64 lifePeakKiB = 0;
    bool warmed = false;
};

Session *session = nullptr;

// The first run makes the recognition engines and fills the caches; the figures are
// for the runs after it.
bool warmUp(benchmark::State &state)
{
    if (session->warmed)
        return true;
    QString error;
    if (!session->shortcutRun(error)) {
        state.SkipWithError(error.toStdString().c_str());
        return false;
    }
    session->warmed = true;
    return true;
}

void addRunCounters(benchmark::State &state, const std::vector<RunFigures> &runs)
{
    if (runs.empty())
        return;
    double capture = 0, ocr = 0, encode = 0, chars = 0, images = 0, cpu = 0, grabShare = 0;
    for (const RunFigures &run : runs) {
        cpu += run.cpuToRequestMs;
        grabShare += run.toRequestMs > 0 ? run.captureMs / run.toRequestMs : 0;
        capture += run.captureMs;
        ocr += run.ocrMs;
        encode += run.encodeMs;
        chars += run.screenTextChars;
        images += run.imageSent ? 1 : 0;
    }
    const double n = double(runs.size());
    state.counters["appCaptureMs"] = capture / n;
    state.counters["grabShare"] = grabShare / n;
    state.counters["appOcrMs"] = ocr / n;
    state.counters["appEncodeMs"] = encode / n;
    state.counters["appCpuToRequestMs"] = cpu / n;
    state.counters["textSentChars"] = chars / n;
    state.counters["pageChars"] = session->pageTruthChars;
    state.counters["imageSent"] = images / n;
}

// `shown` false: to the request; true: to the result overlay on screen.
void shortcutRuns(benchmark::State &state, bool shown)
{
    if (!warmUp(state))
        return;
    std::vector<RunFigures> runs;
    for (auto _ : state) {
        QString error;
        const std::optional<RunFigures> run = session->shortcutRun(error);
        if (!run) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        state.SetIterationTime((shown ? run->toShownMs : run->toRequestMs) / 1000.0);
        runs.push_back(*run);
    }
    addRunCounters(state, runs);
}

void BM_ShortcutToRequest(benchmark::State &state)
{
    shortcutRuns(state, false);
}

void BM_ShortcutToAnswerShown(benchmark::State &state)
{
    shortcutRuns(state, true);
}

void BM_ResidentMemory(benchmark::State &state)
{
    if (!warmUp(state))
        return;
    double peak = 0;
    for (auto _ : state) {
        QString error;
        const std::optional<RunFigures> run = session->shortcutRun(error);
        if (!run) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        peak = std::max(peak, run->peakResidentMB);
    }
    state.counters["idleFreshMB"] = session->freshIdleMB;
    state.counters["runPeakMB"] = peak;
    state.counters["afterRunsMB"] = mebibytes(session->app->statusValue("VmRSS"));
    state.counters["hwmMB"] = session->lifePeakMB();
}

enum class Cold { afterLaunch, atOnceAfterLaunch, afterIdle };

// Captures that find no engine warm from the run before: the first after a fresh
// launch, 5 s after it or at once, or one after the engines' idle time.
void BM_ShortcutToRequestCold(benchmark::State &state, Cold cold)
{
    const bool afterIdle = cold == Cold::afterIdle;
    const QString armedLine = QStringLiteral("Registered global shortcut");
    QStringList arguments;
    if (afterIdle)
        arguments << QStringLiteral("--testing-recognition-idle-seconds=%1").arg(engineIdleSeconds);
    QString error;
    if (afterIdle && !session->launch(ActivationMode::hotkey, armedLine, error, arguments)) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    std::vector<RunFigures> runs;
    double idleMB = 0;
    for (auto _ : state) {
        std::optional<RunFigures> run;
        if (afterIdle) {
            run = session->shortcutRun(error); // the engines are used, then left alone
            if (run)
                Session::settle(engineIdleSeconds * 1000 + pastIdleMs);
        } else if (session->launch(ActivationMode::hotkey, armedLine, error, arguments)) {
            if (cold == Cold::afterLaunch)
                Session::settle(launchSettleMs);
            run = RunFigures{};
        }
        if (run) {
            idleMB = std::max(idleMB, mebibytes(session->app->statusValue("VmRSS")));
            run = session->shortcutRun(error);
        }
        if (!run) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        state.SetIterationTime(run->toRequestMs / 1000.0);
        runs.push_back(*run);
    }
    addRunCounters(state, runs);
    state.counters["idleArmedMB"] = idleMB;
    double peak = 0;
    for (const RunFigures &run : runs)
        peak = std::max(peak, run.peakResidentMB);
    state.counters["runPeakMB"] = peak;
}

// Captures on every engine, each followed by the engines' idle time and release, as
// a day of use has them: neither the peak of a run nor the level after a release may
// climb from one cycle to the next.
void BM_ReleaseCycles(benchmark::State &state)
{
    constexpr int cycles = 15;
    QString error;
    if (!session->launch(ActivationMode::hotkey, QStringLiteral("Registered global shortcut"), error,
            {QStringLiteral("--testing-recognition-idle-seconds=%1").arg(engineIdleSeconds)})) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    std::vector<RunFigures> runs;
    std::vector<double> idleMB;
    for (auto _ : state) {
        for (int cycle = 0; cycle < cycles; ++cycle) {
            const std::optional<RunFigures> run = session->shortcutRun(error);
            if (!run) {
                state.SkipWithError(error.toStdString().c_str());
                return;
            }
            runs.push_back(*run);
            Session::settle(engineIdleSeconds * 1000 + pastIdleMs);
            idleMB.push_back(mebibytes(session->app->statusValue("VmRSS")));
        }
        double total = 0;
        for (const RunFigures &run : runs)
            total += run.toRequestMs;
        state.SetIterationTime(total / double(runs.size()) / 1000.0);
    }
    if (runs.empty())
        return;
    addRunCounters(state, runs);
    std::vector<double> times;
    double peak = 0;
    for (const RunFigures &run : runs) {
        times.push_back(run.toRequestMs);
        peak = std::max(peak, run.peakResidentMB);
    }
    std::sort(times.begin(), times.end());
    state.counters["cycles"] = double(runs.size());
    state.counters["toRequestMedianMs"] = times[times.size() / 2];
    state.counters["runPeakMaxMB"] = peak;
    state.counters["runPeakFirstMB"] = runs.front().peakResidentMB;
    state.counters["runPeakLastMB"] = runs.back().peakResidentMB;
    state.counters["idleAfterReleaseMaxMB"] = *std::max_element(idleMB.begin(), idleMB.end());
    state.counters["idleAfterReleaseFirstMB"] = idleMB.front();
    state.counters["idleAfterReleaseLastMB"] = idleMB.back();
    state.counters["hwmMB"] = session->lifePeakMB();
    // Every cycle's figures, for a climb to be seen where it starts.
    for (size_t i = 0; i < runs.size(); ++i)
        std::fprintf(stderr, "ReleaseCycles: cycle %zu runPeakMB=%.1f idleAfterReleaseMB=%.1f toRequestMs=%.0f captureMs=%.0f\n",
            i + 1, runs[i].peakResidentMB, idleMB[i], runs[i].toRequestMs, runs[i].captureMs);
}

bool startTickingPage(QString &error, const QRect &where = {});

// A day's use of the shortcut in short, as a user runs it: a fresh launch on openbox
// under picom with fading, over a Tk page that scrolls on every 10 ms, the shortcut
// pressed every 3 s with the previous answer still up. VmRSS is read just before each
// press. The warm-up fills the engines and the caches; after it the resident size
// must stay flat, since a tray program runs all day.
void BM_CaptureSeries(benchmark::State &state)
{
    int captures = int(state.range(0));
    if (const int wanted = qEnvironmentVariableIntValue("SCRYLINE_BENCH_SERIES_CAPTURES"); wanted >= 60)
        captures = wanted;
    constexpr int pressEveryMs = 3000;
    QString error;
    DesktopHost &host = session->host;
    if (!host.x().stopCompositor())
        error = QStringLiteral("the compositor did not stop");
    const auto compositors = test::PrivateXServer::compositors();
    const auto fading = std::ranges::find(compositors, QStringLiteral("picom_fading"), &test::PrivateXServer::Compositor::name);
    if (error.isEmpty() && (fading == compositors.end() || !host.x().startCompositor(*fading)))
        error = QStringLiteral("picom did not start");
    session->compositor = QStringLiteral("picom_fading");
    if (error.isEmpty() && session->tickingPage) {
        session->tickingPage->kill();
        session->tickingPage->waitForFinished(5000);
        session->tickingPage.reset();
    }
    if (error.isEmpty())
        startTickingPage(error, monitorRect.adjusted(200, 160, -200, -160));
    session->showIcon = true;
    if (error.isEmpty())
        session->launch(ActivationMode::hotkey, QStringLiteral("Registered global shortcut"), error);
    if (!error.isEmpty()) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    Session::settle(launchSettleMs);
    const double idleMB = mebibytes(session->app->statusValue("VmRSS"));
    // VmRSS in KiB just before each press and after the last capture: the size after
    // capture n is residentKiB[n].
    std::vector<double> residentKiB;
    for (auto _ : state) {
        for (int capture = 0; capture < captures; ++capture) {
            const auto pressed = std::chrono::steady_clock::now();
            residentKiB.push_back(double(session->app->statusValue("VmRSS")));
            const std::optional<RunFigures> run = session->shortcutRun(error, true, 0);
            if (!run) {
                state.SkipWithError(error.toStdString().c_str());
                return;
            }
            const auto next = pressed + std::chrono::milliseconds(pressEveryMs);
            Session::settle(int(std::max<qint64>(0,
                std::chrono::duration_cast<std::chrono::milliseconds>(next - std::chrono::steady_clock::now()).count())));
        }
        residentKiB.push_back(double(session->app->statusValue("VmRSS")));
        state.SetIterationTime(double(captures) * pressEveryMs / 1000.0);
    }
    session->closeAnswer();
    // The least-squares slope of VmRSS in KiB a capture from capture `from` to `to`.
    const auto slope = [&](int from, int to) {
        to = std::min(to, int(residentKiB.size()) - 1);
        if (to - from < 2)
            return 0.0;
        double meanX = 0, meanY = 0;
        for (int n = from; n <= to; ++n) {
            meanX += n;
            meanY += residentKiB[size_t(n)];
        }
        const double count = to - from + 1;
        meanX /= count;
        meanY /= count;
        double covariance = 0, variance = 0;
        for (int n = from; n <= to; ++n) {
            covariance += (n - meanX) * (residentKiB[size_t(n)] - meanY);
            variance += (n - meanX) * (n - meanX);
        }
        return covariance / variance;
    };
    state.counters["captures"] = captures;
    state.counters["idleFreshMB"] = idleMB;
    state.counters["after25MB"] = residentKiB.size() > 25 ? residentKiB[25] / 1024.0 : 0;
    state.counters["after50MB"] = residentKiB.size() > 50 ? residentKiB[50] / 1024.0 : 0;
    state.counters["afterAllMB"] = residentKiB.back() / 1024.0;
    // The climb after the warm-up, in KiB a capture: over the middle of the series, its
    // end, and all of it from the 51st capture on.
    state.counters["kibPerCaptureMiddle"] = slope(51, captures * 3 / 5);
    state.counters["kibPerCaptureEnd"] = slope(captures * 7 / 10, captures);
    state.counters["kibPerCaptureAfter50"] = slope(51, captures);
    state.counters["hwmMB"] = session->lifePeakMB();
    for (size_t n = 0; n < residentKiB.size(); n += 25)
        std::fprintf(stderr, "CaptureSeries: after %zu captures VmRSS=%.1f MiB\n", n, residentKiB[n] / 1024.0);
}

// `corner` false: only the shortcut armed; true: the hot corner watched.
void BM_IdleCpu(benchmark::State &state, bool corner)
{
    QString error;
    const bool launched = corner
        ? session->launch(ActivationMode::corner, QStringLiteral("Starting hot-corner watcher"), error)
        : session->launch(ActivationMode::hotkey, QStringLiteral("Registered global shortcut"), error);
    if (!launched) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    // Away from every corner, where a user's pointer mostly is.
    session->host.pointAt(monitorRect.center());
    Session::settle(5000);
    for (auto _ : state) {
        const HostedApp::CpuTimes before = session->app->cpuTimes();
        const HostedApp::ThreadTotals threadsBefore = session->app->threadTotals();
        const qint64 wakeupsBefore = session->app->statusValue("voluntary_ctxt_switches");
        const auto began = std::chrono::steady_clock::now();
        Session::settle(idleSeconds * 1000);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        const HostedApp::CpuTimes after = session->app->cpuTimes();
        const HostedApp::ThreadTotals threadsAfter = session->app->threadTotals();
        const double user = after.user - before.user;
        const double system = after.system - before.system;
        state.SetIterationTime(wall);
        state.counters["cpuPercentOfOneCore"] = 100.0 * (user + system) / wall;
        state.counters["userMs"] = user * 1000.0;
        state.counters["systemMs"] = system * 1000.0;
        // The same to the nanosecond, from the scheduler (the idle application starts
        // and ends no threads meanwhile).
        state.counters["runPercentOfOneCore"] = 100.0 * (threadsAfter.runSeconds - threadsBefore.runSeconds) / wall;
        // How often the main thread slept and woke again, and any thread of it.
        state.counters["mainWakeupsPerSecond"] =
            double(session->app->statusValue("voluntary_ctxt_switches") - wakeupsBefore) / wall;
        state.counters["allWakeupsPerSecond"] = double(threadsAfter.wakeups - threadsBefore.wakeups) / wall;
    }
    state.counters["residentMB"] = mebibytes(session->app->statusValue("VmRSS"));
}

// What of ours is on the screen when a capture is taken.
enum class Ours { nothing, trayIcon, trayIconAndAnswer, trayIconAndAnswerClosed };

struct CaptureCase {
    const char *desktop; // a name of PrivateXServer::compositors(); noCompositor for none
    bool tickingPage;
    Ours ours;
};

const char noCompositor[] = "noCompositor";

QString nameOf(const CaptureCase &capture)
{
    static const char *const ours[] = {"nothingOfOurs", "trayIcon", "trayIconAndAnswer", "trayIconAndAnswerClosed"};
    return QStringLiteral("Capture/%1/%2/%3")
        .arg(QLatin1String(capture.desktop), QLatin1String(capture.tickingPage ? "tickingPage" : "stillPage"),
             QLatin1String(ours[int(capture.ours)]));
}

// The captures with nothing of ours on the screen, of each desktop and page, in this
// run: what the others are set beside.
std::map<QString, std::vector<double>> &capturesWithNothingOfOurs()
{
    static std::map<QString, std::vector<double>> captures;
    return captures;
}

// Starts the page that scrolls on every 10 ms (a log running in a terminal) over
// `where`, or round the answer's place, so that the answer stands over it; false when
// it never showed.
bool startTickingPage(QString &error, const QRect &where)
{
    const QByteArray script("lassign $argv x y width height\n"
                            "wm title . {Ticking page}\n"
                            "wm geometry . ${width}x${height}+$x+$y\n"
                            "canvas .c -background white -highlightthickness 0\n"
                            "pack .c -fill both -expand 1\n"
                            "set tick 0\n"
                            "proc scroll {} {\n"
                            "    incr ::tick\n"
                            "    .c delete all\n"
                            "    set baseline 44\n"
                            "    for {set line $::tick} {$baseline < [winfo height .c]} {incr line} {\n"
                            "        .c create text 24 $baseline -anchor sw -fill black -font {{DejaVu Sans} -30} \\\n"
                            "            -text \"Step $line of the nightly build finished in [expr {$line % 97}] ms\"\n"
                            "        incr baseline 46\n"
                            "    }\n"
                            "    after 10 scroll\n"
                            "}\n"
                            "scroll\n"
                            "tkwait visibility .c\n"
                            "update\n"
                            "puts shown\n"
                            "flush stdout\n");
    const QString path = session->host.homePath(QStringLiteral("ticking-page.tcl"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(script) != script.size()) {
        error = QStringLiteral("the ticking page could not be saved");
        return false;
    }
    file.close();
    const QRect place = where.isValid() ? where : session->answerRect.adjusted(-80, -80, 80, 80) & monitorRect;
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(session->host.environment());
    process->start(QStringLiteral("wish"), {path, QStringLiteral("--"), QString::number(place.x()),
        QString::number(place.y()), QString::number(place.width()), QString::number(place.height())});
    QByteArray output;
    waitUntil([&] {
        output += process->readAllStandardOutput();
        return output.contains("shown\n") || process->state() == QProcess::NotRunning;
    }, 20000, 20);
    if (!output.contains("shown\n")) {
        error = QStringLiteral("the ticking page did not show");
        return false;
    }
    session->tickingPage = std::move(process);
    return true;
}

// Brings the desktop to `capture`'s: its compositor, its page, and the application
// launched afresh with or without its icon where either changed (the icon docked
// before it returns); the engines are warmed by a first run.
bool arrange(benchmark::State &state, const CaptureCase &capture)
{
    QString error;
    const QString desktop = QLatin1String(capture.desktop) == QLatin1String(noCompositor)
        ? QString() : QString::fromLatin1(capture.desktop);
    const bool icon = capture.ours != Ours::nothing;
    const bool relaunch = desktop != session->compositor || icon != session->showIcon;
    if (desktop != session->compositor) {
        if (!session->host.x().stopCompositor())
            error = QStringLiteral("the compositor did not stop");
        const auto compositors = test::PrivateXServer::compositors();
        const auto chosen = std::ranges::find(compositors, desktop, &test::PrivateXServer::Compositor::name);
        if (!desktop.isEmpty() && (chosen == compositors.end() || !session->host.x().startCompositor(*chosen)))
            error = QStringLiteral("the compositor %1 did not start").arg(desktop);
        session->compositor = desktop;
    }
    if (error.isEmpty() && relaunch) {
        session->showIcon = icon;
        DesktopHost &host = session->host;
        if (session->launch(ActivationMode::hotkey, QStringLiteral("Registered global shortcut"), error)
            && !waitUntil([&] { return host.applicationWindows(false).size() == (icon ? 1u : 0u); }, 10000, 100))
            error = QStringLiteral("the tray icon did not dock");
        // Without its icon the application opens its settings at launch, for them to be
        // reached: closed as a user closes them, so that nothing of ours shows.
        if (error.isEmpty() && !icon) {
            waitUntil([&] { return !host.applicationWindows().empty(); }, 10000, 100);
            for (const QString &id : host.windowIds({QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
                     QStringLiteral("scryline")}))
                host.tool(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), id});
            if (!waitUntil([&] { return host.applicationWindows().empty(); }, 10000, 100))
                error = QStringLiteral("the settings window did not close");
        }
    }
    if (!error.isEmpty()) {
        state.SkipWithError(error.toStdString().c_str());
        return false;
    }
    // The warming run shows where the answer stands.
    if (!warmUp(state))
        return false;
    if (capture.tickingPage != bool(session->tickingPage)) {
        if (session->tickingPage) {
            session->tickingPage->kill();
            session->tickingPage->waitForFinished(5000);
            session->tickingPage.reset();
        } else if (!startTickingPage(error)) {
            state.SkipWithError(error.toStdString().c_str());
            return false;
        }
    }
    return true;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Captures on a desktop as users run it, each set beside the same capture with nothing
// of ours on the screen in this run: the median of appCaptureMs with its least and
// most, how many waits ran out, the load, and, beside the case with nothing of ours,
// the ratio and the goal (1.3 × that capture with our icon, 50 ms more with our
// answer up as well, or just closed).
void BM_Capture(benchmark::State &state, CaptureCase capture)
{
    if (!arrange(state, capture))
        return;
    const bool answerClosed = capture.ours == Ours::trayIconAndAnswerClosed;
    const bool answerUp = capture.ours == Ours::trayIconAndAnswer || answerClosed;
    QString error;
    // Each capture comes right after another whose answer is still up, or has just
    // been closed.
    if (answerUp && !session->shortcutRun(error, true, 700)) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    std::vector<double> captures;
    int ranOut = 0;
    for (auto _ : state) {
        const std::optional<RunFigures> run
            = session->shortcutRun(error, answerUp, answerUp ? 700 : 500, answerClosed);
        if (!run) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        state.SetIterationTime(run->captureMs / 1000.0);
        captures.push_back(run->captureMs);
        ranOut += run->ranOut ? 1 : 0;
    }
    if (answerUp)
        session->closeAnswer();
    const double ms = median(captures);
    state.counters["appCaptureMs"] = ms;
    state.counters["appCaptureMinMs"] = *std::min_element(captures.begin(), captures.end());
    state.counters["appCaptureMaxMs"] = *std::max_element(captures.begin(), captures.end());
    state.counters["ranOut"] = ranOut;
    double load = 0;
    if (QFile loadAverage(QStringLiteral("/proc/loadavg")); loadAverage.open(QIODevice::ReadOnly))
        load = loadAverage.readAll().split(' ').value(0).toDouble();
    state.counters["load"] = load;
    const QString beside = nameOf({capture.desktop, capture.tickingPage, Ours::nothing});
    if (capture.ours == Ours::nothing) {
        capturesWithNothingOfOurs()[beside] = captures;
        return;
    }
    const auto nothing = capturesWithNothingOfOurs().find(beside);
    if (nothing == capturesWithNothingOfOurs().end())
        return;
    const double nothingMs = median(nothing->second);
    state.counters["nothingOfOursMs"] = nothingMs;
    state.counters["ratio"] = nothingMs > 0 ? ms / nothingMs : 0;
    const double goalMs = 1.3 * nothingMs + (answerUp ? 50 : 0);
    state.counters["goalMs"] = goalMs;
    state.counters["withinGoal"] = ms <= goalMs ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    // This program draws nothing of its own; the application gets the desktop's display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);

    auto shared = std::make_unique<Session>();
    session = shared.get();
    QString error;
    if (!session->start(error)) {
        std::fprintf(stderr, "desktop_session_bench: %s\n", error.toUtf8().constData());
        return 1;
    }
    // Idle after the start has settled, before any run made the engines.
    Session::settle(5000);
    session->freshIdleMB = mebibytes(session->app->statusValue("VmRSS"));

    benchmark::RegisterBenchmark("ShortcutToRequest", BM_ShortcutToRequest)
        ->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ShortcutToAnswerShown", BM_ShortcutToAnswerShown)
        ->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ResidentMemory", BM_ResidentMemory)->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ShortcutToRequest/firstAfterLaunch", BM_ShortcutToRequestCold, Cold::afterLaunch)
        ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ShortcutToRequest/firstAfterLaunchAtOnce", BM_ShortcutToRequestCold,
        Cold::atOnceAfterLaunch)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ShortcutToRequest/afterIdleTime", BM_ShortcutToRequestCold, Cold::afterIdle)
        ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ReleaseCycles", BM_ReleaseCycles)->UseManualTime()->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("CaptureSeries", BM_CaptureSeries)->Arg(250)->UseManualTime()->Iterations(1)
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("IdleCpu/shortcut", BM_IdleCpu, false)->UseManualTime()->Iterations(1)
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("IdleCpu/hotCorner", BM_IdleCpu, true)->UseManualTime()->Iterations(1)
        ->Unit(benchmark::kSecond);
    // Each desktop and page with nothing of ours first; the application is launched
    // again only where its icon comes or goes.
    for (const char *desktop : {noCompositor, "picom_shadows_fading", "xcompmgr_shadows"}) {
        for (const Ours ours : {Ours::nothing, Ours::trayIcon, Ours::trayIconAndAnswer, Ours::trayIconAndAnswerClosed}) {
            for (const bool ticking : {false, true}) {
                const CaptureCase capture{desktop, ticking, ours};
                benchmark::RegisterBenchmark(nameOf(capture).toStdString().c_str(), BM_Capture, capture)->UseManualTime()
                    ->Iterations(5)->Unit(benchmark::kMillisecond);
            }
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    session = nullptr;
    shared.reset();
    return 0;
}
