// The activity reader against the byte floor on the same file, in one run.
//
//   bench/gen_vcd.py 1000 -o /tmp/gen.vcd
//   BENCH_VCD=/tmp/gen.vcd build/release/bench/bench_vcd
//
// BM_CatFloor runs `cat FILE > /dev/null` (the file in page cache after the first pass);
// BM_ReadVcd reads the whole file with the reference engine's reader; BM_ReadVcdWindows reads it as
// the peak analysis does, in 10 ns windows that also sum each transition's weight. All report bytes per second;
// "peak_rss_MB" is the process's peak resident size after the run (the reader maps no file, so it
// is all anonymous memory).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "refvcd.h"

namespace {

const char* VcdPath() { return std::getenv("BENCH_VCD"); }

long long FileBytes(const char* path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  return in ? static_cast<long long>(in.tellg()) : -1;
}

double PeakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_CatFloor(benchmark::State& state) {
  const char* path = VcdPath();
  if (path == nullptr || FileBytes(path) < 0) {
    state.SkipWithError("set BENCH_VCD to a VCD file (bench/gen_vcd.py writes one)");
    return;
  }
  const std::string command = "cat '" + std::string(path) + "' > /dev/null";
  // The first pass brings the file into page cache; the floor is the cached one.
  if (std::system(command.c_str()) != 0) state.SkipWithError("cat failed");
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("cat failed");
  }
  state.SetBytesProcessed(state.iterations() * FileBytes(path));
}

void ReadWith(benchmark::State& state, const refengine::VcdReadOptions& options) {
  const char* path = VcdPath();
  if (path == nullptr || FileBytes(path) < 0) {
    state.SkipWithError("set BENCH_VCD to a VCD file (bench/gen_vcd.py writes one)");
    return;
  }
  size_t signals = 0;
  for (auto _ : state) {
    refengine::VcdActivity activity;
    std::string error;
    if (!refengine::ReadVcdActivity(path, options, activity, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    signals = activity.signals.size();
    benchmark::DoNotOptimize(activity);
  }
  state.SetBytesProcessed(state.iterations() * FileBytes(path));
  state.counters["signals"] = static_cast<double>(signals);
  state.counters["peak_rss_MB"] = PeakRssMb();
}

void BM_ReadVcd(benchmark::State& state) { ReadWith(state, {}); }

void BM_ReadVcdWindows(benchmark::State& state) {
  refengine::VcdReadOptions options;
  options.samplePs = 10000;
  options.signalWeight = [](std::string_view name) { return 1e-12 * static_cast<double>(name.size() % 7 + 1); };
  ReadWith(state, options);
}

BENCHMARK(BM_CatFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadVcd)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadVcdWindows)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
