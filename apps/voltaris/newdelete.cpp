// The program's operator new and delete go through the host heap, whose threads keep a few freed
// small blocks for the next ones: a command makes and frees some ten small strings and vectors,
// and the C heap's own path costs several times the kept block's. Blocks stay the C heap's, so a
// block freed past the kept ones, or on another thread, still goes to free.
//
// Not built with the address sanitizer, whose own operator new checks every new against its
// delete.
#include <cstddef>
#include <new>

#include "host/sys.h"

#if HOST_HEAP_KEEPS_BLOCKS

namespace {

void* Allocate(std::size_t size) {
  for (;;) {
    if (void* block = HostHeapAlloc(size)) return block;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* block) noexcept { HostHeapFree(block); }
void operator delete[](void* block) noexcept { HostHeapFree(block); }
void operator delete(void* block, std::size_t size) noexcept { HostHeapFreeSized(block, size); }
void operator delete[](void* block, std::size_t size) noexcept { HostHeapFreeSized(block, size); }
void operator delete(void* block, const std::nothrow_t&) noexcept { HostHeapFree(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { HostHeapFree(block); }

#endif
