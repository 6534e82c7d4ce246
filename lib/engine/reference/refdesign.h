// The reference engine's design state: everything is held in memory, numbers in canonical units
// (W, Hz, degrees C, V, percent, mAh, ps). The state is a plain value: copying it is how a
// document is saved and restoring a copy is how it is reloaded.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/enginetypes.h"

namespace refengine {

// A unit word of a unit preference with the power of ten that takes a value in that unit to the
// canonical unit (mW is -3: 1 mW = 1e-3 W).
struct UnitWord {
  std::string word;
  int exponent = 0;
};

// value given in a unit of that exponent -> canonical value, and back. Scaling by an exact
// power of ten (never by 0.001) keeps the rounding to one step.
double ToCanonical(double value, int exponent);
double FromCanonical(double canonical, int exponent);

struct OpRange {
  double best = 0;
  double typical = 0;
  double worst = 0;
};

struct Mode {
  std::string name;
  std::string description;
  std::string baseMode;  // the mode a custom mode was copied from; empty for predefined modes
  bool predefined = true;
  bool active = true;  // false: a static mode, the design does not switch
};

struct SequenceStep {
  std::string mode;
  double duration = 0;  // percent of the sequence's time
};

struct Scenario {
  std::string name;
  std::string description;
  std::vector<SequenceStep> steps;
};

// One quantity's operating conditions: the design range, per-mode ranges and the device's limits.
struct OpCondition {
  OpRange design;
  OpRange deviceDefault;
  double minimum = 0;
  double maximum = 0;
  std::string use = "oprange";              // a choice of pemListUse...OpCond
  std::map<std::string, OpRange> perMode;  // by mode name; a mode without entry uses the design range
  std::set<std::string> readOnlyModes;
};

struct Rail {
  std::string name;
  OpCondition voltage;
};

struct CoolingStyle {
  std::string label;
  double tetaJA = 0;  // C/W
};

using PinIndex = uint32_t;
constexpr int32_t kNoDomain = -1;

// Domain membership of a pin. A pin belongs to at most one clock domain (as a clock or a data
// pin) and at most one set domain; membership lives here rather than in per-domain lists so
// that moving one pin among a million costs no search.
struct PinRecord {
  int32_t clockDomain = kNoDomain;  // index into Design::domains
  tagPowerSubsetType subset = pemDataPinsType;
  int32_t setDomain = kNoDomain;
};

// The design's pins: each name is stored once, in the hash map's node, which never moves.
class PinTable {
 public:
  PinTable() = default;
  PinTable(const PinTable& other);
  PinTable& operator=(const PinTable& other);
  PinTable(PinTable&&) noexcept = default;
  PinTable& operator=(PinTable&&) noexcept = default;

  // The index of the pin, added when it is new.
  PinIndex Add(std::string_view name);
  std::optional<PinIndex> Find(std::string_view name) const;
  const std::string& Name(PinIndex pin) const { return *names_[pin]; }
  PinRecord& Record(PinIndex pin) { return records_[pin]; }
  const PinRecord& Record(PinIndex pin) const { return records_[pin]; }
  std::size_t Size() const { return names_.size(); }
  void Clear();

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  std::unordered_map<std::string, PinIndex, Hash, std::equal_to<>> index_;
  std::vector<const std::string*> names_;
  std::vector<PinRecord> records_;
};

struct Domain {
  std::string name;
  tagPowerDomainType type = pemClockDomainType;
};

// Activity that holds while one mode is current. The domain entries run parallel to
// Design::domains.
struct DomainActivity {
  double clockHz = 0;
  double dataHz = 0;
  double dataToggleRate = -1;  // percent of the clock; negative: the data activity is dataHz
  double enableRate = -1;      // percent; negative: none set
};

struct ModeActivity {
  std::vector<DomainActivity> domains;
  std::unordered_map<PinIndex, double> annotatedHz;
  std::unordered_map<PinIndex, double> enableRate;
};

struct ListPreference {
  std::vector<std::string> choices;  // empty for the lists whose choices are design objects
  std::string current;
};

struct LongPreference {
  long value = 0;
  int unit = 0;
};

struct DoublePreference {
  double canonical = 0;
  int flag = 0;
};

struct Preferences {
  std::map<tagPowerListPreferenceType, ListPreference> lists;
  std::map<tagPowerBoolPreferenceType, int> bools;
  std::map<tagPowerLongPreferenceType, LongPreference> longs;
  std::map<tagPowerDoublePreferenceType, DoublePreference> doubles;
};

// The activity map: imported files, their modes, and the analysis settings.
struct GmapFile {
  std::string path;
  tagGmapFileImportType type = pemGmapFileVcd;
  std::vector<std::string> modes;
  bool processed = true;
};

struct GmapClockSetting {
  std::string domain;
  std::string edge;
  bool inactive = false;
};

struct GmapSettings {
  std::string vcdFile;
  std::string mode;
  std::string samplingClock;
  std::string topLevelName;
  double powerThresholdW = 0;
  std::map<int, int> bools;
  std::map<int, double> doubles;
  std::map<int, long> longs;
  std::map<int, ListPreference> texts;
};

struct GmapState {
  std::vector<GmapFile> files;
  GmapSettings settings;
  std::vector<GmapClockSetting> clockSettings;
  std::string lastError;
  std::string reportFile;
};

struct Design {
  std::vector<Mode> modes;  // predefined modes first, in the engine's order
  std::vector<Scenario> scenarios;
  std::vector<SequenceStep> designSequence;
  OpCondition temperature;
  std::vector<Rail> rails;
  std::string defaultTemperatureRangeName;
  std::string defaultVoltageRangeName;
  std::vector<CoolingStyle> coolingStyles;
  std::string coolingStyle;
  PinTable pins;
  std::vector<Domain> domains;
  std::map<std::string, ModeActivity> activity;  // by mode name
  tagPowerSubsetType pinSubset = pemClockPinsType;  // chosen by SetOption("setSubsetType", ...)
  Preferences preferences;
  GmapState gmap;

  const Mode* FindMode(std::string_view name) const;
  const Scenario* FindScenario(std::string_view name) const;
  const Rail* FindRail(std::string_view name) const;
  int32_t FindDomain(std::string_view name, tagPowerDomainType type) const;
};

// The unit words of the two unit preferences, in the engine's order.
const std::vector<UnitWord>& PowerUnits();
const std::vector<UnitWord>& FrequencyUnits();

// The embedded sample design, used when no design is given.
Design SampleDesign();

}  // namespace refengine
