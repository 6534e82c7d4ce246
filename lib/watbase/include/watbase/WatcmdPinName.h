// The "pin_name" option of every command that acts on pins, built one way.
#pragma once

#include "watbase/acmdparam.h"
#include "watbase/watbase_api.h"

class WATBASE_API WatcmdPinNameParam : public AcmdStringParam {
 public:
  // A pin command takes one pin or a list given by repeating the option.
  WatcmdPinNameParam(AcmdBase* owner, AcmdValueType type)
      : AcmdStringParam("pin_name", owner, type, false, "name of pin") {}
};
