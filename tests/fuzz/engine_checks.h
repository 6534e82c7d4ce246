// What every state a reference engine accepted must satisfy, whatever document it came from.
#pragma once

#include <string>
#include <vector>

#include "engine/power.h"
#include "fuzz_support.h"
#include "host/sys.h"

namespace fuzz {

// Each list preference's current text is one of its choices: the library offers the choices as
// an option's keywords and hands the current one back, and a text the engine itself would refuse
// must not come in through a document.
inline void CheckListPreferences(IPowerDesign* root) {
  IPowerPreferences* preferences = nullptr;
  FUZZ_CHECK(root->QueryInterface(IID_IPowerPreferences, reinterpret_cast<void**>(&preferences)) == 0);
  for (int id = pemListSortOrder; id <= pemListThermalMode; ++id) {
    const auto list = static_cast<tagPowerListPreferenceType>(id);
    std::vector<std::string> choices;
    if (preferences->BeginListChoices(list) == 0) {
      char* choice = nullptr;
      while (preferences->NextListChoice(&choice) == 0) {
        choices.emplace_back(choice != nullptr ? choice : "");
        HostHeapFree(choice);
        choice = nullptr;
      }
    }
    char* current = nullptr;
    if (preferences->GetListPreference(list, &current) != 0) continue;
    const std::string value = current != nullptr ? current : "";
    HostHeapFree(current);
    bool known = false;
    for (const std::string& choice : choices) known = known || choice == value;
    if (!known) std::fprintf(stderr, "list preference %d holds \"%s\", not one of its choices\n", id, value.c_str());
    FUZZ_CHECK(known);
  }
  preferences->Release();
}

}  // namespace fuzz
