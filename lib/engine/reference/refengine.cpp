/*
 * Shared plumbing of the reference engine: call counting with injected results, text and stream
 * helpers, and the engine object's interface lookup, lifetime and design loading. The engine holds
 * two designs, base_ and design_, which start out equal and are replaced together. Loading a
 * design also resets the enumeration state and makes switching_ forget, so neither carries over
 * from the previous design. The call log guards its counts and injections with one mutex.
 */
#include "refengine.h"

#include "host/sys.h"
#include "host/vfil.h"
#include "refjson.h"

namespace refengine {

HRESULT RefNotYetAvailable(const char* method) {
  SysDebugPrintf("reference engine: %s is not available yet", method);
  return E_FAIL;
}

// On success the caller owns a heap copy; on failure *out is left untouched. The copy goes through
// c_str(), so it ends at the first NUL in the text.
HRESULT PutText(const std::string& text, char** out) {
  if (out == nullptr) return E_POINTER;
  char* copy = HostHeapStrdup(text.c_str());
  if (copy == nullptr) return E_OUTOFMEMORY;
  *out = copy;
  return S_OK;
}

// A call is counted even when an injected code is returned for it. With Inject(m, code, 2), the
// first call leaves remaining at 1, the second brings it to 0 and erases the entry, and the third
// gets nullopt.
std::optional<HRESULT> CallLog::CountedEnter(std::string_view method) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto count = counts_.find(method);
  if (count == counts_.end()) count = counts_.emplace(std::string(method), 0).first;
  ++count->second;
  if (injections_.empty()) return std::nullopt;
  auto injection = injections_.find(method);
  if (injection == injections_.end()) return std::nullopt;
  HRESULT code = injection->second.code;
  if (--injection->second.remaining <= 0) injections_.erase(injection);
  return code;
}

void CallLog::Inject(std::string_view method, HRESULT code, int calls) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Replaces an earlier injection for the same method, including the calls it had left.
  injections_[std::string(method)] = Injection{code, calls};
}

void CallLog::ClearInjections() {
  std::lock_guard<std::mutex> lock(mutex_);
  injections_.clear();
}

long CallLog::Count(std::string_view method) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto count = counts_.find(method);
  return count == counts_.end() ? 0 : count->second;
}

void CallLog::ResetCounts() {
  std::lock_guard<std::mutex> lock(mutex_);
  counts_.clear();
}

std::string ReadAll(VfilStream* stream) {
  std::string text;
  char buffer[65536];
  for (;;) {
    std::size_t n = VfilStreamRead(stream, buffer, sizeof buffer);
    if (n == 0) break;
    text.append(buffer, n);
  }
  return text;
}

HRESULT WriteAll(VfilStream* stream, const std::string& text) {
  if (stream == nullptr) return E_POINTER;
  return VfilStreamWrite(stream, text.data(), text.size()) ? S_OK : E_FAIL;
}

bool IsUsableName(const char* name) {
  return name != nullptr && *name != '\0' && json::FindInvalidUtf8(name) == std::string_view::npos;
}

// Without a document the stream is not touched.
HRESULT WriteDocument(VfilStream* stream, const std::optional<std::string>& document, const char* what) {
  if (!document) {
    SysDebugPrintf("reference engine: %s not saved: it holds a value that is not a number", what);
    return E_FAIL;
  }
  return WriteAll(stream, *document);
}

// design_ is copied from base_, so base_ must be declared before it in the class.
RefEngine::RefEngine() : base_(SampleDesign()), design_(base_) {}

HRESULT RefEngine::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  // IUnknown gets the IPowerDesign pointer, because COM identity needs the same address for each
  // such query.
  if (riid == IID_IUnknown || riid == IID_IPowerDesign) {
    *ppv = static_cast<IPowerDesign*>(this);
  } else if (riid == IID_IPowerDomains) {
    *ppv = static_cast<IPowerDomains*>(this);
  } else if (riid == IID_IPowerPreferences) {
    *ppv = static_cast<IPowerPreferences*>(this);
  } else if (riid == IID_IPowerPinActivity) {
    *ppv = static_cast<IPowerPinActivity*>(this);
  } else if (riid == IID_IPowerThermal) {
    *ppv = static_cast<IPowerThermal*>(this);
  } else if (riid == IID_IPowerAuxiliaryA) {
    *ppv = static_cast<IPowerAuxiliaryA*>(this);
  } else if (riid == IID_IPowerAuxiliaryB) {
    *ppv = static_cast<IPowerAuxiliaryB*>(this);
  } else if (riid == IID_IPowerAuxiliaryC) {
    *ppv = static_cast<IPowerAuxiliaryC*>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG RefEngine::AddRef() { return ++refs_; }

ULONG RefEngine::Release() {
  // Kept in a local because refs_ is gone after the delete.
  ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

void RefEngine::LoadSampleDesign() { LoadDesign(SampleDesign()); }

void RefEngine::LoadDesign(Design design) {
  // Copy first, then move: the other order would leave base_ with a moved-from design.
  base_ = design;
  design_ = std::move(design);
  ResetWalks();
  switching_.Forget();
}

std::size_t RefEngine::PinStorageBytes() const {
  // The own design usually shares the pin names with the current one; its membership is its own.
  return design_.PinStorageBytes() +
         (base_.pins.SharesNamesWith(design_.pins) ? base_.pins.RecordBytes() : base_.PinStorageBytes());
}

void RefEngine::ResetWalks() {
  listChoices_.Reset();
  baseModes_.Reset();
  domains_.Reset();
  scenarioSteps_.Reset();
  designSteps_.Reset();
  coolingStyles_.Reset();
  rewrite_.reset();
}

HRESULT RefEngine::Pending(const char* method) {
  // An injected code takes precedence over the E_FAIL below.
  if (auto injected = Enter(method)) return *injected;
  return RefNotYetAvailable(method);
}

}  // namespace refengine
