// What the benchmarks of the design readers share: their generated input files, the per-item
// time, and the peer they are measured against (simdjson building its document of the same file).
// Include after heap_peak.h, which defines the heap accounting.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "refengine/refengine_api.h"
#include "refengine/refengine_hook.h"

#ifdef WAT_HAVE_SIMDJSON
#include <simdjson.h>
#endif

namespace {

// The file `bench/SCRIPT COUNT` writes, generated once into /tmp and kept for later runs.
std::string GeneratedFile(const char* script, const char* stem, long count) {
  const std::string path = "/tmp/" + std::string(stem) + "_" + std::to_string(count) + ".json";
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    const std::string command =
        "python3 " WAT_SOURCE_DIR "/bench/" + std::string(script) + " " + std::to_string(count) + " -o " + path;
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

// Nanoseconds per pin or cell, as a counter named `name`.
void PerItem(benchmark::State& state, long items, const char* name) {
  state.counters[name] = benchmark::Counter(static_cast<double>(state.iterations()) * items * 1e-9,
                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Loads the file into a fresh engine once per iteration with `load(root, error)`; the design of the
// iteration before is replaced by the sample first, outside the timing, so that its memory is in
// no measurement. Counters: the time per item, the heap peak of the load, the engine's pin
// storage after it and the file size.
template <typename Load>
void MeasureEngineLoad(benchmark::State& state, const std::string& path, long items, const char* perItem,
                       Load load) {
  IPowerDesign* root = RefEngineCreate();
  RefEngineHook hook(root);
  hook.CountCalls(false);
  long long before = 0;
  double peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    hook.LoadSampleDesign();
    before = StartHeapPeak();
    state.ResumeTiming();
    std::string error;
    if (!load(root, error)) state.SkipWithError(error.c_str());
    peak = HeapPeakMb(before);
  }
  PerItem(state, items, perItem);
  state.counters["peak_heap_MB"] = peak;
  state.counters["engine_pins_MB"] = static_cast<double>(hook.PinStorageBytes()) / 1048576.0;
  state.counters["file_MB"] = FileMb(path);
  root->Release();
}

void SimdjsonParse(benchmark::State& state, const std::string& path, long items, const char* perItem) {
#ifdef WAT_HAVE_SIMDJSON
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
  PerItem(state, items, perItem);
  state.counters["peak_heap_MB"] = peak;
  state.counters["file_MB"] = FileMb(path);
#else
  (void)path;
  (void)items;
  (void)perItem;
  state.SkipWithError("peer not measured: simdjson was not found at build time (Debian package libsimdjson-dev)");
  for (auto _ : state) {
  }
#endif
}

}  // namespace
