// Scenarios: creating, editing, removing and selecting them; the sequence argument through which
// a command receives scenario steps ("Sleep:40", one step per -mode).
#pragma once

#include <string>
#include <vector>

#include "platform/com.h"
#include "watbase/WatcmdCustomModes.h"
#include "watbase/acmdparam.h"
#include "watbase/watcmdbase.h"
#include "watbase/watngpeparams.h"
#include "watbase/watvalues.h"

// One option value per step; the steps are written to a scenario, or to the design sequence
// when no scenario name is set.
class WATBASE_API WatcmdSequenceArg : public AcmdTypedParam<WatcmdSequence> {
 public:
  WatcmdSequenceArg(WatcmdBase* owner, bool required);
  ~WatcmdSequenceArg() override;

  // Dialogs edit steps in the scenario editor of their own, not through the option visitor.
  void Accept(AcmdTypedParamVisitor&) override {}
  std::string GetDumpValueStr() const override;
  // Errors are reported whatever `report` says: a step that does not parse always says why.
  bool GetObjectFromString(const char* text, WatcmdSequence& step, bool report, void* window) override;
  // "Sleep:12.50".
  std::string GetStringFromObject(const WatcmdSequence& step) const override;

  // A share from 0 to 100, with or without a trailing "%".
  static bool GetDurationFromString(const char* text, double& duration, bool silent, HWND window);
  // The steps total 100; otherwise reported, unless silent.
  bool IsTotalValid(bool silent) const;
  // False, and the engine untouched, when the steps do not total 100.
  bool SetToEngine();
  bool GetCurrentSequence(std::vector<WatcmdSequence>& steps);
  void SetSeqName(const std::string& scenario) { m_seqName = scenario; }
  const std::string& GetSeqName() const { return m_seqName; }

 protected:
  // The typed text is what the history records: it reads back to the very same step, where the
  // printed form keeps two decimals only.
  bool IsCanonicalText(const std::string&, const WatcmdSequence&) const override { return true; }

 private:
  std::string m_seqName;
};

class WATBASE_API WatcmdEditSequenceBase {
 public:
  WatcmdEditSequenceBase() = default;
  virtual ~WatcmdEditSequenceBase();
  WatcmdEditSequenceBase(const WatcmdEditSequenceBase&) = delete;
  WatcmdEditSequenceBase& operator=(const WatcmdEditSequenceBase&) = delete;

  void CreateSeqParam(WatcmdBase* owner, bool required);
  bool GetCurrentSequence(std::vector<WatcmdSequence>& steps);
  // As if the steps had been typed, so that the command records them.
  void SetSequenceParams(const std::vector<WatcmdSequence>& steps);
  WatcmdSequenceArg* GetSequenceArg() const { return m_seqArg; }

 protected:
  // Writes the steps to `scenario` when the command was given any.
  void WriteStepsIfGiven(const std::string& scenario);

  WatcmdSequenceArg* m_seqArg = nullptr;
};

class WATBASE_API WatcmdScenarioBase : public WatcmdCustomModeBase, public WatcmdEditSequenceBase {
 public:
  WatcmdScenarioBase(bool mustExist, bool withSequence, bool sequenceRequired);
  ~WatcmdScenarioBase() override;
  // A total other than 100 keeps the command from touching the engine at all.
  AcmdEnum::Result checkParams() override;
};

class WATBASE_API WatcmdScenarioNew : public WatcmdScenarioBase {
 public:
  WatcmdScenarioNew();
  WatcmdBase* WatClone() override { return new WatcmdScenarioNew(); }
  int GetAutoRecordCommandID() override { return 35; }
  AcmdEnum::Result execDo() override;
};

class WATBASE_API WatcmdScenarioEdit : public WatcmdScenarioBase {
 public:
  WatcmdScenarioEdit();
  ~WatcmdScenarioEdit() override;
  WatcmdBase* WatClone() override { return new WatcmdScenarioEdit(); }
  int GetAutoRecordCommandID() override { return 37; }
  AcmdEnum::Result execDo() override;

  void SetParams(const std::string& name, const std::string& newName, const std::string& description);

 protected:
  WatparamNewModeNameParam m_newName;
};

class WATBASE_API WatcmdScenarioRemove : public WatcmdBase {
 public:
  WatcmdScenarioRemove();
  ~WatcmdScenarioRemove() override;
  WatcmdBase* WatClone() override { return new WatcmdScenarioRemove(); }
  int GetAutoRecordCommandID() override { return 36; }
  AcmdEnum::Result execDo() override;

  void SetParams(const std::string& name);

 protected:
  WatparamModeNameParam m_name;
};

class WATBASE_API WatcmdSetCurrentScenario : public WatcmdBase {
 public:
  WatcmdSetCurrentScenario();
  ~WatcmdSetCurrentScenario() override;
  WatcmdBase* WatClone() override { return new WatcmdSetCurrentScenario(); }
  AcmdEnum::Result checkParams() override;
  int GetAutoRecordCommandID() override { return 25; }
  bool CanChangeMode() override { return true; }
  AcmdEnum::Result execDo() override;

  void SetScenario(const std::string& scenario);

 protected:
  WatparamNGPEScenario m_scenario;
};

// Makes the mode or scenario the analysed one, the way a user would; true when that worked.
WATBASE_API bool WatcmdUseForAnalysis(const WatbaseProfile& profile, bool record);
