// The host heap keeps freed blocks for reuse; whatever it hands out must hold what was asked,
// however the block was freed before (by size, without, grown, on another thread).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <malloc.h>

#include "host/sys.h"

namespace {

// Fills every byte asked for, so that a block smaller than its size would be caught by the
// sanitizer build and, here, by the pattern check of its neighbours.
void Fill(void* block, std::size_t size, unsigned char mark) { std::memset(block, mark, size); }

bool Holds(const void* block, std::size_t size, unsigned char mark) {
  const auto* bytes = static_cast<const unsigned char*>(block);
  for (std::size_t i = 0; i < size; ++i)
    if (bytes[i] != mark) return false;
  return true;
}

TEST(HostHeap, EveryBlockHoldsWhatWasAskedWhateverWayItsPredecessorWasFreed) {
  // Sizes around every class edge, freed in turn by size, without size, or after growing.
  std::vector<std::size_t> sizes;
  for (std::size_t size = 0; size <= 300; ++size) sizes.push_back(size);
  for (int round = 0; round < 3; ++round) {
    std::vector<void*> blocks;
    for (std::size_t size : sizes) {
      void* block = HostHeapAlloc(size);
      ASSERT_NE(block, nullptr);
      ASSERT_GE(malloc_usable_size(block), size);
      Fill(block, size, static_cast<unsigned char>(size));
      blocks.push_back(block);
    }
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      ASSERT_TRUE(Holds(blocks[i], sizes[i], static_cast<unsigned char>(sizes[i]))) << sizes[i];
      if (round == 0) {
        HostHeapFreeSized(blocks[i], sizes[i]);
      } else if (round == 1) {
        HostHeapFree(blocks[i]);
      } else {
        void* grown = HostHeapRealloc(blocks[i], sizes[i] + 100);
        ASSERT_NE(grown, nullptr);
        ASSERT_TRUE(Holds(grown, sizes[i], static_cast<unsigned char>(sizes[i])));
        HostHeapFree(grown);
      }
    }
  }
  // A C-heap block of any size may be handed to the host heap, and the next ones still fit.
  for (std::size_t size = 1; size <= 300; size += 7) {
    HostHeapFree(std::malloc(size));
    void* block = HostHeapAlloc(size);
    ASSERT_GE(malloc_usable_size(block), size);
    std::free(block);  // and a host-heap block to the C heap
  }
}

TEST(HostHeap, BlocksMayBeFreedOnAnotherThreadAndOutliveIt) {
  std::vector<void*> blocks;
  for (std::size_t size = 1; size <= 200; ++size) blocks.push_back(HostHeapAlloc(size));
  std::thread other([&blocks] {
    // Kept by this thread now (and reused by it), and given back to the C heap when it ends.
    for (std::size_t i = 0; i < blocks.size(); ++i) HostHeapFreeSized(blocks[i], i + 1);
    for (std::size_t size = 1; size <= 200; ++size) {
      void* block = HostHeapAlloc(size);
      Fill(block, size, 1);
      HostHeapFree(block);
    }
  });
  other.join();
  for (std::size_t size = 1; size <= 200; ++size) {
    void* block = HostHeapAlloc(size);
    Fill(block, size, 2);
    HostHeapFreeSized(block, size);
  }
}

}  // namespace
