// A model wired to a fresh reference engine and an in-memory host, as the shell wires it.
#pragma once

#include <gtest/gtest.h>
#include <tcl.h>

#include <string>
#include <vector>

#include "host/sys.h"
#include "model_wiring.h"
#include "refengine/refengine_hook.h"
#include "watbase/watevents.h"

class EngineFixture : public ::testing::Test, protected ModelWiring {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(Wire(error)) << error;
    // The engine counts calls only once a hook asks, and tests read counts of calls made
    // before they took a hook.
    Hook();
  }

  void TearDown() override { Unwire(); }

  // Runs a registered command by its script name, as the shell does.
  AcmdEnum::Result Run(const std::string& name, const std::vector<std::string>& words) {
    return AcmdManager::GetInstance().RunByName(name, words, true, nullptr);
  }

  // The Tcl result text of a registered command, "<failed>" when it fails.
  std::string Query(const std::string& name, const std::vector<std::string>& words) {
    Tcl_Obj* object = nullptr;
    const AcmdEnum::Result outcome = AcmdManager::GetInstance().RunByName(name, words, true, &object);
    std::string text = object != nullptr ? Tcl_GetString(object) : "";
    if (object != nullptr) Tcl_DecrRefCount(object);
    return outcome == AcmdEnum::eSuccess ? text : "<failed>";
  }

  RefEngineHook Hook() { return RefEngineHook(root); }

  std::string ListPreference(tagPowerListPreferenceType id) {
    IPowerPreferences* preferences = Watmodel::GetInstance().GetPreferences();
    char* text = nullptr;
    if (preferences->GetListPreference(id, &text) != 0) return "<refused>";
    std::string value = text;
    HostHeapFree(text);
    return value;
  }

  int BoolPreference(tagPowerBoolPreferenceType id) {
    int value = -1;
    Watmodel::GetInstance().GetPreferences()->GetBoolPreference(id, &value);
    return value;
  }
};

// Collects the class names of the delivered view events.
class EventLog : public WateventObserver {
 public:
  void Update(boost::shared_ptr<Publ::Event> event) override {
    if (auto view = boost::dynamic_pointer_cast<wateventViewEvent>(event)) names.push_back(view->Describe());
    WateventObserver::Update(event);
  }
  bool Has(const std::string& prefix) const {
    for (const std::string& n : names)
      if (n.rfind(prefix, 0) == 0) return true;
    return false;
  }
  std::vector<std::string> names;
};
