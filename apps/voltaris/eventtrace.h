// Prints every delivered change event, so that users and tests see what the views would see.
#pragma once

// One line per delivered event on standard error: "[EVENT] <class> <payload>".
void VoltarisSetEventTrace(bool on);
bool VoltarisEventTraceOn();
