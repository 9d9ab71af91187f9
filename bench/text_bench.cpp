#include "base/Text.h"

#include <benchmark/benchmark.h>

// Grapheme counting runs over whole screen transcripts (up to ~12000 characters).
static void BM_GraphemeCount(benchmark::State &state)
{
    QString text;
    while (text.size() < state.range(0))
        text += QStringLiteral("Lorem ipsum dolor sit amet, é 👩‍💻 consectetur. ");
    for (auto _ : state)
        benchmark::DoNotOptimize(scryline::graphemeCount(text));
    state.SetItemsProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_GraphemeCount)->Arg(1000)->Arg(12000);

BENCHMARK_MAIN();
