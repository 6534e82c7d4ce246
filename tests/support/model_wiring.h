// A model wired to a fresh reference engine and an in-memory host, as the shell wires it; for
// tests and benchmarks alike.
#pragma once

#include <functional>
#include <string>

#include "engine/glitchmap.h"
#include "engine/power.h"
#include "heap_services.h"
#include "host/acmd.h"
#include "host/def.h"
#include "host/hostapp.h"
#include "refengine/refengine_api.h"
#include "watbase/WatcmdImportBase.h"
#include "watbase/watcmdmanagers.h"
#include "watbase/watmodel.h"

class ModelWiring {
 public:
  // Loads the shipped configuration, makes the engine and the host objects, hands them to the
  // model and creates the commands. False, and why, when something cannot be made. The design
  // is in memory unless a file is given.
  bool Wire(std::string& error, const std::string& designPath = "",
            int busyTimeoutMs = HostDesign::kDefaultBusyTimeoutMs) {
    if (!DefLoadFile(std::string(WAT_SOURCE_DIR) + "/share/voltaris/voltaris.cfg", error)) return false;
    root = RefEngineCreate();
    map = RefEngineCreateGlitchMap(root);
    app = HostApplication::Create();
    design = HostDesign::Open(designPath, error, busyTimeoutMs);
    if (design == nullptr) return false;
    app->SetDesign(design);
    Watmodel& model = Watmodel::GetInstance();
    model.SetEngine(wrapEngine ? wrapEngine(root) : root);
    model.SetHostObject(static_cast<IHalvernApplication*>(app));
    model.AcquireHalvernDesign();
    model.SetGlitchMap(wrapMap ? wrapMap(map) : map);
    model.SetHostServices(&services);
    model.CreateCommands();
    return true;
  }

  // Everything back, in the shell's order.
  // The import kinds the shell registers; a test of the import commands wants them too.
  static void RegisterImportKinds() {
    Watmodel::GetInstance().GetImportManager().AddToFactory(
        new WatbaseComImportMgr::Object(1, "vcd", WatbaseImportPtr(new WatcmdImportVcd())), 0);
  }

  void Unwire() {
    Watmodel& model = Watmodel::GetInstance();
    model.DestroyCommands();
    AcmdManager::GetInstance().ClearUndoHistory();
    model.ReleaseAll();
    model.SetHostServices(nullptr);
    if (map != nullptr) map->Release();
    if (root != nullptr) root->Release();
    if (design != nullptr) design->Release();
    if (app != nullptr) app->Release();
    map = nullptr;
    root = nullptr;
    design = nullptr;
    app = nullptr;
    DefClear();
  }

  // Hands the model another engine root built on the reference engine (a test double).
  std::function<IPowerDesign*(IPowerDesign* real)> wrapEngine;
  // Hands the model another activity map (a test double) instead of the reference one.
  std::function<IGlitchMap*(IGlitchMap* real)> wrapMap;
  HeapTextServices services;
  IPowerDesign* root = nullptr;
  IGlitchMap* map = nullptr;
  HostApplication* app = nullptr;
  HostDesign* design = nullptr;
};
