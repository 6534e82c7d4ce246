// Helpers shared by the host framework's sources; not part of the exported interface.
#pragma once

#include <cstdarg>
#include <string>

#include <cstddef>

namespace hostinternal {

// Tcl's allocator and encodings must be set up before the first Tcl object or list call.
void EnsureTcl();

// Blocks until at least one main-thread task is queued.
void WaitForMainThreadTask();

std::string VFormat(const char* format, va_list args);

// Handle of libwathost.so for the messages the host raises itself.
void* HostModule();

// The thread's kept command blocks (see AcmdBase::operator new): a block of exactly `size`
// bytes, or null; and whether a freed block was kept (false: the caller frees it).
void* TakeCommandBlock(std::size_t size);
bool KeepCommandBlock(void* block, std::size_t size);

}  // namespace hostinternal
