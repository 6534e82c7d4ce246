// Host diagnostics, printing, heap and the main-thread task queue.
#include "host/sys.h"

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

void* HostHeapAlloc(std::size_t size) { return std::malloc(size == 0 ? 1 : size); }

void HostHeapFree(void* block) { std::free(block); }

void* HostHeapRealloc(void* block, std::size_t size) { return std::realloc(block, size == 0 ? 1 : size); }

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
