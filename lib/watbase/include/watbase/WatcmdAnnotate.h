// Frequencies of individual pins: annotating pins, removing annotations, and asking the engine
// which frequency it uses for a pin.
#pragma once

#include <string>
#include <vector>

#include "watbase/WatcmdPinName.h"
#include "watbase/acmdparam.h"
#include "watbase/watcmdbase.h"
#include "watbase/watunitparams.h"

class WATBASE_API WatcmdPinAnnotationBase : public WatcmdBase {
 public:
  WatcmdPinAnnotationBase();
  ~WatcmdPinAnnotationBase() override;

  void SetPins(const std::vector<std::string>& pins);
  std::vector<std::string> GetPins() const;
  // The pin carries a frequency of its own; false when the engine cannot tell.
  static bool IsPinAnnotated(const std::string& pin);
  // The word for all domains and for all sources.
  static std::string GetAllDomainsStr();
  static std::string GetAllSourceStr();

 protected:
  WatcmdPinNameParam m_pins;
};

class WATBASE_API WatcmdAnnotatePin : public WatcmdPinAnnotationBase {
 public:
  WatcmdAnnotatePin();
  ~WatcmdAnnotatePin() override;
  WatcmdBase* WatClone() override { return new WatcmdAnnotatePin(); }
  int GetAutoRecordCommandID() override { return 8; }
  AcmdEnum::Result execDo() override;

  // An empty unit means the engine's current one.
  void SetFrequency(double value, const std::string& unit);
  bool SetFrequency(const std::string& text, bool report, void* window);

 protected:
  WatcmdDoubleWithUnitPreferenceParam m_frequency;
};

class WATBASE_API WatcmdUnannotatePin : public WatcmdPinAnnotationBase {
 public:
  WatcmdUnannotatePin() { SetSummary("remove the frequency of pins' own; they fall back to their domain's"); }
  WatcmdBase* WatClone() override { return new WatcmdUnannotatePin(); }
  int GetAutoRecordCommandID() override { return 9; }
  AcmdEnum::Result execDo() override;
};

class WATBASE_API WatcmdGetPinFrequency : public WatcmdBase {
 public:
  WatcmdGetPinFrequency();
  ~WatcmdGetPinFrequency() override;
  WatcmdBase* WatClone() override { return new WatcmdGetPinFrequency(); }
  int GetAutoRecordCommandID() override { return 34; }
  bool CanUndo() override { return false; }
  AcmdEnum::Result execDo() override;

  void SetParams(const std::string& pin);
  // In the engine's current frequency unit; -1 until a query succeeded.
  double GetResult() const { return m_result; }

 protected:
  WatcmdPinNameParam m_pin;
  double m_result = -1.0;
};
