// Enable rates: the percentage of time a pin is enabled, per pin or as the default of the I/O
// and memory enable sets.
#pragma once

#include <string>
#include <vector>

#include "watbase/WatcmdPinName.h"
#include "watbase/acmdparam.h"
#include "watbase/watcmdbase.h"

class WATBASE_API WatcmdPinEnableRateBase : public WatcmdBase {
 public:
  WatcmdPinEnableRateBase();
  ~WatcmdPinEnableRateBase() override;

  void SetPins(const std::vector<std::string>& pins);
  std::vector<std::string> GetPins() const;
  // The pin carries a rate of its own; false when the engine cannot tell.
  static bool IsPinRated(const std::string& pin);

 protected:
  WatcmdPinNameParam m_pins;
};

class WATBASE_API WatcmdSetEnableRateForPin : public WatcmdPinEnableRateBase {
 public:
  WatcmdSetEnableRateForPin();
  ~WatcmdSetEnableRateForPin() override;
  WatcmdBase* WatClone() override { return new WatcmdSetEnableRateForPin(); }
  int GetAutoRecordCommandID() override { return 11; }
  AcmdEnum::Result execDo() override;

  void SetRate(double rate);
  bool SetRate(const std::string& text, bool report, void* window);

 protected:
  AcmdPositiveDoubleParam m_rate;  // percent, 0 to 100
};

class WATBASE_API WatcmdResetEnableRateForPin : public WatcmdPinEnableRateBase {
 public:
  WatcmdResetEnableRateForPin() { SetSummary("remove the enable rate of pins' own; they fall back to the default"); }
  WatcmdBase* WatClone() override { return new WatcmdResetEnableRateForPin(); }
  int GetAutoRecordCommandID() override { return 12; }
  AcmdEnum::Result execDo() override;
};

class WATBASE_API WatcmdSetDefaultEnableRate : public WatcmdBase {
 public:
  WatcmdSetDefaultEnableRate();
  ~WatcmdSetDefaultEnableRate() override;
  WatcmdBase* WatClone() override { return new WatcmdSetDefaultEnableRate(); }
  int GetAutoRecordCommandID() override { return 13; }
  AcmdEnum::Result execDo() override;

  void SetRate(double rate);
  bool SetRate(const std::string& text, bool report, void* window);
  double GetRate() const;
  // Takes "IOsEnableSet" or "MemoriesEnableSet"; anything else is reported and ignored.
  bool SetEnableName(const std::string& name);
  // "I/Os" or "Memories"; empty when no set is chosen.
  std::string GetEnableName() const;
  void GetPossibleEnableNames(std::vector<std::string>& names) const;

 protected:
  AcmdEnumParam<std::string> m_enableSet;
  AcmdPositiveDoubleParam m_rate;  // percent, 0 to 100
};

class WATBASE_API WatcmdSetDefaultIoEnableRate : public WatcmdBase {
 public:
  WatcmdSetDefaultIoEnableRate();
  ~WatcmdSetDefaultIoEnableRate() override;
  WatcmdBase* WatClone() override { return new WatcmdSetDefaultIoEnableRate(); }
  int GetAutoRecordCommandID() override { return 19; }
  AcmdEnum::Result execDo() override;

  void SetRate(double rate);
  double GetRate() const;

 protected:
  AcmdPositiveDoubleParam m_rate;  // percent, 0 to 100
};
