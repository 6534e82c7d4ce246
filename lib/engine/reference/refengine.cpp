#include "refengine.h"

#include <algorithm>
#include <array>

#include "host/sys.h"
#include "host/vfil.h"
#include "refdocuments.h"
#include "refengine_hook.h"
#include "refengine_impl.h"

namespace refengine {

HRESULT RefNotYetAvailable(const char* method) {
  SysDebugPrintf("reference engine: %s is not available yet", method);
  return E_FAIL;
}

HRESULT PutText(const std::string& text, char** out) {
  if (out == nullptr) return E_POINTER;
  char* copy = HostHeapStrdup(text.c_str());
  if (copy == nullptr) return E_OUTOFMEMORY;
  *out = copy;
  return S_OK;
}

std::optional<HRESULT> CallLog::Enter(std::string_view method) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto count = counts_.find(method);
  if (count == counts_.end()) count = counts_.emplace(std::string(method), 0).first;
  ++count->second;
  if (injections_.empty()) return std::nullopt;
  auto injection = injections_.find(method);
  if (injection == injections_.end()) return std::nullopt;
  HRESULT code = injection->second.code;
  if (--injection->second.remaining <= 0) injections_.erase(injection);
  return code;
}

void CallLog::Inject(std::string_view method, HRESULT code, int calls) {
  std::lock_guard<std::mutex> lock(mutex_);
  injections_[std::string(method)] = Injection{code, calls};
}

void CallLog::ClearInjections() {
  std::lock_guard<std::mutex> lock(mutex_);
  injections_.clear();
}

long CallLog::Count(std::string_view method) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto count = counts_.find(method);
  return count == counts_.end() ? 0 : count->second;
}

void CallLog::ResetCounts() {
  std::lock_guard<std::mutex> lock(mutex_);
  counts_.clear();
}

std::string ReadAll(VfilStream* stream) {
  std::string text;
  char buffer[65536];
  for (;;) {
    std::size_t n = VfilStreamRead(stream, buffer, sizeof buffer);
    if (n == 0) break;
    text.append(buffer, n);
  }
  return text;
}

HRESULT WriteAll(VfilStream* stream, const std::string& text) {
  if (stream == nullptr) return E_POINTER;
  return VfilStreamWrite(stream, text.data(), text.size()) ? S_OK : E_FAIL;
}

RefEngine::RefEngine() : base_(SampleDesign()), design_(base_) {}

HRESULT RefEngine::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IUnknown || riid == IID_IPowerDesign) {
    *ppv = static_cast<IPowerDesign*>(this);
  } else if (riid == IID_IPowerDomains) {
    *ppv = static_cast<IPowerDomains*>(this);
  } else if (riid == IID_IPowerPreferences) {
    *ppv = static_cast<IPowerPreferences*>(this);
  } else if (riid == IID_IPowerPinActivity) {
    *ppv = static_cast<IPowerPinActivity*>(this);
  } else if (riid == IID_IPowerThermal) {
    *ppv = static_cast<IPowerThermal*>(this);
  } else if (riid == IID_IPowerAuxiliaryA) {
    *ppv = static_cast<IPowerAuxiliaryA*>(this);
  } else if (riid == IID_IPowerAuxiliaryB) {
    *ppv = static_cast<IPowerAuxiliaryB*>(this);
  } else if (riid == IID_IPowerAuxiliaryC) {
    *ppv = static_cast<IPowerAuxiliaryC*>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG RefEngine::AddRef() { return ++refs_; }

ULONG RefEngine::Release() {
  ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

void RefEngine::LoadSampleDesign() { LoadDesign(SampleDesign()); }

void RefEngine::LoadDesign(Design design) {
  base_ = design;
  design_ = std::move(design);
  ResetWalks();
}

std::size_t RefEngine::PinStorageBytes() const {
  // The own design usually shares the pin names with the current one; its membership is its own.
  return design_.PinStorageBytes() +
         (base_.pins.SharesNamesWith(design_.pins) ? base_.pins.RecordBytes() : base_.PinStorageBytes());
}

void RefEngine::ResetWalks() {
  listChoices_.Reset();
  baseModes_.Reset();
  domains_.Reset();
  scenarioSteps_.Reset();
  designSteps_.Reset();
  rewrite_.reset();
}

HRESULT RefEngine::Pending(const char* method) {
  if (auto injected = Enter(method)) return *injected;
  return RefNotYetAvailable(method);
}

RefGlitchMap::RefGlitchMap(RefEngine* engine) : engine_(engine) { engine_->AddRef(); }

RefGlitchMap::~RefGlitchMap() { engine_->Release(); }

HRESULT RefGlitchMap::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (riid != IID_IUnknown && riid != IID_IGlitchMap) return E_NOINTERFACE;
  *ppv = static_cast<IGlitchMap*>(this);
  AddRef();
  return S_OK;
}

ULONG RefGlitchMap::AddRef() { return ++refs_; }

ULONG RefGlitchMap::Release() {
  ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT RefGlitchMap::Pending(const char* method) {
  if (auto injected = engine_->Enter(method)) return *injected;
  return RefNotYetAvailable(method);
}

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

}  // namespace

}  // namespace refengine

using refengine::RefEngine;
using refengine::RefGlitchMap;

IPowerDesign* RefEngineCreate() { return static_cast<IPowerDesign*>(new RefEngine()); }

IGlitchMap* RefEngineCreateGlitchMap(IPowerDesign* root) {
  auto* engine = dynamic_cast<RefEngine*>(root);
  if (engine == nullptr) return nullptr;
  return new RefGlitchMap(engine);
}

bool RefEngineLoadDesignFile(IPowerDesign* root, const char* path, std::string& error) {
  auto* engine = dynamic_cast<RefEngine*>(root);
  if (engine == nullptr) {
    error = "not a reference engine";
    return false;
  }
  if (path == nullptr || *path == '\0') {
    error = "no design file given";
    return false;
  }
  refengine::Design design;
  if (!refengine::LoadDesignFile(path, design, error)) return false;
  engine->LoadDesign(std::move(design));
  return true;
}

RefEngineHook::RefEngineHook(IUnknown* object) {
  if (object == nullptr) return;
  if (auto* engine = dynamic_cast<RefEngine*>(object)) {
    engine_ = engine;
  } else if (auto* map = dynamic_cast<RefGlitchMap*>(object)) {
    engine_ = map->Engine();
  }
}

void RefEngineHook::LoadSampleDesign() {
  if (engine_ != nullptr) engine_->LoadSampleDesign();
}

bool RefEngineHook::InjectResult(std::string_view method, HRESULT code, int calls) {
  if (engine_ == nullptr || calls < 1 || !IsMethodName(method)) return false;
  engine_->Log().Inject(method, code, calls);
  return true;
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

bool RefEngineHook::LoadDesignFile(const std::string& path, std::string& error) {
  if (engine_ == nullptr) {
    error = "not a reference engine";
    return false;
  }
  return RefEngineLoadDesignFile(engine_, path.c_str(), error);
}

bool RefEngineHook::AddScenario(std::string_view name, const std::vector<std::pair<std::string, double>>& steps,
                                std::string_view description) {
  if (engine_ == nullptr || name.empty() || engine_->State().FindScenario(name) != nullptr) return false;
  refengine::Scenario scenario{std::string(name), std::string(description), {}};
  for (const auto& [mode, duration] : steps) scenario.steps.push_back(refengine::SequenceStep{mode, duration});
  engine_->State().scenarios.push_back(std::move(scenario));
  engine_->State().FixPreferenceReferences();
  return true;
}

std::size_t RefEngineHook::PinStorageBytes() const {
  if (engine_ == nullptr) return 0;
  return engine_->PinStorageBytes();
}

refengine::Design& RefEngineHook::Design() {
  // An invalid hook hands out a scratch state rather than a null reference.
  static refengine::Design scratch;
  return engine_ == nullptr ? scratch : engine_->State();
}

bool RefEngineHook::IsMethodName(std::string_view method) {
  return std::find(refengine::kMethodNames.begin(), refengine::kMethodNames.end(), method) !=
         refengine::kMethodNames.end();
}
