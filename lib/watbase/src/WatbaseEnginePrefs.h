// How the library reads the engine's preferences: one place for the null-engine rule and for
// giving every engine-allocated text back at once.
#pragma once

#include <string>

#include "engine/power.h"
#include "watbase/watmodel.h"

// The engine's preferences, null when no engine is set.
inline IPowerPreferences* WatbaseEnginePreferences() {
  Watmodel& model = Watmodel::GetInstance();
  return model.IsEngineSet() ? model.GetPreferences() : nullptr;
}

// The current text of a list preference; false (and `value` untouched) without an engine or
// when the engine refuses.
inline bool WatbaseReadListPreference(tagPowerListPreferenceType id, std::string& value) {
  IPowerPreferences* preferences = WatbaseEnginePreferences();
  if (preferences == nullptr) return false;
  char* text = nullptr;
  if (preferences->GetListPreference(id, &text) != 0) return false;
  value = text != nullptr ? text : "";
  Watmodel::GetInstance().FreeEngineString(text);
  return true;
}

// Every choice of a list preference in the engine's order; `visit(choice)` answers false to stop.
template <class Visit>
void WatbaseForEachListChoice(tagPowerListPreferenceType id, Visit visit) {
  IPowerPreferences* preferences = WatbaseEnginePreferences();
  if (preferences == nullptr || preferences->BeginListChoices(id) != 0) return;
  char* text = nullptr;
  while (preferences->NextListChoice(&text) == 0) {
    std::string choice = text != nullptr ? text : "";
    Watmodel::GetInstance().FreeEngineString(text);
    text = nullptr;
    if (!visit(choice)) return;
  }
}
