#include "watbase/WatbaseUtl.h"
#include "watbase/WatcmdAnnotate.h"

#include "engine/power.h"
#include "host/tclcmd.h"
#include "watbase/watevents.h"
#include "watbase/watmodel.h"
#include "watcmd/WatcmdMessages.h"

namespace {

IPowerPinActivity* PinActivity() {
  Watmodel& model = Watmodel::GetInstance();
  return model.IsEngineSet() ? model.GetPinActivity() : nullptr;
}

void SignalActivityChanged() {
  WateventPublisher::GetInstance().SignalUpdateCommit(true);
  WateventPublisher::GetInstance().SignalActivityChanged();
}

}  // namespace

WatcmdPinAnnotationBase::WatcmdPinAnnotationBase()
    : m_pins("pin_name", this, AcmdValueType::SeparateList(), false, "name of pin") {}

WatcmdPinAnnotationBase::~WatcmdPinAnnotationBase() = default;

void WatcmdPinAnnotationBase::SetPins(const std::vector<std::string>& pins) {
  m_pins.SetArgStrings(pins);
  m_pins.SetValues(pins);
}

std::vector<std::string> WatcmdPinAnnotationBase::GetPins() const { return m_pins.GetValues(); }

bool WatcmdPinAnnotationBase::IsPinAnnotated(const std::string& pin) {
  IPowerPinActivity* activity = PinActivity();
  int annotated = 0;
  return activity != nullptr && activity->IsPinAnnotated(pin.c_str(), &annotated) == 0 && annotated == 1;
}

std::string WatcmdPinAnnotationBase::GetAllDomainsStr() { return "All"; }
std::string WatcmdPinAnnotationBase::GetAllSourceStr() { return "All"; }

WatcmdAnnotatePin::WatcmdAnnotatePin()
    : m_frequency("pin_freq", "pin frequency", this, true, pemListFrequencyUnit) {}

WatcmdAnnotatePin::~WatcmdAnnotatePin() = default;

void WatcmdAnnotatePin::SetFrequency(double value, const std::string& unit) { m_frequency.SetValueAndUnit(value, unit); }

bool WatcmdAnnotatePin::SetFrequency(const std::string& text, bool report, void* window) {
  double value = 0.0;
  if (!m_frequency.GetObjectFromString(text.c_str(), value, report, window)) return false;
  m_frequency.SetValue(value);
  return true;
}

AcmdEnum::Result WatcmdAnnotatePin::execDo() {
  // The engine reads the numbers in the unit the user typed, and is back in its own unit on
  // every way out.
  WatbaseSwitchUnitObject switchUnit(WatbaseUseToggleRate(), m_frequency.GetUnit(), pemListFrequencyUnit);
  IPowerPinActivity* activity = PinActivity();
  if (activity == nullptr) return AcmdEnum::eFailure;
  const double frequency = m_frequency.GetValue();
  const std::vector<std::string>& pins = m_pins.GetValues();
  for (const std::string& pin : pins) {
    // Only the general failure is a refusal; the pins before it keep their annotation.
    if (activity->AnnotatePinFrequency(pin.c_str(), frequency, 0) == E_FAIL) {
      WatcmdShowTclErrorAnnotate(pin, m_frequency.GetStringFromObject(frequency));
      return AcmdEnum::eFailure;
    }
  }
  SignalActivityChanged();
  return AcmdEnum::eSuccess;
}

AcmdEnum::Result WatcmdUnannotatePin::execDo() {
  IPowerPinActivity* activity = PinActivity();
  if (activity == nullptr) return AcmdEnum::eFailure;
  const std::vector<std::string>& pins = m_pins.GetValues();
  for (const std::string& pin : pins) {
    if (activity->ResetPinActivity(pemActivityFrequency, pin.c_str()) == E_FAIL) {
      WatcmdShowTclErrorUnannotate(pin);
      return AcmdEnum::eFailure;
    }
  }
  SignalActivityChanged();
  return AcmdEnum::eSuccess;
}

WatcmdGetPinFrequency::WatcmdGetPinFrequency()
    : m_pin("pin_name", this, AcmdValueType::Single(), false, "name of pin") {}

WatcmdGetPinFrequency::~WatcmdGetPinFrequency() = default;

void WatcmdGetPinFrequency::SetParams(const std::string& pin) { m_pin.SetValue(pin); }

AcmdEnum::Result WatcmdGetPinFrequency::execDo() {
  IPowerPinActivity* activity = PinActivity();
  if (activity == nullptr) return AcmdEnum::eFailure;
  char* domain = nullptr;
  char* subset = nullptr;
  char* source = nullptr;
  double frequency = m_result;
  const HRESULT status = activity->GetPinFrequency(m_pin.GetValue().c_str(), &domain, &subset, &source, &frequency);
  // Where the frequency comes from is not this command's business; the texts go straight back.
  Watmodel& model = Watmodel::GetInstance();
  for (char* text : {domain, subset, source})
    if (text != nullptr) model.FreeEngineString(text);
  if (status != 0) {
    // An unknown pin: say which option, since the query has no message of its own.
    WatcmdShowParamMissing(m_pin.GetName());
    return AcmdEnum::eFailure;
  }
  m_result = frequency;
  SetResultObject(TclcmdGetDoubleResultObject(frequency));
  return AcmdEnum::eSuccess;
}
