// Host byte streams: engines save into write streams, and read from the streams that the host
// design opens on its data blocks.
#pragma once

#include <cstddef>
#include <string>

#include "platform/com.h"

struct VfilStream;

WATHOST_API VfilStream* VfilStreamCreateWrite(const char* name);
WATHOST_API VfilStream* VfilStreamCreateRead(const char* name, const std::string& contents);
WATHOST_API void VfilStreamFree(VfilStream* stream);

WATHOST_API const char* VfilStreamGetName(const VfilStream* stream);
// Write streams only; answers false for a read stream.
WATHOST_API bool VfilStreamWrite(VfilStream* stream, const void* data, std::size_t size);
// Reads up to `size` bytes; answers how many were read (0 at the end).
WATHOST_API std::size_t VfilStreamRead(VfilStream* stream, void* data, std::size_t size);
// Everything written so far (write streams) or the whole contents (read streams).
WATHOST_API const std::string& VfilStreamContents(const VfilStream* stream);
// Why a reader refused the stream's contents (a damaged or too new document, say), so that the
// one who opened the stream can tell the user; empty when nobody said.
WATHOST_API void VfilStreamSetError(VfilStream* stream, const std::string& reason);
WATHOST_API const std::string& VfilStreamGetError(const VfilStream* stream);
