#include "watbase/WatcmdEnableRates.h"

#include <cstdio>

#include "engine/power.h"
#include "watbase/watevents.h"
#include "watbase/watmodel.h"
#include "watcmd/WatcmdMessages.h"

namespace {

constexpr const char* kIoEnableSet = "IOsEnableSet";
constexpr const char* kMemoriesEnableSet = "MemoriesEnableSet";

IPowerPinActivity* PinActivity() {
  Watmodel& model = Watmodel::GetInstance();
  return model.IsEngineSet() ? model.GetPinActivity() : nullptr;
}

// Rates are percentages: the positive bound comes with the parameter, the upper one here.
void LimitToHundred(AcmdPositiveDoubleParam& rate) { rate.AddConstraint(AcmdConstraint<double>(100.0, false, true)); }

std::string RateText(double rate) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", rate);
  return text;
}

bool ParseRate(AcmdPositiveDoubleParam& param, const std::string& text, bool report, void* window) {
  double value = 0.0;
  if (!param.GetObjectFromString(text.c_str(), value, report, window)) return false;
  param.SetValue(value);
  return true;
}

// `option` names what the user gave that the engine may refuse, for the one message a failure
// deserves.
AcmdEnum::Result SetSetRate(const char* enableSet, double rate, const char* option) {
  IPowerPinActivity* activity = PinActivity();
  if (activity == nullptr) return AcmdEnum::eFailure;
  if (activity->SetDomainActivity(pemActivityEnableRate, enableSet, pemSetDomainType, pemDataPinsType, rate, 1) != 0) {
    WatcmdShowParamMissing(option);
    return AcmdEnum::eFailure;
  }
  WateventPublisher::GetInstance().SignalUpdateCommit(true);
  WateventPublisher::GetInstance().SignalEnableRateChanged();
  return AcmdEnum::eSuccess;
}

}  // namespace

// --- per pin ---------------------------------------------------------------------------------

WatcmdPinEnableRateBase::WatcmdPinEnableRateBase()
    : m_pins("pin_name", this, AcmdValueType::SeparateList(), false, "name of pin") {}

WatcmdPinEnableRateBase::~WatcmdPinEnableRateBase() = default;

void WatcmdPinEnableRateBase::SetPins(const std::vector<std::string>& pins) {
  m_pins.SetArgStrings(pins);
  m_pins.SetValues(pins);
}

std::vector<std::string> WatcmdPinEnableRateBase::GetPins() const { return m_pins.GetValues(); }

bool WatcmdPinEnableRateBase::IsPinRated(const std::string& pin) {
  IPowerPinActivity* activity = PinActivity();
  int rated = 0;
  return activity != nullptr && activity->IsPinRated(pin.c_str(), &rated) == 0 && rated == 1;
}

WatcmdSetEnableRateForPin::WatcmdSetEnableRateForPin()
    : m_rate("pin_enable_rate", this, AcmdValueType::Single(), true, "enable rate") {
  LimitToHundred(m_rate);
}

WatcmdSetEnableRateForPin::~WatcmdSetEnableRateForPin() = default;

void WatcmdSetEnableRateForPin::SetRate(double rate) { m_rate.SetValue(rate); }

bool WatcmdSetEnableRateForPin::SetRate(const std::string& text, bool report, void* window) {
  return ParseRate(m_rate, text, report, window);
}

AcmdEnum::Result WatcmdSetEnableRateForPin::execDo() {
  IPowerPinActivity* activity = PinActivity();
  if (activity == nullptr) return AcmdEnum::eFailure;
  const double rate = m_rate.GetValue();
  const std::vector<std::string>& pins = m_pins.GetValues();
  for (const std::string& pin : pins) {
    // Only the general failure is a refusal; the pins before it keep their new rate.
    if (activity->SetPinActivity(pemActivityEnableRate, pin.c_str(), rate, 0) == E_FAIL) {
      WatcmdShowTclErrorAnnotate(pin, RateText(rate));
      return AcmdEnum::eFailure;
    }
  }
  WateventPublisher::GetInstance().SignalUpdateCommit(true);
  WateventPublisher::GetInstance().SignalEnableRateChanged();
  return AcmdEnum::eSuccess;
}

AcmdEnum::Result WatcmdResetEnableRateForPin::execDo() {
  IPowerPinActivity* activity = PinActivity();
  if (activity == nullptr) return AcmdEnum::eFailure;
  const std::vector<std::string>& pins = m_pins.GetValues();
  for (const std::string& pin : pins) {
    if (activity->ResetPinActivity(pemActivityEnableRate, pin.c_str()) == E_FAIL) {
      WatcmdShowTclErrorUnannotate(pin);
      return AcmdEnum::eFailure;
    }
  }
  WateventPublisher::GetInstance().SignalUpdateCommit(true);
  WateventPublisher::GetInstance().SignalEnableRateChanged();
  return AcmdEnum::eSuccess;
}

// --- defaults of the enable sets -------------------------------------------------------------

WatcmdSetDefaultEnableRate::WatcmdSetDefaultEnableRate()
    : m_enableSet("domain_name", this, AcmdValueType::Single(), false, "name of domain", std::string()),
      m_rate("pin_enable_rate", this, AcmdValueType::Single(), true, "pin default enable rate") {
  m_enableSet.AddChoice(kIoEnableSet, kIoEnableSet, "I/Os");
  m_enableSet.AddChoice(kMemoriesEnableSet, kMemoriesEnableSet, "Memories");
  LimitToHundred(m_rate);
}

WatcmdSetDefaultEnableRate::~WatcmdSetDefaultEnableRate() = default;

void WatcmdSetDefaultEnableRate::SetRate(double rate) { m_rate.SetValue(rate); }

bool WatcmdSetDefaultEnableRate::SetRate(const std::string& text, bool report, void* window) {
  return ParseRate(m_rate, text, report, window);
}

double WatcmdSetDefaultEnableRate::GetRate() const { return m_rate.GetValue(); }

bool WatcmdSetDefaultEnableRate::SetEnableName(const std::string& name) {
  std::string value;
  if (!m_enableSet.GetObjectFromString(name.c_str(), value, true, nullptr)) return false;
  m_enableSet.SetValue(value);
  return true;
}

std::string WatcmdSetDefaultEnableRate::GetEnableName() const {
  return m_enableSet.GetLabelFromObject(m_enableSet.GetValue());
}

void WatcmdSetDefaultEnableRate::GetPossibleEnableNames(std::vector<std::string>& names) const {
  m_enableSet.GetChoiceValues(names);
}

AcmdEnum::Result WatcmdSetDefaultEnableRate::execDo() {
  return SetSetRate(m_enableSet.GetValue().c_str(), m_rate.GetValue(), m_enableSet.GetName().c_str());
}

WatcmdSetDefaultIoEnableRate::WatcmdSetDefaultIoEnableRate()
    : m_rate("pin_enable_rate", this, AcmdValueType::Single(), true, "IO pins default enable rate") {
  LimitToHundred(m_rate);
}

WatcmdSetDefaultIoEnableRate::~WatcmdSetDefaultIoEnableRate() = default;

void WatcmdSetDefaultIoEnableRate::SetRate(double rate) { m_rate.SetValue(rate); }

double WatcmdSetDefaultIoEnableRate::GetRate() const { return m_rate.GetValue(); }

AcmdEnum::Result WatcmdSetDefaultIoEnableRate::execDo() {
  return SetSetRate(kIoEnableSet, m_rate.GetValue(), m_rate.GetName().c_str());
}
