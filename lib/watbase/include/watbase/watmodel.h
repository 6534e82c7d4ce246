// The model: the one place where commands find the engine, the host objects and the GUI managers.
#pragma once

#include <string>
#include <vector>

#include "platform/com.h"
#include "watbase/watbase_api.h"

struct IPowerDomains;
struct IPowerAuxiliaryA;
struct IPowerAuxiliaryB;
struct IPowerAuxiliaryC;
struct IPowerDesign;
struct IPowerPreferences;
struct IPowerPinActivity;
struct IPowerThermal;
struct IGlitchMap;
struct IHalvernApplication;
struct IHalvernDesign;
class AcmdBase;
class WatbaseHostServices;
class WatbaseCmdComManagerIf;
class WatbaseComReportMgr;
class WatbaseComImportMgr;

class WATBASE_API Watmodel {
 public:
  static Watmodel& GetInstance();

  virtual ~Watmodel();
  virtual WatbaseHostServices* GetHostServices() = 0;
  virtual WatbaseHostServices* SetHostServices(WatbaseHostServices* services) = 0;
  virtual IPowerDomains* GetDomains() = 0;
  virtual IPowerAuxiliaryA* GetAuxiliaryA() = 0;
  virtual IPowerAuxiliaryB* GetAuxiliaryB() = 0;
  virtual IPowerDesign* GetDesign() = 0;
  virtual IPowerAuxiliaryC* GetAuxiliaryC() = 0;
  virtual IPowerPreferences* GetPreferences() = 0;
  virtual IPowerPinActivity* GetPinActivity() = 0;
  virtual IPowerThermal* GetThermal() = 0;
  virtual IUnknown* GetHostObject() = 0;
  virtual IHalvernApplication* GetApplication() = 0;
  virtual IHalvernDesign* GetHalvernDesign() = 0;
  virtual IGlitchMap* GetGlitchMap() = 0;
  virtual bool SetEngine(IPowerDesign* root) = 0;
  virtual bool SetHostObject(IUnknown* object) = 0;
  virtual bool SetApplication(IHalvernApplication* application) = 0;
  virtual bool SetHalvernDesign(IHalvernDesign* design) = 0;
  virtual bool AcquireHalvernDesign() = 0;
  virtual bool SetGlitchMap(IGlitchMap* map) = 0;
  virtual bool IsEngineSet() = 0;
  virtual void ReleaseAll() = 0;
  virtual void FreeEngineString(char* text) = 0;
  virtual int GetScriptRecordContext() = 0;
  virtual int SetScriptRecordContext(int context) = 0;
  virtual void CreateCommands() = 0;
  virtual void DestroyCommands() = 0;
  virtual void FreeGuiCommands() = 0;
  virtual WatbaseComReportMgr& GetReportManager() = 0;
  virtual WatbaseComImportMgr& GetImportManager() = 0;
  virtual std::vector<WatbaseCmdComManagerIf*>& GetCommandManagers() = 0;
  virtual int GetCommandThread() = 0;
  virtual int SetCommandThread(int thread) = 0;
  virtual bool GetCommitPromptEnabled() = 0;
  virtual bool SetCommitPromptEnabled(bool enabled) = 0;
  virtual bool GetDesignInfoFlag() = 0;
};
