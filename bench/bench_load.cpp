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
  const long pins = state.range(0);
  const std::string path = DesignFile(pins);
  IPowerDesign* root = RefEngineCreate();
  RefEngineHook hook(root);
  hook.CountCalls(false);
  long long before = 0;
  double peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    hook.LoadSampleDesign();  // the previous design's memory is not in the next measurement
    before = StartHeapPeak();
    state.ResumeTiming();
    std::string error;
    if (!RefEngineLoadDesignFile(root, path.c_str(), error)) state.SkipWithError(error.c_str());
    peak = HeapPeakMb(before);
  }
  PerItem(state, pins, "ns_per_pin");
  state.counters["peak_heap_MB"] = peak;
  state.counters["engine_pins_MB"] = static_cast<double>(hook.PinStorageBytes()) / 1048576.0;
  state.counters["file_MB"] = FileMb(path);
  root->Release();
}

void BM_SimdjsonParse(benchmark::State& state) {
  SimdjsonParse(state, DesignFile(state.range(0)), state.range(0), "ns_per_pin");
}

}  // namespace

BENCHMARK(BM_LoadDesign)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(BM_SimdjsonParse)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(1);

BENCHMARK_MAIN();
