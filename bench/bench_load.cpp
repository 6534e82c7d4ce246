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
#include "refengine/refengine_api.h"
#include "refengine/refengine_hook.h"

#ifdef WAT_HAVE_SIMDJSON
#include <simdjson.h>
#endif

namespace {

std::string DesignFile(long pins) {
  const std::string path = "/tmp/bench_load_" + std::to_string(pins) + ".json";
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    const std::string command = "python3 " WAT_SOURCE_DIR "/bench/gen_design.py " + std::to_string(pins) + " -o " + path;
    if (std::system(command.c_str()) != 0) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      std::abort();
    }
  }
  return path;
}

double FileMb(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? static_cast<double>(info.st_size) / 1048576.0 : 0.0;
}

void PerPin(benchmark::State& state, long pins) {
  state.counters["ns_per_pin"] = benchmark::Counter(static_cast<double>(state.iterations()) * pins * 1e-9,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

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
  PerPin(state, pins);
  state.counters["peak_heap_MB"] = peak;
  state.counters["engine_pins_MB"] = static_cast<double>(hook.PinStorageBytes()) / 1048576.0;
  state.counters["file_MB"] = FileMb(path);
  root->Release();
}

void BM_SimdjsonParse(benchmark::State& state) {
#ifdef WAT_HAVE_SIMDJSON
  const long pins = state.range(0);
  const std::string path = DesignFile(pins);
  long long before = 0;
  double peak = 0;
  for (auto _ : state) {
    before = StartHeapPeak();
    simdjson::dom::parser parser;
    simdjson::dom::element document;
    if (parser.load(path).get(document) != simdjson::SUCCESS) state.SkipWithError("simdjson refused the file");
    benchmark::DoNotOptimize(document);
    peak = HeapPeakMb(before);
  }
  PerPin(state, pins);
  state.counters["peak_heap_MB"] = peak;
  state.counters["file_MB"] = FileMb(path);
#else
  state.SkipWithError("peer not measured: simdjson was not found at build time (Debian package libsimdjson-dev)");
  for (auto _ : state) {
  }
#endif
}

}  // namespace

BENCHMARK(BM_LoadDesign)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(BM_SimdjsonParse)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(1);

BENCHMARK_MAIN();
