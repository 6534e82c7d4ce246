// IPowerDesign of the reference engine.
#include <algorithm>
#include <cmath>

#include "host/sys.h"
#include "host/vfil.h"
#include "refdocuments.h"
#include "refengine.h"

namespace refengine {

HRESULT RefEngine::BeginBaseModes() {
  if (auto injected = Enter(__func__)) return *injected;
  // A custom mode copies a predefined mode, so the chain of copies is never longer than one.
  std::vector<std::string> names;
  for (const Mode& mode : design_.modes) {
    if (mode.predefined) names.push_back(mode.name);
  }
  return baseModes_.Start(std::move(names)) ? S_OK : E_FAIL;
}

HRESULT RefEngine::NextBaseMode(char** mode) {
  if (auto injected = Enter(__func__)) return *injected;
  if (mode == nullptr) return E_POINTER;
  const std::string* next = baseModes_.Peek();
  if (next == nullptr) return E_FAIL;
  HRESULT hr = PutText(*next, mode);
  if (hr == S_OK) baseModes_.Advance();
  return hr;
}

HRESULT RefEngine::IsModeActive(const char* mode, int* active) {
  if (auto injected = Enter(__func__)) return *injected;
  if (mode == nullptr || active == nullptr) return E_POINTER;
  const Mode* found = design_.FindMode(mode);
  if (found == nullptr) return E_FAIL;
  *active = found->active ? 1 : 0;
  return S_OK;
}

HRESULT RefEngine::IsModePredefined(const char* mode, int* predefined) {
  if (auto injected = Enter(__func__)) return *injected;
  if (mode == nullptr || predefined == nullptr) return E_POINTER;
  const Mode* found = design_.FindMode(mode);
  if (found == nullptr) return E_FAIL;
  *predefined = found->predefined ? 1 : 0;
  return S_OK;
}

// Persistence: every document is parsed into a new value first and swapped in only when the
// whole document was valid, so a refused document leaves the state as it was.
HRESULT RefEngine::SaveDesignData(VfilStream* stream) {
  if (auto injected = Enter(__func__)) return *injected;
  if (stream == nullptr) return E_POINTER;
  return WriteDocument(stream, WriteDesignDocument(design_), "design data");
}

HRESULT RefEngine::LoadDesignData(VfilStream* stream, int resetPreferences) {
  if (auto injected = Enter(__func__)) return *injected;
  Design next;
  if (stream == nullptr) {
    next = base_;
  } else {
    std::string error;
    if (!ReadDesignDocument(ReadAll(stream), VfilStreamGetName(stream), next, error)) {
      SysDebugPrintf("reference engine: design data refused: %s", error.c_str());
      VfilStreamSetError(stream, error);
      return E_FAIL;
    }
    next.pins.ShareNamesIfEqual(base_.pins);
  }
  // The preferences and the activity map have documents of their own; the subset choice belongs
  // to the session.
  next.preferences = resetPreferences != 0 ? base_.preferences : design_.preferences;
  next.gmap = design_.gmap;
  next.pinSubset = design_.pinSubset;
  next.FixPreferenceReferences();
  design_ = std::move(next);
  ResetWalks();
  return S_OK;
}

HRESULT RefEngine::SavePreferenceData(VfilStream* stream) {
  if (auto injected = Enter(__func__)) return *injected;
  if (stream == nullptr) return E_POINTER;
  return WriteDocument(stream, WritePreferenceDocument(design_.preferences), "preference data");
}

HRESULT RefEngine::LoadPreferenceData(VfilStream* stream) {
  if (auto injected = Enter(__func__)) return *injected;
  if (stream == nullptr) return E_POINTER;
  // Preferences the document does not hold take their defaults.
  Preferences next = base_.preferences;
  std::vector<std::string> notes;
  std::string error;
  if (!ReadPreferenceDocument(ReadAll(stream), VfilStreamGetName(stream), design_, next, notes, error)) {
    SysDebugPrintf("reference engine: preference data refused: %s", error.c_str());
    VfilStreamSetError(stream, error);
    return E_FAIL;
  }
  for (const std::string& note : notes) SysDebugPrintf("reference engine: %s", note.c_str());
  design_.preferences = std::move(next);
  design_.FixPreferenceReferences();
  return S_OK;
}

HRESULT RefEngine::SetOption(const char* name, const char* value) {
  if (auto injected = Enter(__func__)) return *injected;
  if (name == nullptr || value == nullptr) return E_POINTER;
  if (std::string_view(name) != "setSubsetType") return E_FAIL;
  if (std::string_view(value) == "pemClockPinsType") {
    design_.pinSubset = pemClockPinsType;
  } else if (std::string_view(value) == "pemDataPinsType") {
    design_.pinSubset = pemDataPinsType;
  } else {
    return E_FAIL;
  }
  return S_OK;
}

bool RefEngine::ProfileNameTaken(std::string_view name) const {
  return design_.FindMode(name) != nullptr || design_.FindScenario(name) != nullptr;
}

HRESULT RefEngine::CheckStep(const char* mode, double duration) const {
  if (mode == nullptr) return E_POINTER;
  if (design_.FindMode(mode) == nullptr || !std::isfinite(duration) || duration < 0 || duration > 100) return E_FAIL;
  return S_OK;
}

namespace {

HRESULT NextStep(Cursor<SequenceStep>& steps, char** mode, double* duration) {
  if (mode == nullptr || duration == nullptr) return E_POINTER;
  const SequenceStep* next = steps.Peek();
  if (next == nullptr) return E_FAIL;
  HRESULT hr = PutText(next->mode, mode);
  if (hr != S_OK) return hr;
  *duration = next->duration;
  steps.Advance();
  return S_OK;
}

}  // namespace

// The design sequence is written step by step; a scenario's steps are collected and replace the
// stored ones only when the rewrite is finished.
HRESULT RefEngine::ResetDesignSequence() {
  if (auto injected = Enter(__func__)) return *injected;
  design_.designSequence.clear();
  return S_OK;
}

HRESULT RefEngine::AddDesignSequenceStep(const char* mode, double duration) {
  if (auto injected = Enter(__func__)) return *injected;
  if (HRESULT hr = CheckStep(mode, duration); hr != S_OK) return hr;
  design_.designSequence.push_back(SequenceStep{mode, duration});
  return S_OK;
}

HRESULT RefEngine::BeginDesignSequence() {
  if (auto injected = Enter(__func__)) return *injected;
  return designSteps_.Start(design_.designSequence) ? S_OK : E_FAIL;
}

HRESULT RefEngine::NextDesignSequenceStep(char** mode, double* duration) {
  if (auto injected = Enter(__func__)) return *injected;
  return NextStep(designSteps_, mode, duration);
}

HRESULT RefEngine::ResetScenarioSteps(const char* scenario) {
  if (auto injected = Enter(__func__)) return *injected;
  if (scenario == nullptr) return E_POINTER;
  if (design_.FindScenario(scenario) == nullptr) return E_FAIL;
  rewrite_ = StepRewrite{scenario, {}};
  return S_OK;
}

HRESULT RefEngine::AddScenarioStep(const char* mode, double duration) {
  if (auto injected = Enter(__func__)) return *injected;
  if (HRESULT hr = CheckStep(mode, duration); hr != S_OK) return hr;
  if (!rewrite_) return E_FAIL;
  rewrite_->steps.push_back(SequenceStep{mode, duration});
  return S_OK;
}

HRESULT RefEngine::FinishSequenceSteps(const char* scenario) {
  if (auto injected = Enter(__func__)) return *injected;
  if (scenario == nullptr) return E_POINTER;
  if (*scenario == '\0') return S_OK;  // the design sequence: already written
  if (!rewrite_ || rewrite_->scenario != scenario) return E_FAIL;
  Scenario* target = design_.FindScenario(scenario);
  if (target != nullptr) target->steps = std::move(rewrite_->steps);
  rewrite_.reset();
  return target != nullptr ? S_OK : E_FAIL;
}

HRESULT RefEngine::BeginScenarioSteps(const char* scenario) {
  if (auto injected = Enter(__func__)) return *injected;
  if (scenario == nullptr) return E_POINTER;
  const Scenario* found = design_.FindScenario(scenario);
  if (found == nullptr) {
    scenarioSteps_.Reset();
    return E_FAIL;
  }
  return scenarioSteps_.Start(found->steps) ? S_OK : E_FAIL;
}

HRESULT RefEngine::NextScenarioStep(char** mode, double* duration) {
  if (auto injected = Enter(__func__)) return *injected;
  return NextStep(scenarioSteps_, mode, duration);
}

HRESULT RefEngine::IsScenarioValid(const char* scenario, int* valid) {
  if (auto injected = Enter(__func__)) return *injected;
  if (scenario == nullptr || valid == nullptr) return E_POINTER;
  const Scenario* found = design_.FindScenario(scenario);
  if (found == nullptr) return E_FAIL;
  // Usable: at least one step, every step an existing mode with a share from 0 to 100, the
  // shares adding up to 100 (within rounding).
  bool usable = !found->steps.empty();
  double total = 0;
  for (const SequenceStep& step : found->steps) {
    usable = usable && design_.FindMode(step.mode) != nullptr && step.duration >= 0 && step.duration <= 100;
    total += step.duration;
  }
  *valid = usable && std::fabs(total - 100) <= 1e-9 ? 1 : 0;
  return S_OK;
}

HRESULT RefEngine::CreateScenario(const char* name, const char* description) {
  if (auto injected = Enter(__func__)) return *injected;
  if (name == nullptr) return E_POINTER;
  if (!IsUsableName(name) || ProfileNameTaken(name)) return E_FAIL;
  design_.scenarios.push_back(Scenario{name, description != nullptr ? description : "", {}});
  design_.FixPreferenceReferences();
  return S_OK;
}

HRESULT RefEngine::RemoveScenario(const char* name) {
  if (auto injected = Enter(__func__)) return *injected;
  if (name == nullptr) return E_POINTER;
  auto& scenarios = design_.scenarios;
  auto found = std::find_if(scenarios.begin(), scenarios.end(), [name](const Scenario& s) { return s.name == name; });
  if (found == scenarios.end()) return E_FAIL;
  // The analysis does not move on to another scenario behind the user's back: it returns to the
  // current mode.
  ListPreference& current = design_.preferences.lists[pemListScenario];
  if (current.current == name) {
    design_.preferences.bools[pemBoolUseScenario] = 0;
    current.current.clear();
  }
  if (rewrite_ && rewrite_->scenario == name) rewrite_.reset();
  scenarios.erase(found);
  design_.FixPreferenceReferences();
  return S_OK;
}

HRESULT RefEngine::EditScenario(const char* newName, const char* oldName, const char* description) {
  if (auto injected = Enter(__func__)) return *injected;
  if (newName == nullptr || oldName == nullptr) return E_POINTER;
  Scenario* found = design_.FindScenario(oldName);
  if (found == nullptr || !IsUsableName(newName)) return E_FAIL;
  if (std::string_view(newName) != oldName && ProfileNameTaken(newName)) return E_FAIL;
  ListPreference& current = design_.preferences.lists[pemListScenario];
  if (current.current == oldName) current.current = newName;
  if (rewrite_ && rewrite_->scenario == oldName) rewrite_->scenario = newName;
  found->name = newName;
  found->description = description != nullptr ? description : "";
  return S_OK;
}

// Still to be written: everything below answers through Pending. Removing or renaming a custom
// mode must also update OpCondition::perMode and readOnlyModes, Design::activity and the scenario
// steps: saved design data refuses ranges and activity of modes that do not exist.
HRESULT RefEngine::GenerateReport(PowerReportHandle handle) { return Pending(__func__); }
HRESULT RefEngine::GenerateHistoryReport(PowerReportHandle handle) { return Pending(__func__); }
HRESULT RefEngine::GenerateSequenceReport(PowerReportHandle handle) { return Pending(__func__); }
HRESULT RefEngine::GenerateScenarioReport(const char* scenario, PowerReportHandle handle) { return Pending(__func__); }
HRESULT RefEngine::CreateCustomMode(const char* name, const char* baseMode, const char* description) { return Pending(__func__); }
HRESULT RefEngine::RemoveCustomMode(const char* name) { return Pending(__func__); }
HRESULT RefEngine::EditCustomMode(const char* newName, const char* oldName, const char* description) { return Pending(__func__); }
HRESULT RefEngine::GetBatteryLife(double* hours) { return Pending(__func__); }
HRESULT RefEngine::GetDesignTemperatureOpRange(double* best, double* typical, double* worst) { return Pending(__func__); }
HRESULT RefEngine::SetDesignTemperatureOpRange(double best, double typical, double worst, const char* thermalMode) { return Pending(__func__); }
HRESULT RefEngine::GetModeTemperatureOpRange(const char* mode, double* best, double* typical, double* worst) { return Pending(__func__); }
HRESULT RefEngine::SetModeTemperatureOpRange(const char* mode, double best, double typical, double worst, const char* thermalMode) { return Pending(__func__); }
HRESULT RefEngine::GetTemperatureLimits(double* minimum, double* maximum) { return Pending(__func__); }
HRESULT RefEngine::GetDesignVoltageOpRange(const char* rail, double* best, double* typical, double* worst) { return Pending(__func__); }
HRESULT RefEngine::SetDesignVoltageOpRange(const char* rail, double best, double typical, double worst) { return Pending(__func__); }
HRESULT RefEngine::GetModeVoltageOpRange(const char* mode, const char* rail, double* best, double* typical, double* worst) { return Pending(__func__); }
HRESULT RefEngine::SetModeVoltageOpRange(const char* mode, const char* rail, double best, double typical, double worst) { return Pending(__func__); }
HRESULT RefEngine::IsModeVoltageOpRangeReadOnly(const char* mode, const char* rail, int* readOnly) { return Pending(__func__); }
HRESULT RefEngine::GetVoltageLimits(const char* rail, double* minimum, double* maximum) { return Pending(__func__); }
HRESULT RefEngine::GetVoltageOpCondUse(const char* rail, char** use) { return Pending(__func__); }
HRESULT RefEngine::SetVoltageOpCondUse(const char* rail, const char* use) { return Pending(__func__); }
HRESULT RefEngine::GetDefaultTemperatureOpRangeName(char** name) { return Pending(__func__); }
HRESULT RefEngine::GetDefaultTemperatureOpRange(double* best, double* typical, double* worst) { return Pending(__func__); }
HRESULT RefEngine::GetDefaultVoltageOpRangeName(char** name) { return Pending(__func__); }
HRESULT RefEngine::GetDefaultVoltageOpRange(const char* rail, double* best, double* typical, double* worst) { return Pending(__func__); }

}  // namespace refengine
