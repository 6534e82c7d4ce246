// A model wired to a fresh reference engine and an in-memory host, as the shell wires it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/power.h"
#include "host/acmd.h"
#include "host/def.h"
#include "host/hostapp.h"
#include "host/sys.h"
#include "refengine.h"
#include "refengine_hook.h"
#include "heap_services.h"
#include "watbase/watevents.h"
#include "watbase/watmodel.h"

class EngineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(DefLoadFile(std::string(WAT_SOURCE_DIR) + "/share/voltaris/voltaris.cfg", error)) << error;
    root = RefEngineCreate();
    map = RefEngineCreateGlitchMap(root);
    app = HostApplication::Create();
    design = HostDesign::Open("", error);
    ASSERT_NE(design, nullptr) << error;
    app->SetDesign(design);
    Watmodel& model = Watmodel::GetInstance();
    model.SetEngine(root);
    model.SetHostObject(static_cast<IHalvernApplication*>(app));
    model.AcquireHalvernDesign();
    model.SetGlitchMap(map);
    model.SetHostServices(&services);
    model.CreateCommands();
  }

  void TearDown() override {
    Watmodel& model = Watmodel::GetInstance();
    model.DestroyCommands();
    AcmdManager::GetInstance().ClearUndoHistory();
    model.ReleaseAll();
    model.SetHostServices(nullptr);
    map->Release();
    root->Release();
    design->Release();
    app->Release();
    DefClear();
  }

  // Runs a registered command by its script name, as the shell does.
  AcmdEnum::Result Run(const std::string& name, const std::vector<std::string>& words) {
    return AcmdManager::GetInstance().RunByName(name, words, true, nullptr);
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

  HeapTextServices services;
  IPowerDesign* root = nullptr;
  IGlitchMap* map = nullptr;
  HostApplication* app = nullptr;
  HostDesign* design = nullptr;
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
