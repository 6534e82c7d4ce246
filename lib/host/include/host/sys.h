// Host diagnostics, printing and heap.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "platform/com.h"

// Reports an internal inconsistency of the caller; execution goes on.
WATHOST_API void CrvDoAssertion(const char* file, int line);
// Developer diagnostics; printed only when debugging is on.
WATHOST_API void SysDebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Plain output of the host (event traces, notes to the user) on standard error.
WATHOST_API void SysPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

WATHOST_API void SysSetDebugEnabled(bool on);
WATHOST_API bool SysIsDebugEnabled();

enum class SysDiagKind { Debug, Assertion, Print };
// Tests observe diagnostics through this hook; it sees every line whether or not debugging is on.
// The line comes without its "[DEBUG] " or "[ASSERT] " prefix and without a final newline;
// an assertion reads "file:line".
using SysDiagHook = std::function<void(SysDiagKind, const std::string&)>;
WATHOST_API void SysSetDiagnosticHook(SysDiagHook hook);

// Host heap. Everything the library allocates for the host, and every record the host hands
// out to the library, goes through these two.
// 1 when the host heap keeps freed blocks for reuse; 0 under the address sanitizer, whose own
// heap must see every block come and go so that a misuse shows.
#if defined(__SANITIZE_ADDRESS__)
#define HOST_HEAP_KEEPS_BLOCKS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOST_HEAP_KEEPS_BLOCKS 0
#endif
#endif
#ifndef HOST_HEAP_KEEPS_BLOCKS
#define HOST_HEAP_KEEPS_BLOCKS 1
#endif

WATHOST_API void* HostHeapAlloc(std::size_t size);
WATHOST_API void HostHeapFree(void* block);
// HostHeapFree of a block HostHeapAlloc gave for `size` bytes, which spares asking its size.
WATHOST_API void HostHeapFreeSized(void* block, std::size_t size);
// Grows or shrinks a block of HostHeapAlloc, keeping its contents; null (the block unchanged)
// when there is no room.
WATHOST_API void* HostHeapRealloc(void* block, std::size_t size);
WATHOST_API char* HostHeapStrdup(const char* text);

// Work handed to the main thread from the command thread. The main thread runs it while it
// waits for a command that executes on the command thread, or when it calls
// SysRunMainThreadTasks.
using SysTask = std::function<void()>;
WATHOST_API void SysPostToMainThread(SysTask task);
WATHOST_API int SysRunMainThreadTasks();
