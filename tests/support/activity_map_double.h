// An activity map for tests of the library's import, remove, option and report commands: its settings,
// imported files and answers live in plain fields that a test sets to the case it needs, and
// every call is logged by name, so a test can check what reached the map and in which order.
#pragma once

#include <map>
#include <new>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include "engine/glitchmap.h"
#include "host/sys.h"

class ActivityMapDouble final : public IGlitchMap {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (riid != IID_IUnknown && riid != IID_IGlitchMap) return E_NOINTERFACE;
    *ppv = static_cast<IGlitchMap*>(this);
    AddRef();
    return S_OK;
  }
  // The test owns the double; references are counted only to check they are given back.
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }

  HRESULT FinishReport() override { return Log("FinishReport"); }
  HRESULT SaveData(VfilStream*) override { return Log("SaveData"); }
  HRESULT LoadData(VfilStream*) override { return Log("LoadData"); }
  HRESULT GetLastErrorText(char** text) override {
    if (Log("GetLastErrorText") != S_OK || errorText.empty()) return E_FAIL;
    return Put(errorText, text);
  }
  HRESULT ImportFile() override {
    if (Log("ImportFile") != S_OK) return E_FAIL;
    importThread = std::this_thread::get_id();
    imports.emplace_back(vcdFile, mode);
    auto& list = files[mode];
    bool known = false;
    for (const std::string& path : list) known = known || path == vcdFile;
    if (!known) list.push_back(vcdFile);
    return S_OK;
  }
  HRESULT GeneratePeakReport(PowerReportHandle handle) override { return Report("GeneratePeakReport", handle); }
  HRESULT GenerateActivityReport(PowerReportHandle handle) override {
    return Report("GenerateActivityReport", handle);
  }
  HRESULT BeginFiles(int, tagGmapFileImportType) override {
    if (Log("BeginFiles") != S_OK) return E_FAIL;
    cursor.clear();
    for (const auto& [m, list] : files) cursor.insert(cursor.end(), list.begin(), list.end());
    return cursor.empty() ? E_FAIL : S_OK;
  }
  HRESULT BeginModeFiles(const char* profile, tagGmapFileImportType) override {
    if (Log("BeginModeFiles") != S_OK) return E_FAIL;
    auto it = files.find(profile);
    if (it == files.end() || it->second.empty()) return E_FAIL;
    cursor = it->second;
    return S_OK;
  }
  HRESULT NextFile(char** path) override { return Next(cursor, path); }
  HRESULT BeginFileModes(const char* path, tagGmapFileImportType) override {
    if (Log("BeginFileModes") != S_OK) return E_FAIL;
    modeCursor.clear();
    for (const auto& [m, list] : files)
      for (const std::string& p : list)
        if (p == path) modeCursor.push_back(m);
    return modeCursor.empty() ? E_FAIL : S_OK;
  }
  HRESULT NextFileMode(char** m) override { return Next(modeCursor, m); }
  HRESULT AuditFiles() override { return Log("AuditFiles"); }
  HRESULT PrepareImport(const char* file, const char* m, tagGmapFileImportType) override {
    prepared.emplace_back(file != nullptr ? file : "", m != nullptr ? m : "");
    return Log("PrepareImport");
  }
  HRESULT RemoveFile(const char* path, const char* m, tagGmapFileImportType) override {
    if (Log("RemoveFile") != S_OK) return E_FAIL;
    if (refuseRemoveFrom == m) return E_FAIL;
    auto it = files.find(m);
    if (it == files.end()) return E_FAIL;
    std::erase(it->second, std::string(path));
    removed.emplace_back(path, m);
    return S_OK;
  }
  HRESULT SetVcdFile(const char* path) override { return Set("SetVcdFile", vcdFile, path); }
  HRESULT GetVcdFile(char** path) override { return Get("GetVcdFile", vcdFile, path); }
  HRESULT SetMode(const char* m) override { return Set("SetMode", mode, m); }
  HRESULT GetMode(char** m) override { return Get("GetMode", mode, m); }
  HRESULT RemoveMode(const char*) override { return Log("RemoveMode"); }
  HRESULT AddMode(const char*, const char*) override { return Log("AddMode"); }
  HRESULT RenameMode(const char*, const char*) override { return Log("RenameMode"); }
  HRESULT SetSamplingClock(const char* domain) override { return Set("SetSamplingClock", samplingClock, domain); }
  HRESULT GetSamplingClock(char** domain) override {
    if (Log("GetSamplingClock") != S_OK || samplingClock.empty()) return E_FAIL;
    return Put(samplingClock, domain);
  }
  HRESULT BeginClockDomains() override {
    if (Log("BeginClockDomains") != S_OK || !hasClockDomains) return E_FAIL;
    clockCursor = clockDomains;
    return S_OK;
  }
  HRESULT NextClockDomain(char** name, char** edge, int* inactive) override {
    if (clockCursor.empty()) return E_FAIL;
    const ClockDomain next = clockCursor.front();
    clockCursor.erase(clockCursor.begin());
    Put(next.name, name);
    Put(next.edge, edge);
    *inactive = next.inactive;
    return S_OK;
  }
  HRESULT SetClockDomainItem(const char* domain, const char* edge, int inactive) override {
    clockItems.push_back(std::string(domain) + ":" + edge + ":" + std::to_string(inactive));
    return Log("SetClockDomainItem");
  }
  HRESULT SetReportFile(const char* path) override {
    reportFile = path != nullptr ? path : "";
    return Log("SetReportFile");
  }
  HRESULT GetTopLevelName(char** name) override { return Get("GetTopLevelName", topLevel, name); }
  HRESULT SetTopLevelName(const char* name) override { return Set("SetTopLevelName", topLevel, name); }
  HRESULT GetLongQueryString(const char*, char**) override {
    Log("GetLongQueryString");
    return E_FAIL;
  }
  HRESULT SetPowerThreshold(double threshold) override {
    powerThreshold = threshold;
    return Log("SetPowerThreshold");
  }
  HRESULT GetPowerThreshold(double* threshold) override {
    if (Log("GetPowerThreshold") != S_OK) return E_FAIL;
    *threshold = powerThreshold;
    return S_OK;
  }
  HRESULT BeginStringOptionChoices(int option) override {
    if (Log("BeginStringOptionChoices") != S_OK) return E_FAIL;
    auto it = stringChoices.find(option);
    if (it == stringChoices.end()) return E_FAIL;
    choiceCursor = it->second;
    return S_OK;
  }
  HRESULT NextStringOptionChoice(char** choice) override { return Next(choiceCursor, choice); }
  HRESULT GetStringOption(int option, char** value) override {
    if (Log("GetStringOption") != S_OK || !stringOptions.count(option)) return E_FAIL;
    return Put(stringOptions[option], value);
  }
  HRESULT SetStringOption(int option, const char* value) override {
    stringOptions[option] = value;
    return Log("SetStringOption");
  }
  HRESULT SetBoolOption(int option, int value) override {
    writes.push_back("bool" + std::to_string(option) + "=" + std::to_string(value));
    if (Log("SetBoolOption") != S_OK) return E_FAIL;
    boolOptions[option] = value;
    return S_OK;
  }
  HRESULT GetBoolOption(int option, int* value) override {
    if (Log("GetBoolOption") != S_OK) return E_FAIL;
    *value = boolOptions[option];
    return S_OK;
  }
  HRESULT GetDoubleOption(int option, double* value) override {
    if (Log("GetDoubleOption") != S_OK) return E_FAIL;
    *value = doubleOptions[option];
    return S_OK;
  }
  HRESULT SetDoubleOption(int option, double value) override {
    doubleOptions[option] = value;
    return Log("SetDoubleOption");
  }
  HRESULT GetLongOption(int option, long* value) override {
    if (Log("GetLongOption") != S_OK) return E_FAIL;
    *value = longOptions[option];
    return S_OK;
  }
  HRESULT SetLongOption(int option, long value) override {
    longOptions[option] = value;
    return Log("SetLongOption");
  }
  HRESULT RunPeakAnalysis(unsigned int argument) override {
    peakArguments.push_back(argument);
    return Log("RunPeakAnalysis");
  }

  int Calls(const std::string& method) const {
    int count = 0;
    for (const std::string& call : calls) count += call == method;
    return count;
  }

  struct ClockDomain {
    std::string name, edge;
    int inactive = 0;
  };

  ULONG refs = 0;
  std::thread::id importThread;
  std::vector<std::string> calls;
  std::map<std::string, HRESULT> refuse;  // method -> result of every call
  std::string vcdFile, mode, topLevel, samplingClock, errorText, refuseRemoveFrom;
  double powerThreshold = 0;
  std::map<int, int> boolOptions;
  std::map<int, double> doubleOptions = {{3, 1e9}};  // end after start, as a fresh map has it
  std::map<int, long> longOptions;
  std::map<int, std::string> stringOptions;
  std::map<int, std::vector<std::string>> stringChoices;
  bool hasClockDomains = true;
  std::vector<ClockDomain> clockDomains;
  std::map<std::string, std::vector<std::string>> files;  // mode -> paths, in import order
  std::vector<std::pair<std::string, std::string>> imports, removed, prepared;
  std::vector<std::string> writes;
  // Reports: the handle of each, and how many of the next ones run out of memory.
  std::vector<PowerReportHandle> reportHandles;
  int overflows = 0;
  std::vector<std::string> clockItems;
  std::string reportFile;
  std::vector<unsigned int> peakArguments;

 private:
  HRESULT Log(const char* method) {
    calls.emplace_back(method);
    auto it = refuse.find(method);
    return it != refuse.end() ? it->second : S_OK;
  }
  HRESULT Report(const char* method, PowerReportHandle handle) {
    reportHandles.push_back(handle);
    const HRESULT hr = Log(method);
    if (overflows > 0) {
      --overflows;
      throw std::bad_alloc();
    }
    return hr;
  }
  static HRESULT Put(const std::string& value, char** out) {
    if (out == nullptr) return E_POINTER;
    *out = HostHeapStrdup(value.c_str());
    return S_OK;
  }
  HRESULT Get(const char* method, const std::string& value, char** out) {
    if (Log(method) != S_OK) return E_FAIL;
    return Put(value, out);
  }
  HRESULT Set(const char* method, std::string& field, const char* value) {
    if (Log(method) != S_OK) return E_FAIL;
    field = value != nullptr ? value : "";
    return S_OK;
  }
  static HRESULT Next(std::vector<std::string>& items, char** out) {
    if (items.empty()) return E_FAIL;
    const std::string next = items.front();
    items.erase(items.begin());
    return Put(next, out);
  }
  std::vector<std::string> cursor, modeCursor, choiceCursor;
  std::vector<ClockDomain> clockCursor;
};
