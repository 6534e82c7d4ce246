// Commands over a million pins against the floor: the same engine calls made directly.
//
//   build/release/bench/bench_pins [--benchmark_filter=...]
//
// The design is generated into a temporary file once (BENCH_PINS sets the pin count, default
// 1,000,000). Each benchmark reports, besides its time, the peak heap the run added on top of
// what was live before it ("peak_heap_MB", every malloc of the process counted) and the
// engine's own pin storage ("engine_pins_MB").
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <tcl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/power.h"
#include "heap_peak.h"
#include "host/acmd.h"
#include "model_wiring.h"
#include "refengine/refengine_hook.h"
#include "tclbinding.h"
#include "watbase/watmodel.h"

namespace {

std::size_t PinCount() {
  const char* text = std::getenv("BENCH_PINS");
  return text != nullptr ? std::strtoul(text, nullptr, 10) : 1000000;
}

// Enough runs for the small designs to be timed above the machine's noise (some three million
// pins in all), and three of the million-pin ones.
int MillionPinIterations() {
  return static_cast<int>(std::max<std::size_t>(3, 3000000 / std::max<std::size_t>(PinCount(), 1)));
}

std::string PinName(std::size_t i) { return "u_core/r" + std::to_string(i / 1000) + "/q[" + std::to_string(i % 1000) + "]"; }

// One clock domain with only its clock pin, so that every other pin can be added to it.
std::string WriteDesign(std::size_t pins) {
  // One file per process: two runs of one size at once must not write each other's design.
  const std::string path = "/tmp/bench_pins_" + std::to_string(pins) + "_" + std::to_string(getpid()) + ".json";
  std::ofstream out(path);
  out << "{\"format\": \"voltaris-design\", \"version\": 1, \"pins\": [\"clk\"";
  for (std::size_t i = 0; i < pins; ++i) out << ",\"" << PinName(i) << "\"";
  out << "], \"modes\": [{\"name\": \"Active\"}],"
         " \"clock_domains\": [{\"name\": \"clk_main\", \"clock_pins\": [\"clk\"], \"data_pins\": [],"
         " \"clock_hz\": 100000000, \"data_hz\": 25000000}],"
         " \"rails\": [{\"name\": \"VCC\", \"best\": 1.14, \"typical\": 1.2, \"worst\": 1.26, \"min\": 1.0, \"max\": 1.5}]}";
  return path;
}

// The shell's wiring, once per process, on a design of the benchmark's size.
struct World : ModelWiring {
  World() {
    std::string error;
    if (!Wire(error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::abort();
    }
    path = WriteDesign(PinCount());
    for (std::size_t i = 0; i < PinCount(); ++i) pins.push_back(PinName(i));
    Reload();
  }
  ~World() { std::remove(path.c_str()); }
  void Reload() {
    // The previous run's command leaves the undo history here, not inside the next timing.
    AcmdManager::GetInstance().ClearUndoHistory();
    std::string error;
    if (!Hook().LoadDesignFile(path, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::abort();
    }
    app->ClearHistory();
  }
  double EngineMb() { return Hook().PinStorageBytes() / 1048576.0; }
  // The engine as a user's shell has it: the test hook's call counting stays off.
  RefEngineHook Hook() {
    RefEngineHook hook(root);
    hook.CountCalls(false);
    return hook;
  }

  std::string path;
  std::vector<std::string> pins;
};

World& TheWorld() {
  static World world;
  return world;
}

std::vector<std::string> PinWords(const World& world, const std::vector<std::string>& tail) {
  std::vector<std::string> words;
  words.reserve(world.pins.size() * 2 + tail.size());
  for (const std::string& pin : world.pins) {
    words.emplace_back("-pin_name");
    words.push_back(pin);
  }
  words.insert(words.end(), tail.begin(), tail.end());
  return words;
}

void ReportMemory(benchmark::State& state, long long liveBefore) {
  state.counters["peak_heap_MB"] = HeapPeakMb(liveBefore);
  state.counters["engine_pins_MB"] = TheWorld().EngineMb();
}

// One command over every pin of the design, from its words to its history line.
// `record` false runs the command without its history line and record: what the command costs
// besides what it must write down, the bound of what its recording could ever be trimmed to.
void RunOverAllPins(benchmark::State& state, const char* name, const std::vector<std::string>& tail,
                    bool record = true) {
  World& world = TheWorld();
  long long before = 0;
  for (auto _ : state) {
    state.PauseTiming();
    world.Reload();
    std::vector<std::string> words = PinWords(world, tail);
    before = StartHeapPeak();
    state.ResumeTiming();
    if (AcmdManager::GetInstance().RunByName(name, std::move(words), record, nullptr) != AcmdEnum::eSuccess)
      state.SkipWithError(name);
  }
  ReportMemory(state, before);
}

// The words after the pins: the command's other options.
const std::vector<std::string> kAnnotateTail = {"-pin_freq", "10 MHz"};
const std::vector<std::string> kAddPinsTail = {"-domain_name", "clk_main", "-domain_type", "clock", "-pin_type", "data"};

void BM_AnnotateCommand(benchmark::State& state) { RunOverAllPins(state, "annotate_pin_frequency", kAnnotateTail); }
void BM_AnnotateUnrecorded(benchmark::State& state) {
  RunOverAllPins(state, "annotate_pin_frequency", kAnnotateTail, false);
}

// The floor: the engine called directly for every pin. The pin-list floor walks the benchmark's own
// list of names; the words floor walks the names among the very words the command is given, built
// before its timing as the command's are. `start()` runs in the timing before the loop, as the
// command's own setup does.
template <class Start, class Call>
void RunFloor(benchmark::State& state, bool overWords, const std::vector<std::string>& tail, Start start, Call call) {
  World& world = TheWorld();
  long long before = 0;
  for (auto _ : state) {
    state.PauseTiming();
    world.Reload();
    std::vector<std::string> words;
    if (overWords) words = PinWords(world, tail);
    before = StartHeapPeak();
    state.ResumeTiming();
    start();
    const std::vector<std::string>& pins = overWords ? words : world.pins;
    const std::size_t first = overWords ? 1 : 0, stride = overWords ? 2 : 1;
    for (std::size_t i = first; i < world.pins.size() * stride; i += stride) {
      if (call(pins[i].c_str()) != 0) state.SkipWithError("engine refused");
    }
    // Outside the timing, as the command's names go with the command, in the next run's reload.
    if (overWords) {
      state.PauseTiming();
      std::vector<std::string>().swap(words);
      state.ResumeTiming();
    }
  }
  ReportMemory(state, before);
}

void AnnotateFloor(benchmark::State& state, bool overWords) {
  TheWorld();  // the engine wired before it is asked for
  IPowerPinActivity* activity = Watmodel::GetInstance().GetPinActivity();
  RunFloor(state, overWords, kAnnotateTail, [] {},
           [&](const char* pin) { return activity->AnnotatePinFrequency(pin, 10.0, 0); });
}
void BM_AnnotateFloor(benchmark::State& state) { AnnotateFloor(state, false); }
void BM_AnnotateWordsFloor(benchmark::State& state) { AnnotateFloor(state, true); }

void BM_AddPinsCommand(benchmark::State& state) { RunOverAllPins(state, "add_pins_to_domain", kAddPinsTail); }
void BM_AddPinsUnrecorded(benchmark::State& state) { RunOverAllPins(state, "add_pins_to_domain", kAddPinsTail, false); }

void AddPinsFloor(benchmark::State& state, bool overWords) {
  TheWorld();  // the engine wired before it is asked for
  IPowerDomains* domains = Watmodel::GetInstance().GetDomains();
  IPowerDesign* design = Watmodel::GetInstance().GetDesign();
  RunFloor(
      state, overWords, kAddPinsTail, [&] { design->SetOption("setSubsetType", "pemDataPinsType"); },
      [&](const char* pin) { return domains->AddPinToDomain("clk_main", pemClockDomainType, pin); });
}
void BM_AddPinsFloor(benchmark::State& state) { AddPinsFloor(state, false); }
void BM_AddPinsWordsFloor(benchmark::State& state) { AddPinsFloor(state, true); }

// Script level: single-pin commands from Tcl through the shell's binding, against a Tcl loop
// of the same length calling a trivial C command.
int TrivialProc(ClientData, Tcl_Interp*, int, Tcl_Obj* const[]) { return TCL_OK; }

constexpr int kScriptCommands = 100000;

struct ScriptWorld {
  ScriptWorld() : shell(TheWorld().app) {
    shell.RegisterCommands();
    Tcl_CreateObjCommand(shell.Interp(), "trivial", TrivialProc, nullptr, nullptr);
    pinList = Tcl_NewListObj(0, nullptr);
    Tcl_IncrRefCount(pinList);
    for (int i = 0; i < kScriptCommands; ++i) {
      const std::string& pin = TheWorld().pins[static_cast<std::size_t>(i) % TheWorld().pins.size()];
      Tcl_ListObjAppendElement(nullptr, pinList, Tcl_NewStringObj(pin.c_str(), -1));
    }
    Tcl_SetVar2Ex(shell.Interp(), "pins", nullptr, pinList, 0);
  }
  VoltarisShell shell;
  Tcl_Obj* pinList;
};

ScriptWorld& TheScript() {
  static ScriptWorld script;
  return script;
}

void RunScript(benchmark::State& state, const char* script) {
  ScriptWorld& world = TheScript();
  for (auto _ : state) {
    state.PauseTiming();
    TheWorld().Reload();
    state.ResumeTiming();
    if (world.shell.Eval(script) != TCL_OK) state.SkipWithError(world.shell.ResultText().c_str());
  }
  state.SetItemsProcessed(state.iterations() * kScriptCommands);
}

void BM_ScriptSinglePinAnnotate(benchmark::State& state) {
  RunScript(state, "foreach p $pins { annotate_pin_frequency -pin_name $p -pin_freq {10 MHz} }");
}

void BM_ScriptTrivialCommand(benchmark::State& state) {
  RunScript(state, "foreach p $pins { trivial -pin_name $p -pin_freq {10 MHz} }");
}

// Single commands as a designer's script runs them: inside a proc, where Tcl compiles the loop,
// so that what remains is the command itself. The sample design's pins (u_io/tx is in its clock
// domain clk_io and in its enable set), against a Tcl proc that takes the same words and does
// nothing. Its body is a bare `return`: Tcl compiles a call of a proc with an empty body to no
// instruction at all, so an empty proc would time only the loop.
// BENCH_COMMANDS sets the loop length (default 100,000), e.g. for a run under callgrind.
const int kProcCommands = [] {
  const char* text = std::getenv("BENCH_COMMANDS");
  return text != nullptr ? std::atoi(text) : 100000;
}();

void RunInProc(benchmark::State& state, const std::string& command) {
  ScriptWorld& world = TheScript();
  const std::string body = "proc bench_loop {n} { for {set i 0} {$i < $n} {incr i} { " + command + " } }";
  if (world.shell.Eval("proc trivial_proc {args} {return}") != TCL_OK || world.shell.Eval(body) != TCL_OK) {
    state.SkipWithError(world.shell.ResultText().c_str());
    return;
  }
  const std::string run = "bench_loop " + std::to_string(kProcCommands);
  CountHeap(false);
  for (auto _ : state) {
    state.PauseTiming();
    AcmdManager::GetInstance().ClearUndoHistory();
    TheWorld().Hook().LoadSampleDesign();
    TheWorld().app->ClearHistory();
    world.shell.Eval("bench_loop 10");  // the proc compiled and its command looked up
    state.ResumeTiming();
    if (world.shell.Eval(run) != TCL_OK) state.SkipWithError(world.shell.ResultText().c_str());
  }
  CountHeap(true);
  state.SetItemsProcessed(state.iterations() * kProcCommands);
  state.counters["us_per_cmd"] = benchmark::Counter(static_cast<double>(state.iterations()) * kProcCommands * 1e-6,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ProcAnnotate(benchmark::State& state) {
  RunInProc(state, "annotate_pin_frequency -pin_name u_io/tx -pin_freq {10 MHz}");
}
void BM_ProcAnnotateTrivial(benchmark::State& state) {
  RunInProc(state, "trivial_proc -pin_name u_io/tx -pin_freq {10 MHz}");
}
void BM_ProcEnableRate(benchmark::State& state) {
  RunInProc(state, "set_pin_enable_rate -pin_name u_io/tx -pin_enable_rate 75");
}
void BM_ProcEnableRateTrivial(benchmark::State& state) {
  RunInProc(state, "trivial_proc -pin_name u_io/tx -pin_enable_rate 75");
}
void BM_ProcGetFrequency(benchmark::State& state) { RunInProc(state, "get_pin_frequency -pin_name u_io/tx"); }
void BM_ProcGetFrequencyTrivial(benchmark::State& state) { RunInProc(state, "trivial_proc -pin_name u_io/tx"); }

// A day of scripting: a million single-pin commands in one session, in rounds of 10,000. The
// process's peak resident size after the first round and at the end, from /proc/self/status;
// run it alone (--benchmark_filter=Soak) so that no other benchmark's peak is in the figures.
long ResidentKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::size_t length = std::strlen(field);
  while (std::getline(status, line))
    if (line.compare(0, length, field) == 0) return std::strtol(line.c_str() + length, nullptr, 10);
  return -1;
}

void BM_SoakSinglePinCommands(benchmark::State& state) {
  ScriptWorld& world = TheScript();
  constexpr int kRound = 10000;
  constexpr int kRounds = 100;
  if (world.shell.Eval("proc soak_round {n} { for {set i 0} {$i < $n} {incr i} { "
                       "annotate_pin_frequency -pin_name u_io/tx -pin_freq {10 MHz} } }") != TCL_OK) {
    state.SkipWithError(world.shell.ResultText().c_str());
    return;
  }
  CountHeap(false);
  for (auto _ : state) {
    state.PauseTiming();
    AcmdManager::GetInstance().ClearUndoHistory();
    TheWorld().Hook().LoadSampleDesign();
    TheWorld().app->ClearHistory();
    state.ResumeTiming();
    double firstRoundMb = 0;
    for (int round = 0; round < kRounds; ++round) {
      if (world.shell.Eval("soak_round " + std::to_string(kRound)) != TCL_OK) {
        state.SkipWithError(world.shell.ResultText().c_str());
        break;
      }
      if (round == 0) firstRoundMb = ResidentKb("VmHWM:") / 1024.0;
    }
    state.counters["peak_rss_after_10k_MB"] = firstRoundMb;
    state.counters["peak_rss_after_1M_MB"] = ResidentKb("VmHWM:") / 1024.0;
    state.counters["history_lines"] = static_cast<double>(TheWorld().app->GetHistory().size());
  }
  CountHeap(true);
  state.SetItemsProcessed(state.iterations() * kRound * kRounds);
}

// The peer: OpenSTA's per-port activity command in the same kind of loop, on a one-buffer
// design, timed inside its own Tcl (process start and design load excluded). Skipped, saying
// so, where the Debian package is not installed.
const char* kPeerLibrary = R"(library (bench) {
  delay_model : table_lookup;
  time_unit : "1ns"; voltage_unit : "1V"; current_unit : "1mA"; capacitive_load_unit (1,pf);
  input_threshold_pct_rise : 50; input_threshold_pct_fall : 50;
  output_threshold_pct_rise : 50; output_threshold_pct_fall : 50;
  slew_lower_threshold_pct_rise : 20; slew_upper_threshold_pct_rise : 80;
  slew_lower_threshold_pct_fall : 20; slew_upper_threshold_pct_fall : 80;
  cell (BUF) {
    area : 1;
    pin (A) { direction : input; capacitance : 0.01; }
    pin (Z) { direction : output; function : "A"; }
  }
}
)";
const char* kPeerNetlist = "module top (in1, out);\n  input in1;\n  output out;\n  BUF u1 (.A(in1), .Z(out));\nendmodule\n";

bool PeerInstalled() { return std::system("command -v sta >/dev/null 2>&1") == 0; }

// Microseconds per command of `command` in a proc loop run by the peer, or a negative number.
double PeerMicrosPerCommand(const std::string& command) {
  const std::string dir = "/tmp/bench_pins_peer";
  std::system(("mkdir -p " + dir).c_str());
  std::ofstream(dir + "/bench.lib") << kPeerLibrary;
  std::ofstream(dir + "/bench.v") << kPeerNetlist;
  std::ofstream(dir + "/bench.tcl")
      << "read_liberty " << dir << "/bench.lib\nread_verilog " << dir << "/bench.v\nlink_design top\n"
      << "set p [get_ports in1]\n"
      << "proc trivial_proc {args} {return}\n"
      << "proc bench_loop {n p} { for {set i 0} {$i < $n} {incr i} { " << command << " } }\n"
      << "bench_loop 10 $p\n"
      << "set t [lindex [time {bench_loop " << kProcCommands << " $p} 1] 0]\n"
      << "puts \"BENCH_US [expr {double($t) / " << kProcCommands << "}]\"\nexit\n";
  FILE* out = popen(("cd " + dir + " && sta -no_init -no_splash " + dir + "/bench.tcl 2>&1").c_str(), "r");
  if (out == nullptr) return -1;
  char line[512];
  double micros = -1;
  while (std::fgets(line, sizeof line, out) != nullptr)
    if (std::strncmp(line, "BENCH_US ", 9) == 0) micros = std::strtod(line + 9, nullptr);
  pclose(out);
  return micros;
}

void RunPeer(benchmark::State& state, const std::string& command) {
  if (!PeerInstalled()) {
    state.SkipWithError("peer not measured: OpenSTA is not installed (Debian package opensta)");
    return;
  }
  for (auto _ : state) {
    const double micros = PeerMicrosPerCommand(command);
    if (micros < 0) {
      state.SkipWithError("peer not measured: OpenSTA did not run the loop");
      return;
    }
    state.SetIterationTime(micros * kProcCommands * 1e-6);
    state.counters["us_per_cmd"] = micros;
  }
  state.SetItemsProcessed(state.iterations() * kProcCommands);
}

void BM_PeerSetPowerActivity(benchmark::State& state) {
  RunPeer(state, "set_power_activity -input_ports $p -activity 0.1");
}
void BM_PeerTrivial(benchmark::State& state) { RunPeer(state, "trivial_proc -input_ports $p -activity 0.1"); }

}  // namespace

BENCHMARK(BM_AnnotateCommand)->Unit(benchmark::kMillisecond)->Iterations(MillionPinIterations());
BENCHMARK(BM_AnnotateUnrecorded)->Unit(benchmark::kMillisecond)->Iterations(MillionPinIterations());
BENCHMARK(BM_AnnotateFloor)->Unit(benchmark::kMillisecond)->Iterations(MillionPinIterations());
BENCHMARK(BM_AnnotateWordsFloor)->Unit(benchmark::kMillisecond)->Iterations(MillionPinIterations());
BENCHMARK(BM_AddPinsCommand)->Unit(benchmark::kMillisecond)->Iterations(MillionPinIterations());
BENCHMARK(BM_AddPinsUnrecorded)->Unit(benchmark::kMillisecond)->Iterations(MillionPinIterations());
BENCHMARK(BM_AddPinsFloor)->Unit(benchmark::kMillisecond)->Iterations(MillionPinIterations());
BENCHMARK(BM_AddPinsWordsFloor)->Unit(benchmark::kMillisecond)->Iterations(MillionPinIterations());
BENCHMARK(BM_ScriptSinglePinAnnotate)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ScriptTrivialCommand)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ProcAnnotate)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ProcAnnotateTrivial)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ProcEnableRate)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ProcEnableRateTrivial)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ProcGetFrequency)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ProcGetFrequencyTrivial)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SoakSinglePinCommands)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PeerSetPowerActivity)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_PeerTrivial)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

BENCHMARK_MAIN();
