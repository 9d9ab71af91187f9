// How well and how fast the product reads real-looking screens: the evaluation set
// (bench/EvaluationScreens.h, ten kinds of screen, light and dark, at 1× and 2×)
// read by the extractor and by the `tesseract` command-line program on the same
// pixels, in the same run, one after the other, so that a loaded machine slows both
// alike. Prints per screen: word recall, precision and character error rate of both
// (and the order of the extractor's words, bench/EvaluationScore.h),
// their times, and the peak resident memory of this process during the extraction;
// then the means per scale, the time ratio extractor / program, and the same for the
// processor time of all threads.
//
// The program runs on one thread (OMP_THREAD_LIMIT=1): its OpenMP threads spin while
// waiting and collapse on a loaded machine; --program-threads leaves it its default.
// Options: --scale 1|2 (default both), --only NAME (one kind of screen; `dense`, the
// text-dense page of the desktop session benchmark, is read only so, alone and in one
// decorated window as that desktop shows it: dense-*-in-window), --save DIR
// (writes each screen's PNG and truth), --missed (lists the words the extractor
// missed), --text (prints the extractor's transcripts), --no-program (the extractor
// alone, for quick comparisons of its own figures), --repeat N (each screen read N
// times by both; the times are the means).
//
// After the evaluation set, the window pages (bench/EvaluationScreens.h) are read
// alone and inside decorated windows (title bar with an icon, the title left or
// centred, the buttons; and a compact bar of the other tone, title centred), among
// them pages whose first row touches the bar (a menu bar, command buttons, tabs),
// with their means apart: a title bar must change neither the
// order nor the recall of the page below it, and gives its title as the first line
// with nothing of its icon or buttons (TITLE-LINES; a first line that is not the title
// alone is printed under its screen). Then each again with a tooltip over the bar's
// middle reaching into the page's first row (MEAN-WITH-TOOLTIP, TOOLTIP-TITLE-LINES):
// its words come after the title and the page, and cost the page nothing; and with the
// tooltip's shadow in a see-through margin around it (MEAN-WITH-SHADOWED-TIP,
// SHADOW-TITLE-LINES): what shows through it reads as without it. And again with a
// label in a toolkit's raised frame there instead (MEAN-WITH-FRAMED-LABEL,
// LABEL-TITLE-LINES): its frame costs its words nothing; and with that label under a
// compositor that draws its own shadow round it (MEAN-WITH-COMPOSITOR-SHADOW,
// COMPOSITOR-TITLE-LINES): the shadow costs no text. And again on a desktop with a
// light menu beside the window, read apart as the window system gives it
// (MEAN-WITH-MENU-BESIDE: its items after the title, before the page) and read with
// the page as if nobody told of it (MEAN-WITH-MENU-UNTOLD), what a popup away from any
// bar costs.
// Run on two cores with `taskset -c 0,1`.
// Google Benchmark timings of one screen: --benchmark_filter=. (not run otherwise).

#include "EvaluationScore.h"
#include "EvaluationScreens.h"
#include "base/Allocator.h"
#include "capture/ScreenTextExtractor.h"
#include "capture/StrokeMask.h"
#include "support/Async.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

using namespace scryline;
using namespace scryline::bench;

namespace {

// Resident high-water mark of this process in MB since the last reset.
double peakResidentMB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    }
    return 0;
}

// Starts a new high-water mark at the present resident size (Linux 4.0 and later).
void resetPeakResident()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

struct Reading {
    QString text;
    double seconds = 0;
    double cpuSeconds = 0; // processor time of every thread, which a loaded machine inflates less
};

double cpuSecondsOf(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
         + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

Reading readWithProgram(const QImage &image, bool defaultThreads)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("screen.png"));
    image.save(path);
    QElapsedTimer timer;
    timer.start();
    const double cpuBefore = cpuSecondsOf(RUSAGE_CHILDREN);
    QProcess process;
    // One thread: the program's OpenMP threads wait by spinning, and on a shared, loaded
    // machine that made it a hundred times slower, which would flatter the extractor.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!defaultThreads)
        environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("tesseract"), {path, QStringLiteral("stdout")});
    if (!process.waitForFinished(300000) || process.exitCode() != 0)
        return {};
    return Reading{QString::fromUtf8(process.readAllStandardOutput()), double(timer.nsecsElapsed()) / 1e9,
                   cpuSecondsOf(RUSAGE_CHILDREN) - cpuBefore};
}

Reading readWithExtractor(ScreenTextExtractor &extractor, const QImage &image, double scale,
                          const std::vector<WindowTitleBar> &titleBars = {})
{
    QElapsedTimer timer;
    timer.start();
    const double cpuBefore = cpuSecondsOf(RUSAGE_SELF);
    QString text = test::runTask(extractor.extract(image, scale, {}, titleBars)).text;
    return Reading{std::move(text), double(timer.nsecsElapsed()) / 1e9, cpuSecondsOf(RUSAGE_SELF) - cpuBefore};
}

struct Totals {
    int screens = 0;
    double recall = 0, precision = 0, cer = 0;
    double cliRecall = 0, cliPrecision = 0, cliCer = 0;
    double seconds = 0, cliSeconds = 0, peakMB = 0;
    double cpuSeconds = 0, cliCpuSeconds = 0;
    double order = 0;
    int titled = 0;      // screens read inside a decorated window
    int exactTitles = 0; // of those, the ones whose first line is the window's title alone
};

int evaluate(const QStringList &arguments)
{
    QList<double> scales{1, 2};
    QString only;
    QString saveTo;
    bool listMissed = false;
    bool showText = false;
    bool programThreads = false;
    bool program = true;
    int repeat = 1;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QStringLiteral("--scale") && i + 1 < arguments.size())
            scales = {arguments[++i].toDouble()};
        else if (arguments[i] == QStringLiteral("--only") && i + 1 < arguments.size())
            only = arguments[++i];
        else if (arguments[i] == QStringLiteral("--save") && i + 1 < arguments.size())
            saveTo = arguments[++i];
        else if (arguments[i] == QStringLiteral("--missed"))
            listMissed = true;
        else if (arguments[i] == QStringLiteral("--text"))
            showText = true;
        else if (arguments[i] == QStringLiteral("--program-threads"))
            programThreads = true;
        else if (arguments[i] == QStringLiteral("--no-program"))
            program = false;
        else if (arguments[i] == QStringLiteral("--repeat") && i + 1 < arguments.size())
            repeat = std::max(1, arguments[++i].toInt());
    }
    if (!saveTo.isEmpty())
        QDir().mkpath(saveTo);

    ScreenTextExtractor extractor(makeTesseractRecognizer());
    {
        // Engines warm before the first timing, as after the product's warm-up.
        const RenderedScreen first = render(evaluationScreens().front(), false, 1);
        readWithExtractor(extractor, first.image, 1);
    }
    std::printf("cores %d\n", QThread::idealThreadCount());
    std::printf("%-22s %5s | %6s %6s %6s %6s %7s | %6s %6s %6s %7s | %6s %6s\n", "screen", "scale", "recall", "prec",
                "cer", "order", "sec", "cli-r", "cli-p", "cli-c", "cli-s", "ratio", "peakMB");
    // Reads one screen with both and prints its row; adds it to `totals`.
    const auto readScreen = [&](const QString &name, const RenderedScreen &rendered, double scale, Totals &totals) {
        if (!saveTo.isEmpty()) {
            const QString stem = QStringLiteral("%1/%2-%3x").arg(saveTo, name).arg(scale);
            rendered.image.save(stem + QStringLiteral(".png"));
            QFile truth(stem + QStringLiteral(".txt"));
            if (truth.open(QIODevice::WriteOnly))
                truth.write(rendered.truth.toUtf8() + '\n');
        }
        Reading ours;
        Reading theirs;
        double peak = 0;
        for (int round = 0; round < repeat; ++round) {
            resetPeakResident();
            const Reading one = readWithExtractor(extractor, rendered.image, scale, rendered.titleBars);
            peak = std::max(peak, peakResidentMB());
            ours.text = one.text;
            ours.seconds += one.seconds / repeat;
            ours.cpuSeconds += one.cpuSeconds / repeat;
            if (!program)
                continue;
            const Reading other = readWithProgram(rendered.image, programThreads);
            theirs.text = other.text;
            theirs.seconds += other.seconds / repeat;
            theirs.cpuSeconds += other.cpuSeconds / repeat;
        }
        const Score a = score(rendered.truth, ours.text);
        if (!rendered.titleBars.empty()) {
            ++totals.titled;
            if (ours.text.section(QLatin1Char('\n'), 0, 0) == rendered.titleBars.front().title)
                ++totals.exactTitles;
            else
                std::printf("    first line: %s\n", qPrintable(ours.text.section(QLatin1Char('\n'), 0, 0)));
        }
        const Score b = score(rendered.truth, theirs.text);
        std::printf("%-22s %5.0f | %6.3f %6.3f %6.3f %6.3f %7.3f | %6.3f %6.3f %6.3f %7.3f | %6.3f %6.0f\n",
                    qPrintable(name), scale, a.recall, a.precision, a.characterErrorRate, a.order, ours.seconds,
                    b.recall, b.precision, b.characterErrorRate, theirs.seconds,
                    theirs.seconds > 0 ? ours.seconds / theirs.seconds : 0, peak);
        if (listMissed && !a.missed.isEmpty())
            std::printf("    missed: %s\n", qPrintable(a.missed.join(QLatin1Char(' '))));
        if (showText)
            std::printf("    text:\n%s\n", qPrintable(ours.text));
        std::fflush(stdout);
        ++totals.screens;
        totals.recall += a.recall;
        totals.precision += a.precision;
        totals.cer += a.characterErrorRate;
        totals.order += a.order;
        totals.cliRecall += b.recall;
        totals.cliPrecision += b.precision;
        totals.cliCer += b.characterErrorRate;
        totals.seconds += ours.seconds;
        totals.cliSeconds += theirs.seconds;
        totals.cpuSeconds += ours.cpuSeconds;
        totals.cliCpuSeconds += theirs.cpuSeconds;
        totals.peakMB = std::max(totals.peakMB, peak);
    };
    const auto printMean = [](const char *label, double scale, const Totals &totals) {
        if (totals.screens == 0)
            return;
        const double n = totals.screens;
        std::printf("%-22s %5.0f | %6.3f %6.3f %6.3f %6.3f %7.3f | %6.3f %6.3f %6.3f %7.3f | %6.3f %6.0f\n", label,
                    scale, totals.recall / n, totals.precision / n, totals.cer / n, totals.order / n,
                    totals.seconds / n, totals.cliRecall / n, totals.cliPrecision / n, totals.cliCer / n,
                    totals.cliSeconds / n, totals.cliSeconds > 0 ? totals.seconds / totals.cliSeconds : 0,
                    totals.peakMB);
    };
    for (const double scale : scales) {
        Totals totals;
        const std::vector<EvaluationScreen> screens =
            only == denseScreen().name ? std::vector<EvaluationScreen>{denseScreen()} : evaluationScreens();
        for (const EvaluationScreen &screen : screens) {
            if (!only.isEmpty() && screen.name != only)
                continue;
            for (const bool dark : {false, true}) {
                const QString name = screen.name + (dark ? QStringLiteral("-dark") : QStringLiteral("-light"));
                readScreen(name, render(screen, dark, scale), scale, totals);
            }
        }
        printMean("MEAN", scale, totals);
        if (only == denseScreen().name) {
            // As the desktop session shows it: in one decorated window, which the
            // window system's record tells.
            Totals inWindow;
            const WindowPage dense{denseScreen(), QStringLiteral("Known text")};
            for (const bool dark : {false, true}) {
                const QString name = dense.page.name + (dark ? QStringLiteral("-dark") : QStringLiteral("-light"));
                readScreen(name + QStringLiteral("-in-window"),
                           renderInWindow(dense, dark, scale, test::TitlePlacement::Left), scale, inWindow);
            }
            printMean("MEAN-IN-WINDOW", scale, inWindow);
        }
        if (totals.screens > 0) {
            const double n = totals.screens;
            std::printf("%-22s %5.0f | processor seconds per screen %.3f, the program's %.3f, ratio %.3f\n", "CPU",
                        scale, totals.cpuSeconds / n, totals.cliCpuSeconds / n,
                        totals.cliCpuSeconds > 0 ? totals.cpuSeconds / totals.cliCpuSeconds : 0);
        }

        // The window pages, alone and inside windows with the title left or centred,
        // and with a tooltip over the bar.
        Totals plain;
        Totals decorated;
        Totals tooltips;
        Totals shadowedTooltips;
        Totals framedLabels;
        Totals compositorShadows;
        Totals menusBeside;
        Totals menusUntold;
        for (const WindowPage &page : windowPages()) {
            if (!only.isEmpty() && page.page.name != only)
                continue;
            for (const bool dark : {false, true}) {
                const QString name = page.page.name + (dark ? QStringLiteral("-dark") : QStringLiteral("-light"));
                readScreen(name, renderInWindow(page, dark, scale, std::nullopt), scale, plain);
                readScreen(name + QStringLiteral("-title-left"),
                           renderInWindow(page, dark, scale, test::TitlePlacement::Left), scale, decorated);
                readScreen(name + QStringLiteral("-title-centred"),
                           renderInWindow(page, dark, scale, test::TitlePlacement::Centred), scale, decorated);
                readScreen(name + QStringLiteral("-compact-bar"),
                           renderInWindow(page, dark, scale, test::TitlePlacement::Centred, true), scale, decorated);
                readScreen(name + QStringLiteral("-tooltip"), renderWithTooltip(page, dark, scale), scale, tooltips);
                readScreen(name + QStringLiteral("-shadowed-tooltip"), renderWithShadowedTooltip(page, dark, scale),
                           scale, shadowedTooltips);
                readScreen(name + QStringLiteral("-framed-label"), renderWithFramedLabel(page, dark, scale), scale,
                           framedLabels);
                readScreen(name + QStringLiteral("-compositor-shadow"), renderWithCompositorShadowedLabel(page, dark, scale),
                           scale, compositorShadows);
                readScreen(name + QStringLiteral("-menu-beside"), renderWithMenuBeside(page, dark, scale, false), scale,
                           menusBeside);
                readScreen(name + QStringLiteral("-menu-untold"), renderWithMenuBeside(page, dark, scale, true), scale,
                           menusUntold);
            }
        }
        printMean("MEAN-WINDOW-PAGES", scale, plain);
        printMean("MEAN-IN-WINDOWS", scale, decorated);
        if (decorated.titled > 0)
            std::printf("%-22s %5.0f | first line the title alone on %d of %d\n", "TITLE-LINES", scale,
                        decorated.exactTitles, decorated.titled);
        printMean("MEAN-WITH-TOOLTIP", scale, tooltips);
        if (tooltips.titled > 0)
            std::printf("%-22s %5.0f | first line the title alone on %d of %d\n", "TOOLTIP-TITLE-LINES", scale,
                        tooltips.exactTitles, tooltips.titled);
        printMean("MEAN-WITH-SHADOWED-TIP", scale, shadowedTooltips);
        if (shadowedTooltips.titled > 0)
            std::printf("%-22s %5.0f | first line the title alone on %d of %d\n", "SHADOW-TITLE-LINES", scale,
                        shadowedTooltips.exactTitles, shadowedTooltips.titled);
        printMean("MEAN-WITH-FRAMED-LABEL", scale, framedLabels);
        if (framedLabels.titled > 0)
            std::printf("%-22s %5.0f | first line the title alone on %d of %d\n", "LABEL-TITLE-LINES", scale,
                        framedLabels.exactTitles, framedLabels.titled);
        printMean("MEAN-WITH-COMPOSITOR-SHADOW", scale, compositorShadows);
        if (compositorShadows.titled > 0)
            std::printf("%-22s %5.0f | first line the title alone on %d of %d\n", "COMPOSITOR-TITLE-LINES", scale,
                        compositorShadows.exactTitles, compositorShadows.titled);
        printMean("MEAN-WITH-MENU-BESIDE", scale, menusBeside);
        printMean("MEAN-WITH-MENU-UNTOLD", scale, menusUntold);
    }
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    std::printf("peak resident MB: this process %.0f (since the last reset), the program %.0f\n", peakResidentMB(),
                double(children.ru_maxrss) / 1024);
    return 0;
}

// One screen (args: kind index, dark, scale) read by the extractor with warm engines.
void BM_ReadEvaluationScreen(benchmark::State &state)
{
    const RenderedScreen rendered = render(evaluationScreens().at(size_t(state.range(0))), state.range(1) != 0,
                                           double(state.range(2)));
    ScreenTextExtractor extractor(makeTesseractRecognizer());
    QString text = test::runTask(extractor.extract(rendered.image, double(state.range(2)))).text;
    for (auto _ : state)
        text = test::runTask(extractor.extract(rendered.image, double(state.range(2)))).text;
    state.counters["recall"] = score(rendered.truth, text).recall;
}
// The text-dense page of the desktop session at 2x, read with warm engines.
void BM_ReadDensePage(benchmark::State &state)
{
    const RenderedScreen rendered = render(denseScreen(), false, 2);
    ScreenTextExtractor extractor(makeTesseractRecognizer());
    QString text = test::runTask(extractor.extract(rendered.image, 2)).text;
    for (auto _ : state)
        text = test::runTask(extractor.extract(rendered.image, 2)).text;
    const Score scored = score(rendered.truth, text);
    state.counters["recall"] = scored.recall;
    state.counters["precision"] = scored.precision;
}
BENCHMARK(BM_ReadDensePage)->Unit(benchmark::kMillisecond)->UseRealTime();

// The stroke mask of one screen at the recognition scale of a 2x display.
void BM_StrokeMask(benchmark::State &state)
{
    const RenderedScreen rendered = render(evaluationScreens().at(size_t(state.range(0))), state.range(1) != 0, 1.5);
    const QImage grey = rendered.image.convertToFormat(QImage::Format_Grayscale8);
    for (auto _ : state)
        benchmark::DoNotOptimize(strokeMask(grey));
}
BENCHMARK(BM_StrokeMask)->Args({2, 1})->Args({0, 0})->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(BM_ReadEvaluationScreen)->Args({2, 1, 1})->Args({2, 1, 2})->Args({1, 0, 2})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // The allocator as the application sets it up, so that the peak resident memory
    // is the one a user's run reaches.
    scryline::configureProcessAllocator();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // fonts for the drawn screens, an event loop for the tasks
    bool timings = false;
    for (int i = 1; i < argc; ++i)
        timings = timings || QByteArray(argv[i]).startsWith("--benchmark_");
    if (timings) {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    }
    return evaluate(app.arguments().mid(1));
}
