// Enumerations and identifiers shared by the power engine and its callers. The numeric values are
// the engine's: they cross the interface boundary as plain integers and must never be renumbered.
#pragma once

#include <cstdint>

// Choice preferences. The engine supplies the choices as texts and holds one current text each.
enum tagPowerListPreferenceType : int32_t {
  pemListSortOrder = 0,
  pemListSortBy = 1,
  pemListPowerUnit = 2,
  pemListFrequencyUnit = 3,
  pemListOpCond = 4,
  pemListReportStyle = 5,
  pemListOperatingMode = 6,  // choices: every operating mode, predefined and custom
  pemListSequenceReportStyle = 7,
  pemListActivitySortOrder = 8,
  pemListActivitySortBy = 9,
  pemListUseTemperatureOpCond = 10,
  pemListUseVoltageOpCond = 11,
  pemListVoltage = 12,  // choices: the supply rails
  pemListEnableRatesSortOrder = 13,
  pemListEnableRatesSortBy = 14,
  pemListScenario = 15,  // choices: every scenario
  pemListThermalMode = 16,
};

// Boolean preferences; 0 is not a preference.
enum tagPowerBoolPreferenceType : int32_t {
  pemBoolRailBreakdown = 1,
  pemBoolTypeBreakdown = 2,
  pemBoolClockBreakdown = 3,
  pemBoolInstanceBreakdown = 4,
  pemBoolPowerSummary = 5,
  pemBoolThermalSummary = 6,
  pemBoolClockSummary = 7,
  pemBoolPowerThreshold = 8,
  pemBoolFilterInstance = 9,
  pemBoolActivitySummary = 10,
  pemBoolFrequencyThreshold = 11,
  pemBoolFilterPin = 12,
  pemBoolSequenceBatteryLife = 13,
  pemBoolSequenceRailBreakdown = 14,
  pemBoolSequenceTypeBreakdown = 15,
  pemBoolToggleRate = 16,  // data frequencies of clock domains are toggle rates in percent
  pemBoolSequenceModeBreakdown = 17,
  pemBoolBatteryLife = 18,
  pemBoolEnableRatesSummary = 19,
  pemBoolUseScenario = 20,  // the analysis runs on the current scenario, not the current mode
  pemBoolOpCondSummary = 21,
  pemBoolSequenceOpCondSummary = 22,
};

// Integer preferences; the values below 5 are not preferences.
enum tagPowerLongPreferenceType : int32_t {
  pemLongMaxInstance = 5,
  pemLongMaxPin = 6,
};

// Decimal preferences. The two thresholds are read and written in the current unit of their
// paired list preference (power unit for the power threshold, frequency unit for the frequency
// threshold); the battery capacity is in mAh.
enum tagPowerDoublePreferenceType : int32_t {
  pemDoubleMinPower = 0,
  pemDoubleBatteryCapacity = 4,
  pemDoubleMinFrequency = 5,
};

enum tagPowerDomainType : int32_t {
  pemSetDomainType = 1,
  pemClockDomainType = 2,
};

// The pins of a clock domain fall into two subsets; a set domain's pins are all data pins.
enum tagPowerSubsetType : int32_t {
  pemClockPinsType = 0,
  pemDataPinsType = 1,
};

// What an activity value of a pin or domain stands for.
enum tagPowerActivityType : int32_t {
  pemActivityFrequency = 0,   // in the current frequency unit
  pemActivityEnableRate = 1,  // percent of time enabled
  pemActivityToggleRate = 2,  // percent of the clock frequency
};

// Simulation file types of the activity map; 0 stands for no type.
enum tagGmapFileImportType : int32_t {
  pemGmapFileNone = 0,
  pemGmapFileVcd = 1,
};

// Filters of IGlitchMap::BeginFiles.
enum tagGmapFileFilterType : int32_t {
  pemGmapAllFiles = 0,
  pemGmapUnprocessedFiles = 2,
};

// Option numbers of the activity map, one numbering per option kind. Methods take them as int.
enum tagGmapBoolOptionType : int32_t {
  pemGmapBoolAutoConstructClockDomain = 0,
  pemGmapBoolPartialParse = 1,
  pemGmapBoolAutoDetectTopLevelName = 2,
  pemGmapBoolUseOnlyLocalExtrema = 3,
  pemGmapBoolAutoDetectSamplingPeriod = 4,
  pemGmapBoolSamplingRatePerPeriod = 5,
  pemGmapBoolGlitchFilterOn = 6,
  pemGmapBoolGlitchFilterAuto = 7,
  pemGmapBoolUsePowerThreshold = 8,
};

enum tagGmapDoubleOptionType : int32_t {
  pemGmapDoubleClockPeriod = 0,
  pemGmapDoubleClockOffset = 1,
  pemGmapDoubleStartTime = 2,
  pemGmapDoubleEndTime = 3,
  pemGmapDoubleSamplingPeriod = 4,
  pemGmapDoubleSamplingOffset = 5,
};

enum tagGmapLongOptionType : int32_t {
  pemGmapLongGlitchThreshold = 0,
  pemGmapLongMaxCycle = 1,
  pemGmapLongMaxNet = 2,
};

enum tagGmapStringOptionType : int32_t {
  pemGmapStringReportStyle = 0,
  pemGmapStringActiveEdge = 1,  // the edge words of a clock domain setting
  pemGmapStringReportType = 4,
  pemGmapStringSortBy = 5,
  pemGmapStringSortOrder = 6,
  pemGmapStringReportQuery = 7,
};

// Where a report goes: the handle of the GUI's report window, or one of the two values below.
using PowerReportHandle = long;
constexpr PowerReportHandle kPowerReportToFile = 0;      // into the file given by IGlitchMap::SetReportFile
constexpr PowerReportHandle kPowerReportNoWindow = -1;  // no handler window: the engine's own output
