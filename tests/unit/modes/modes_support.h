// A model wired to a fresh reference engine, with helpers to run the mode and scenario commands
// and to read what they said and published.
#pragma once

#include <gtest/gtest.h>
#include <tcl.h>

#include <string>
#include <vector>

#include "diag_capture.h"
#include "engine_fixture.h"
#include "host/mdb.h"

class ModesTest : public EngineFixture {
 protected:
  // Runs a registered command as the shell does; `result` gets its Tcl result text.
  bool Script(const std::string& name, const std::vector<std::string>& words, std::string* result = nullptr) {
    Tcl_Obj* object = nullptr;
    const AcmdEnum::Result outcome = AcmdManager::GetInstance().RunByName(name, words, true, &object);
    if (result != nullptr) *result = object != nullptr ? Tcl_GetString(object) : "<none>";
    if (object != nullptr) Tcl_DecrRefCount(object);
    return outcome == AcmdEnum::eSuccess;
  }

  std::string CurrentProfile() {
    std::string name;
    return Script("get_current_profile", {}, &name) ? name : "<failed>";
  }

  // "ID: text" of every message of that severity raised so far.
  static std::vector<std::string> Said(const DiagCapture& diag, MdbSeverity severity = MdbSevError) {
    std::vector<std::string> texts;
    for (const MdbMessage& message : diag.messages)
      if (message.severity == severity) texts.push_back(message.id + ": " + message.text);
    return texts;
  }

  std::vector<std::string> ModeNames() {
    std::vector<std::string> names;
    IPowerPreferences* preferences = Watmodel::GetInstance().GetPreferences();
    if (preferences->BeginListChoices(pemListOperatingMode) != 0) return names;
    char* text = nullptr;
    while (preferences->NextListChoice(&text) == 0) {
      names.push_back(text);
      HostHeapFree(text);
    }
    return names;
  }

  std::vector<std::string> History() const { return app->GetHistory(); }
};
