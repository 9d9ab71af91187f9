#include "overlay/LeetCodeSolutionRenderer.h"

#include <benchmark/benchmark.h>

#include <QStringList>

using namespace scryline;

namespace {

// A long LeetCode answer: sections of prose, bullets and fenced code, as the
// service writes them, repeated to the wanted number of lines.
QString answer(qsizetype lines)
{
    const QStringList section = {
        QStringLiteral("## Approach"),
        QStringLiteral("Keep a **hash map** from each value to its index; look up `target - x` first."),
        QStringLiteral("- One pass over the array, *no* sorting."),
        QStringLiteral("* See [the notes](https://example.com/notes) and ![diagram](d.png)."),
        QString(),
        QStringLiteral("```python"),
        QStringLiteral("def two_sum(nums, target):"),
        QStringLiteral("    seen = {}"),
        QStringLiteral("```"),
        QStringLiteral("### Complexity"),
        QStringLiteral("O(n) time, O(n) space \\* amortised; snake_case_names stay as written."),
    };
    QStringList out = {QStringLiteral("# Two Sum"), QStringLiteral("**Status:** Locally checked")};
    while (out.size() < lines)
        out << section.at(out.size() % section.size());
    return out.join(QLatin1Char('\n'));
}

} // namespace

// The overlay renders the whole answer once when it opens.
static void BM_RenderSolution(benchmark::State &state)
{
    const QString markdown = answer(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(LeetCodeSolutionRenderer::rendered(markdown, 12.5));
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RenderSolution)->Arg(1000)->Arg(10000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

// One line full of unmatched and nested markers must stay linear too.
static const QString markerPatterns[] = {
    QStringLiteral("a* *b _c **d [e](f "),
    QStringLiteral("[a](b"),
    QStringLiteral("<<&#"),
    QStringLiteral("`` ` "),
    QStringLiteral("!["),
};

static void BM_InlineMarkers(benchmark::State &state)
{
    const QString &pattern = markerPatterns[state.range(1)];
    QString line;
    while (line.size() < state.range(0))
        line += pattern;
    for (auto _ : state)
        benchmark::DoNotOptimize(InlineMarkdown::parse(line));
    state.SetItemsProcessed(state.iterations() * line.size());
}
BENCHMARK(BM_InlineMarkers)
    ->ArgsProduct({{10000, 100000}, {0, 1, 2, 3, 4}})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
