// The "pin_name" option of every command that acts on pins, built one way.
#pragma once

#include <string>
#include <vector>

#include "watbase/acmdparam.h"
#include "watbase/watbase_api.h"

class WATBASE_API WatcmdPinNameParam final : public AcmdStringParam {
 public:
  // A pin command takes one pin or a list given by repeating the option.
  WatcmdPinNameParam(AcmdBase* owner, AcmdValueType type)
      : AcmdStringParam("pin_name", owner, type, false, "name of pin") {}

  // A pin's name is taken as typed; the engine judges it.
  bool TakesTextAsIs() const override { return true; }

  // As if the pins had been typed, so that the command records them too.
  void SetPins(const std::vector<std::string>& pins) {
    SetArgStrings(pins);
    SetValues(pins);
  }
};
