/*
 * Orders file associations, words mode types for display and asks the engine whether a mode is
 * custom.
 */
#include "watbase/watvalues.h"

#include "engine/power.h"
#include "watbase/watmodel.h"

WatbaseProfile::~WatbaseProfile() = default;
WatcmdSequence::~WatcmdSequence() = default;
WatbaseFileAssoc::~WatbaseFileAssoc() = default;

// Entries are equivalent only when type, profile type, profile name and path all tie; a sorted set
// would keep one of them. The path is compared last.
bool WatbaseFileAssoc::operator<(const WatbaseFileAssoc& other) const {
  if (m_type != other.m_type) return m_type < other.m_type;
  if (m_profile.GetType() != other.m_profile.GetType()) return m_profile.GetType() < other.m_profile.GetType();
  if (m_profile.GetName() != other.m_profile.GetName()) return m_profile.GetName() < other.m_profile.GetName();
  return UtlPathName::operator<(other);
}

std::string WatbaseGetModeStr(WatbaseModeType type) {
  switch (type) {
    case WatbaseModePredefined:
      return "pre-defined mode";
    case WatbaseModeCustom:
      return "custom mode";
    case WatbaseModeScenario:
      return "scenario";
  }
  // A value outside the three known types gives an empty text.
  return "";
}

bool WatbaseIsCustomMode(const std::string& mode) {
  Watmodel& model = Watmodel::GetInstance();
  // Without an engine no mode counts as custom.
  if (!model.IsEngineSet()) return false;
  // A failed call leaves the preset, so an unknown mode never counts as custom.
  int predefined = 1;
  model.GetDesign()->IsModePredefined(mode.c_str(), &predefined);
  return predefined == 0;
}
