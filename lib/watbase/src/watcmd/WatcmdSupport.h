// What the commands share: the engine accessors and assertions, and the loop of every command
// that applies one engine call to each pin it was given.
#pragma once

#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "WatbaseEngine.h"
#include "host/acmd.h"
#include "platform/com.h"
#include "watbase/watevents.h"

// Calls `apply(pin)` for each pin in the order given. Only the general failure is a refusal:
// the loop stops there, `refused(pin)` raises the command's message and the command fails; the
// pins before it keep what the engine did to them.
template <class Apply, class Refused>
AcmdEnum::Result WatcmdForEachPin(const std::vector<std::string>& pins, Apply&& apply, Refused&& refused) {
  for (const std::string& pin : pins) {
    if (apply(pin.c_str()) == E_FAIL) {
      refused(pin);
      return AcmdEnum::eFailure;
    }
  }
  return AcmdEnum::eSuccess;
}

// A yes-or-no question to the engine about one pin; false also when the engine cannot tell.
inline bool WatcmdAskPin(HRESULT (IPowerPinActivity::*ask)(const char*, int*), const std::string& pin) {
  IPowerPinActivity* activity = WatbaseEnginePinActivity();
  int answer = 0;
  return activity != nullptr && (activity->*ask)(pin.c_str(), &answer) == 0 && answer == 1;
}

// A mode or scenario edited in place (renamed, described anew): the design changed, and the views
// hear of the profile under its old and its new name.
inline void WatcmdSignalProfileEdited(const std::string& oldName, const std::string& newName, WatbaseModeType type) {
  WateventPublisher& publisher = WateventPublisher::GetInstance();
  publisher.SignalUpdateCommit(true);
  publisher.SignalEvent(
      boost::make_shared<WateventModifiedProfile>(WatbaseProfile(oldName, type), WatbaseProfile(newName, type)));
}
