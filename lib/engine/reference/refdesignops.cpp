// IPowerDesign of the reference engine.
#include "refengine_impl.h"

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

// Still to be written: everything below answers through Pending.
HRESULT RefEngine::SaveDesignData(VfilStream* stream) { return Pending(__func__); }
HRESULT RefEngine::LoadDesignData(VfilStream* stream, int resetPreferences) { return Pending(__func__); }
HRESULT RefEngine::SavePreferenceData(VfilStream* stream) { return Pending(__func__); }
HRESULT RefEngine::LoadPreferenceData(VfilStream* stream) { return Pending(__func__); }
HRESULT RefEngine::GenerateReport(PowerReportHandle handle) { return Pending(__func__); }
HRESULT RefEngine::GenerateHistoryReport(PowerReportHandle handle) { return Pending(__func__); }
HRESULT RefEngine::SetOption(const char* name, const char* value) { return Pending(__func__); }
HRESULT RefEngine::ResetDesignSequence() { return Pending(__func__); }
HRESULT RefEngine::AddDesignSequenceStep(const char* mode, double duration) { return Pending(__func__); }
HRESULT RefEngine::GenerateSequenceReport(PowerReportHandle handle) { return Pending(__func__); }
HRESULT RefEngine::BeginDesignSequence() { return Pending(__func__); }
HRESULT RefEngine::NextDesignSequenceStep(char** mode, double* duration) { return Pending(__func__); }
HRESULT RefEngine::ResetScenarioSteps(const char* scenario) { return Pending(__func__); }
HRESULT RefEngine::AddScenarioStep(const char* mode, double duration) { return Pending(__func__); }
HRESULT RefEngine::FinishSequenceSteps(const char* scenario) { return Pending(__func__); }
HRESULT RefEngine::GenerateScenarioReport(const char* scenario, PowerReportHandle handle) { return Pending(__func__); }
HRESULT RefEngine::BeginScenarioSteps(const char* scenario) { return Pending(__func__); }
HRESULT RefEngine::NextScenarioStep(char** mode, double* duration) { return Pending(__func__); }
HRESULT RefEngine::IsScenarioValid(const char* scenario, int* valid) { return Pending(__func__); }
HRESULT RefEngine::CreateScenario(const char* name, const char* description) { return Pending(__func__); }
HRESULT RefEngine::RemoveScenario(const char* name) { return Pending(__func__); }
HRESULT RefEngine::EditScenario(const char* newName, const char* oldName, const char* description) { return Pending(__func__); }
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
