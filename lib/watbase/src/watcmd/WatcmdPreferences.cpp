#include "engine/glitchmap.h"
#include "engine/power.h"
#include "host/halv.h"
#include "host/vfil.h"
#include "watbase/WatbaseUtl.h"
#include "watbase/WatcmdPreferences.h"
#include "watbase/watevents.h"
#include "watbase/watmodel.h"

WatcmdChangePreferences::WatcmdChangePreferences() {
  m_prefParams = new WatparamPreferenceParams();
  m_prefParams->CreateParams(this, true);
}

WatcmdChangePreferences::~WatcmdChangePreferences() {
  delete m_prefParams;
  m_prefParams = nullptr;
}

void WatcmdChangePreferences::SetOption(const std::string& value, tagPowerListPreferenceType id) {
  if (WatparamNGPEEnum* param = m_prefParams->GetPrefParam(id)) param->SetValue(value);
}

void WatcmdChangePreferences::SetToggleRate(bool value) {
  if (WatparamNGPEBool* toggle = m_prefParams->GetToggleParam()) toggle->SetValue(value);
}

bool WatcmdChangePreferences::ChangedPref(tagPowerListPreferenceType id) {
  WatparamNGPEEnum* param = m_prefParams->GetPrefParam(id);
  return param != nullptr && param->DidChange();
}

AcmdEnum::Result WatcmdChangePreferences::execDo() {
  // The values reached the engine in the pre-commands; this only tells the views.
  if (ChangedPref(pemListOperatingMode))
    WateventPublisher::GetInstance().SignalProfileChanged(WatbaseGetCurrentProfile());
  bool changed = false;
  for (WatparamNGPEEnum* param : m_prefParams->GetListParams()) {
    if (param->GetPreferenceId() == pemListOperatingMode) continue;
    if (param->DidChange()) {
      changed = true;
      break;
    }
  }
  if (!changed && m_prefParams->GetToggleParam() != nullptr) changed = m_prefParams->GetToggleParam()->DidChange();
  if (changed) WateventPublisher::GetInstance().SignalChangedPreferences();
  return AcmdEnum::eSuccess;
}

WatcmdSetCurrentMode::WatcmdSetCurrentMode() : m_mode(this, "mode", true) { AddGUIParam(&m_mode); }

void WatcmdSetCurrentMode::SetMode(const std::string& mode) { m_mode.SetValue(mode); }

AcmdEnum::Result WatcmdSetCurrentMode::execDo() {
  if (m_mode.DidChange()) WateventPublisher::GetInstance().SignalModeChanged(m_mode.GetValue());
  return AcmdEnum::eSuccess;
}

namespace {

// Replaces the design's block of the stream's name by the stream's contents.
HRESULT ReplaceBlock(IHalvernDesign* design, VfilStream* stream) {
  const char* name = VfilStreamGetName(stream);
  int exists = 0;
  if (design->HasDataBlock(name, &exists) == 0 && exists != 0) design->RemoveDataBlock(name);
  return design->StoreDataBlock(stream, 1);
}

}  // namespace

AcmdEnum::Result WatcmdCommit::execDo() {
  Watmodel& model = Watmodel::GetInstance();
  IHalvernDesign* design = model.GetHalvernDesign();
  if (!model.IsEngineSet() || design == nullptr) return AcmdEnum::eFailure;
  AcmdEnum::Result result = AcmdEnum::eFailure;
  {
    // One transaction: an interrupted commit leaves every earlier block whole.
    DblokmgrObject blocks(design);
    IPowerDesign* engine = model.GetDesign();
    VfilStream* asap = VfilStreamCreateWrite("asap");
    if (engine->SaveDesignData(asap) == 0) result = AcmdEnum::eSuccess;

    VfilStream* preferences = VfilStreamCreateWrite("NGPEXML");
    if (engine->SavePreferenceData(preferences) == 0) ReplaceBlock(design, preferences);
    VfilStreamFree(preferences);

    if (result == AcmdEnum::eSuccess && ReplaceBlock(design, asap) != 0) result = AcmdEnum::eFailure;
    VfilStreamFree(asap);

    if (IGlitchMap* map = model.GetGlitchMap()) {
      VfilStream* activity = VfilStreamCreateWrite("GMAPXML");
      if (map->SaveData(activity) == 0) ReplaceBlock(design, activity);
      VfilStreamFree(activity);
    }
    WateventPublisher::GetInstance().SignalUpdateCommit(false);
  }
  return result;
}

AcmdEnum::Result WatcmdRestore::execDo() {
  Watmodel& model = Watmodel::GetInstance();
  IHalvernDesign* design = model.GetHalvernDesign();
  AcmdEnum::Result result = AcmdEnum::eFailure;
  if (model.IsEngineSet() && design != nullptr) {
    DblokmgrObject blocks(design);
    IPowerDesign* engine = model.GetDesign();
    HRESULT status = 0;
    int hasDesign = 0;
    design->HasDataBlock("asap", &hasDesign);
    if (hasDesign != 0) {
      VfilStream* stream = nullptr;
      status = design->OpenDataBlock("asap", &stream);
      if (status == 0) status = engine->LoadDesignData(stream, 0);
      if (stream != nullptr) VfilStreamFree(stream);
    }
    int hasPreferences = 0;
    design->HasDataBlock("NGPEXML", &hasPreferences);
    if (hasPreferences != 0) {
      VfilStream* stream = nullptr;
      HRESULT opened = design->OpenDataBlock("NGPEXML", &stream);
      // A failed design load must not be hidden by a good preference load.
      if (opened == 0) {
        HRESULT loaded = engine->LoadPreferenceData(stream);
        if (status == 0) status = loaded;
      } else if (status == 0) {
        status = opened;
      }
      if (stream != nullptr) VfilStreamFree(stream);
    }
    if (hasDesign == 0 || status != 0) status = engine->LoadDesignData(nullptr, hasPreferences == 0 ? 1 : 0);
    result = status != 0 ? AcmdEnum::eFailure : AcmdEnum::eSuccess;

    int hasActivity = 0;
    design->HasDataBlock("GMAPXML", &hasActivity);
    IGlitchMap* map = model.GetGlitchMap();
    if (hasActivity != 0 && map != nullptr) {
      VfilStream* stream = nullptr;
      if (design->OpenDataBlock("GMAPXML", &stream) == 0) map->LoadData(stream);
      if (stream != nullptr) VfilStreamFree(stream);
    }
  }
  WateventPublisher::GetInstance().SignalRefreshMainFrame();
  WateventPublisher::GetInstance().SignalUpdateCommit(false);
  return result;
}

void WatcmdDoCommit() {
  AcmdBase* command = new WatcmdCommit();
  AcmdManager::GetInstance().ExecuteCommand(command, true);
  WatcmdBase::DeleteSPCommand(command);
}

void WatcmdDoRestore(bool record) {
  AcmdBase* command = new WatcmdRestore();
  AcmdManager::GetInstance().ExecuteCommand(command, record);
  WatcmdBase::DeleteSPCommand(command);
}
