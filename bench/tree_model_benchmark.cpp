#include "bench_support.h"
#include "dbc_tree_builder.h"
#include "dbc_tree_model.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace
{

// Visits every row of the large model the way a view does: index, parent, child rows and
// the display text of all nine columns.
std::int64_t WalkRows(const DbcTreeModel& model, const QModelIndex& parentIndex)
{
    std::int64_t rows = 0;
    const int count = model.rowCount(parentIndex);
    for (int row = 0; row < count; ++row)
    {
        for (int column = 0; column < DbcTreeModel::ColumnCount; ++column)
        {
            const QModelIndex cell = model.index(row, column, parentIndex);
            benchmark::DoNotOptimize(model.data(cell));
            benchmark::DoNotOptimize(model.parent(cell));
        }
        rows += 1 + WalkRows(model, model.index(row, 0, parentIndex));
    }
    return rows;
}

void BM_WalkLargeTreeModel(benchmark::State& state)
{
    DbcTreeModel model;
    model.SetTree(DbcTreeBuilder{}.Build(LargeModel()));
    std::int64_t rows = 0;
    for (auto _ : state)
    {
        rows = WalkRows(model, QModelIndex());
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_WalkLargeTreeModel)->Unit(benchmark::kMillisecond);

} // namespace
