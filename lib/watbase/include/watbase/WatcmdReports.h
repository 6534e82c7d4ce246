// The base of the report commands.
#pragma once

#include <string>

#include "watbase/watcmdbase.h"
#include "watbase/watvalues.h"

class WatcmdReportSequence;
class WatcmdReportGMapActivity;
class WatcmdReportGMapBase;

class WATBASE_API WatcmdReportBase : public WatcmdBase {
 public:
  explicit WatcmdReportBase(WatbaseCmdHandler* handler = nullptr) : WatcmdBase(handler) {}

  const std::string& GetName() override;
  WatcmdBase* WatClone() override { return ClonePrototype(); }
  int GetAutoRecordCommandID() override { return -1; }
  bool BeSilentIfFrameNotLoaded() override { return true; }
  bool ExportParamsOnDifferentLines() override { return true; }
  AcmdEnum::Result AddAndExecutePostCommands() override;

  virtual void BackupReportParams() { SaveGUIParams(); }
  virtual void RestoreReportParams() { RestoreGUIParams(); }
  virtual void GetReportType(std::string& style, bool& isCsv) = 0;
  virtual WatcmdReportBase* ClonePrototype() = 0;
  virtual const char* GetReportName() const = 0;
  virtual void PrepareIsolateChanges();
  virtual void RestoreIsolatedChanges();
  virtual WatcmdReportSequence* GetAsSeqReport() { return nullptr; }
  virtual WatcmdReportGMapActivity* GetAsMapReport() { return nullptr; }
  virtual WatcmdReportGMapBase* GetAsGMapReport() { return nullptr; }
  virtual void SetModeParam(const WatbaseProfile&) {}
};

// The base of the activity-map reports: they read a simulation file.
class WATBASE_API WatcmdReportGMapBase : public WatcmdReportBase {
 public:
  using WatcmdReportBase::WatcmdReportBase;
  WatcmdReportGMapBase* GetAsGMapReport() override { return this; }
  // The "vcd_file" option.
  void SetFileParam(const std::string& path);
  std::string GetFileParam();
};
