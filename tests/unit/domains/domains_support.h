// A model wired to a fresh reference engine with the script names, plus helpers to run script
// commands and to read the engine's state back.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "diag_capture.h"
#include "engine/power.h"
#include "host/acmd.h"
#include "host/def.h"
#include "host/hostapp.h"
#include "host/sys.h"
#include "refengine.h"
#include "refengine_hook.h"
#include "watbase/hostservices.h"
#include "heap_services.h"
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

class EngineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    DefClear();
    const std::pair<int, const char*> names[] = {
        {3, "set_domain_frequency"},   {4, "create_domain"},           {5, "delete_domain"},
        {6, "add_pins_to_domain"},     {7, "remove_pins_from_domain"}, {8, "annotate_pin_frequency"},
        {9, "unannotate_pin_frequency"}, {11, "set_pin_enable_rate"},  {12, "reset_pin_enable_rate"},
        {13, "set_default_enable_rate"}, {19, "set_default_io_enable_rate"}, {33, "get_domain_frequency"},
        {34, "get_pin_frequency"}};
    for (const auto& [id, name] : names) DefSetValue("WATTERA_SCRIPT_CMD_" + std::to_string(id), name);
    DefSetValue("WATTERA_NEW_DOMAINS_TAB", "1");

    root = RefEngineCreate();
    hook = std::make_unique<RefEngineHook>(root);
    ASSERT_TRUE(hook->IsValid());
    root->QueryInterface(IID_IPowerPreferences, reinterpret_cast<void**>(&prefs));
    app = HostApplication::Create();
    model.SetHostServices(&services);
    model.SetEngine(root);
    model.SetApplication(app);
  }

  void TearDown() override {
    model.DestroyCommands();
    AcmdManager::GetInstance().ClearUndoHistory();
    model.ReleaseAll();
    model.SetHostServices(nullptr);
    prefs->Release();
    root->Release();
    app->Release();
    DefClear();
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
  HeapTextServices services;
  IPowerDesign* root = nullptr;
  IPowerPreferences* prefs = nullptr;
  std::unique_ptr<RefEngineHook> hook;
  HostApplication* app = nullptr;
};
