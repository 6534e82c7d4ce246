/*
 * Gives tests a way into a reference engine past its interfaces: they inject results, count calls,
 * load or alter the design and read power figures. The constructor finds the engine behind the
 * object it gets, and the other members work on that one pointer. Without an engine they do
 * nothing or give a neutral answer such as false, zero or an empty optional. Members that change
 * pins or hand out the state directly also make the engine forget its computed power, because it
 * can't notice such changes itself.
 */
#include "refengine/refengine_hook.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "refengine.h"
#include "refengine/refengine_api.h"
#include "refglitchmap.h"

namespace {

// Every method of the engine interfaces and of the activity map; no name occurs twice, so a
// method is known by its name alone.
constexpr std::array kMethodNames = {
    // IPowerDesign
    "SaveDesignData", "LoadDesignData", "SavePreferenceData", "LoadPreferenceData", "GenerateReport",
    "GenerateHistoryReport", "SetOption", "ResetDesignSequence", "AddDesignSequenceStep", "GenerateSequenceReport",
    "BeginDesignSequence", "NextDesignSequenceStep", "ResetScenarioSteps", "AddScenarioStep", "FinishSequenceSteps",
    "GenerateScenarioReport", "BeginScenarioSteps", "NextScenarioStep", "IsScenarioValid", "CreateScenario",
    "RemoveScenario", "EditScenario", "CreateCustomMode", "BeginBaseModes", "NextBaseMode", "RemoveCustomMode",
    "EditCustomMode", "IsModeActive", "IsModePredefined", "GetBatteryLife", "GetDesignTemperatureOpRange",
    "SetDesignTemperatureOpRange", "GetModeTemperatureOpRange", "SetModeTemperatureOpRange", "GetTemperatureLimits",
    "GetDesignVoltageOpRange", "SetDesignVoltageOpRange", "GetModeVoltageOpRange", "SetModeVoltageOpRange",
    "IsModeVoltageOpRangeReadOnly", "GetVoltageLimits", "GetVoltageOpCondUse", "SetVoltageOpCondUse",
    "GetDefaultTemperatureOpRangeName", "GetDefaultTemperatureOpRange", "GetDefaultVoltageOpRangeName",
    "GetDefaultVoltageOpRange",
    // IPowerDomains
    "BeginDomains", "NextDomain", "AddPinToDomain", "RemovePinFromDomain", "CreateDomain", "DeleteDomain",
    // IPowerPreferences
    "SetLongPreference", "GetLongPreference", "SetDoublePreference", "GetDoublePreference", "SetBoolPreference",
    "GetBoolPreference", "BeginListChoices", "NextListChoice", "SetListPreference", "GetListPreference",
    // IPowerPinActivity
    "SetDomainActivity", "GetDomainActivity", "SetPinActivity", "AnnotatePinFrequency", "ResetPinActivity",
    "GetPinFrequency", "IsPinAnnotated", "IsPinRated",
    // IPowerThermal
    "BeginCoolingStyles", "NextCoolingStyle", "SetCoolingStyle", "GetCoolingStyle", "GetTetaJA", "SetCustomTetaJA",
    "GetTemperatureSourceLabel", "GetTemperatures",
    // IGlitchMap
    "FinishReport", "SaveData", "LoadData", "GetLastErrorText", "ImportFile", "GeneratePeakReport",
    "GenerateActivityReport", "BeginFiles", "BeginModeFiles", "NextFile", "BeginFileModes", "NextFileMode",
    "AuditFiles", "PrepareImport", "RemoveFile", "SetVcdFile", "GetVcdFile", "SetMode", "GetMode", "RemoveMode",
    "AddMode", "RenameMode", "SetSamplingClock", "GetSamplingClock", "BeginClockDomains", "NextClockDomain",
    "SetClockDomainItem", "SetReportFile", "GetTopLevelName", "SetTopLevelName", "GetLongQueryString",
    "SetPowerThreshold", "GetPowerThreshold", "BeginStringOptionChoices", "NextStringOptionChoice",
    "GetStringOption", "SetStringOption", "SetBoolOption", "GetBoolOption", "GetDoubleOption", "SetDoubleOption",
    "GetLongOption", "SetLongOption", "RunPeakAnalysis",
};

// The match is exact, including case, and takes the bare method name without its interface.
bool IsMethodName(std::string_view method) {
  return std::find(kMethodNames.begin(), kMethodNames.end(), method) != kMethodNames.end();
}

}  // namespace

using refengine::RefEngine;
using refengine::RefGlitchMap;

// The hook keeps a plain pointer and takes no reference, so the engine must outlive it. A map
// leads to its engine, so hooks made from either one share the same state and call log.
RefEngineHook::RefEngineHook(IUnknown* object) {
  if (object == nullptr) return;
  if (auto* engine = dynamic_cast<RefEngine*>(object)) {
    engine_ = engine;
  } else if (auto* map = dynamic_cast<RefGlitchMap*>(object)) {
    engine_ = map->Engine();
  }
  // The log is off by default, and while it is off calls are neither counted nor answered with
  // injected results. Making a hook is therefore enough to start both.
  if (engine_ != nullptr) engine_->Log().SwitchOn(true);
}

void RefEngineHook::LoadSampleDesign() {
  if (engine_ != nullptr) engine_->LoadSampleDesign();
}

bool RefEngineHook::InjectResult(std::string_view method, HRESULT code, int calls) {
  // A name outside the list is refused here because no call would ever pick up its injection, and
  // a misspelt test would go unnoticed.
  if (engine_ == nullptr || calls < 1 || !IsMethodName(method)) return false;
  engine_->Log().Inject(method, code, calls);
  return true;
}

// The views point at string literals, so they stay valid for the whole run.
std::vector<std::string_view> RefEngineHook::MethodNames() {
  return std::vector<std::string_view>(kMethodNames.begin(), kMethodNames.end());
}

void RefEngineHook::ClearInjections() {
  if (engine_ != nullptr) engine_->Log().ClearInjections();
}

long RefEngineHook::CallCount(std::string_view method) const {
  return engine_ == nullptr ? 0 : engine_->Log().Count(method);
}

void RefEngineHook::ResetCallCounts() {
  if (engine_ != nullptr) engine_->Log().ResetCounts();
}

// Switching off also suspends injections, since Enter then returns before it looks for one. Those
// still pending are not used up meanwhile.
void RefEngineHook::CountCalls(bool on) {
  if (engine_ != nullptr) engine_->Log().SwitchOn(on);
}

bool RefEngineHook::LoadDesignFile(const std::string& path, std::string& error) {
  if (engine_ == nullptr) {
    error = "not a reference engine";
    return false;
  }
  // The default netlist options apply, and notes from the load are dropped. An empty path is
  // refused there with an error text.
  return RefEngineLoadDesignFile(engine_, path.c_str(), error);
}

bool RefEngineHook::AddScenario(std::string_view name, const std::vector<std::pair<std::string, double>>& steps,
                                std::string_view description) {
  // The checks come before any change, so a false answer leaves the design as it was. Steps may
  // name unknown modes, and durations may be negative or fail to add up to 100; only infinite and
  // NaN values are turned away.
  if (engine_ == nullptr || name.empty() || engine_->State().FindScenario(name) != nullptr) return false;
  // Unchecked, but savable: a duration that is not a number could not be written.
  for (const auto& step : steps) {
    if (!std::isfinite(step.second)) return false;
  }
  refengine::Scenario scenario{std::string(name), std::string(description), {}};
  for (const auto& [mode, duration] : steps) scenario.steps.push_back(refengine::SequenceStep{mode, duration});
  engine_->State().scenarios.push_back(std::move(scenario));
  // Runs after the scenario is in the list, so that the references are settled against the list
  // that includes it.
  engine_->State().FixPreferenceReferences();
  return true;
}

std::size_t RefEngineHook::PinStorageBytes() const {
  if (engine_ == nullptr) return 0;
  return engine_->PinStorageBytes();
}

bool RefEngineHook::AddPin(std::string_view name) {
  if (engine_ == nullptr || name.empty()) return false;
  refengine::PinTable& pins = engine_->State().pins;
  const std::size_t before = pins.Size();
  pins.Add(name);
  engine_->ForgetPower();
  // The growth of the table decides the answer: a name that leaves its size unchanged gives false.
  // The power sums are forgotten in both cases.
  return pins.Size() != before;
}

// Three answers are kept apart: no value for an unknown pin or an invalid hook, an empty string
// for a pin without a clock domain, and otherwise the domain's name.
std::optional<std::string> RefEngineHook::ClockDomainOf(std::string_view pin) const {
  if (engine_ == nullptr) return std::nullopt;
  const refengine::Design& design = engine_->State();
  std::optional<refengine::PinIndex> index = design.pins.Find(pin);
  if (!index) return std::nullopt;
  const int32_t domain = design.pins.Record(*index).clockDomain;
  // The sign is tested before the cast, as a negative index would turn into a huge unsigned one.
  if (domain < 0 || static_cast<std::size_t>(domain) >= design.domains.size()) return std::string();
  return design.domains[static_cast<std::size_t>(domain)].name;
}

tagPowerSubsetType RefEngineHook::PinSubset() const {
  return engine_ == nullptr ? pemClockPinsType : engine_->State().pinSubset;
}

refengine::Design& RefEngineHook::Design() {
  // An invalid hook hands out a scratch state rather than a null reference.
  static refengine::Design scratch;
  if (engine_ == nullptr) return scratch;
  // The sums are dropped when the reference is handed out, not when something is written through
  // it. After a power query, call Design() again before making further changes instead of using a
  // kept reference.
  engine_->ForgetPower();
  return engine_->State();
}

std::optional<RefEnginePower> RefEngineHook::Power(std::string_view profile) const {
  if (engine_ == nullptr) return std::nullopt;
  const refengine::Design& design = engine_->State();
  // An empty profile stands for the one the design currently analyses.
  const std::string name = profile.empty() ? refengine::CurrentProfile(design) : std::string(profile);
  std::optional<refengine::PowerFigures> figures = engine_->Figures(name);
  if (!figures) return std::nullopt;
  RefEnginePower power;
  // The figures hold one entry per rail in the order of design.rails, so a single index serves all
  // of them and the result keeps that order.
  for (std::size_t r = 0; r < design.rails.size(); ++r) {
    power.rails.push_back({design.rails[r].name, figures->voltage[r], figures->dynamicW[r], figures->staticW[r]});
  }
  power.totalW = figures->TotalW();
  power.ambientC = figures->ambientC;
  power.junctionC = figures->junctionC;
  return power;
}

// Reading it before and after an action shows how many walks the action caused, which tells a test
// whether the sums were reused.
long RefEngineHook::PowerWalks() const { return engine_ == nullptr ? 0 : engine_->PowerWalks(); }
