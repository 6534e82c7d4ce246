// IGlitchMap of the reference engine.
#include "refglitchmap.h"

#include <algorithm>

#include "host/sys.h"
#include "host/vfil.h"
#include "refdocuments.h"

namespace refengine {

namespace {

// A file no mode uses any more, or one whose content changed since its import, waits to be
// imported again.
bool Unprocessed(const GmapFile& file) { return !file.processed || file.modes.empty(); }

HRESULT NextText(Cursor<std::string>& items, char** text) {
  if (text == nullptr) return E_POINTER;
  const std::string* next = items.Peek();
  if (next == nullptr) return E_FAIL;
  HRESULT hr = PutText(*next, text);
  if (hr == S_OK) items.Advance();
  return hr;
}

}  // namespace

RefGlitchMap::RefGlitchMap(RefEngine* engine) : engine_(engine) { engine_->AddRef(); }

RefGlitchMap::~RefGlitchMap() { engine_->Release(); }

HRESULT RefGlitchMap::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (riid != IID_IUnknown && riid != IID_IGlitchMap) return E_NOINTERFACE;
  *ppv = static_cast<IGlitchMap*>(this);
  AddRef();
  return S_OK;
}

ULONG RefGlitchMap::AddRef() { return ++refs_; }

ULONG RefGlitchMap::Release() {
  ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT RefGlitchMap::Pending(const char* method) {
  if (auto injected = engine_->Enter(method)) return *injected;
  return RefNotYetAvailable(method);
}

HRESULT RefGlitchMap::SaveData(VfilStream* stream) {
  if (auto injected = engine_->Enter(__func__)) return *injected;
  if (stream == nullptr) return E_POINTER;
  return WriteDocument(stream, WriteActivityMapDocument(engine_->State().gmap), "activity-map data");
}

HRESULT RefGlitchMap::LoadData(VfilStream* stream) {
  if (auto injected = engine_->Enter(__func__)) return *injected;
  if (stream == nullptr) return E_POINTER;
  // Settings the document does not hold take their defaults.
  GmapState next = DefaultActivityMap();
  std::string error;
  if (!ReadActivityMapDocument(ReadAll(stream), VfilStreamGetName(stream), next, error)) {
    SysDebugPrintf("reference engine: activity-map data refused: %s", error.c_str());
    return E_FAIL;
  }
  engine_->State().gmap = std::move(next);
  files_.Reset();
  fileModes_.Reset();
  return S_OK;
}

HRESULT RefGlitchMap::BeginFiles(int filter, tagGmapFileImportType type) {
  if (auto injected = engine_->Enter(__func__)) return *injected;
  std::vector<std::string> paths;
  if (filter == pemGmapAllFiles || filter == pemGmapUnprocessedFiles) {
    for (const GmapFile& file : engine_->State().gmap.files) {
      if (file.type == type && (filter == pemGmapAllFiles || Unprocessed(file))) paths.push_back(file.path);
    }
  }
  return files_.Start(std::move(paths)) ? S_OK : E_FAIL;
}

HRESULT RefGlitchMap::BeginModeFiles(const char* profile, tagGmapFileImportType type) {
  if (auto injected = engine_->Enter(__func__)) return *injected;
  if (profile == nullptr) return E_POINTER;
  std::vector<std::string> paths;
  for (const GmapFile& file : engine_->State().gmap.files) {
    if (file.type == type && std::find(file.modes.begin(), file.modes.end(), profile) != file.modes.end()) {
      paths.push_back(file.path);
    }
  }
  return files_.Start(std::move(paths)) ? S_OK : E_FAIL;
}

HRESULT RefGlitchMap::NextFile(char** path) {
  if (auto injected = engine_->Enter(__func__)) return *injected;
  return NextText(files_, path);
}

HRESULT RefGlitchMap::BeginFileModes(const char* path, tagGmapFileImportType type) {
  if (auto injected = engine_->Enter(__func__)) return *injected;
  if (path == nullptr) return E_POINTER;
  std::vector<std::string> modes;
  for (const GmapFile& file : engine_->State().gmap.files) {
    if (file.type == type && file.path == path) modes.insert(modes.end(), file.modes.begin(), file.modes.end());
  }
  return fileModes_.Start(std::move(modes)) ? S_OK : E_FAIL;
}

HRESULT RefGlitchMap::NextFileMode(char** mode) {
  if (auto injected = engine_->Enter(__func__)) return *injected;
  return NextText(fileModes_, mode);
}

// Still to be written: everything below answers through Pending.
HRESULT RefGlitchMap::GetLastErrorText(char** text) { return Pending(__func__); }
HRESULT RefGlitchMap::ImportFile() { return Pending(__func__); }
HRESULT RefGlitchMap::AuditFiles() { return Pending(__func__); }
HRESULT RefGlitchMap::PrepareImport(const char* file, const char* mode, tagGmapFileImportType type) { return Pending(__func__); }
HRESULT RefGlitchMap::RemoveFile(const char* path, const char* mode, tagGmapFileImportType type) { return Pending(__func__); }
HRESULT RefGlitchMap::SetVcdFile(const char* path) { return Pending(__func__); }
HRESULT RefGlitchMap::GetVcdFile(char** path) { return Pending(__func__); }
HRESULT RefGlitchMap::SetMode(const char* mode) { return Pending(__func__); }
HRESULT RefGlitchMap::GetMode(char** mode) { return Pending(__func__); }
HRESULT RefGlitchMap::SetSamplingClock(const char* domain) { return Pending(__func__); }
HRESULT RefGlitchMap::GetSamplingClock(char** domain) { return Pending(__func__); }
HRESULT RefGlitchMap::BeginClockDomains() { return Pending(__func__); }
HRESULT RefGlitchMap::NextClockDomain(char** name, char** edge, int* inactive) { return Pending(__func__); }
HRESULT RefGlitchMap::SetClockDomainItem(const char* domain, const char* edge, int inactive) { return Pending(__func__); }
HRESULT RefGlitchMap::GetTopLevelName(char** name) { return Pending(__func__); }
HRESULT RefGlitchMap::SetTopLevelName(const char* name) { return Pending(__func__); }
HRESULT RefGlitchMap::BeginStringOptionChoices(int option) { return Pending(__func__); }
HRESULT RefGlitchMap::NextStringOptionChoice(char** choice) { return Pending(__func__); }
HRESULT RefGlitchMap::GetStringOption(int option, char** value) { return Pending(__func__); }
HRESULT RefGlitchMap::SetStringOption(int option, const char* value) { return Pending(__func__); }
HRESULT RefGlitchMap::SetBoolOption(int option, int value) { return Pending(__func__); }
HRESULT RefGlitchMap::GetBoolOption(int option, int* value) { return Pending(__func__); }
HRESULT RefGlitchMap::GetDoubleOption(int option, double* value) { return Pending(__func__); }
HRESULT RefGlitchMap::SetDoubleOption(int option, double value) { return Pending(__func__); }
HRESULT RefGlitchMap::GetLongOption(int option, long* value) { return Pending(__func__); }
HRESULT RefGlitchMap::SetLongOption(int option, long value) { return Pending(__func__); }

}  // namespace refengine
