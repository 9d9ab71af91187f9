#include "base/Background.h"
#include "capture/ScreenImagePolicy.h"
#include "capture/ScreenImageReducer.h"
#include "capture/TextRecognizing.h"
#include "support/Async.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPainter>

using namespace scryline;

namespace {

// A screen-like frame: a light page with lines of text, a dark side bar and a few
// coloured blocks, at the size of a 15-inch high-density display.
const QImage &screenFrame()
{
    static const QImage frame = [] {
        QImage image(3024, 1890, QImage::Format_RGB32);
        image.fill(QColor(250, 250, 248));
        QPainter painter(&image);
        painter.fillRect(0, 0, 520, 1890, QColor(38, 40, 46));
        painter.fillRect(600, 80, 2300, 120, QColor(60, 110, 220));
        QFont font;
        font.setPixelSize(28);
        painter.setFont(font);
        painter.setPen(QColor(30, 30, 30));
        for (int line = 0; line < 48; ++line) {
            painter.drawText(620, 260 + line * 34,
                QStringLiteral("%1. Which of the following statements about the function f(x) = x² − %2x is true?")
                    .arg(line + 1)
                    .arg(line * 3));
        }
        painter.setPen(QColor(200, 200, 200));
        for (int line = 0; line < 40; ++line)
            painter.drawText(24, 60 + line * 44, QStringLiteral("Section %1 · Notes").arg(line));
        return image;
    }();
    return frame;
}

// Runs `work` where the product runs it: on a thread of `pool`, awaited from the
// GUI thread. The toolkit spreads image scaling over every core only when it is
// asked from the GUI thread, so timing it there would flatter it.
template <typename Work>
auto onPool(Work work, QThreadPool *pool)
{
    return test::runTask(runInBackground(std::move(work), pool));
}

} // namespace

// The uploaded JPEG of one capture: downscale to 1024 pixels and encode at 0.7,
// through the encoder's own call, which works on the global pool.
static void BM_Encode(benchmark::State &state)
{
    const QImage &frame = screenFrame();
    ScreenImageReducer reducer;
    qint64 bytes = 0;
    for (auto _ : state) {
        const ReducedScreenImage reduced =
            test::runTask(reducer.encode(frame, ScreenImagePolicy::jpegLongEdge, ScreenImagePolicy::jpegQuality));
        bytes = reduced.data.size();
        benchmark::DoNotOptimize(reduced.data.constData());
    }
    state.counters["jpegBytes"] = double(bytes);
}
BENCHMARK(BM_Encode)->Unit(benchmark::kMillisecond)->UseRealTime();

// The recognition copy of the same frame at scale 2 (long edge 2268), made on a
// recognition thread as the extraction makes it.
static void BM_RecognitionCopy(benchmark::State &state)
{
    const QImage &frame = screenFrame();
    for (auto _ : state) {
        auto copy = [&frame] { return ScreenImageReducer::recognitionCopy(frame, 2); };
        benchmark::DoNotOptimize(onPool(copy, &textRecognitionPool()).constBits());
    }
}
BENCHMARK(BM_RecognitionCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

// The ink metrics of the recognition copy with a page of line boxes, on a
// recognition thread.
static void BM_InkMetrics(benchmark::State &state)
{
    const QImage copy = ScreenImageReducer::recognitionCopy(screenFrame(), 2);
    std::vector<QRectF> boxes;
    for (int line = 0; line < 48; ++line)
        boxes.emplace_back(0.2, (250 + line * 34) / 1890.0, 0.6, 30 / 1890.0);
    for (auto _ : state) {
        auto metrics = [&copy, &boxes] { return ScreenImageReducer::inkMetrics(copy, boxes); };
        benchmark::DoNotOptimize(onPool(metrics, &textRecognitionPool()));
    }
}
BENCHMARK(BM_InkMetrics)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // fonts for the frame's text
    QLoggingCategory::setFilterRules(QStringLiteral("com.vellmar.Scryline.*.debug=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
