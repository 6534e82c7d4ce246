// The peak of live heap bytes, for the benchmarks: every allocation of the process passes here.
// Included by exactly one source file of each benchmark binary (it defines malloc and free).
#pragma once

#include <malloc.h>

#include <atomic>
#include <cstddef>

extern "C" {
void* __libc_malloc(size_t);
void __libc_free(void*);
void* __libc_realloc(void*, size_t);
void* __libc_calloc(size_t, size_t);
}

namespace {
std::atomic<long long> g_live{0};
std::atomic<long long> g_peak{0};
// Off for benchmarks that time many small commands: the accounting would be a part of what they
// measure. The peaks are only read relative to what was live when a measurement started.
std::atomic<bool> g_counting{true};

[[maybe_unused]] void CountHeap(bool on) { g_counting.store(on, std::memory_order_relaxed); }

void Account(long long delta) {
  const long long now = g_live.fetch_add(delta, std::memory_order_relaxed) + delta;
  long long peak = g_peak.load(std::memory_order_relaxed);
  while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}

// Starts a measurement: the peak restarts from what is live now, which is returned.
long long StartHeapPeak() {
  const long long live = g_live.load();
  g_peak.store(live);
  return live;
}

// Bytes the peak rose above `liveBefore`.
double HeapPeakMb(long long liveBefore) { return static_cast<double>(g_peak.load() - liveBefore) / 1048576.0; }
}  // namespace

extern "C" {
void* malloc(size_t size) {
  void* block = __libc_malloc(size);
  if (block != nullptr && g_counting.load(std::memory_order_relaxed)) Account(static_cast<long long>(malloc_usable_size(block)));
  return block;
}
void free(void* block) {
  if (block != nullptr && g_counting.load(std::memory_order_relaxed)) Account(-static_cast<long long>(malloc_usable_size(block)));
  __libc_free(block);
}
void* calloc(size_t count, size_t size) {
  void* block = __libc_calloc(count, size);
  if (block != nullptr && g_counting.load(std::memory_order_relaxed)) Account(static_cast<long long>(malloc_usable_size(block)));
  return block;
}
void* realloc(void* old, size_t size) {
  if (!g_counting.load(std::memory_order_relaxed)) return __libc_realloc(old, size);
  const long long before = old != nullptr ? static_cast<long long>(malloc_usable_size(old)) : 0;
  void* block = __libc_realloc(old, size);
  if (block != nullptr) Account(static_cast<long long>(malloc_usable_size(block)) - before);
  else if (size == 0) Account(-before);
  return block;
}
}
