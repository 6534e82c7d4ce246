// An engine whose design, preference and thermal interfaces pass every call on to a reference
// engine, so that a test can make one method answer what the case needs (a battery life of
// 12.3456 hours, a list of cases with only "typical") by overriding it, and keep the engine's
// behaviour everywhere else. The other interfaces are the reference engine's own.
#pragma once

#include "engine/power.h"

class EngineDouble : public IPowerDesign, public IPowerPreferences, public IPowerThermal {
 public:
  explicit EngineDouble(IPowerDesign* real) : m_real(real) {
    m_real->AddRef();
    m_design = real;
    real->QueryInterface(IID_IPowerPreferences, reinterpret_cast<void**>(&m_preferences));
    real->QueryInterface(IID_IPowerThermal, reinterpret_cast<void**>(&m_thermal));
  }
  EngineDouble(const EngineDouble&) = delete;
  EngineDouble& operator=(const EngineDouble&) = delete;
  virtual ~EngineDouble() {
    m_thermal->Release();
    m_preferences->Release();
    m_real->Release();
  }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IPowerDesign) {
      *ppv = static_cast<IPowerDesign*>(this);
    } else if (riid == IID_IPowerPreferences) {
      *ppv = static_cast<IPowerPreferences*>(this);
    } else if (riid == IID_IPowerThermal) {
      *ppv = static_cast<IPowerThermal*>(this);
    } else {
      return m_real->QueryInterface(riid, ppv);
    }
    AddRef();
    return S_OK;
  }
  // The test owns the double; references only count.
  ULONG AddRef() override { return ++m_references; }
  ULONG Release() override { return --m_references; }

  // IPowerDesign
  HRESULT SaveDesignData(VfilStream* stream) override { return m_design->SaveDesignData(stream); }
  HRESULT LoadDesignData(VfilStream* stream, int resetPreferences) override { return m_design->LoadDesignData(stream, resetPreferences); }
  HRESULT SavePreferenceData(VfilStream* stream) override { return m_design->SavePreferenceData(stream); }
  HRESULT LoadPreferenceData(VfilStream* stream) override { return m_design->LoadPreferenceData(stream); }
  HRESULT GenerateReport(PowerReportHandle handle) override { return m_design->GenerateReport(handle); }
  HRESULT GenerateHistoryReport(PowerReportHandle handle) override { return m_design->GenerateHistoryReport(handle); }
  HRESULT SetOption(const char* name, const char* value) override { return m_design->SetOption(name, value); }
  HRESULT ResetDesignSequence() override { return m_design->ResetDesignSequence(); }
  HRESULT AddDesignSequenceStep(const char* mode, double duration) override { return m_design->AddDesignSequenceStep(mode, duration); }
  HRESULT GenerateSequenceReport(PowerReportHandle handle) override { return m_design->GenerateSequenceReport(handle); }
  HRESULT BeginDesignSequence() override { return m_design->BeginDesignSequence(); }
  HRESULT NextDesignSequenceStep(char** mode, double* duration) override { return m_design->NextDesignSequenceStep(mode, duration); }
  HRESULT ResetScenarioSteps(const char* scenario) override { return m_design->ResetScenarioSteps(scenario); }
  HRESULT AddScenarioStep(const char* mode, double duration) override { return m_design->AddScenarioStep(mode, duration); }
  HRESULT FinishSequenceSteps(const char* scenario) override { return m_design->FinishSequenceSteps(scenario); }
  HRESULT GenerateScenarioReport(const char* scenario, PowerReportHandle handle) override { return m_design->GenerateScenarioReport(scenario, handle); }
  HRESULT BeginScenarioSteps(const char* scenario) override { return m_design->BeginScenarioSteps(scenario); }
  HRESULT NextScenarioStep(char** mode, double* duration) override { return m_design->NextScenarioStep(mode, duration); }
  HRESULT IsScenarioValid(const char* scenario, int* valid) override { return m_design->IsScenarioValid(scenario, valid); }
  HRESULT CreateScenario(const char* name, const char* description) override { return m_design->CreateScenario(name, description); }
  HRESULT RemoveScenario(const char* name) override { return m_design->RemoveScenario(name); }
  HRESULT EditScenario(const char* newName, const char* oldName, const char* description) override { return m_design->EditScenario(newName, oldName, description); }
  HRESULT CreateCustomMode(const char* name, const char* baseMode, const char* description) override { return m_design->CreateCustomMode(name, baseMode, description); }
  HRESULT BeginBaseModes() override { return m_design->BeginBaseModes(); }
  HRESULT NextBaseMode(char** mode) override { return m_design->NextBaseMode(mode); }
  HRESULT RemoveCustomMode(const char* name) override { return m_design->RemoveCustomMode(name); }
  HRESULT EditCustomMode(const char* newName, const char* oldName, const char* description) override { return m_design->EditCustomMode(newName, oldName, description); }
  HRESULT IsModeActive(const char* mode, int* active) override { return m_design->IsModeActive(mode, active); }
  HRESULT IsModePredefined(const char* mode, int* predefined) override { return m_design->IsModePredefined(mode, predefined); }
  HRESULT GetBatteryLife(double* hours) override { return m_design->GetBatteryLife(hours); }
  HRESULT GetDesignTemperatureOpRange(double* best, double* typical, double* worst) override { return m_design->GetDesignTemperatureOpRange(best, typical, worst); }
  HRESULT SetDesignTemperatureOpRange(double best, double typical, double worst, const char* thermalMode) override { return m_design->SetDesignTemperatureOpRange(best, typical, worst, thermalMode); }
  HRESULT GetModeTemperatureOpRange(const char* mode, double* best, double* typical, double* worst) override { return m_design->GetModeTemperatureOpRange(mode, best, typical, worst); }
  HRESULT SetModeTemperatureOpRange(const char* mode, double best, double typical, double worst, const char* thermalMode) override { return m_design->SetModeTemperatureOpRange(mode, best, typical, worst, thermalMode); }
  HRESULT GetTemperatureLimits(double* minimum, double* maximum) override { return m_design->GetTemperatureLimits(minimum, maximum); }
  HRESULT GetDesignVoltageOpRange(const char* rail, double* best, double* typical, double* worst) override { return m_design->GetDesignVoltageOpRange(rail, best, typical, worst); }
  HRESULT SetDesignVoltageOpRange(const char* rail, double best, double typical, double worst) override { return m_design->SetDesignVoltageOpRange(rail, best, typical, worst); }
  HRESULT GetModeVoltageOpRange(const char* mode, const char* rail, double* best, double* typical, double* worst) override { return m_design->GetModeVoltageOpRange(mode, rail, best, typical, worst); }
  HRESULT SetModeVoltageOpRange(const char* mode, const char* rail, double best, double typical, double worst) override { return m_design->SetModeVoltageOpRange(mode, rail, best, typical, worst); }
  HRESULT IsModeVoltageOpRangeReadOnly(const char* mode, const char* rail, int* readOnly) override { return m_design->IsModeVoltageOpRangeReadOnly(mode, rail, readOnly); }
  HRESULT GetVoltageLimits(const char* rail, double* minimum, double* maximum) override { return m_design->GetVoltageLimits(rail, minimum, maximum); }
  HRESULT GetVoltageOpCondUse(const char* rail, char** use) override { return m_design->GetVoltageOpCondUse(rail, use); }
  HRESULT SetVoltageOpCondUse(const char* rail, const char* use) override { return m_design->SetVoltageOpCondUse(rail, use); }
  HRESULT GetDefaultTemperatureOpRangeName(char** name) override { return m_design->GetDefaultTemperatureOpRangeName(name); }
  HRESULT GetDefaultTemperatureOpRange(double* best, double* typical, double* worst) override { return m_design->GetDefaultTemperatureOpRange(best, typical, worst); }
  HRESULT GetDefaultVoltageOpRangeName(char** name) override { return m_design->GetDefaultVoltageOpRangeName(name); }
  HRESULT GetDefaultVoltageOpRange(const char* rail, double* best, double* typical, double* worst) override { return m_design->GetDefaultVoltageOpRange(rail, best, typical, worst); }
  // IPowerPreferences
  HRESULT SetLongPreference(tagPowerLongPreferenceType id, long value, int unit) override { return m_preferences->SetLongPreference(id, value, unit); }
  HRESULT GetLongPreference(tagPowerLongPreferenceType id, long* value, int* unit) override { return m_preferences->GetLongPreference(id, value, unit); }
  HRESULT SetDoublePreference(tagPowerDoublePreferenceType id, double value, int flag) override { return m_preferences->SetDoublePreference(id, value, flag); }
  HRESULT GetDoublePreference(tagPowerDoublePreferenceType id, double* value, int* flag) override { return m_preferences->GetDoublePreference(id, value, flag); }
  HRESULT SetBoolPreference(tagPowerBoolPreferenceType id, int value) override { return m_preferences->SetBoolPreference(id, value); }
  HRESULT GetBoolPreference(tagPowerBoolPreferenceType id, int* value) override { return m_preferences->GetBoolPreference(id, value); }
  HRESULT BeginListChoices(tagPowerListPreferenceType id) override { return m_preferences->BeginListChoices(id); }
  HRESULT NextListChoice(char** choice) override { return m_preferences->NextListChoice(choice); }
  HRESULT SetListPreference(tagPowerListPreferenceType id, const char* value) override { return m_preferences->SetListPreference(id, value); }
  HRESULT GetListPreference(tagPowerListPreferenceType id, char** value) override { return m_preferences->GetListPreference(id, value); }
  // IPowerThermal
  HRESULT BeginCoolingStyles() override { return m_thermal->BeginCoolingStyles(); }
  HRESULT NextCoolingStyle(char** label) override { return m_thermal->NextCoolingStyle(label); }
  HRESULT SetCoolingStyle(const char* label) override { return m_thermal->SetCoolingStyle(label); }
  HRESULT GetCoolingStyle(char** label) override { return m_thermal->GetCoolingStyle(label); }
  HRESULT GetTetaJA(double* tetaJA) override { return m_thermal->GetTetaJA(tetaJA); }
  HRESULT SetCustomTetaJA(double tetaJA) override { return m_thermal->SetCustomTetaJA(tetaJA); }
  HRESULT GetTemperatureSourceLabel(char** label) override { return m_thermal->GetTemperatureSourceLabel(label); }
  HRESULT GetTemperatures(const char* profile, double* ambient, double* junction, int* status, char** note) override { return m_thermal->GetTemperatures(profile, ambient, junction, status, note); }

 protected:
  IPowerDesign* m_real;
  IPowerDesign* m_design;
  IPowerPreferences* m_preferences = nullptr;
  IPowerThermal* m_thermal = nullptr;
  ULONG m_references = 0;
};
