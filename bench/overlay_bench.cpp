#include "overlay/AccessibleAnnouncer.h"
#include "overlay/OverlayCoordinator.h"
#include "overlay/OverlayPanel.h"
#include "overlay/OverlayPasteboard.h"
#include "support/FakeGlobalHotKeys.h"
#include "support/FakeOverlayScreens.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QPaintEvent>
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
    void setString(const QString &, const QString &) override {}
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
