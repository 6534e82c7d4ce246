// The values in which the library and the GUI speak about modes, scenarios, steps and files.
#pragma once

#include <string>
#include <vector>

#include "engine/enginetypes.h"
#include "host/utl.h"
#include "watbase/acmdparam.h"
#include "watbase/watbase_api.h"

enum WatbaseModeType : int32_t {
  WatbaseModePredefined = 0,
  WatbaseModeCustom = 1,
  WatbaseModeScenario = 2,
};

// Names one mode or scenario; the empty predefined profile stands for none.
class WATBASE_API WatbaseProfile {
 public:
  WatbaseProfile(const std::string& name = std::string(), WatbaseModeType type = WatbaseModePredefined)
      : m_name(name), m_type(type) {}
  WatbaseProfile(const WatbaseProfile&) = default;
  WatbaseProfile& operator=(const WatbaseProfile&) = default;
  virtual ~WatbaseProfile();

  const std::string& GetName() const { return m_name; }
  WatbaseModeType GetType() const { return m_type; }
  // The engine's profile of that name, empty when there is none.
  static WatbaseProfile FindProfile(const std::string& name);

  bool operator==(const WatbaseProfile& other) const { return m_type == other.m_type && m_name == other.m_name; }
  bool operator!=(const WatbaseProfile& other) const { return !(*this == other); }
  // Predefined modes before custom modes before scenarios; then by name.
  bool operator<(const WatbaseProfile& other) const {
    if (m_type != other.m_type) return m_type < other.m_type;
    return m_name < other.m_name;
  }

 private:
  std::string m_name;
  WatbaseModeType m_type;
};

// One step of a scenario: a mode and the share of the scenario's time spent in it (percent).
class WATBASE_API WatcmdSequence : public wat_typed_param_arg {
 public:
  WatcmdSequence(const std::string& mode = std::string(), double duration = 0.0) : m_mode(mode), m_duration(duration) {}
  WatcmdSequence(const WatcmdSequence&) = default;
  WatcmdSequence& operator=(const WatcmdSequence&) = default;
  virtual ~WatcmdSequence();

  const std::string& GetMode() const { return m_mode; }
  double GetDuration() const { return m_duration; }
  void SetMode(const std::string& mode) { m_mode = mode; }
  void SetDuration(double duration) { m_duration = duration; }
  // The modes a step may name: every mode, never a scenario.
  static void GetValidModes(std::vector<WatbaseProfile>& modes);
  // Whether a step may name `name`; `validNames` receives the valid names as a sentence.
  static bool IsValidMode(const std::string& name, std::string& validNames);
  bool operator==(const WatcmdSequence& other) const { return m_mode == other.m_mode && m_duration == other.m_duration; }
  bool operator!=(const WatcmdSequence& other) const { return !(*this == other); }

 private:
  std::string m_mode;
  double m_duration;
};

// An imported simulation file with its type and the profile it was imported for.
class WATBASE_API WatbaseFileAssoc : public UtlPathName {
 public:
  WatbaseFileAssoc() : m_type(static_cast<tagGmapFileImportType>(0)) {}
  WatbaseFileAssoc(const std::string& path, tagGmapFileImportType type, const WatbaseProfile& profile)
      : UtlPathName(path), m_type(type), m_profile(profile) {}
  WatbaseFileAssoc(const WatbaseFileAssoc&) = default;
  WatbaseFileAssoc& operator=(const WatbaseFileAssoc&) = default;
  virtual ~WatbaseFileAssoc();

  tagGmapFileImportType GetType() const { return m_type; }
  WatbaseProfile GetMode() const { return m_profile; }
  bool IsSameFile(const UtlPathName& other) const { return UtlPathName::IsSameFile(other); }
  virtual bool operator<(const WatbaseFileAssoc& other) const;
  // Menu texts: "Import VCD file..." or "Re-import VCD file..." for a file bound to a profile;
  // "Remove VCD file from 'Run' mode", or "... from all modes" for an empty mode name.
  std::string GetImportStr() const;
  std::string GetRemoveStr(const std::string& mode) const;
  bool operator==(const WatbaseFileAssoc& other) const {
    return m_type == other.m_type && m_profile == other.m_profile && IsSameFile(other);
  }
  bool operator!=(const WatbaseFileAssoc& other) const { return !(*this == other); }

 private:
  tagGmapFileImportType m_type;
  WatbaseProfile m_profile;
};

WATBASE_API std::string WatbaseGetModeStr(WatbaseModeType type);
// True only when the engine says that the mode is not predefined.
WATBASE_API bool WatbaseIsCustomMode(const std::string& mode);
