// The model singleton's implementation class.
#pragma once

#include <vector>

#include "watbase/watcmdmanagers.h"
#include "watbase/watmodel.h"

class watmodelImpl : public Watmodel {
 public:
  watmodelImpl();
  ~watmodelImpl() override;

  WatbaseHostServices* GetHostServices() override;
  WatbaseHostServices* SetHostServices(WatbaseHostServices* services) override;
  IPowerDomains* GetDomains() override;
  IPowerAuxiliaryA* GetAuxiliaryA() override;
  IPowerAuxiliaryB* GetAuxiliaryB() override;
  IPowerDesign* GetDesign() override;
  IPowerAuxiliaryC* GetAuxiliaryC() override;
  IPowerPreferences* GetPreferences() override;
  IPowerPinActivity* GetPinActivity() override;
  IPowerThermal* GetThermal() override;
  IUnknown* GetHostObject() override;
  IHalvernApplication* GetApplication() override;
  IHalvernDesign* GetHalvernDesign() override;
  IGlitchMap* GetGlitchMap() override;
  bool SetEngine(IPowerDesign* root) override;
  bool SetHostObject(IUnknown* object) override;
  bool SetApplication(IHalvernApplication* application) override;
  bool SetHalvernDesign(IHalvernDesign* design) override;
  bool AcquireHalvernDesign() override;
  bool SetGlitchMap(IGlitchMap* map) override;
  bool IsEngineSet() override;
  void ReleaseAll() override;
  void FreeEngineString(char* text) override;
  int GetScriptRecordContext() override;
  int SetScriptRecordContext(int context) override;
  void CreateCommands() override;
  void DestroyCommands() override;
  void FreeGuiCommands() override;
  WatbaseComReportMgr& GetReportManager() override;
  WatbaseComImportMgr& GetImportManager() override;
  std::vector<WatbaseCmdComManagerIf*>& GetCommandManagers() override;
  int GetCommandThread() override;
  int SetCommandThread(int thread) override;
  bool GetCommitPromptEnabled() override;
  bool SetCommitPromptEnabled(bool enabled) override;
  bool GetDesignInfoFlag() override;

 private:
  void UpdateDesignInfoFlag();

  IPowerDomains* m_domains = nullptr;
  IPowerAuxiliaryA* m_auxiliaryA = nullptr;
  IPowerAuxiliaryB* m_auxiliaryB = nullptr;
  IPowerDesign* m_root = nullptr;
  IPowerAuxiliaryC* m_auxiliaryC = nullptr;
  IPowerPreferences* m_preferences = nullptr;
  IPowerPinActivity* m_pinActivity = nullptr;
  IPowerThermal* m_thermal = nullptr;
  int m_commandThread = 0;
  std::vector<WatbaseCmdComManagerIf*> m_managers;
  bool m_commitPromptEnabled = false;
  bool m_designInfoFlag = false;
  WatbaseComReportMgr m_reportManager;
  WatbaseComImportMgr m_importManager;
  IUnknown* m_hostObject = nullptr;
  IHalvernApplication* m_application = nullptr;
  IHalvernDesign* m_hostDesign = nullptr;
  IGlitchMap* m_glitchMap = nullptr;
  int m_scriptRecordContext = 0;
  WatbaseHostServices* m_hostServices = nullptr;
  std::vector<AcmdBase*> m_prototypes;
};
