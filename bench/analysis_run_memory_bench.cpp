// Resident memory of one analysis run's screen work, as the application does it: the
// process's text recogniser reads a captured frame on the recognition threads while
// the JPEG is encoded on the global pool, in an application with the toolkit up.
// Counters, in MB: `residentMB` after the run (engines still warm), `peakMB` the
// most the process held at any time so far. Args: the frame's width and height and
// its device pixels per point, and the recogniser's engines.

#include "capture/ScreenImagePolicy.h"
#include "capture/ScreenImageReducer.h"
#include "capture/ScreenTextExtractor.h"
#include "capture/TesseractRecognizer.h"
#include "support/Async.h"
#include "support/ScreenTextFixtures.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QLoggingCategory>

using namespace scryline;

namespace {

// A field of /proc/self/status in MB ("VmRSS", "VmHWM").
double statusMB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return 0;
}

QCoro::Task<void> analysisRun(const QImage &frame, double scale, std::shared_ptr<TextRecognizing> recognizer)
{
    ScreenTextExtractor extractor(std::move(recognizer));
    ScreenImageReducer reducer;
    // Both at once, as the run starts them.
    QCoro::Task<ScreenText> reading = extractor.extract(frame, scale);
    QCoro::Task<ReducedScreenImage> encoding =
        reducer.encode(frame, ScreenImagePolicy::jpegLongEdge, ScreenImagePolicy::jpegQuality);
    const ScreenText text = co_await std::move(reading);
    const ReducedScreenImage jpeg = co_await std::move(encoding);
    benchmark::DoNotOptimize(text.text.constData());
    benchmark::DoNotOptimize(jpeg.data.constData());
}

void BM_AnalysisRunMemory(benchmark::State &state)
{
    const QSize size(int(state.range(0)), int(state.range(1)));
    const double scale = double(state.range(2));
    const QImage frame = test::editorAndStatementScreen(size, int(6 * scale), 900);
    // The process's recogniser, as the application builds it, or one of `engines`.
    const auto recognizer = state.range(3) > 0 ? makeTesseractRecognizer(int(state.range(3))) : tesseractRecognizer();
    state.counters["beforeMB"] = statusMB("VmRSS");
    for (auto _ : state)
        test::runTask(analysisRun(frame, scale, recognizer));
    state.counters["residentMB"] = statusMB("VmRSS");
    state.counters["peakMB"] = statusMB("VmHWM");
}
// Smaller frames first: the peak only ever grows. The last argument: engines of a
// recogniser of its own, 0 for the process's.
BENCHMARK(BM_AnalysisRunMemory)
    ->Args({1920, 1080, 1, 0})
    ->Args({2880, 1800, 2, 0})
    ->Args({3840, 2160, 1, 0})
    // For comparison, run one at a time (--benchmark_filter): 1 to 8 engines.
    ->Args({2880, 1800, 2, 1})
    ->Args({2880, 1800, 2, 2})
    ->Args({2880, 1800, 2, 4})
    ->Args({2880, 1800, 2, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("com.vellmar.Scryline.*=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
