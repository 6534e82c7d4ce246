// What a parameter asks of the command that owns it. Parameters know their owner by this much
// only, so that they build without the whole command base.
#pragma once

#include <string>

#include "engine/enginetypes.h"
#include "platform/com.h"

class AcmdBase;
class WatbaseGUIParam;
class WatcmdBase;

// The owner as the host's command, for registering the parameter; null stays null.
AcmdBase* WatparamOwnerCommand(WatcmdBase* owner);
// Appends to the owner's list of engine-bound parameters, which writes them before execution.
void WatparamOwnerAddGUIParam(WatcmdBase* owner, WatbaseGUIParam* param);
// An engine-bound option of the owner that its list must not write (see WatcmdBase).
void WatparamOwnerExemptGUIParam(WatcmdBase* owner, WatbaseGUIParam* param);
void WatparamOwnerSetStyleParam(WatcmdBase* owner, WatbaseGUIParam* param);
// The value the owner's command gives a list preference (its own option, else the engine's).
std::string WatparamOwnerListPreference(WatcmdBase* owner, tagPowerListPreferenceType id);
// The window that questions raised for the owner attach to; null without an owner.
HWND WatparamOwnerParentWindow(WatcmdBase* owner);
