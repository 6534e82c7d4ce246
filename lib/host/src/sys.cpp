// Host diagnostics, printing, heap and the main-thread task queue.
#include "host/sys.h"

#include <malloc.h>
#include <tcl.h>

#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

#include "host/def.h"
#include "hostinternal.h"

namespace {

// -1 until decided: the environment is read at the first use so that a test or the shell can
// still switch debugging on before anything is printed.
std::atomic<int> g_debug{-1};

std::mutex g_hookMutex;
SysDiagHook g_hook;

std::mutex g_taskMutex;
std::condition_variable g_taskReady;
std::deque<SysTask> g_tasks;

void Notify(SysDiagKind kind, const std::string& line) {
  SysDiagHook hook;
  {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    hook = g_hook;
  }
  if (hook) hook(kind, line);
}

std::string WithoutFinalNewline(std::string text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace

namespace hostinternal {

std::string VFormat(const char* format, va_list args) {
  if (format == nullptr) return {};
  va_list copy;
  va_copy(copy, args);
  char small[512];
  int needed = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (needed < 0) return {};
  if (static_cast<std::size_t>(needed) < sizeof small) return std::string(small, static_cast<std::size_t>(needed));
  std::string text(static_cast<std::size_t>(needed) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<std::size_t>(needed));
  return text;
}

void EnsureTcl() {
  static std::once_flag once;
  std::call_once(once, [] { Tcl_FindExecutable(nullptr); });
}

void WaitForMainThreadTask() {
  std::unique_lock<std::mutex> lock(g_taskMutex);
  g_taskReady.wait(lock, [] { return !g_tasks.empty(); });
}

void* HostModule() { return PlatformModuleOf(reinterpret_cast<const void*>(&HostModule)); }

}  // namespace hostinternal

void SysSetDebugEnabled(bool on) { g_debug.store(on ? 1 : 0); }

bool SysIsDebugEnabled() {
  int state = g_debug.load();
  if (state < 0) {
    // The configuration's boolean words; anything else, empty included, leaves debugging off.
    const char* env = std::getenv("VOLTARIS_DEBUG");
    int fromEnv = 0;
    if (env == nullptr || !DefParseBool(env, fromEnv)) fromEnv = 0;
    g_debug.compare_exchange_strong(state, fromEnv);
    state = g_debug.load();
  }
  return state == 1;
}

void SysSetDiagnosticHook(SysDiagHook hook) {
  std::lock_guard<std::mutex> lock(g_hookMutex);
  g_hook = std::move(hook);
}

void CrvDoAssertion(const char* file, int line) {
  std::string where = std::string(file != nullptr ? file : "?") + ":" + std::to_string(line);
  if (SysIsDebugEnabled()) std::fprintf(stderr, "[ASSERT] %s\n", where.c_str());
  Notify(SysDiagKind::Assertion, where);
}

void SysDebugPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = WithoutFinalNewline(hostinternal::VFormat(format, args));
  va_end(args);
  if (SysIsDebugEnabled()) std::fprintf(stderr, "[DEBUG] %s\n", text.c_str());
  Notify(SysDiagKind::Debug, text);
}

void SysPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = hostinternal::VFormat(format, args);
  va_end(args);
  std::fwrite(text.data(), 1, text.size(), stderr);
  Notify(SysDiagKind::Print, WithoutFinalNewline(text));
}

namespace {

constexpr bool kKeepBlocks = HOST_HEAP_KEEPS_BLOCKS != 0;

// Engine texts and records are a few bytes each, made and freed several times per command: a
// thread keeps some freed small blocks for the next ones. The blocks stay the C heap's own (any
// of them may still go to free), sorted by how much each holds: class c holds 24 + 16 c bytes.
constexpr std::size_t kSmallClasses = 15;
constexpr std::size_t kSmallBlocksPerClass = 16;
constexpr std::size_t ClassBytes(std::size_t c) { return 24 + 16 * c; }

// A run clones a command and deletes the one before it, and a command with its options is
// larger than what the C heap keeps at hand for reuse: a few freed command blocks of each size
// are kept too, by exact size.
constexpr std::size_t kCommandShelves = 8;
constexpr std::size_t kCommandBlocksPerShelf = 4;
struct CommandShelf {
  std::size_t size;
  std::size_t count;
  void* blocks[kCommandBlocksPerShelf];
};

// Plain data, so that reaching it is one load at a fixed offset (the library is loaded with the
// program); the blocks go back to the C heap when the thread ends, by the cleaner below, which is
// made at the first block kept.
struct KeptBlocks {
  bool gone;
  bool cleanerMade;
  std::size_t counts[kSmallClasses];
  void* blocks[kSmallClasses][kSmallBlocksPerClass];
  CommandShelf shelves[kCommandShelves];
};
thread_local KeptBlocks t_kept __attribute__((tls_model("initial-exec")));

struct KeptBlocksCleaner {
  ~KeptBlocksCleaner() {
    t_kept.gone = true;
    for (std::size_t c = 0; c < kSmallClasses; ++c)
      for (std::size_t i = 0; i < t_kept.counts[c]; ++i) std::free(t_kept.blocks[c][i]);
    for (CommandShelf& shelf : t_kept.shelves)
      for (std::size_t i = 0; i < shelf.count; ++i) ::operator delete(shelf.blocks[i]);
  }
};

void EnsureCleaner() {
  if (t_kept.cleanerMade) return;
  t_kept.cleanerMade = true;
  thread_local KeptBlocksCleaner cleaner;
  (void)cleaner;
}

// The smallest class that holds `size` bytes. The classes are the C heap's own usable sizes (its
// chunks of 32, 48, 64 ... bytes), so any block it gives for `size` holds as much as this class.
std::size_t ClassOf(std::size_t size) { return size <= ClassBytes(0) ? 0 : (size - ClassBytes(0) + 15) / 16; }

void* TakeSmallBlock(std::size_t size) {
  const std::size_t c = ClassOf(size);
  if (t_kept.counts[c] > 0) return t_kept.blocks[c][--t_kept.counts[c]];
  return std::malloc(ClassBytes(c));
}

bool KeepInClass(void* block, std::size_t c) {
  if (t_kept.counts[c] == kSmallBlocksPerClass) return false;
  EnsureCleaner();
  t_kept.blocks[c][t_kept.counts[c]++] = block;
  return true;
}

bool KeepSmallBlock(void* block) {
  const std::size_t holds = malloc_usable_size(block);
  if (holds < ClassBytes(0) || holds >= ClassBytes(kSmallClasses)) return false;
  return KeepInClass(block, (holds - ClassBytes(0)) / 16);  // it holds at least what that class needs
}

}  // namespace

void* hostinternal::TakeCommandBlock(std::size_t size) {
  if (!kKeepBlocks || t_kept.gone) return nullptr;
  for (CommandShelf& shelf : t_kept.shelves)
    if (shelf.size == size && shelf.count > 0) return shelf.blocks[--shelf.count];
  return nullptr;
}

bool hostinternal::KeepCommandBlock(void* block, std::size_t size) {
  if (!kKeepBlocks || t_kept.gone) return false;
  CommandShelf* empty = nullptr;
  for (CommandShelf& shelf : t_kept.shelves) {
    if (shelf.size == size) {
      if (shelf.count == kCommandBlocksPerShelf) return false;
      EnsureCleaner();
      shelf.blocks[shelf.count++] = block;
      return true;
    }
    if (empty == nullptr && shelf.count == 0) empty = &shelf;  // a size no longer kept gives way
  }
  if (empty == nullptr) return false;
  EnsureCleaner();
  empty->size = size;
  empty->blocks[empty->count++] = block;
  return true;
}

void* HostHeapAlloc(std::size_t size) {
  if (size == 0) size = 1;
  if (kKeepBlocks && size <= ClassBytes(kSmallClasses - 1) && !t_kept.gone) return TakeSmallBlock(size);
  return std::malloc(size);
}

void HostHeapFree(void* block) {
  if (block == nullptr) return;
  if (kKeepBlocks && !t_kept.gone && KeepSmallBlock(block)) return;
  std::free(block);
}

void HostHeapFreeSized(void* block, std::size_t size) {
  if (block == nullptr) return;
  // A block given for `size` holds what the class of `size` needs (see ClassOf).
  if (kKeepBlocks && !t_kept.gone && size != 0 && size <= ClassBytes(kSmallClasses - 1) &&
      KeepInClass(block, ClassOf(size)))
    return;
  std::free(block);
}

void* HostHeapRealloc(void* block, std::size_t size) {
  if (block == nullptr) return HostHeapAlloc(size);
  return std::realloc(block, size == 0 ? 1 : size);
}

char* HostHeapStrdup(const char* text) {
  if (text == nullptr) return nullptr;
  std::size_t size = std::strlen(text) + 1;
  char* copy = static_cast<char*>(HostHeapAlloc(size));
  if (copy != nullptr) std::memcpy(copy, text, size);
  return copy;
}

void SysPostToMainThread(SysTask task) {
  if (!task) return;
  {
    std::lock_guard<std::mutex> lock(g_taskMutex);
    g_tasks.push_back(std::move(task));
  }
  g_taskReady.notify_all();
}

int SysRunMainThreadTasks() {
  // Only the tasks queued now: a task that posts another must not keep the caller here.
  std::deque<SysTask> batch;
  {
    std::lock_guard<std::mutex> lock(g_taskMutex);
    batch.swap(g_tasks);
  }
  int ran = 0;
  while (!batch.empty()) {
    SysTask task = std::move(batch.front());
    batch.pop_front();
    try {
      task();
    } catch (...) {
      // The tasks behind a failing one still belong to someone; keep them for the next run.
      std::lock_guard<std::mutex> lock(g_taskMutex);
      g_tasks.insert(g_tasks.begin(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
      throw;
    }
    ++ran;
  }
  return ran;
}
