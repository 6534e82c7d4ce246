// Host byte streams.
#include "host/vfil.h"

#include <algorithm>
#include <cstring>

// Keeps a named stream wholly in memory, either for writing or for reading, as fixed by the
// function that creates it. Writes append to `data`; reads copy out of it and advance `position`.
// The creator's caller ends the stream with VfilStreamFree.
struct VfilStream {
  std::string name;
  std::string data;
  bool writable = false;
  std::size_t position = 0;
  std::string error;
};

VfilStream* VfilStreamCreateWrite(const char* name) {
  auto* stream = new VfilStream;
  stream->name = name != nullptr ? name : "";
  stream->writable = true;
  return stream;
}

VfilStream* VfilStreamCreateRead(const char* name, const std::string& contents) {
  auto* stream = new VfilStream;
  stream->name = name != nullptr ? name : "";
  stream->data = contents;
  return stream;
}

void VfilStreamFree(VfilStream* stream) { delete stream; }

const char* VfilStreamGetName(const VfilStream* stream) { return stream != nullptr ? stream->name.c_str() : ""; }

bool VfilStreamWrite(VfilStream* stream, const void* data, std::size_t size) {
  if (stream == nullptr || !stream->writable) return false;
  // Tested before the null check, so an empty write succeeds even with null data.
  if (size == 0) return true;
  if (data == nullptr) return false;
  stream->data.append(static_cast<const char*>(data), size);
  return true;
}

std::size_t VfilStreamRead(VfilStream* stream, void* data, std::size_t size) {
  if (stream == nullptr || stream->writable || data == nullptr) return 0;
  // Reads never move `position` past the end, so the subtraction cannot wrap: ten bytes read in
  // fours give 4, 4, 2, then 0.
  std::size_t n = std::min(size, stream->data.size() - stream->position);
  if (n != 0) std::memcpy(data, stream->data.data() + stream->position, n);
  stream->position += n;
  return n;
}

// The whole contents, whatever has been read; the reference lasts only as long as the stream.
const std::string& VfilStreamContents(const VfilStream* stream) {
  static const std::string empty;
  return stream != nullptr ? stream->data : empty;
}

// Only stores the reason; later reads and writes do not look at it.
void VfilStreamSetError(VfilStream* stream, const std::string& reason) {
  if (stream != nullptr) stream->error = reason;
}

const std::string& VfilStreamGetError(const VfilStream* stream) {
  static const std::string none;
  return stream != nullptr ? stream->error : none;
}
