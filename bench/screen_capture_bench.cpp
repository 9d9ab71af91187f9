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
    QCoro::Task<void> hideForCapture() override { co_return; }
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
BENCHMARK(BM_Grab)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The whole capture through the service: args(0) = 1 hides and restores a shown
// panel (with the default settle time), 0 leaves the screen alone.
static void BM_Capture(benchmark::State &state)
{
    if (!haveX11(state))
        return;
    QRasterWindow panel;
    panel.setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    panel.setGeometry(100, 100, 300, 200);
    std::shared_ptr<CaptureWindowHiding> hiding = std::make_shared<NoHiding>();
    if (state.range(0)) {
        panel.show();
        hiding = std::make_shared<VisibleWindowHider>();
    }
    const DisplayID display = ScreenLookup::displayID(QGuiApplication::primaryScreen()).value_or(0);
    auto grabber = std::make_shared<X11ScreenGrabber>();
    test::runTask(grabber->prepare());
    ScreenCaptureService service(std::make_shared<X11ScreenPermission>(), grabber, hiding);
    for (auto _ : state)
        benchmark::DoNotOptimize(test::runTask(service.capture(display, true)).image.constBits());
}
BENCHMARK(BM_Capture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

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
