/*
 * Answers questions about modes, scenarios, temperature settings and simulation files by asking
 * the engine or the activity map anew on each call. Mode lookups build on WatbaseGetModesList,
 * while the current profile comes from the scenario switch first and then from the matching list
 * preference. Scenario validation goes from the engine's own verdict to the steps and then to each
 * step's mode, and may end by moving the analysis to the active mode and signalling that. Texts
 * handed out by the engine go back through FreeEngineString after they are copied or compared.
 */
#include "watbase/WatbaseUtl.h"

#include "WatbaseAssert.h"
#include "WatbaseEngine.h"
#include "host/def.h"

namespace {
// A failed lookup counts as off, so a switch must be found and nonzero to answer true. The line
// comes from the caller because __LINE__ expands where it is written: each wrapper below thus
// passes its own place to the lookup, not this function's.
bool SwitchOn(const char* key, int line) {
  int value = 0;
  return DefGetBoolFL(key, &value, WATBASE_THIS_FILE, line) == 0 && value != 0;
}
}  // namespace

bool WatbaseDoGetDefBool(const char* key) { return SwitchOn(key, __LINE__); }
bool WatbaseInteractiveScenarioEnable() { return SwitchOn("WATTERA_LOW_POWER_SCENARIO", __LINE__); }
bool WatbaseEnhancedModeDisplay() { return SwitchOn("WATTERA_NEW_MODE_SCENARIOS_DISPLAY", __LINE__); }
bool WatbaseShowOpCondInSummaryTab() { return SwitchOn("WATTERA_ENHANCED_SUMMARY_TAB", __LINE__); }
bool WatbaseNewTemperatureCooling() { return SwitchOn("WATTERA_TEMP_COOLING_IN_OPCOND_DLG", __LINE__); }
bool WatbaseNewTemperatureAmbient() { return SwitchOn("WATTERA_TEMP_AMBIENT_IN_OPCOND_DLG", __LINE__); }
bool WatbaseAutoHideShowUnprocessedFiles() { return SwitchOn("WATTERA_HIDE_SHOW_UNPROCESSED_FILES", __LINE__); }
bool WatbaseRemoveAllFilesEnabled() { return SwitchOn("WATTERA_REMOVE_ALL_FILES_ENABLED", __LINE__); }
bool WatbaseUseEnhancedEnableRatesTab() { return SwitchOn("WATTERA_ENHANCED_ENABLERATES_TAB", __LINE__); }
bool WatbaseUseEnhancedDomainsTab() { return SwitchOn("WATTERA_NEW_DOMAINS_TAB", __LINE__); }
bool WatbaseUseChartForBreakdown() { return SwitchOn("WATTERA_USE_CHART_FOR_BREAKDOWN", __LINE__); }

#include "engine/power.h"
#include "host/halv.h"
#include "host/mdb.h"
#include "host/sys.h"
#include "watbase/hostservices.h"
#include "watbase/watevents.h"
#include "watbase/watmodel.h"
#include "watcmd/WatcmdMessages.h"
#include "host/acmd.h"
#include "watbase/WatcmdThermal.h"


std::string WatbaseGetModesStr() {
  std::string text = "Modes";
  if (WatbaseInteractiveScenarioEnable()) text += " and scenarios";
  return text;
}

// Appends to `profiles` without clearing it. Modes come first and scenarios after them, which
// decides ties in lookups by name. Without an engine nothing is added, and scenarios are left out
// while their switch is off.
void WatbaseGetModesList(std::vector<WatbaseProfile>& profiles) {
  WatbaseForEachListChoice(pemListOperatingMode, [&](const std::string& mode) {
    profiles.emplace_back(mode, WatbaseIsCustomMode(mode) ? WatbaseModeCustom : WatbaseModePredefined);
    return true;
  });
  if (WatbaseInteractiveScenarioEnable()) {
    WatbaseForEachListChoice(pemListScenario, [&](const std::string& scenario) {
      profiles.emplace_back(scenario, WatbaseModeScenario);
      return true;
    });
  }
}

// Compares the name alone, so a scenario of that name also counts; the overload taking a profile
// requires the type to match as well.
bool WatbaseModeExists(const std::string& name) {
  std::vector<WatbaseProfile> profiles;
  WatbaseGetModesList(profiles);
  for (const WatbaseProfile& p : profiles) {
    if (p.GetName() == name) return true;
  }
  return false;
}

bool WatbaseModeExists(const WatbaseProfile& profile) {
  std::vector<WatbaseProfile> profiles;
  WatbaseGetModesList(profiles);
  for (const WatbaseProfile& p : profiles) {
    if (p == profile) return true;
  }
  return false;
}

// Where a mode and a scenario share a name, the mode is returned, because the list holds modes
// first.
WatbaseProfile WatbaseProfile::FindProfile(const std::string& name) {
  std::vector<WatbaseProfile> profiles;
  WatbaseGetModesList(profiles);
  for (const WatbaseProfile& p : profiles) {
    if (p.GetName() == name) return p;
  }
  return WatbaseProfile();
}

// Filters the whole vector after appending to it, so scenarios that the caller had already put
// there are removed too.
void WatcmdSequence::GetValidModes(std::vector<WatbaseProfile>& modes) {
  WatbaseGetModesList(modes);
  std::erase_if(modes, [](const WatbaseProfile& p) { return p.GetType() == WatbaseModeScenario; });
}

// Does not stop at the match, because the sentence needs every name. With modes A, B and C, index
// 1 is put after ", " (2 < 3) and index 2 after " or " (3 < 3 fails), which gives "A, B or C".
// Without modes the sentence is empty and the answer false.
bool WatcmdSequence::IsValidMode(const std::string& name, std::string& validNames) {
  std::vector<WatbaseProfile> modes;
  GetValidModes(modes);
  bool found = false;
  validNames.clear();
  for (std::size_t i = 0; i < modes.size(); ++i) {
    if (modes[i].GetName() == name) found = true;
    if (i > 0) validNames += (i + 1 < modes.size()) ? ", " : " or ";
    validNames += modes[i].GetName();
  }
  return found;
}

bool WatbaseIsUsingScenarioForAnalysis() {
  Watmodel& model = Watmodel::GetInstance();
  if (!model.IsEngineSet() || !WatbaseInteractiveScenarioEnable()) return false;
  // Starts at 0 so that a preference call that leaves it unwritten reads as "no scenario"; the
  // call's own result is not looked at.
  int value = 0;
  model.GetPreferences()->GetBoolPreference(pemBoolUseScenario, &value);
  return value == 1;
}

// Without an engine the result is the empty predefined profile, which stands for none. If reading
// a scenario's name is refused, the type still says scenario and the name stays empty.
WatbaseProfile WatbaseGetCurrentProfile() {
  WatbaseModeType type = WatbaseModePredefined;
  tagPowerListPreferenceType id = pemListOperatingMode;
  if (WatbaseIsUsingScenarioForAnalysis()) {
    type = WatbaseModeScenario;
    id = pemListScenario;
  }
  std::string name;
  // The custom check applies to operating modes only, so a scenario keeps its type even if its
  // name matches a custom mode.
  if (WatbaseReadListPreference(id, name) && id == pemListOperatingMode && WatbaseIsCustomMode(name)) type = WatbaseModeCustom;
  return WatbaseProfile(name, type);
}

// A null `mode` asks about the current mode. The answer is then false while a scenario drives the
// analysis, since the current name would be that of a scenario and not of a mode.
bool WatbaseIsActiveOpMode(const char* mode) {
  std::string name;
  if (mode == nullptr) {
    if (WatbaseIsUsingScenarioForAnalysis()) return false;
    name = WatbaseGetCurrentProfile().GetName();
  } else {
    name = mode;
  }
  Watmodel& model = Watmodel::GetInstance();
  if (!model.IsEngineSet()) return false;
  int active = 0;
  return model.GetDesign()->IsModeActive(name.c_str(), &active) == 0 && active == 1;
}

std::string WatbaseGetActiveOpModeName() {
  std::string found;
  // The visitor answers true to go on and false to stop, so the first active mode in the engine's
  // order wins.
  WatbaseForEachListChoice(pemListOperatingMode, [&](const std::string& mode) {
    if (!WatbaseIsActiveOpMode(mode.c_str())) return true;
    found = mode;
    return false;
  });
  // The engine is expected to have an active mode. If none is found, the assertion is reported and
  // the empty name goes back to the caller, who must check for it.
  WATBASE_ASSERT(!found.empty());
  return found;
}

// Returns false without writing or signalling when no active mode is found. Otherwise the mode
// change is signalled even if a write was refused, and the result tells whether both writes
// succeeded. A refused first write skips the second.
bool WatbaseChangeToActiveOpMode() {
  std::string name = WatbaseGetActiveOpModeName();
  if (name.empty()) return false;
  IPowerPreferences* preferences = Watmodel::GetInstance().GetPreferences();
  // The engine learns first that the analysis leaves the scenario, then for which mode.
  bool written = preferences->SetBoolPreference(pemBoolUseScenario, 0) == 0 &&
                 preferences->SetListPreference(pemListOperatingMode, name.c_str()) == 0;
  WateventPublisher::GetInstance().SignalModeChanged(name);
  return written;
}

// Appends the steps in the engine's order without clearing `steps`. False means that there is no
// engine or that it refused the scenario; a scenario without steps gives true and adds nothing.
bool WatbaseGetScenarioBreakDown(const std::string& scenario, std::vector<WatcmdSequence>& steps) {
  Watmodel& model = Watmodel::GetInstance();
  if (!model.IsEngineSet()) return false;
  IPowerDesign* design = model.GetDesign();
  if (design->BeginScenarioSteps(scenario.c_str()) != 0) return false;
  char* mode = nullptr;
  double duration = 0.0;
  while (design->NextScenarioStep(&mode, &duration) == 0) {
    steps.emplace_back(mode != nullptr ? mode : "", duration);
    model.FreeEngineString(mode);
    // Reset so that the next round cannot see, or free again, a text already given back.
    mode = nullptr;
  }
  return true;
}

// An empty list is valid. Each step reads the mode list again through IsValidMode; the sentence of
// valid names is a by-product that is dropped here.
bool WatbaseIsSeqValid(const std::vector<WatcmdSequence>& steps) {
  std::string names;
  for (const WatcmdSequence& step : steps) {
    if (!WatcmdSequence::IsValidMode(step.GetMode(), names)) return false;
  }
  return true;
}

bool WatbaseIsSequenceValid(const std::string& scenario) {
  Watmodel& model = Watmodel::GetInstance();
  if (!model.IsEngineSet()) return false;
  // The engine's verdict comes first and can only reject. A scenario it accepts must still name
  // existing modes in all its steps.
  int valid = 1;
  if (model.GetDesign()->IsScenarioValid(scenario.c_str(), &valid) != 0 || valid == 0) return false;
  std::vector<WatcmdSequence> steps;
  if (!WatbaseGetScenarioBreakDown(scenario, steps)) return false;
  return WatbaseIsSeqValid(steps);
}

// Only scenarios can fail; a mode passes at once. The question is asked only outside batch mode
// and with both an application and host services present. A successful edit returns true without a
// second check and skips the fallback. After a fallback the result is still false, since the
// requested scenario was not kept.
bool WatbaseValidateSequence(const WatbaseProfile& profile, void* parentWindow, HWND questionWindow, bool askToEdit,
                             bool fallBack) {
  if (profile.GetType() != WatbaseModeScenario) return true;
  if (WatbaseIsSequenceValid(profile.GetName())) return true;
  bool answer = false;
  Watmodel& model = Watmodel::GetInstance();
  IHalvernApplication* application = model.GetApplication();
  WatbaseHostServices* services = model.GetHostServices();
  if (askToEdit && application != nullptr && application->IsBatchMode() == 0 && services != nullptr) {
    if (WatcmdShowSpecifySequenceQry(questionWindow, MdbYES) == MdbYES) {
      answer = services->EditScenario(profile.GetName(), parentWindow);
      if (answer) return true;
    }
  }
  if (fallBack) {
    WatbaseChangeToActiveOpMode();
    // The profile is read again after the change, so the message names the mode that the analysis
    // is in now.
    WatcmdShowCannotStayInScenarioMode(WatbaseGetCurrentProfile().GetName());
  }
  return answer;
}

// Records the profile at construction as the baseline for Notify, so the object must be created
// before the code that may change the mode or scenario.
WatbaseNotifyChangesHelper::WatbaseNotifyChangesHelper(bool notifyAtEnd)
    : m_profile(WatbaseGetCurrentProfile()), m_notifyAtEnd(notifyAtEnd) {}

WatbaseNotifyChangesHelper::~WatbaseNotifyChangesHelper() {
  if (m_notifyAtEnd) Notify();
}

// Signals only when name or type differs from the baseline, so a change that was undone in the
// meantime stays silent. The baseline is not moved forward by a signal.
void WatbaseNotifyChangesHelper::Notify() {
  WatbaseProfile current = WatbaseGetCurrentProfile();
  if (current.GetName() != m_profile.GetName() || current.GetType() != m_profile.GetType()) {
    WateventPublisher::GetInstance().SignalProfileChanged(current);
  }
}

#include "watbase/watngpeparams.h"

bool WatbaseUseToggleRate() {
  Watmodel& model = Watmodel::GetInstance();
  if (!model.IsEngineSet()) return false;
  int value = 0;
  model.GetPreferences()->GetBoolPreference(pemBoolToggleRate, &value);
  return value == 1;
}

// An empty `setting` means the current preference. Any value other than "oprange" allows ambient.
bool WatbaseCanUseAmbient(const std::string& setting) {
  std::string use = setting;
  if (use.empty()) {
    WatparamNGPEEnum current(pemListUseTemperatureOpCond, "", "", nullptr, false, true, true);
    use = current.GetValue();
  }
  return use != "oprange";
}

// With the new ambient switch on, the setting is checked first and the answer then comes from a
// thermal query command; otherwise it is derived from the engine's label for the temperature
// source.
bool WatbaseIsUsingAmbientTemp() {
  Watmodel& model = Watmodel::GetInstance();
  if (!model.IsEngineSet()) return false;
  if (WatbaseNewTemperatureAmbient()) {
    if (!WatbaseCanUseAmbient("")) return false;
    auto* query = new WatcmdGetThermalMode();
    AcmdManager::GetInstance().ExecuteCommand(query, false);
    // Read before the command is deleted in the next step, because the answer lives in the
    // command.
    const bool ambient = query->IsUsingAmbient();
    WatcmdBase::DeleteSPCommand(query);
    return ambient;
  }
  char* label = nullptr;
  bool ambient = false;
  if (model.GetThermal()->GetTemperatureSourceLabel(&label) == 0 && label != nullptr)
    ambient = std::string(label) == "Computed from Ambient Temperature";
  model.FreeEngineString(label);
  return ambient;
}

#include "engine/glitchmap.h"
#include "watbase/watcmdmanagers.h"

namespace {

// Appends one association per path the activity map delivers after a Begin call it accepted.
void CollectFiles(IGlitchMap* map, tagGmapFileImportType type, const WatbaseProfile& profile,
                  std::vector<WatbaseFileAssoc>& files) {
  char* path = nullptr;
  while (map->NextFile(&path) == 0) {
    files.emplace_back(path != nullptr ? path : "", type, profile);
    Watmodel::GetInstance().FreeEngineString(path);
    path = nullptr;
  }
}

// These files are listed without regard to a mode, so each entry carries the empty profile.
// `files` is cleared even when the call fails.
bool ListFiles(int filter, tagGmapFileImportType type, std::vector<WatbaseFileAssoc>& files) {
  files.clear();
  IGlitchMap* map = Watmodel::GetInstance().GetGlitchMap();
  if (map == nullptr || map->BeginFiles(filter, type) != 0) return false;
  CollectFiles(map, type, WatbaseProfile(), files);
  return true;
}

// The name under which the GUI registered the import of this type, upper-cased, and a blank.
std::string TypeWord(tagGmapFileImportType type) {
  std::string name = Watmodel::GetInstance().GetImportManager().GetInternalFileType(type);
  if (name.empty()) return name;
  UtlMakeUpper(name);
  return name + " ";
}

}  // namespace

// `files` is replaced and not extended, and is empty after a failure. Each entry carries
// `profile`, though the activity map is asked by name only.
bool WatbaseGetModeFileAssociations(const WatbaseProfile& profile, tagGmapFileImportType type,
                                    std::vector<WatbaseFileAssoc>& files) {
  files.clear();
  IGlitchMap* map = Watmodel::GetInstance().GetGlitchMap();
  if (map == nullptr || map->BeginModeFiles(profile.GetName().c_str(), type) != 0) return false;
  CollectFiles(map, type, profile, files);
  return true;
}

// A file bound to two modes appears twice, once per profile. Profiles that the activity map
// refuses are skipped, and the result is true even if the list stays empty.
bool WatbaseGetAllFileAssociations(tagGmapFileImportType type, std::vector<WatbaseFileAssoc>& files) {
  files.clear();
  std::vector<WatbaseProfile> profiles;
  WatbaseGetModesList(profiles);
  std::vector<WatbaseFileAssoc> ofProfile;
  for (const WatbaseProfile& profile : profiles) {
    if (WatbaseGetModeFileAssociations(profile, type, ofProfile))
      files.insert(files.end(), ofProfile.begin(), ofProfile.end());
  }
  return true;
}

bool WatbaseGetAllFiles(tagGmapFileImportType type, std::vector<WatbaseFileAssoc>& files) {
  return ListFiles(pemGmapAllFiles, type, files);
}

bool WatbaseGetAllUnprocessedFiles(tagGmapFileImportType type, std::vector<WatbaseFileAssoc>& files) {
  return ListFiles(pemGmapUnprocessedFiles, type, files);
}

bool WatbaseIsUnprocessedFile(tagGmapFileImportType type, const UtlPathName& path) {
  std::vector<WatbaseFileAssoc> files;
  if (!WatbaseGetAllUnprocessedFiles(type, files)) return false;
  for (const WatbaseFileAssoc& file : files) {
    if (file.IsSameFile(path)) return true;
  }
  return false;
}

std::string WatbaseUnprocessedFilesStr() { return "Unprocessed Simulation Files"; }
std::string WatbaseUnprocessedFilesToolBarStr() { return WatbaseUnprocessedFilesStr() + " Toolbar"; }

// "Re-import" needs both a profile other than the empty one and a path; either alone still gives
// "Import". An unregistered type has an empty type word without a trailing blank, so the text
// becomes "Import file...".
std::string WatbaseFileAssoc::GetImportStr() const {
  const bool bound = m_profile != WatbaseProfile() && !GetPath().empty();
  return std::string(bound ? "Re-import" : "Import") + " " + TypeWord(m_type) + "file...";
}

std::string WatbaseFileAssoc::GetRemoveStr(const std::string& mode) const {
  std::string text = "Remove " + TypeWord(m_type) + "file";
  text += mode.empty() ? " from all modes" : " from '" + mode + "' mode";
  return text;
}
