// Values with units: a decimal optionally followed by a unit word. The valid words and the unit
// the engine currently works in are the choices and the value of an engine list preference;
// this library holds no unit table and never converts. To hand a value over, a command switches
// the engine to the unit the user typed (WatbaseSwitchUnitObject) and switches back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/enginetypes.h"
#include "watbase/acmdparam.h"
#include "watbase/watbase_api.h"
#include "watbase/watbaseguiparam.h"

class WatcmdBase;

namespace watunit_detail {
// Byte-wise comparison after upper-casing both texts.
WATBASE_API bool SameUnitWord(std::string_view a, std::string_view b);
}  // namespace watunit_detail

class WATBASE_API WatcmdDoubleWithUnitPreferenceParam : public AcmdPositiveDoubleParam {
 public:
  WatcmdDoubleWithUnitPreferenceParam(const char* name, const char* description, WatcmdBase* owner, bool required,
                                      tagPowerListPreferenceType unitPreference);
  ~WatcmdDoubleWithUnitPreferenceParam() override;

  // "decimal value [ unit { Hz | kHz | MHz } ]"
  std::string GetDumpValueStr() const override;
  // A number of 0 or more, then optionally one of the unit words in any letter case; the unit
  // is stored as the engine writes it. `window` chooses the dialog form of the error.
  bool GetObjectFromString(const char* text, double& out, bool report, void* window) override;
  // "2.50 MHz"
  std::string GetStringFromObject(const double& value) const override;
  // "2.50"
  std::string GetStringFromObjectForGUI(const double& value) const override;
  // The unit typed, or the engine's current unit when none was.
  std::string GetUnit() const override;
  // The record keeps every digit and the unit, so that a replay under another engine unit or
  // format hands the engine the same quantity.
  void ExportValue(AcmdParamValueWriter& writer) override;

  // The unit a bare number is in.
  virtual std::string GetCurrentEngineUnit() const;
  // Appends the accepted unit words, in the engine's order.
  virtual void GetAllPossibleUnitValues(std::vector<std::string>& units) const;
  // The accepted unit word that `word` names, letter case aside, as it is written among them (the
  // last such word when several are); false when none is. Overridden together with
  // GetAllPossibleUnitValues: a conversion asks this, so that it copies no unit word.
  virtual bool MatchUnitWord(std::string_view word, std::string& unit) const;

  // An empty unit means the engine's current one.
  void SetValueAndUnit(double value, const std::string& unit);
  // The refusal of a text: a dialog message with a window, the script message without.
  void ShowErrorMessage(void* window);

  // The owner's own preference parameter when it has one, else the engine; "" when neither.
  static std::string GetCurrentEngineUnit(tagPowerListPreferenceType unitPreference, WatcmdBase* owner);
  static void GetAllPossibleUnitValues(std::vector<std::string>& units, tagPowerListPreferenceType unitPreference);

  tagPowerListPreferenceType GetUnitPreference() const { return m_unitPreference; }
  WatcmdBase* GetOwnerCommand() const { return m_ownerCommand; }

 protected:
  std::string DoGetStringFromObject(double value, bool withUnit) const;

  tagPowerListPreferenceType m_unitPreference;
  WatcmdBase* m_ownerCommand;
};

// A data frequency that may also be given as a toggle rate in percent ("%"), which only the
// data pins of a clock domain have.
class WATBASE_API WatcmdFrequencyParamWithToggleRate : public WatcmdDoubleWithUnitPreferenceParam {
 public:
  WatcmdFrequencyParamWithToggleRate(const char* name, const char* description, WatcmdBase* owner, bool required,
                                     AcmdEnumParam<tagPowerDomainType>* domainType);
  ~WatcmdFrequencyParamWithToggleRate() override;

  using WatcmdDoubleWithUnitPreferenceParam::GetAllPossibleUnitValues;
  using WatcmdDoubleWithUnitPreferenceParam::GetCurrentEngineUnit;
  // "%" when the engine works in toggle rates and the domain is a clock domain.
  std::string GetCurrentEngineUnit() const override;
  // The engine's frequency units, then "%" for a clock domain.
  void GetAllPossibleUnitValues(std::vector<std::string>& units) const override;
  bool MatchUnitWord(std::string_view word, std::string& unit) const override;

  bool IsToggleRateAllowed() const;

 protected:
  AcmdEnumParam<tagPowerDomainType>* m_domainType;  // not owned; may be null
};

// A threshold that is an engine double preference, read in the unit of its unit preference.
class WATBASE_API WatDoubleWithUnitPreferenceGUIParam : public WatcmdDoubleWithUnitPreferenceParam,
                                                        public WatbaseGUIParam {
 public:
  // Takes value, engine flag and unit from the engine at once.
  WatDoubleWithUnitPreferenceGUIParam(tagPowerDoublePreferenceType doublePreference,
                                      tagPowerListPreferenceType unitPreference, const char* name,
                                      const char* description, WatcmdBase* owner, bool required);
  ~WatDoubleWithUnitPreferenceGUIParam() override;

  // "Unused", exactly, stands for the engine's current value.
  bool GetObjectFromString(const char* text, double& out, bool report, void* window) override;
  virtual void UpdateUnitFromEngine();

  bool SetToEngine() override;
  bool DidChange() override;
  bool Save() override;
  bool Restore() override;

  tagPowerDoublePreferenceType GetDoublePreference() const { return m_doublePreference; }
  int GetEngineFlag() const { return m_engineFlag; }

 private:
  // Reads unit, value and flag; false when there is no engine or the value cannot be read.
  bool Load(double& value, int& flag, std::string& unit);
  // Writes the value in `unit`, switching the engine's unit for the write only.
  bool Write(double value, int flag, const std::string& unit);

  tagPowerDoublePreferenceType m_doublePreference;
  int m_engineFlag = 0;
  double m_savedValue = 0.0;
  int m_savedFlag = 0;
  std::string m_savedUnit;
};

// Puts the engine into the toggle-rate mode and unit a command needs, and back into the state it
// found on every way out of the scope.
class WATBASE_API WatbaseSwitchUnitObject {
 public:
  WatbaseSwitchUnitObject(bool useToggleRate, const std::string& unit, tagPowerListPreferenceType unitPreference);
  virtual ~WatbaseSwitchUnitObject();
  WatbaseSwitchUnitObject(const WatbaseSwitchUnitObject&) = delete;
  WatbaseSwitchUnitObject& operator=(const WatbaseSwitchUnitObject&) = delete;

  // The engine now reads numbers with the requested flag and unit. False when it could not be
  // put there, or when its settings on entry could not be read: then nothing was switched, since
  // there would be nothing sure to switch back to, and the caller must not hand over a value.
  bool IsSwitched() const { return m_switched; }

 private:
  bool m_savedToggleRate = false;
  std::string m_savedUnit;
  tagPowerListPreferenceType m_unitPreference;
  bool m_switched = false;
  bool m_toggleRateWritten = false;
  bool m_unitWritten = false;
};
