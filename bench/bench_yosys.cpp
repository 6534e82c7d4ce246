// Reading a Yosys netlist against a well-kept JSON parser reading the same file into its document.
//
//   build/release/bench/bench_yosys
//
// The files come from bench/gen_yosys.py (10k and 100k cells, about 1 KB a cell as synth_ice40
// writes them, written once into /tmp). The netlist is read with the shipped iCE40 technology
// description, flattened, given its nets, capacitances and clock domains, and loaded into the
// engine; the peer is simdjson (Debian libsimdjson-dev), skipped with a message where it was not
// found at build time. Both sides read the file themselves.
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

std::string NetlistFile(long cells) {
  const std::string path = "/tmp/bench_yosys_" + std::to_string(cells) + ".json";
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    const std::string command = "python3 " WAT_SOURCE_DIR "/bench/gen_yosys.py " + std::to_string(cells) + " -o " + path;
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

void PerCell(benchmark::State& state, long cells) {
  state.counters["ns_per_cell"] = benchmark::Counter(static_cast<double>(state.iterations()) * cells * 1e-9,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_LoadYosysNetlist(benchmark::State& state) {
  const long cells = state.range(0);
  const std::string path = NetlistFile(cells);
  IPowerDesign* root = RefEngineCreate();
  RefEngineHook hook(root);
  hook.CountCalls(false);
  RefEngineNetlistOptions options;
  options.format = "yosys";
  options.techFile = WAT_SOURCE_DIR "/share/voltaris/tech/ice40.json";
  long long before = 0;
  double peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    hook.LoadSampleDesign();  // the previous design's memory is not in the next measurement
    before = StartHeapPeak();
    state.ResumeTiming();
    std::string error;
    std::vector<std::string> notes;
    if (!RefEngineLoadNetlist(root, path.c_str(), options, error, notes)) state.SkipWithError(error.c_str());
    peak = HeapPeakMb(before);
  }
  PerCell(state, cells);
  state.counters["peak_heap_MB"] = peak;
  state.counters["file_MB"] = FileMb(path);
  root->Release();
}

void BM_SimdjsonParseNetlist(benchmark::State& state) {
#ifdef WAT_HAVE_SIMDJSON
  const long cells = state.range(0);
  const std::string path = NetlistFile(cells);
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
  PerCell(state, cells);
  state.counters["peak_heap_MB"] = peak;
  state.counters["file_MB"] = FileMb(path);
#else
  state.SkipWithError("peer not measured: simdjson was not found at build time (Debian package libsimdjson-dev)");
  for (auto _ : state) {
  }
#endif
}

}  // namespace

BENCHMARK(BM_LoadYosysNetlist)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(BM_SimdjsonParseNetlist)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(1);

BENCHMARK_MAIN();
