// GUI command managers: dialogs create and run report and import commands through them.
#pragma once

#include <string>

#include "watbase/watbase_api.h"

class AcmdBase;

class WATBASE_API WatbaseCmdComManagerIf {
 public:
  virtual ~WatbaseCmdComManagerIf();
  virtual void FreeCmds() = 0;
  virtual std::string GetNameEx(unsigned id) = 0;
  virtual std::string GetNameEx(AcmdBase* command) = 0;
  virtual std::string GetThreadNameEx(AcmdBase* command) = 0;
  virtual AcmdBase* GetCommandBeingExecuted() = 0;
  virtual void Reset() = 0;
  virtual bool IsCommand(unsigned id) = 0;
  virtual void DoExecuteFromGUI(unsigned id) = 0;
  virtual bool NeedUpdateMenuContent(unsigned id) = 0;
};

// The report and import managers own the GUI's factory objects; until the report and import
// kinds exist they hold none, so freeing their commands only counts.
class WATBASE_API WatbaseComReportMgr : public WatbaseCmdComManagerIf {
 public:
  void FreeCmds() override { ++m_freeCount; }
  std::string GetNameEx(unsigned) override { return {}; }
  std::string GetNameEx(AcmdBase*) override { return {}; }
  std::string GetThreadNameEx(AcmdBase*) override { return {}; }
  AcmdBase* GetCommandBeingExecuted() override { return nullptr; }
  void Reset() override {}
  bool IsCommand(unsigned) override { return false; }
  void DoExecuteFromGUI(unsigned) override {}
  bool NeedUpdateMenuContent(unsigned) override { return false; }
  int GetFreeCount() const { return m_freeCount; }

 private:
  int m_freeCount = 0;
};

class WATBASE_API WatbaseComImportMgr : public WatbaseCmdComManagerIf {
 public:
  void FreeCmds() override { ++m_freeCount; }
  std::string GetNameEx(unsigned) override { return {}; }
  std::string GetNameEx(AcmdBase*) override { return {}; }
  std::string GetThreadNameEx(AcmdBase*) override { return {}; }
  AcmdBase* GetCommandBeingExecuted() override { return nullptr; }
  void Reset() override {}
  bool IsCommand(unsigned) override { return false; }
  void DoExecuteFromGUI(unsigned) override {}
  bool NeedUpdateMenuContent(unsigned) override { return false; }
  int GetFreeCount() const { return m_freeCount; }

 private:
  int m_freeCount = 0;
};
