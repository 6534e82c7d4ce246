#include "watbase/WatcmdReports.h"

#include <utility>

#include "WatbaseAssert.h"
#include "WatbaseEngine.h"
#include "engine/power.h"
#include "watbase/WatbaseUtl.h"
#include "watbase/watmodel.h"
#include "watbase/watngpeparams.h"
#include "watbase/watunitparams.h"
#include "watcmd/WatcmdMessages.h"

const std::string& WatcmdReportBase::GetName() {
  m_name = GetReportName();
  return m_name;
}

AcmdEnum::Result WatcmdReportBase::AddAndExecutePreCommands() {
  if (!m_isolationPrepared) PrepareIsolateChanges();
  if (!m_isolationSaved) {
    m_isolationPrepared = false;
    return AcmdEnum::eFailure;
  }
  const AcmdEnum::Result result = WatcmdBase::AddAndExecutePreCommands();
  return result == AcmdEnum::eSuccess ? result : FailRun();
}

AcmdEnum::Result WatcmdReportBase::FailRun() {
  RestoreIsolatedChanges();
  m_isolationPrepared = false;
  return AcmdEnum::eFailure;
}

AcmdEnum::Result WatcmdReportBase::AddAndExecutePostCommands() {
  RestoreIsolatedChanges();
  m_isolationPrepared = false;
  return WatcmdBase::AddAndExecutePostCommands();
}

void WatcmdReportBase::PrepareIsolateChanges() {
  m_isolationPrepared = true;
  m_isolationSaved = true;
  for (WatbaseGUIParam* param : m_guiParams) {
    if (param->IsolateChangeDoneInReport() && !param->Save()) m_isolationSaved = false;
  }
}

void WatcmdReportBase::RestoreIsolatedChanges() {
  for (WatbaseGUIParam* param : m_guiParams) {
    if (param->IsolateChangeDoneInReport()) param->Restore();
  }
}

void WatcmdReportGMapBase::SetFileParam(const std::string& path) {
  if (AcmdParam* param = FindParam("vcd_file")) {
    param->Reset();
    param->SetArgString(path.c_str());
  }
}

std::string WatcmdReportGMapBase::GetFileParam() {
  AcmdParam* param = FindParam("vcd_file");
  if (param == nullptr || param->GetArgStringsConst().empty()) return {};
  return param->GetArgStringsConst().front();
}

// --- report base ----------------------------------------------------------------------------

long WatcmdReportBase::GetReportHandle() {
  return m_handler != nullptr ? m_handler->GetReportHandle() : kPowerReportNoWindow;
}

void WatcmdReportBase::GetReportType(std::string& out, tagPowerListPreferenceType id) {
  if (!Watmodel::GetInstance().IsEngineSet()) {
    WATBASE_ASSERT_AT(160);
    return;
  }
  WatbaseReadListPreference(id, out);
}

std::string WatcmdReportBase::GetMinPowerUnit() {
  WatparamNGPEEnum* param = m_prefParams != nullptr ? m_prefParams->GetPrefParam(pemListPowerUnit) : nullptr;
  return param != nullptr ? param->GetValue() : std::string();
}

std::string WatcmdReportBase::GetMinFrequencyUnit() {
  WatparamNGPEEnum* param = m_prefParams != nullptr ? m_prefParams->GetPrefParam(pemListFrequencyUnit) : nullptr;
  return param != nullptr ? param->GetValue() : std::string();
}

// --- report_power ---------------------------------------------------------------------------

template <class P, class... Args>
P* WatcmdReportTextual::Add(Args&&... args) {
  auto* param = new P(std::forward<Args>(args)...);
  m_options.emplace_back(param);
  AddGUIParam(param);
  return param;
}

WatcmdReportTextual::WatcmdReportTextual(WatbaseCmdHandler* handler, const std::string& modeName)
    : WatcmdReportBase(handler) {
  SetSummary("write the power report of the analysed mode: summary, breakdowns, thermal and activity");
  m_prefParams = new WatparamPreferenceParams();
  m_prefParams->CreateParams(this, true);

  m_boolArgs.emplace_back(pemBoolPowerSummary, "power_summary", "Power summary");
  m_boolArgs.emplace_back(pemBoolRailBreakdown, "rail_breakdown", "Breakdown by rail");
  m_boolArgs.emplace_back(pemBoolTypeBreakdown, "type_breakdown", "Breakdown by type");
  m_boolArgs.emplace_back(pemBoolClockBreakdown, "clock_breakdown", "Breakdown by clock domain");
  m_boolArgs.emplace_back(pemBoolThermalSummary, "thermal_summary", "Thermal summary");
  m_boolArgs.emplace_back(pemBoolBatteryLife, "battery_life", "Battery life");
  m_boolArgs.emplace_back(pemBoolClockSummary, "clock_summary", "Clock domain summary");
  m_boolArgs.emplace_back(pemBoolOpCondSummary, "opcond_summary", "Operating condition summary");
  CreateAllBoolParams();

  Add<WatparamNGPEEnum>(pemListReportStyle, "style", "report style", this, false, false, true);
  Add<WatparamNGPEEnum>(pemListSortOrder, "sortorder", "sort order for breakdown by instance", this, false, true,
                        true);
  Add<WatparamNGPEEnum>(pemListSortBy, "sortby", "sort by for breakdown by instance", this, false, true, true);
  Add<WatparamNGPEBool>(pemBoolInstanceBreakdown, "instance_breakdown", "include breakdown by instance ", this,
                        false);
  Add<WatparamNGPEBool>(pemBoolPowerThreshold, "power_threshold", "filter by power threshold", this, false);
  Add<WatparamNGPEBool>(pemBoolFilterInstance, "filter_instance", "filter by maximal number of instances", this,
                        false);
  m_minPower = Add<WatDoubleWithUnitPreferenceGUIParam>(pemDoubleMinPower, pemListPowerUnit, "min_power",
                                                        "power threshold", this, false);
  Add<WatparamNGPELong>(pemLongMaxInstance, "max_instance", "maximal number of instances", this, false);

  // Leaving a scenario for its first active mode: a mode's report is what the engine writes.
  if (WatparamNGPEProfile* mode = ModeParam()) {
    if (WatbaseIsUsingScenarioForAnalysis()) {
      m_modeSwitched = true;
      const std::string active = WatbaseGetActiveOpModeName();
      mode->SetDefaultObject(active);
      // A default alone is never written, and the engine would report on the scenario while the
      // message names the mode; as the text of the option it is, and a typed mode replaces it.
      mode->SetArgString(active.c_str());
    }
    if (!modeName.empty()) mode->SetValue(modeName);
  }

  Add<WatparamNGPEEnum>(pemListActivitySortOrder, "activity_sortorder", "sort order for activity summary", this,
                        false, true, true);
  Add<WatparamNGPEEnum>(pemListActivitySortBy, "activity_sortby", "sort by for activity summary", this, false, true,
                        true);
  Add<WatparamNGPEBool>(pemBoolActivitySummary, "activity_summary", "include activity summary", this, false);
  Add<WatparamNGPEBool>(pemBoolFrequencyThreshold, "frequency_threshold", "filter by pin frequency threshold", this,
                        false);
  Add<WatparamNGPEBool>(pemBoolFilterPin, "filter_pin", "filter by maximal number of pins", this, false);
  m_minFrequency = Add<WatDoubleWithUnitPreferenceGUIParam>(pemDoubleMinFrequency, pemListFrequencyUnit,
                                                            "min_frequency", "pin frequency threshold", this, false);
  Add<WatparamNGPELong>(pemLongMaxPin, "max_pin", "maximal number of pins", this, false);
  Add<WatparamNGPEBool>(pemBoolEnableRatesSummary, "enablerates_summary", "include enable rates summary", this,
                        false);
  Add<WatparamNGPEEnum>(pemListEnableRatesSortOrder, "enablerates_sortorder", "sort order for enable rates summary",
                        this, false, true, true);
  Add<WatparamNGPEEnum>(pemListEnableRatesSortBy, "enablerates_sortby", "sort by for enable rates summary", this,
                        false, true, true);
}

WatcmdReportTextual::~WatcmdReportTextual() {
  delete m_prefParams;
  m_prefParams = nullptr;
}

WatparamNGPEProfile* WatcmdReportTextual::ModeParam() {
  return dynamic_cast<WatparamNGPEProfile*>(m_prefParams->GetPrefParam(pemListOperatingMode));
}

void WatcmdReportTextual::GetReportType(std::string& style, bool& isCsv) {
  GetReportType(style, pemListReportStyle);
  isCsv = style == "CSV";
}

WatcmdReportBase* WatcmdReportTextual::ClonePrototype() {
  // Only a mode that was chosen carries over; a default is read afresh by the new report.
  WatparamNGPEProfile* mode = ModeParam();
  const bool chosen = mode != nullptr && !mode->GetValues().empty();
  return new WatcmdReportTextual(GetHandler(), chosen ? mode->GetValue() : std::string());
}

void WatcmdReportTextual::SetModeParam(const WatbaseProfile& profile) {
  if (WatparamNGPEProfile* mode = ModeParam()) mode->SetValue(profile.GetName());
}

void WatcmdReportTextual::UpdateEnvironmentParams() {
  m_minPower->UpdateUnitFromEngine();
  m_minFrequency->UpdateUnitFromEngine();
}

AcmdEnum::Result WatcmdReportTextual::execDo() {
  SetAllBoolParams();
  WatparamNGPEProfile* mode = ModeParam();
  if (m_modeSwitched && mode != nullptr) WatcmdShowChangedModeToGenerateReport(mode->GetValue());
  IPowerDesign* design = WatbaseEngineDesign();
  if (design == nullptr || design->GenerateReport(GetReportHandle()) != 0) return FailRun();
  return AcmdEnum::eSuccess;
}

// --- report_power_history -------------------------------------------------------------------

WatcmdReportHistory::WatcmdReportHistory(WatbaseCmdHandler* handler) : WatcmdReportBase(handler) {
  SetSummary("write the power figures of the design's earlier commits");
}

void WatcmdReportHistory::GetReportType(std::string& style, bool& isCsv) {
  style = "TEXT";
  isCsv = false;
}

AcmdEnum::Result WatcmdReportHistory::execDo() {
  IPowerDesign* design = WatbaseEngineDesign();
  if (design == nullptr || design->GenerateHistoryReport(GetReportHandle()) != 0) return FailRun();
  return AcmdEnum::eSuccess;
}
