// The base of the report commands.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "watbase/watcmdbase.h"
#include "watbase/watvalues.h"

class WatDoubleWithUnitPreferenceGUIParam;
class WatparamNGPEEnum;
class WatparamNGPELong;
class WatparamNGPEBool;
class WatparamNGPEProfile;

// What the GUI gives the report commands it creates: where their report goes.
class WATBASE_API WatbaseCmdHandler {
 public:
  virtual ~WatbaseCmdHandler() = default;
  // The engine's report handle: a report window, or kPowerReportToFile / kPowerReportNoWindow.
  virtual long GetReportHandle() = 0;
};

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
  // A run that nobody prepared (a script's) prepares its own isolation first, so that what the
  // report changes only for itself is put back after it as well. A run whose isolation could not
  // be saved changes nothing and fails.
  AcmdEnum::Result AddAndExecutePreCommands() override;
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

  // The handler's report handle; kPowerReportNoWindow without a handler.
  long GetReportHandle();
  // The engine's current text of a list preference; `out` is left alone when the engine fails.
  void GetReportType(std::string& out, tagPowerListPreferenceType id);
  // The value of the command's own power-unit or frequency-unit option; "" without one.
  std::string GetMinPowerUnit();
  std::string GetMinFrequencyUnit();

 protected:
  // A run that failed after the pre-commands still puts back what the report changed for itself.
  AcmdEnum::Result FailRun();

 private:
  bool m_isolationPrepared = false;
  // False when an isolated option could not read the engine's value: it could not be put back.
  bool m_isolationSaved = true;
};

// "report_power": the power figures of the analysed mode, in the sections and units its options
// choose. The units, the case, the mode and the toggle setting are the report's own: they are put
// back after it ran.
class WATBASE_API WatcmdReportTextual : public WatcmdReportBase {
 public:
  explicit WatcmdReportTextual(WatbaseCmdHandler* handler = nullptr, const std::string& modeName = std::string());
  ~WatcmdReportTextual() override;

  const char* GetReportName() const override { return "report_power"; }
  void GetReportType(std::string& style, bool& isCsv) override;
  using WatcmdReportBase::GetReportType;
  WatcmdReportBase* ClonePrototype() override;
  void SetModeParam(const WatbaseProfile& profile) override;
  // The thresholds follow the engine's current power and frequency units.
  void UpdateEnvironmentParams();
  AcmdEnum::Result execDo() override;

  bool ModeSwitched() const { return m_modeSwitched; }
  WatDoubleWithUnitPreferenceGUIParam* GetMinPowerParam() const { return m_minPower; }
  WatDoubleWithUnitPreferenceGUIParam* GetMinFrequencyParam() const { return m_minFrequency; }

 private:
  WatparamNGPEProfile* ModeParam();
  template <class P, class... Args>
  P* Add(Args&&... args);

  bool m_modeSwitched = false;
  WatDoubleWithUnitPreferenceGUIParam* m_minPower = nullptr;
  WatDoubleWithUnitPreferenceGUIParam* m_minFrequency = nullptr;
  std::vector<std::unique_ptr<AcmdParam>> m_options;
};

// "report_power_history": the power figures of the design's earlier commits.
class WATBASE_API WatcmdReportHistory : public WatcmdReportBase {
 public:
  explicit WatcmdReportHistory(WatbaseCmdHandler* handler = nullptr);
  const char* GetReportName() const override { return "report_power_history"; }
  void GetReportType(std::string& style, bool& isCsv) override;
  using WatcmdReportBase::GetReportType;
  WatcmdReportBase* ClonePrototype() override { return new WatcmdReportHistory(GetHandler()); }
  AcmdEnum::Result execDo() override;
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
