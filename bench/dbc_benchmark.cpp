#include <benchmark/benchmark.h>

// The cases live in one file per area (decode, parse, ...) and register themselves.
BENCHMARK_MAIN();
