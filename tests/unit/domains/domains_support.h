// A model wired to a fresh reference engine with the script names, plus helpers to run script
// commands and to read the engine's state back.
#pragma once

#include <gtest/gtest.h>
#include <tcl.h>

#include <memory>
#include <string>
#include <vector>

#include "diag_capture.h"
#include "engine/power.h"
#include "host/acmd.h"
#include "host/def.h"
#include "host/hostapp.h"
#include "host/sys.h"
#include "refengine/refengine_api.h"
#include "refengine/refengine_hook.h"
#include "model_wiring.h"
#include "watbase/watevents.h"
#include "watbase/watmodel.h"


// The events the commands of this area raise, by name.
class DomainEventLog : public WateventObserver {
 public:
  using WateventObserver::Update;
  void Update(boost::shared_ptr<WateventCommit> event) override {
    seen.push_back(event->GetNeedCommit() ? "commit" : "committed");
  }
  void Update(boost::shared_ptr<WateventAddedDomain>) override { seen.push_back("added"); }
  void Update(boost::shared_ptr<WateventRemovedDomain>) override { seen.push_back("removed"); }
  void Update(boost::shared_ptr<WateventModifiedDomain>) override { seen.push_back("modified"); }
  void Update(boost::shared_ptr<WateventChangedActivityState>) override { seen.push_back("activity"); }
  void Update(boost::shared_ptr<WateventChangedEnableRatePinState>) override { seen.push_back("enable"); }
  std::vector<std::string> seen;
};

class EngineFixture : public ::testing::Test, protected ModelWiring {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(Wire(error)) << error;
    hook = std::make_unique<RefEngineHook>(root);
    ASSERT_TRUE(hook->IsValid());
    prefs = model.GetPreferences();
  }

  void TearDown() override {
    hook.reset();
    Unwire();
  }

  // Runs a registered script command as the shell does; `result` gets its Tcl result text.
  bool Run(const std::string& name, const std::vector<std::string>& words, std::string* result = nullptr) {
    Tcl_Obj* object = nullptr;
    const AcmdEnum::Result outcome = AcmdManager::GetInstance().RunByName(name, words, true, &object);
    if (result != nullptr) *result = object != nullptr ? Tcl_GetString(object) : "<none>";
    if (object != nullptr) Tcl_DecrRefCount(object);
    return outcome == AcmdEnum::eSuccess;
  }

  std::string Unit(tagPowerListPreferenceType id = pemListFrequencyUnit) {
    char* text = nullptr;
    if (prefs->GetListPreference(id, &text) != S_OK) return "<failed>";
    std::string copy = text;
    HostHeapFree(text);
    return copy;
  }

  bool ToggleRateOn() {
    int value = 0;
    prefs->GetBoolPreference(pemBoolToggleRate, &value);
    return value == 1;
  }

  // The texts of the library's and the host's errors raised so far.
  static std::vector<std::string> Errors(const DiagCapture& diag) {
    std::vector<std::string> texts;
    for (const MdbMessage& message : diag.messages)
      if (message.severity == MdbSevError) texts.push_back(message.id + ": " + message.text);
    return texts;
  }

  Watmodel& model = Watmodel::GetInstance();
  IPowerPreferences* prefs = nullptr;  // the model's
  std::unique_ptr<RefEngineHook> hook;
};
