// Tcl result objects that a Get command stores as its result.
#pragma once

#include <tcl.h>

#include "platform/com.h"

// A new object with reference count 1; whoever ends up holding it decrements it.
WATHOST_API Tcl_Obj* TclcmdGetDoubleResultObject(double value);
WATHOST_API Tcl_Obj* TclcmdGetStringResultObject(const char* value);
