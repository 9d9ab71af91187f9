// Speed of reading a screen: the layout of recognised fragments on its own, and the
// whole extraction (recognition copy, recognition, layout, ink metrics) of a
// 2268 × 1418 recognition copy, text-dense and sparse, with a cold and a warm engine,
// on one thread and on all of them; beside it the `tesseract` command-line program on
// the same image. Counters: `words` found, `recall` = share of the drawn words found.

#include "capture/ScreenTextExtractor.h"
#include "capture/ScreenTextLayout.h"
#include "support/Async.h"
#include "support/ScreenTextFixtures.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

using namespace scryline;

namespace {

const QSize screenSize(2268, 1418);

struct Screen {
    QImage image;
    QStringList drawnWords;
};

const Screen &denseScreen()
{
    static const Screen screen = [] {
        QStringList drawn;
        const QImage image = test::editorAndStatementScreen(screenSize, 6, 900, &drawn);
        return Screen{image, test::wordsOf(drawn)};
    }();
    return screen;
}

const Screen &sparse()
{
    static const Screen screen{test::sparseScreen(screenSize),
                               test::wordsOf(QStringLiteral("File Edit View Save changes before closing? Cancel Save Ready"))};
    return screen;
}

const Screen &screenFor(int which)
{
    return which == 0 ? denseScreen() : sparse();
}

double recall(const QStringList &found, const QStringList &drawn)
{
    QHash<QString, int> available;
    for (const QString &word : found)
        ++available[word];
    int matched = 0;
    for (const QString &word : drawn) {
        if (available.value(word) > 0) {
            --available[word];
            ++matched;
        }
    }
    return drawn.isEmpty() ? 0 : double(matched) / double(drawn.size());
}

void report(benchmark::State &state, const QString &text, const Screen &screen)
{
    const QStringList found = test::wordsOf(text);
    state.counters["words"] = double(found.size());
    state.counters["recall"] = recall(found, screen.drawnWords);
}

void setThreads(int threads)
{
    textRecognitionPool().setMaxThreadCount(threads > 0 ? threads : QThread::idealThreadCount());
}

// Args: screen (0 dense, 1 sparse), threads and engines (0 = all cores).
void BM_ExtractWarm(benchmark::State &state)
{
    const Screen &screen = screenFor(int(state.range(0)));
    setThreads(int(state.range(1)));
    ScreenTextExtractor extractor(makeTesseractRecognizer(textRecognitionPool().maxThreadCount()));
    QString text = test::runTask(extractor.extract(screen.image, 1)).text; // engines warm
    for (auto _ : state)
        text = test::runTask(extractor.extract(screen.image, 1)).text;
    report(state, text, screen);
}
BENCHMARK(BM_ExtractWarm)->Args({0, 0})->Args({0, 4})->Args({0, 3})->Args({0, 2})->Args({0, 1})->Args({1, 0})->Args({1, 1})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// A new recogniser each time: every thread starts its engine within the run.
void BM_ExtractCold(benchmark::State &state)
{
    const Screen &screen = screenFor(int(state.range(0)));
    setThreads(int(state.range(1)));
    QString text;
    for (auto _ : state) {
        ScreenTextExtractor extractor(makeTesseractRecognizer(textRecognitionPool().maxThreadCount()));
        text = test::runTask(extractor.extract(screen.image, 1)).text;
    }
    report(state, text, screen);
}
BENCHMARK(BM_ExtractCold)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Unit(benchmark::kMillisecond)->UseRealTime();

// The command-line program on the same pixels (PNG in a temporary folder), in its
// default page mode and in sparse-text mode.
void BM_TesseractCommandLine(benchmark::State &state)
{
    const Screen &screen = screenFor(int(state.range(0)));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("screen.png"));
    screen.image.save(path);
    QStringList arguments{path, QStringLiteral("stdout")};
    if (state.range(1) != 0)
        arguments << QStringLiteral("--psm") << QStringLiteral("11");
    QString text;
    for (auto _ : state) {
        QProcess process;
        process.start(QStringLiteral("tesseract"), arguments);
        if (!process.waitForFinished(120000) || process.exitCode() != 0) {
            state.SkipWithError("the tesseract program did not run");
            return;
        }
        text = QString::fromUtf8(process.readAllStandardOutput());
    }
    report(state, text, screen);
}
BENCHMARK(BM_TesseractCommandLine)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// The layout alone on a two-column page of 1600 fragments (80 rows of 10 words each side).
void BM_Transcript(benchmark::State &state)
{
    std::vector<TextFragment> fragments;
    const QStringList words = test::proseWords(1600, 11);
    for (int row = 0; row < 80; ++row) {
        for (int column = 0; column < 2; ++column) {
            for (int word = 0; word < 10; ++word) {
                const double x = column * 0.55 + word * 0.042;
                fragments.push_back(TextFragment{words.at(row * 20 + column * 10 + word), 0.9,
                                                 QRectF(x, row * 0.0125, 0.035, 0.009)});
            }
        }
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(ScreenTextLayout::transcript(fragments));
    state.SetItemsProcessed(state.iterations() * qint64(fragments.size()));
}
BENCHMARK(BM_Transcript)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // fonts for the drawn screens, an event loop for the tasks
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
