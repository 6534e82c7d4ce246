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
#include "bench_json_load.h"
#include "refengine/refengine_api.h"
#include "refengine/refengine_hook.h"

namespace {

std::string NetlistFile(long count) { return GeneratedFile("gen_yosys.py", "bench_yosys", count); }

void BM_LoadYosysNetlist(benchmark::State& state) {
  const std::string path = NetlistFile(state.range(0));
  RefEngineNetlistOptions options;
  options.format = "yosys";
  options.techFile = WAT_SOURCE_DIR "/share/voltaris/tech/ice40.json";
  MeasureEngineLoad(state, path, state.range(0), "ns_per_cell", [&](IPowerDesign* root, std::string& error) {
    std::vector<std::string> notes;
    return RefEngineLoadNetlist(root, path.c_str(), options, error, notes);
  });
}

void BM_SimdjsonParseNetlist(benchmark::State& state) {
  SimdjsonParse(state, NetlistFile(state.range(0)), state.range(0), "ns_per_cell");
}

}  // namespace

BENCHMARK(BM_LoadYosysNetlist)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(BM_SimdjsonParseNetlist)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(1);

BENCHMARK_MAIN();
