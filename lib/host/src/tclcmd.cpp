// Tcl result objects.
#include "host/tclcmd.h"

#include "hostinternal.h"

// Makes Tcl result objects with one reference already taken, which the caller must release; a null
// string becomes an empty one.
Tcl_Obj* TclcmdGetDoubleResultObject(double value) {
  hostinternal::EnsureTcl();
  Tcl_Obj* object = Tcl_NewDoubleObj(value);
  Tcl_IncrRefCount(object);
  return object;
}

Tcl_Obj* TclcmdGetStringResultObject(const char* value) {
  hostinternal::EnsureTcl();
  Tcl_Obj* object = Tcl_NewStringObj(value != nullptr ? value : "", -1);
  Tcl_IncrRefCount(object);
  return object;
}
