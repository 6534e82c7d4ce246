// The engine's activity map: simulation files (VCD) imported per mode, their analysis over time
// (peaks, activity per cycle and per net) and the settings of that analysis. The conventions of
// engine/power.h hold here too: 0 is success, out parameters stay as preset on failure, out texts
// are engine-allocated and given back through Watmodel::FreeEngineString, enumerations are
// Begin/Next pairs.
//
// The settings below (VCD file, mode, sampling clock, power threshold, top-level name and the
// numbered options) are those of the file and mode chosen by the last PrepareImport.
#pragma once

#include "engine/enginetypes.h"
#include "platform/com.h"

struct VfilStream;

struct IGlitchMap : IUnknown {
  // Ends a report run: closes a report file given by SetReportFile and frees the run's data.
  virtual HRESULT FinishReport() = 0;
  // Writes the imported files, their modes and the settings.
  virtual HRESULT SaveData(VfilStream* stream) = 0;
  // Reads what SaveData wrote.
  virtual HRESULT LoadData(VfilStream* stream) = 0;
  // Text of the last failure, for the user.
  virtual HRESULT GetLastErrorText(char** text) = 0;
  // Imports the VCD file set by SetVcdFile for the mode set by SetMode, with the current options;
  // a mode that does not exist yet is created as a custom mode.
  virtual HRESULT ImportFile() = 0;
  // Writes the peak report.
  virtual HRESULT GeneratePeakReport(PowerReportHandle handle) = 0;
  // Writes the activity report (the answer to the report query).
  virtual HRESULT GenerateActivityReport(PowerReportHandle handle) = 0;
  // Starts the enumeration of imported files of a type; filter is a tagGmapFileFilterType.
  virtual HRESULT BeginFiles(int filter, tagGmapFileImportType type) = 0;
  // Starts the enumeration of the files of a type imported for a profile.
  virtual HRESULT BeginModeFiles(const char* profile, tagGmapFileImportType type) = 0;
  // Next file path of BeginFiles or BeginModeFiles.
  virtual HRESULT NextFile(char** path) = 0;
  // Starts the enumeration of the modes a file was imported for.
  virtual HRESULT BeginFileModes(const char* path, tagGmapFileImportType type) = 0;
  // Next mode of BeginFileModes.
  virtual HRESULT NextFileMode(char** mode) = 0;
  // Re-examines every imported file: missing or changed files become unprocessed.
  virtual HRESULT AuditFiles() = 0;
  // Chooses the file and mode whose settings the following calls read and write.
  virtual HRESULT PrepareImport(const char* file, const char* mode, tagGmapFileImportType type) = 0;
  // Removes the association of a file with a mode.
  virtual HRESULT RemoveFile(const char* path, const char* mode, tagGmapFileImportType type) = 0;
  // Sets the VCD file to import or analyse.
  virtual HRESULT SetVcdFile(const char* path) = 0;
  // The VCD file to import or analyse.
  virtual HRESULT GetVcdFile(char** path) = 0;
  // Sets the mode whose activity is imported or analysed.
  virtual HRESULT SetMode(const char* mode) = 0;
  // The mode whose activity is imported or analysed.
  virtual HRESULT GetMode(char** mode) = 0;
  // Forgets a deleted mode and its file associations.
  virtual HRESULT RemoveMode(const char* mode) = 0;
  // Adds a new mode, copying the associations of its base mode.
  virtual HRESULT AddMode(const char* mode, const char* baseMode) = 0;
  // Renames a mode (the old name first).
  virtual HRESULT RenameMode(const char* oldName, const char* newName) = 0;
  // Sets the clock domain whose period samples the activity.
  virtual HRESULT SetSamplingClock(const char* domain) = 0;
  // The sampling clock domain.
  virtual HRESULT GetSamplingClock(char** domain) = 0;
  // Starts the enumeration of the clock-domain settings of the activity report.
  virtual HRESULT BeginClockDomains() = 0;
  // Next clock-domain setting: the domain, its active edge and 1 when it takes no part.
  virtual HRESULT NextClockDomain(char** name, char** edge, int* inactive) = 0;
  // Sets one clock-domain setting of the activity report.
  virtual HRESULT SetClockDomainItem(const char* domain, const char* edge, int inactive) = 0;
  // Makes the next report with handle kPowerReportToFile go into this file.
  virtual HRESULT SetReportFile(const char* path) = 0;
  // The top-level instance name of the VCD file.
  virtual HRESULT GetTopLevelName(char** name) = 0;
  // Sets the top-level instance name of the VCD file.
  virtual HRESULT SetTopLevelName(const char* name) = 0;
  // The full text of a report query shown in short form.
  virtual HRESULT GetLongQueryString(const char* query, char** text) = 0;
  // Sets the power threshold of the peak analysis, in the current power unit.
  virtual HRESULT SetPowerThreshold(double threshold) = 0;
  // The power threshold of the peak analysis, in the current power unit.
  virtual HRESULT GetPowerThreshold(double* threshold) = 0;
  // Starts the enumeration of a text option's allowed texts (tagGmapStringOptionType).
  virtual HRESULT BeginStringOptionChoices(int option) = 0;
  // Next allowed text.
  virtual HRESULT NextStringOptionChoice(char** choice) = 0;
  // Reads a text option.
  virtual HRESULT GetStringOption(int option, char** value) = 0;
  // Sets a text option to one of its allowed texts.
  virtual HRESULT SetStringOption(int option, const char* value) = 0;
  // Sets a boolean option (tagGmapBoolOptionType): 1 or 0.
  virtual HRESULT SetBoolOption(int option, int value) = 0;
  // Reads a boolean option: 1 or 0.
  virtual HRESULT GetBoolOption(int option, int* value) = 0;
  // Reads a decimal option (tagGmapDoubleOptionType); times and periods in ps.
  virtual HRESULT GetDoubleOption(int option, double* value) = 0;
  // Sets a decimal option.
  virtual HRESULT SetDoubleOption(int option, double value) = 0;
  // Reads an integer option (tagGmapLongOptionType).
  virtual HRESULT GetLongOption(int option, long* value) = 0;
  // Sets an integer option.
  virtual HRESULT SetLongOption(int option, long value) = 0;
  // Runs the peak analysis without writing a report; a negative result is a failure.
  virtual HRESULT RunPeakAnalysis(unsigned int argument) = 0;
};
WAT_DECLARE_IID(IGlitchMap, "{870EC35E-7665-49F5-ACCD-8F080DAAC7CD}");
