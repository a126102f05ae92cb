/*
 * Times building the tree from the large shared model, with tree nodes as the item count.
 */
#include "bench_support.h"
#include "dbc_tree_builder.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace
{

std::int64_t CountNodes(const DbcDatabase& model)
{
    // Starts at one for the root; the large model gives 1 + 30,000 + 280,000 = 310,001.
    std::int64_t nodes = 1;
    for (const FrameInfo& frame : model.frames)
    {
        nodes += 1 + static_cast<std::int64_t>(frame.signals.size());
    }
    return nodes;
}

void BM_BuildLargeTree(benchmark::State& state)
{
    const DbcDatabase& model = LargeModel();
    for (auto _ : state)
    {
        auto root = DbcTreeBuilder{}.Build(model);
        benchmark::DoNotOptimize(root.get());
    }
    state.SetItemsProcessed(state.iterations() * CountNodes(model));
}
BENCHMARK(BM_BuildLargeTree)->Unit(benchmark::kMillisecond);

} // namespace
