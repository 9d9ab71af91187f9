#include "capture/ScreenCaptureService.h"
#include "capture/ScreenLookup.h"
#include "platform/VisibleWindowHider.h"
#include "platform/X11DisplayIdentifier.h"
#include "platform/X11ScreenGrabber.h"
#include "platform/X11ScreenPermission.h"
#include "support/Async.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QRasterWindow>
#include <QScreen>

// Captures of the whole primary screen of the X server in DISPLAY (for example an
// Xvfb started with -screen 0 1920x1080x24 or 3840x2160x24).

using namespace scryline;

namespace {

// A capture that keeps every window on the screen.
class NoHiding final : public CaptureWindowHiding {
public:
    QCoro::Task<void> hideForCapture(std::optional<Clock::Instant>) override { co_return; }
    void showAgain() override {}
};

bool haveX11(benchmark::State &state)
{
    if (QGuiApplication::platformName() == QStringLiteral("xcb"))
        return true;
    state.SkipWithError("needs an X server in DISPLAY");
    return false;
}

} // namespace

// The grab alone: args(0) = 1 for shared memory, 0 for plain GetImage.
static void BM_Grab(benchmark::State &state)
{
    if (!haveX11(state))
        return;
    X11ScreenGrabber grabber(state.range(0) ? X11ScreenGrabber::Transfer::sharedMemoryWhenOffered
                                            : X11ScreenGrabber::Transfer::plainGetImage);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    test::runTask(grabber.prepare());
    for (auto _ : state)
        benchmark::DoNotOptimize(test::runTask(grabber.grab(screen)).constBits());
    state.SetLabel(QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height()).toStdString());
}
BENCHMARK(BM_Grab)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first grab of a new grabber (shared memory): args(0) = 1 after the warm-up's
// prepare(), 0 without it (the grab then also opens the connection and the segment).
static void BM_FirstGrab(benchmark::State &state)
{
    if (!haveX11(state))
        return;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    for (auto _ : state) {
        state.PauseTiming();
        auto grabber = std::make_unique<X11ScreenGrabber>();
        if (state.range(0))
            test::runTask(grabber->prepare());
        state.ResumeTiming();
        benchmark::DoNotOptimize(test::runTask(grabber->grab(screen)).constBits());
        state.PauseTiming();
        grabber.reset();
        state.ResumeTiming();
    }
    state.SetLabel(QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height()).toStdString());
}
BENCHMARK(BM_FirstGrab)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole capture through the service. args(0): 0 leaves the screen alone; 1 hides
// and restores a shown panel, waiting until the desktop has drawn its area again;
// 2 the same with the full settle time and no repaint watch (what the wait costs
// when the window system cannot report its drawing).
static void BM_Capture(benchmark::State &state)
{
    if (!haveX11(state))
        return;
    QRasterWindow panel;
    panel.setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    panel.setGeometry(100, 100, 300, 200);
    std::shared_ptr<CaptureWindowHiding> hiding = std::make_shared<NoHiding>();
    if (state.range(0) == 1)
        hiding = std::make_shared<VisibleWindowHider>();
    else if (state.range(0) == 2)
        hiding = std::make_shared<VisibleWindowHider>(nullptr);
    if (state.range(0) != 0)
        panel.show();
    const DisplayID display = ScreenLookup::displayID(QGuiApplication::primaryScreen()).value_or(0);
    auto grabber = std::make_shared<X11ScreenGrabber>();
    test::runTask(grabber->prepare());
    ScreenCaptureService service(std::make_shared<X11ScreenPermission>(), grabber, hiding);
    for (auto _ : state)
        benchmark::DoNotOptimize(test::runTask(service.capture(display, true)).image.constBits());
}
BENCHMARK(BM_Capture)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ScreenLookup::setDisplayIdentifying(std::make_shared<X11DisplayIdentifier>());
    QLoggingCategory::setFilterRules(QStringLiteral("com.vellmar.Scryline.*.debug=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
