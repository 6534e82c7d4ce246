// A power query after a change of one pin against one after a change that makes the engine walk
// over all pins again, on a design of a million pins.
//
//   build/release/bench/bench_power [--benchmark_filter=...]
//
// The design is generated into a temporary file once (BENCH_PINS sets the pin count, default
// 1,000,000): 16 clock domains sharing the registers, every 100th pin an I/O pad on VCCIO in the
// I/O enable set, leakage on both rails. "walks_per_query" is how often the engine summed the
// switching of all pins per iteration.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/power.h"
#include "refengine/refengine_api.h"
#include "refengine/refengine_hook.h"

namespace {

constexpr int kClocks = 16;

std::size_t PinCount() {
  const char* text = std::getenv("BENCH_PINS");
  return text != nullptr ? std::strtoul(text, nullptr, 10) : 1000000;
}

std::string PinName(std::size_t i) { return "u_core/r" + std::to_string(i / 1000) + "/q[" + std::to_string(i % 1000) + "]"; }

bool IsPad(std::size_t i) { return i % 100 == 99; }

std::string WriteDesign(std::size_t pins) {
  // One file per process: two runs of one size at once must not write each other's design.
  const std::string path = "/tmp/bench_power_" + std::to_string(pins) + "_" + std::to_string(getpid()) + ".json";
  std::ofstream out(path);
  out << "{\"format\": \"voltaris-design\", \"version\": 1,\n\"pins\": [";
  for (int k = 0; k < kClocks; ++k) out << (k ? "," : "") << "{\"name\": \"clk_" << k << "\", \"power_model\": {\"capacitance_pf\": 40}}";
  for (std::size_t i = 0; i < pins; ++i) {
    if (IsPad(i)) {
      out << ",\n{\"name\": \"" << PinName(i) << "\", \"power_model\": {\"capacitance_pf\": 6, \"rail\": \"VCCIO\"}}";
    } else {
      out << ",\"" << PinName(i) << "\"";
    }
  }
  out << "],\n\"power\": {\"pin_capacitance_pf\": 0.6, \"pin_rail\": \"VCC\"},\n"
         "\"modes\": [{\"name\": \"Active\"}, {\"name\": \"Standby\", \"state\": \"static\"}],\n\"clock_domains\": [";
  for (int k = 0; k < kClocks; ++k) {
    out << (k ? ",\n" : "") << "{\"name\": \"clk_" << k << "\", \"clock_pins\": [\"clk_" << k << "\"], \"data_pins\": [";
    bool first = true;
    for (std::size_t i = static_cast<std::size_t>(k); i < pins; i += kClocks) {
      if (IsPad(i)) continue;
      out << (first ? "" : ",") << "\"" << PinName(i) << "\"";
      first = false;
    }
    out << "], \"clock_hz\": " << (50 + 10 * k) << "e6, \"data_toggle_rate\": 12.5,"
        << " \"modes\": {\"Standby\": {\"clock_hz\": 0}}}";
  }
  out << "],\n\"set_domains\": [{\"name\": \"IOsEnableSet\", \"data_hz\": 20e6, \"enable_rate\": 50, \"pins\": [";
  bool first = true;
  for (std::size_t i = 0; i < pins; ++i) {
    if (!IsPad(i)) continue;
    out << (first ? "" : ",") << "\"" << PinName(i) << "\"";
    first = false;
  }
  out << "]}],\n\"rails\": [{\"name\": \"VCC\", \"best\": 1.14, \"typical\": 1.2, \"worst\": 1.26, \"min\": 1.0, \"max\": 1.5,"
         " \"leakage\": {\"current_ma\": 150, \"at_v\": 1.2, \"at_c\": 25, \"doubling_v\": 0.3, \"doubling_c\": 20}},"
         " {\"name\": \"VCCIO\", \"best\": 3.135, \"typical\": 3.3, \"worst\": 3.465, \"min\": 1.0, \"max\": 3.6,"
         " \"leakage\": {\"current_ma\": 5, \"at_v\": 3.3, \"at_c\": 25, \"doubling_v\": 1.0, \"doubling_c\": 30}}]}\n";
  return path;
}

struct World {
  World() {
    root = RefEngineCreate();
    const std::string path = WriteDesign(PinCount());
    std::string error;
    if (!RefEngineLoadDesignFile(root, path.c_str(), error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::abort();
    }
    std::remove(path.c_str());
    void* out = nullptr;
    root->QueryInterface(IID_IPowerPinActivity, &out);
    activity = static_cast<IPowerPinActivity*>(out);
    root->QueryInterface(IID_IPowerThermal, &out);
    thermal = static_cast<IPowerThermal*>(out);
    for (std::size_t i = 0; i < PinCount(); i += 997) pins.push_back(PinName(i));
  }
  IPowerDesign* root = nullptr;
  IPowerPinActivity* activity = nullptr;
  IPowerThermal* thermal = nullptr;
  std::vector<std::string> pins;  // a spread of pins to change
};

World& TheWorld() {
  static World world;
  return world;
}

// The query a report or the battery-life command makes: temperatures and battery life.
void Query(World& world, benchmark::State& state) {
  double ambient = 0, junction = 0, hours = 0;
  if (world.thermal->GetTemperatures("Active", &ambient, &junction, nullptr, nullptr) != S_OK ||
      world.root->GetBatteryLife(&hours) != S_OK) {
    state.SkipWithError("the engine refused the query");
  }
  benchmark::DoNotOptimize(junction);
  benchmark::DoNotOptimize(hours);
}

void Run(benchmark::State& state, bool onePin) {
  World& world = TheWorld();
  RefEngineHook hook(world.root);
  Query(world, state);  // the sums exist before the first timed change
  const long walksBefore = hook.PowerWalks();
  std::size_t i = 0;
  for (auto _ : state) {
    const double value = i % 2 == 0 ? 40 : 60;  // MHz
    HRESULT hr = onePin ? world.activity->AnnotatePinFrequency(world.pins[i % world.pins.size()].c_str(), value, 0)
                        : world.activity->SetDomainActivity(pemActivityFrequency, "clk_0", pemClockDomainType,
                                                            pemClockPinsType, value, 1);
    if (hr != S_OK) state.SkipWithError("the engine refused the change");
    Query(world, state);
    ++i;
  }
  state.counters["walks_per_query"] =
      static_cast<double>(hook.PowerWalks() - walksBefore) / static_cast<double>(state.iterations());
}

void BM_QueryAfterOnePinChange(benchmark::State& state) { Run(state, true); }
void BM_QueryAfterDomainChange(benchmark::State& state) { Run(state, false); }

}  // namespace

BENCHMARK(BM_QueryAfterOnePinChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QueryAfterDomainChange)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
