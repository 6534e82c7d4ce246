// Loading a design file against a well-kept JSON parser reading the same file into its document.
//
//   build/release/bench/bench_load
//
// The files come from bench/gen_design.py (10k, 100k and 1M pins, written once into /tmp). The
// parser is simdjson (Debian libsimdjson-dev); where it was not found at build time its
// benchmark is skipped and says so. Both sides read the file themselves. Counters: the time per
// pin, the heap peak of the load ("peak_heap_MB", every malloc counted), the engine's pin
// storage after it and the file size.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "heap_peak.h"
#include "bench_json_load.h"
#include "refengine/refengine_api.h"
#include "refengine/refengine_hook.h"

namespace {

std::string DesignFile(long count) { return GeneratedFile("gen_design.py", "bench_load", count); }

void BM_LoadDesign(benchmark::State& state) {
  const std::string path = DesignFile(state.range(0));
  MeasureEngineLoad(state, path, state.range(0), "ns_per_pin", [&](IPowerDesign* root, std::string& error) {
    return RefEngineLoadDesignFile(root, path.c_str(), error);
  });
}

void BM_SimdjsonParse(benchmark::State& state) {
  SimdjsonParse(state, DesignFile(state.range(0)), state.range(0), "ns_per_pin");
}

}  // namespace

BENCHMARK(BM_LoadDesign)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(BM_SimdjsonParse)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(1);

BENCHMARK_MAIN();
