// Power domains: creating and deleting them, moving pins in and out, setting and querying their
// clock and data frequencies.
#pragma once

#include <string>
#include <vector>

#include "engine/enginetypes.h"
#include "watbase/WatcmdPinName.h"
#include "watbase/acmdparam.h"
#include "watbase/watcmdbase.h"
#include "watbase/watunitparams.h"

// Pins moved into or out of one domain; for a clock domain, of one of its two subsets.
struct IPowerDomains;

class WATBASE_API WatcmdDomainPinsBase : public WatcmdBase {
 public:
  WatcmdDomainPinsBase();
  ~WatcmdDomainPinsBase() override;

  void SetParams(const std::vector<std::string>& pins, const std::string& domain, tagPowerDomainType domainType,
                 tagPowerSubsetType pinType);
  std::vector<std::string> GetPins() const;
  std::string GetDomain() const;
  tagPowerDomainType GetDomainType() const;
  tagPowerSubsetType GetPinType() const;

 protected:
  // For a clock domain the engine must first be told which subset the pins go to.
  void SelectSubset();
  // Moves the pins one by one with `move`; the first general failure is reported with `refused`
  // and stops, the pins before it staying where they went.
  AcmdEnum::Result MovePins(HRESULT (IPowerDomains::*move)(const char*, tagPowerDomainType, const char*),
                            void (*refused)(const std::string& pin, const std::string& domain));

  WatcmdPinNameParam m_pins;
  AcmdEnumParam<tagPowerDomainType> m_domainType;
  AcmdStringParam m_domainName;
  AcmdEnumParam<tagPowerSubsetType> m_pinType;
};

class WATBASE_API WatcmdAddPinToDomain : public WatcmdDomainPinsBase {
 public:
  WatcmdAddPinToDomain() { SetSummary("move pins into a domain (into its clock or data pins)"); }
  WatcmdBase* WatClone() override { return new WatcmdAddPinToDomain(); }
  int GetAutoRecordCommandID() override { return 6; }
  AcmdEnum::Result execDo() override;
};

class WATBASE_API WatcmdRemovePinFromDomain : public WatcmdDomainPinsBase {
 public:
  WatcmdRemovePinFromDomain() { SetSummary("take pins out of a domain"); }
  WatcmdBase* WatClone() override { return new WatcmdRemovePinFromDomain(); }
  int GetAutoRecordCommandID() override { return 7; }
  AcmdEnum::Result execDo() override;
};

class WATBASE_API WatcmdDomainsBase : public WatcmdBase {
 public:
  explicit WatcmdDomainsBase(tagPowerDomainType type);
  ~WatcmdDomainsBase() override;

  // Recorded only while allowed: a dialog may run the command first and record it later.
  void AddToExternalHistory() override;

  void SetDomainName(const std::string& name);
  void SetDomainType(tagPowerDomainType type);
  std::string GetDomainName() const;
  tagPowerDomainType GetDomainType() const;
  void AllowAddToExternalHistory(bool allow) { m_allowExternalHistory = allow; }
  void MyAddToExternalHistory();

 protected:
  AcmdStringParam m_domainName;
  AcmdEnumParam<tagPowerDomainType> m_domainType;
  bool m_allowExternalHistory = true;
};

class WATBASE_API WatcmdCreateDomain : public WatcmdDomainsBase {
 public:
  explicit WatcmdCreateDomain(tagPowerDomainType type = pemSetDomainType) : WatcmdDomainsBase(type) {
    SetSummary("create an empty clock or set domain");
  }
  WatcmdBase* WatClone() override { return new WatcmdCreateDomain(); }
  int GetAutoRecordCommandID() override { return 4; }
  AcmdEnum::Result execDo() override;
};

class WATBASE_API WatcmdDeleteDomain : public WatcmdDomainsBase {
 public:
  explicit WatcmdDeleteDomain(tagPowerDomainType type = pemSetDomainType) : WatcmdDomainsBase(type) {
    SetSummary("delete a domain; its pins stay in the design");
  }
  WatcmdBase* WatClone() override { return new WatcmdDeleteDomain(); }
  int GetAutoRecordCommandID() override { return 5; }
  AcmdEnum::Result execDo() override;
};

class WATBASE_API WatcmdSetDomainFrequency : public WatcmdDomainsBase {
 public:
  explicit WatcmdSetDomainFrequency(tagPowerDomainType type = pemClockDomainType);
  ~WatcmdSetDomainFrequency() override;
  WatcmdBase* WatClone() override { return new WatcmdSetDomainFrequency(); }
  int GetAutoRecordCommandID() override { return 3; }
  AcmdEnum::Result execDo() override;

  // The unit a bare number of each frequency would be in.
  virtual void GetCurrentEngineUnit(std::string& dataUnit, std::string& clockUnit);

  // Parse with reporting on the command's parent window; true when the text was accepted.
  bool SetDataFrequency(const std::string& text);
  bool SetClockFrequency(const std::string& text);
  // "25.00 MHz"
  std::string GetDataFrequency() const;
  std::string GetClockFrequency() const;

 protected:
  // Writes one frequency given by the user; one not given is left alone. On failure names the
  // quantity and the value for the message.
  AcmdEnum::Result SetParamToEngine(const std::string& domain, tagPowerDomainType domainType,
                                    tagPowerSubsetType subset, WatcmdDoubleWithUnitPreferenceParam& param,
                                    std::string& valueText, std::string& label);

  WatcmdFrequencyParamWithToggleRate m_dataFreq;
  WatcmdDoubleWithUnitPreferenceParam m_clockFreq;
};

class WATBASE_API WatcmdGetDomainFrequency : public WatcmdDomainsBase {
 public:
  explicit WatcmdGetDomainFrequency(tagPowerDomainType type = pemClockDomainType);
  ~WatcmdGetDomainFrequency() override;
  WatcmdBase* WatClone() override { return new WatcmdGetDomainFrequency(); }
  int GetAutoRecordCommandID() override { return 33; }
  bool CanUndo() override { return false; }
  AcmdEnum::Result execDo() override;

  // `frequencyType` is "data_freq" or "clock_freq".
  void SetParams(const std::string& domain, tagPowerDomainType domainType, const std::string& frequencyType);
  // In the engine's current frequency unit; -1 after asking a set domain for its clock.
  double GetResult() const { return m_result; }

 protected:
  AcmdEnumParam<std::string> m_type;
  double m_result = 0.0;
};
