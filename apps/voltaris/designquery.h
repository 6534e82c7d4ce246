// What the design holds, read from the engine at every call: the listings of the shell and the
// values its completion offers. Nothing here is recorded.
#pragma once

#include <string>
#include <vector>

#include "engine/enginetypes.h"

struct VoltarisMode {
  std::string name;
  bool predefined = false;
  bool active = false;
};
struct VoltarisScenario {
  std::string name;
  bool valid = false;
  std::vector<std::pair<std::string, double>> steps;  // mode, percent
};
struct VoltarisDomain {
  std::string name;
  tagPowerDomainType type = pemSetDomainType;
};
struct VoltarisRail {
  std::string name;
  bool hasRange = false;
  double best = 0, typical = 0, worst = 0;
  bool hasLimits = false;
  double minimum = 0, maximum = 0;
};

std::vector<VoltarisMode> VoltarisListModes();
std::vector<VoltarisScenario> VoltarisListScenarios();
// Clock domains, set domains or both, in the engine's order.
std::vector<VoltarisDomain> VoltarisListDomains(bool clock, bool set);
std::vector<VoltarisRail> VoltarisListRails();
// The choices of a list preference (units, cases, styles, ...).
std::vector<std::string> VoltarisListChoices(tagPowerListPreferenceType id);
