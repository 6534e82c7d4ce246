// Helpers shared by the host framework's sources; not part of the exported interface.
#pragma once

#include <cstdarg>
#include <string>

namespace hostinternal {

// Tcl's allocator and encodings must be set up before the first Tcl object or list call.
void EnsureTcl();

// Blocks until at least one main-thread task is queued.
void WaitForMainThreadTask();

std::string VFormat(const char* format, va_list args);

// Handle of libwathost.so for the messages the host raises itself.
void* HostModule();

}  // namespace hostinternal
