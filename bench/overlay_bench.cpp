#include "overlay/AccessibleAnnouncer.h"
#include "overlay/OverlayCoordinator.h"
#include "overlay/OverlayPanel.h"
#include "overlay/OverlayPasteboard.h"
#include "overlay/ResultOverlayView.h"
#include "support/FakeGlobalHotKeys.h"
#include "support/FakeOverlayScreens.h"

#include <benchmark/benchmark.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QPaintEvent>
#include <QScrollBar>
#include <QStringList>
#include <QTextEdit>
#include <QWidget>

#include <fstream>
#include <functional>

// Overlays on the X server in DISPLAY (an Xvfb will do): how long from a show call
// until the panel's content has painted once, per overlay kind, and whether showing
// and clearing overlays many times leaves windows, objects or memory behind.

using namespace scryline;

namespace {

constexpr quint32 display = 1;

class NoClipboard final : public ScrylinePasteboard {
public:
    int changeCount() const override { return 0; }
    void clear() override {}
    bool setString(const QString &, const QString &) override { return true; }
};

// Notes the first paint of a widget tree.
class PaintWatcher final : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

struct Fixture {
    Fixture()
    {
        screens->displays[display] = QGuiApplication::primaryScreen()->availableGeometry();
        screens->primary = screens->displays[display];
    }

    test::FakeGlobalHotKeys hotKeys;
    std::shared_ptr<test::FakeOverlayScreens> screens = std::make_shared<test::FakeOverlayScreens>();
    NoClipboard clipboard;
    OverlayPasteboard pasteboard{clipboard};
    OverlayCoordinator overlays{hotKeys, screens, std::make_shared<AccessibleAnnouncer>(), pasteboard};
};

AppSettings benchSettings()
{
    AppSettings settings = AppSettings::defaults();
    settings.keepUntilDismissed = true;
    return settings;
}

const QString answer = QStringLiteral("The second option is correct, because the loop runs one time fewer than it seems.");

using Show = std::function<QWidget *(OverlayCoordinator &)>;

const std::vector<std::pair<const char *, Show>> overlayKinds = {
    {"working",
        [](OverlayCoordinator &o) {
            o.showWorking(display, benchSettings());
            return o.workingPanel();
        }},
    {"choice",
        [](OverlayCoordinator &o) {
            o.showResult(QStringLiteral("B"), ResultKind::choice, std::nullopt, std::nullopt, display, benchSettings());
            return o.resultPanel();
        }},
    {"answers",
        [](OverlayCoordinator &o) {
            o.showResult(answer, ResultKind::answers, std::nullopt, std::nullopt, display, benchSettings());
            return o.resultPanel();
        }},
    {"text",
        [](OverlayCoordinator &o) {
            o.showResult(answer, ResultKind::text, std::nullopt, std::nullopt, display, benchSettings());
            return o.resultPanel();
        }},
    {"leetCode",
        [](OverlayCoordinator &o) {
            o.showResult(QStringLiteral("## Two Sum\n\n```python\nclass Solution:\n    pass\n```\n"), ResultKind::leetCode,
                QStringLiteral("Two Sum"), LeetCodeAnswerStatus::memoryValidated, display, benchSettings());
            return o.resultPanel();
        }},
    {"error",
        [](OverlayCoordinator &o) {
            o.showError(QStringLiteral("The service is unavailable."), display, benchSettings());
            return o.resultPanel();
        }},
    {"notes",
        [](OverlayCoordinator &o) {
            o.showNotesStatus(QStringLiteral("Could not save."), display, benchSettings());
            return o.notesPanel();
        }},
    {"signIn",
        [](OverlayCoordinator &o) {
            o.showAuthenticationRequired(display, benchSettings(), [] {});
            return o.authenticationPanel();
        }},
    {"deviceEvicted",
        [](OverlayCoordinator &o) {
            o.showDeviceEvicted(display, DeviceEvictedOrigin::afterUpload, benchSettings(), [] {});
            return o.deviceEvictedPanel();
        }},
};

void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

long residentKilobytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * 4;
}

// From the show call until the content has painted once.
void BM_ShowToFirstPaint(benchmark::State &state)
{
    const auto &[name, show] = overlayKinds[size_t(state.range(0))];
    state.SetLabel(name);
    Fixture fixture;
    for (auto _ : state) {
        PaintWatcher watcher;
        QElapsedTimer timer;
        timer.start();
        QWidget *panel = show(fixture.overlays);
        for (QWidget *child : panel->findChildren<QWidget *>())
            child->installEventFilter(&watcher);
        panel->installEventFilter(&watcher);
        while (!watcher.painted && timer.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        fixture.overlays.clearAll();
        settle();
    }
}
BENCHMARK(BM_ShowToFirstPaint)->DenseRange(0, int(overlayKinds.size()) - 1)->UseManualTime()->Unit(benchmark::kMillisecond);

// 1000 shows and clears of every kind: windows, child objects of the coordinator and
// resident memory before and after.
void BM_ShowClearCycles(benchmark::State &state)
{
    Fixture fixture;
    const auto cycle = [&] {
        for (const auto &[name, show] : overlayKinds)
            show(fixture.overlays);
        fixture.overlays.clearAll();
        settle();
    };
    for (int i = 0; i < 20; ++i) // warm caches (fonts, glyphs, pixmaps)
        cycle();
    const qsizetype windowsBefore = QApplication::topLevelWidgets().size();
    const qsizetype childrenBefore = fixture.overlays.children().size();
    const long memoryBefore = residentKilobytes();
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i)
            cycle();
    }
    state.counters["windowsBefore"] = double(windowsBefore);
    state.counters["windowsAfter"] = double(QApplication::topLevelWidgets().size());
    state.counters["objectsBefore"] = double(childrenBefore);
    state.counters["objectsAfter"] = double(fixture.overlays.children().size());
    state.counters["rssGrowthKB"] = double(residentKilobytes() - memoryBefore);
    state.counters["hotKeysHeld"] = double(fixture.hotKeys.registered().size());
}
BENCHMARK(BM_ShowClearCycles)->Iterations(1)->Unit(benchmark::kMillisecond);

// --- Long answers ---------------------------------------------------------------
// An answer may be up to 8 MiB. The text kinds and the LeetCode kind are shown at
// 10 kB, 1 MB and 8 MB: the time from the show call until the answer itself has
// painted, and the time of one repaint of the answer after scrolling it by a page.

// Prose in paragraphs of a few hundred characters, as a long summary comes back;
// LeetCode answers add headings, bullets and inline styles.
QString longAnswer(qsizetype bytes, bool leetCode)
{
    const QStringList prose = {
        QStringLiteral("The loop keeps a running total of the values seen so far and compares it with the target "
                       "before moving the right edge of the window, so every element enters and leaves it once."),
        QStringLiteral("When the total passes the target, the left edge moves on until it no longer does; the "
                       "shortest window seen is kept, and the answer is its length, or zero when none was found."),
        QStringLiteral("Sorting first would cost more than the single pass, and the values never need to be "
                       "compared with one another, only with the total."),
    };
    const QStringList markdown = {
        QStringLiteral("## Approach"),
        QStringLiteral("Keep a **running total** and move the `left` edge while it is *too large*."),
        QStringLiteral("- Each element enters and leaves the window **once**."),
    };
    QString text;
    text.reserve(bytes + 512);
    for (qsizetype i = 0; text.size() < bytes; ++i) {
        if (leetCode && i % 4 == 3)
            text += markdown.at((i / 4) % markdown.size());
        else
            text += prose.at(i % prose.size()) + QLatin1Char(' ') + prose.at((i + 1) % prose.size());
        text += QLatin1Char('\n');
    }
    return text;
}

struct LongCase {
    const char *name;
    ResultKind kind;
    qsizetype bytes;
};
const LongCase longCases[] = {
    {"text 10kB", ResultKind::text, 10'000},         {"text 1MB", ResultKind::text, 1'000'000},
    {"text 8MB", ResultKind::text, 8'000'000},       {"leetCode 10kB", ResultKind::leetCode, 10'000},
    {"leetCode 1MB", ResultKind::leetCode, 1'000'000}, {"leetCode 8MB", ResultKind::leetCode, 8'000'000},
};

QAbstractScrollArea *answerArea(OverlayCoordinator &overlays)
{
    auto *view = overlays.resultPanel()->findChild<ResultOverlayView *>();
    return view ? qobject_cast<QAbstractScrollArea *>(view->answerView()) : nullptr;
}

// Shows `text` and returns the seconds until the answer's own area has painted.
double showUntilAnswerPainted(Fixture &fixture, const QString &text, ResultKind kind)
{
    QElapsedTimer timer;
    timer.start();
    fixture.overlays.showResult(text, kind, std::nullopt, std::nullopt, display, benchSettings());
    QAbstractScrollArea *area = answerArea(fixture.overlays);
    if (!area)
        return -1;
    PaintWatcher watcher;
    area->viewport()->installEventFilter(&watcher);
    for (QWidget *child : area->viewport()->findChildren<QWidget *>())
        child->installEventFilter(&watcher);
    while (!watcher.painted && timer.elapsed() < 600'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    area->viewport()->removeEventFilter(&watcher);
    for (QWidget *child : area->viewport()->findChildren<QWidget *>())
        child->removeEventFilter(&watcher);
    return seconds;
}

void BM_LongAnswerFirstPaint(benchmark::State &state)
{
    const LongCase &c = longCases[size_t(state.range(0))];
    state.SetLabel(c.name);
    Fixture fixture;
    const QString text = longAnswer(c.bytes, c.kind == ResultKind::leetCode);
    for (auto _ : state) {
        state.SetIterationTime(showUntilAnswerPainted(fixture, text, c.kind));
        fixture.overlays.clearAll();
        settle();
    }
}
BENCHMARK(BM_LongAnswerFirstPaint)->DenseRange(0, 5)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// One page down (back to the top at the end), then one repaint of the answer.
void BM_LongAnswerScrollRepaint(benchmark::State &state)
{
    const LongCase &c = longCases[size_t(state.range(0))];
    state.SetLabel(c.name);
    Fixture fixture;
    showUntilAnswerPainted(fixture, longAnswer(c.bytes, c.kind == ResultKind::leetCode), c.kind);
    QAbstractScrollArea *area = answerArea(fixture.overlays);
    QScrollBar *bar = area->verticalScrollBar();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        bar->setValue(bar->value() >= bar->maximum() ? 0 : bar->value() + bar->pageStep());
        area->viewport()->repaint();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        QCoreApplication::processEvents();
    }
    fixture.overlays.clearAll();
    settle();
}
BENCHMARK(BM_LongAnswerScrollRepaint)->DenseRange(0, 5)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// After the first paint a long answer is finished in idle time (the text view
// measures what is not on screen, the LeetCode view fills in the rest of the
// explanation): the longest single turn of the event loop until it is done, and
// (as a counter) how long it took.
void BM_LongAnswerIdleWork(benchmark::State &state)
{
    const LongCase &c = longCases[size_t(state.range(0))];
    state.SetLabel(c.name);
    Fixture fixture;
    const QString text = longAnswer(c.bytes, c.kind == ResultKind::leetCode);
    for (auto _ : state) {
        showUntilAnswerPainted(fixture, text, c.kind);
        QAbstractScrollArea *area = answerArea(fixture.overlays);
        auto *document = qobject_cast<QTextEdit *>(area);
        // Done when nothing has changed for a while: the view's scroll range and,
        // for LeetCode, the document's size.
        const auto footprint = [area, document] {
            return std::pair{area->verticalScrollBar()->maximum(), document ? document->document()->blockCount() : 0};
        };
        QElapsedTimer total;
        total.start();
        qint64 longest = 0;
        int unchanged = 0;
        auto last = footprint();
        while (unchanged < 200 && total.elapsed() < 600'000) {
            QElapsedTimer turn;
            turn.start();
            QCoreApplication::processEvents();
            longest = std::max(longest, turn.nsecsElapsed());
            const auto now = footprint();
            unchanged = now == last ? unchanged + 1 : 0;
            last = now;
        }
        state.SetIterationTime(double(longest) / 1e9);
        state.counters["idleSeconds"] = double(total.nsecsElapsed()) / 1e9;
        fixture.overlays.clearAll();
        settle();
    }
}
BENCHMARK(BM_LongAnswerIdleWork)->Arg(2)->Arg(5)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A LeetCode line of alternating emphasis, "*a*b*a*b…", one styled run per letter.
void BM_AlternatingEmphasisFirstPaint(benchmark::State &state)
{
    state.SetLabel(std::to_string(state.range(0)) + " runs");
    Fixture fixture;
    const QString text = QStringLiteral("*a*b").repeated(state.range(0) / 2);
    for (auto _ : state) {
        state.SetIterationTime(showUntilAnswerPainted(fixture, text, ResultKind::leetCode));
        fixture.overlays.clearAll();
        settle();
    }
}
BENCHMARK(BM_AlternatingEmphasisFirstPaint)
    ->Arg(4000)->Arg(8000)->Arg(16000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QLoggingCategory::setFilterRules(QStringLiteral("com.vellmar.Scryline.*=false"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
