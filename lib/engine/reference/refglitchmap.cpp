// IGlitchMap of the reference engine.
#include "refengine_impl.h"

namespace refengine {

// Still to be written: everything below answers through Pending.
HRESULT RefGlitchMap::FinishReport() { return Pending(__func__); }
HRESULT RefGlitchMap::SaveData(VfilStream* stream) { return Pending(__func__); }
HRESULT RefGlitchMap::LoadData(VfilStream* stream) { return Pending(__func__); }
HRESULT RefGlitchMap::GetLastErrorText(char** text) { return Pending(__func__); }
HRESULT RefGlitchMap::ImportFile() { return Pending(__func__); }
HRESULT RefGlitchMap::GeneratePeakReport(PowerReportHandle handle) { return Pending(__func__); }
HRESULT RefGlitchMap::GenerateActivityReport(PowerReportHandle handle) { return Pending(__func__); }
HRESULT RefGlitchMap::BeginFiles(int filter, tagGmapFileImportType type) { return Pending(__func__); }
HRESULT RefGlitchMap::BeginModeFiles(const char* profile, tagGmapFileImportType type) { return Pending(__func__); }
HRESULT RefGlitchMap::NextFile(char** path) { return Pending(__func__); }
HRESULT RefGlitchMap::BeginFileModes(const char* path, tagGmapFileImportType type) { return Pending(__func__); }
HRESULT RefGlitchMap::NextFileMode(char** mode) { return Pending(__func__); }
HRESULT RefGlitchMap::AuditFiles() { return Pending(__func__); }
HRESULT RefGlitchMap::PrepareImport(const char* file, const char* mode, tagGmapFileImportType type) { return Pending(__func__); }
HRESULT RefGlitchMap::RemoveFile(const char* path, const char* mode, tagGmapFileImportType type) { return Pending(__func__); }
HRESULT RefGlitchMap::SetVcdFile(const char* path) { return Pending(__func__); }
HRESULT RefGlitchMap::GetVcdFile(char** path) { return Pending(__func__); }
HRESULT RefGlitchMap::SetMode(const char* mode) { return Pending(__func__); }
HRESULT RefGlitchMap::GetMode(char** mode) { return Pending(__func__); }
HRESULT RefGlitchMap::RemoveMode(const char* mode) { return Pending(__func__); }
HRESULT RefGlitchMap::AddMode(const char* mode, const char* baseMode) { return Pending(__func__); }
HRESULT RefGlitchMap::RenameMode(const char* oldName, const char* newName) { return Pending(__func__); }
HRESULT RefGlitchMap::SetSamplingClock(const char* domain) { return Pending(__func__); }
HRESULT RefGlitchMap::GetSamplingClock(char** domain) { return Pending(__func__); }
HRESULT RefGlitchMap::BeginClockDomains() { return Pending(__func__); }
HRESULT RefGlitchMap::NextClockDomain(char** name, char** edge, int* inactive) { return Pending(__func__); }
HRESULT RefGlitchMap::SetClockDomainItem(const char* domain, const char* edge, int inactive) { return Pending(__func__); }
HRESULT RefGlitchMap::SetReportFile(const char* path) { return Pending(__func__); }
HRESULT RefGlitchMap::GetTopLevelName(char** name) { return Pending(__func__); }
HRESULT RefGlitchMap::SetTopLevelName(const char* name) { return Pending(__func__); }
HRESULT RefGlitchMap::GetLongQueryString(const char* query, char** text) { return Pending(__func__); }
HRESULT RefGlitchMap::SetPowerThreshold(double threshold) { return Pending(__func__); }
HRESULT RefGlitchMap::GetPowerThreshold(double* threshold) { return Pending(__func__); }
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
HRESULT RefGlitchMap::RunPeakAnalysis(unsigned int argument) { return Pending(__func__); }

}  // namespace refengine
