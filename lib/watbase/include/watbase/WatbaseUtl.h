// Exported free functions of the library: feature switches, analysis queries, formatting.
#pragma once

#include "watbase/watbase_api.h"

// A switch is on only when the key is found and its value is not 0; read again at every call.
WATBASE_API bool WatbaseDoGetDefBool(const char* key);
WATBASE_API bool WatbaseInteractiveScenarioEnable();
WATBASE_API bool WatbaseEnhancedModeDisplay();
WATBASE_API bool WatbaseShowOpCondInSummaryTab();
WATBASE_API bool WatbaseNewTemperatureCooling();
WATBASE_API bool WatbaseNewTemperatureAmbient();
WATBASE_API bool WatbaseAutoHideShowUnprocessedFiles();
WATBASE_API bool WatbaseRemoveAllFilesEnabled();
WATBASE_API bool WatbaseUseEnhancedEnableRatesTab();
WATBASE_API bool WatbaseUseEnhancedDomainsTab();
WATBASE_API bool WatbaseUseChartForBreakdown();

#include <string>

// Frequencies of data pins are given as toggle rates in percent (the engine preference).
WATBASE_API bool WatbaseUseToggleRate();
// The temperature may come from the ambient temperature under this operating-condition use
// ("" for the engine's current one): anything but the design's default range.
WATBASE_API bool WatbaseCanUseAmbient(const std::string& setting);
WATBASE_API bool WatbaseIsUsingAmbientTemp();

#include <string>
#include <vector>

#include "platform/com.h"
#include "watbase/watvalues.h"

// Profiles, modes and scenario sequences, read fresh from the engine at every call.
WATBASE_API std::string WatbaseGetModesStr();
// All modes in the engine's order, then (with the scenario feature) all scenarios; appended.
WATBASE_API void WatbaseGetModesList(std::vector<WatbaseProfile>& profiles);
WATBASE_API bool WatbaseModeExists(const std::string& name);
WATBASE_API bool WatbaseModeExists(const WatbaseProfile& profile);
WATBASE_API WatbaseProfile WatbaseGetCurrentProfile();
WATBASE_API bool WatbaseIsUsingScenarioForAnalysis();
// Null: the current profile (never active while the analysis runs on a scenario).
WATBASE_API bool WatbaseIsActiveOpMode(const char* mode);
WATBASE_API std::string WatbaseGetActiveOpModeName();
// Leaves any scenario for the first active mode; true when the engine took the switch.
WATBASE_API bool WatbaseChangeToActiveOpMode();
WATBASE_API bool WatbaseGetScenarioBreakDown(const std::string& scenario, std::vector<WatcmdSequence>& steps);
WATBASE_API bool WatbaseIsSeqValid(const std::vector<WatcmdSequence>& steps);
WATBASE_API bool WatbaseIsSequenceValid(const std::string& scenario);
// True when the profile may be used; may let the user edit an invalid scenario or fall back
// to the first active mode.
WATBASE_API bool WatbaseValidateSequence(const WatbaseProfile& profile, void* parentWindow, HWND questionWindow,
                                         bool askToEdit, bool fallBack);

// Publishes one profile change at the end of a scope when the analysed profile changed in it.
class WATBASE_API WatbaseNotifyChangesHelper {
 public:
  explicit WatbaseNotifyChangesHelper(bool notifyAtEnd = true);
  ~WatbaseNotifyChangesHelper();
  WatbaseNotifyChangesHelper(const WatbaseNotifyChangesHelper&) = delete;
  WatbaseNotifyChangesHelper& operator=(const WatbaseNotifyChangesHelper&) = delete;
  void Notify();

 private:
  WatbaseProfile m_profile;
  bool m_notifyAtEnd;
};

// Number texts.
// "%f" without its trailing zeros and then without a trailing ".": 1.5 -> "1.5", 100 -> "100".
WATBASE_API std::string WatbaseConvertDouble(double value);
// Rounds on the first dropped digit only, and only when it is above 5: (2.35, 1) -> 2.3,
// (2.36, 1) -> 2.4; six or more decimals leave the value as "%f" prints it.
WATBASE_API double WatbaseRoundDouble(double value, int decimals);

// Simulation file associations, read from the activity map at every call; each list is cleared
// first.
WATBASE_API bool WatbaseGetModeFileAssociations(const WatbaseProfile& profile, tagGmapFileImportType type,
                                                std::vector<WatbaseFileAssoc>& files);
WATBASE_API bool WatbaseGetAllFileAssociations(tagGmapFileImportType type, std::vector<WatbaseFileAssoc>& files);
WATBASE_API bool WatbaseGetAllFiles(tagGmapFileImportType type, std::vector<WatbaseFileAssoc>& files);
WATBASE_API bool WatbaseGetAllUnprocessedFiles(tagGmapFileImportType type, std::vector<WatbaseFileAssoc>& files);
WATBASE_API bool WatbaseIsUnprocessedFile(tagGmapFileImportType type, const UtlPathName& path);
WATBASE_API std::string WatbaseUnprocessedFilesStr();
WATBASE_API std::string WatbaseUnprocessedFilesToolBarStr();
