#include "refdesign.h"

#include <cmath>

namespace refengine {

namespace {

double PowerOfTen(int exponent) {
  double scale = 1;
  for (int i = 0; i < exponent; ++i) scale *= 10;  // exact up to 1e22
  return scale;
}

ListPreference Choices(std::vector<std::string> choices, std::string current) {
  return ListPreference{std::move(choices), std::move(current)};
}

std::vector<std::string> Words(const std::vector<UnitWord>& units) {
  std::vector<std::string> words;
  for (const UnitWord& unit : units) words.push_back(unit.word);
  return words;
}

void AddPin(Design& design, const std::string& pin, const std::string& domainName, tagPowerDomainType type,
            tagPowerSubsetType subset) {
  PinIndex index = design.pins.Add(pin);
  int32_t domain = design.FindDomain(domainName, type);
  PinRecord& record = design.pins.Record(index);
  if (type == pemClockDomainType) {
    record.clockDomain = domain;
    record.subset = subset;
  } else {
    record.setDomain = domain;
  }
}

void SamplePreferences(Preferences& p) {
  const std::vector<std::string> sortOrders = {"decreasing", "increasing"};
  const std::vector<std::string> styles = {"TEXT", "CSV"};
  const std::vector<std::string> uses = {"oprange", "design", "mode"};
  p.lists[pemListSortOrder] = Choices(sortOrders, "decreasing");
  p.lists[pemListSortBy] = Choices({"power", "name"}, "power");
  p.lists[pemListPowerUnit] = Choices(Words(PowerUnits()), "mW");
  p.lists[pemListFrequencyUnit] = Choices(Words(FrequencyUnits()), "MHz");
  p.lists[pemListOpCond] = Choices({"best", "typical", "worst"}, "typical");
  p.lists[pemListReportStyle] = Choices(styles, "TEXT");
  p.lists[pemListOperatingMode] = Choices({}, "Active");
  p.lists[pemListSequenceReportStyle] = Choices(styles, "TEXT");
  p.lists[pemListActivitySortOrder] = Choices(sortOrders, "decreasing");
  p.lists[pemListActivitySortBy] = Choices({"frequency", "name"}, "frequency");
  p.lists[pemListUseTemperatureOpCond] = Choices(uses, "oprange");
  p.lists[pemListUseVoltageOpCond] = Choices(uses, "oprange");
  p.lists[pemListVoltage] = Choices({}, "VCC");
  p.lists[pemListEnableRatesSortOrder] = Choices(sortOrders, "decreasing");
  p.lists[pemListEnableRatesSortBy] = Choices({"power", "name"}, "power");
  p.lists[pemListScenario] = Choices({}, "");
  // "opcond": temperatures are those of the operating conditions (junction); "ambient": they are
  // computed from the ambient temperature.
  p.lists[pemListThermalMode] = Choices({"opcond", "ambient"}, "opcond");

  p.bools = {
      {pemBoolRailBreakdown, 1},         {pemBoolTypeBreakdown, 1},         {pemBoolClockBreakdown, 0},
      {pemBoolInstanceBreakdown, 0},     {pemBoolPowerSummary, 1},          {pemBoolThermalSummary, 1},
      {pemBoolClockSummary, 1},          {pemBoolPowerThreshold, 0},        {pemBoolFilterInstance, 0},
      {pemBoolActivitySummary, 0},       {pemBoolFrequencyThreshold, 0},    {pemBoolFilterPin, 0},
      {pemBoolSequenceBatteryLife, 1},   {pemBoolSequenceRailBreakdown, 1}, {pemBoolSequenceTypeBreakdown, 1},
      {pemBoolToggleRate, 0},            {pemBoolSequenceModeBreakdown, 1}, {pemBoolBatteryLife, 0},
      {pemBoolEnableRatesSummary, 0},    {pemBoolUseScenario, 0},           {pemBoolOpCondSummary, 1},
      {pemBoolSequenceOpCondSummary, 1},
  };
  p.longs[pemLongMaxInstance] = LongPreference{10, 0};
  p.longs[pemLongMaxPin] = LongPreference{10, 0};
  p.doubles[pemDoubleMinPower] = DoublePreference{0, 0};
  p.doubles[pemDoubleBatteryCapacity] = DoublePreference{1000, 0};
  p.doubles[pemDoubleMinFrequency] = DoublePreference{0, 0};
}

void SampleActivityMap(GmapState& gmap) {
  GmapSettings& s = gmap.settings;
  s.bools = {{pemGmapBoolAutoConstructClockDomain, 0}, {pemGmapBoolPartialParse, 0},
             {pemGmapBoolAutoDetectTopLevelName, 1},   {pemGmapBoolUseOnlyLocalExtrema, 0},
             {pemGmapBoolAutoDetectSamplingPeriod, 1}, {pemGmapBoolSamplingRatePerPeriod, 0},
             {pemGmapBoolGlitchFilterOn, 0},           {pemGmapBoolGlitchFilterAuto, 0},
             {pemGmapBoolUsePowerThreshold, 0}};
  // Times in ps; the default window (0 to 1 ms) passes the import's end-after-start check.
  s.doubles = {{pemGmapDoubleClockPeriod, 10000},    {pemGmapDoubleClockOffset, 0},
               {pemGmapDoubleStartTime, 0},          {pemGmapDoubleEndTime, 1.0e9},
               {pemGmapDoubleSamplingPeriod, 10000}, {pemGmapDoubleSamplingOffset, 0}};
  s.longs = {{pemGmapLongGlitchThreshold, 0}, {pemGmapLongMaxCycle, 100}, {pemGmapLongMaxNet, 100}};
  s.texts[pemGmapStringReportStyle] = Choices({"TEXT", "CSV"}, "TEXT");
  s.texts[pemGmapStringActiveEdge] = Choices({"rising", "falling"}, "rising");
  s.texts[pemGmapStringReportType] = Choices({"cycle", "net"}, "cycle");
  s.texts[pemGmapStringSortBy] = Choices({"activity", "name"}, "activity");
  s.texts[pemGmapStringSortOrder] = Choices({"decreasing", "increasing"}, "decreasing");
  s.texts[pemGmapStringReportQuery] = Choices({"top_cycles", "top_nets"}, "top_cycles");
}

}  // namespace

double ToCanonical(double value, int exponent) {
  return exponent >= 0 ? value * PowerOfTen(exponent) : value / PowerOfTen(-exponent);
}

double FromCanonical(double canonical, int exponent) {
  return exponent >= 0 ? canonical / PowerOfTen(exponent) : canonical * PowerOfTen(-exponent);
}

PinTable::PinTable(const PinTable& other) { *this = other; }

PinTable& PinTable::operator=(const PinTable& other) {
  if (this == &other) return *this;
  // The name pointers refer into the other table's nodes; rebuild them from our own copy.
  index_ = other.index_;
  records_ = other.records_;
  names_.assign(other.names_.size(), nullptr);
  for (const auto& [name, pin] : index_) names_[pin] = &name;
  return *this;
}

PinIndex PinTable::Add(std::string_view name) {
  if (auto found = index_.find(name); found != index_.end()) return found->second;
  auto pin = static_cast<PinIndex>(names_.size());
  auto [where, inserted] = index_.emplace(std::string(name), pin);
  names_.push_back(&where->first);
  records_.emplace_back();
  return pin;
}

std::optional<PinIndex> PinTable::Find(std::string_view name) const {
  auto found = index_.find(name);
  if (found == index_.end()) return std::nullopt;
  return found->second;
}

void PinTable::Clear() {
  index_.clear();
  names_.clear();
  records_.clear();
}

const Mode* Design::FindMode(std::string_view name) const {
  for (const Mode& mode : modes) {
    if (mode.name == name) return &mode;
  }
  return nullptr;
}

const Scenario* Design::FindScenario(std::string_view name) const {
  for (const Scenario& scenario : scenarios) {
    if (scenario.name == name) return &scenario;
  }
  return nullptr;
}

const Rail* Design::FindRail(std::string_view name) const {
  for (const Rail& rail : rails) {
    if (rail.name == name) return &rail;
  }
  return nullptr;
}

int32_t Design::FindDomain(std::string_view name, tagPowerDomainType type) const {
  for (std::size_t i = 0; i < domains.size(); ++i) {
    if (domains[i].type == type && domains[i].name == name) return static_cast<int32_t>(i);
  }
  return kNoDomain;
}

const std::vector<UnitWord>& PowerUnits() {
  static const std::vector<UnitWord> units = {{"W", 0}, {"mW", -3}, {"uW", -6}};
  return units;
}

const std::vector<UnitWord>& FrequencyUnits() {
  static const std::vector<UnitWord> units = {{"Hz", 0}, {"kHz", 3}, {"MHz", 6}, {"GHz", 9}};
  return units;
}

Design SampleDesign() {
  Design d;
  d.modes = {Mode{"Active", "", "", true, true}, Mode{"Standby", "", "", true, false}};

  d.temperature.design = {0, 25, 70};
  d.temperature.deviceDefault = d.temperature.design;
  d.temperature.minimum = -40;
  d.temperature.maximum = 125;
  d.defaultTemperatureRangeName = "Commercial";

  Rail vcc{"VCC", {}};
  vcc.voltage.design = {1.14, 1.2, 1.26};
  vcc.voltage.deviceDefault = vcc.voltage.design;
  vcc.voltage.minimum = 1.0;
  vcc.voltage.maximum = 1.5;
  Rail vccio{"VCCIO", {}};
  vccio.voltage.design = {3.135, 3.3, 3.465};
  vccio.voltage.deviceDefault = vccio.voltage.design;
  vccio.voltage.minimum = 1.0;
  vccio.voltage.maximum = 3.6;
  vccio.voltage.readOnlyModes.insert("Standby");
  d.rails = {vcc, vccio};
  d.defaultVoltageRangeName = "Nominal +/-5%";

  d.coolingStyles = {{"Still Air", 20.0}, {"1.0 m/s", 16.0}, {"2.5 m/s", 13.0}, {"Case Cooling", 8.0}, {"Custom", 15.0}};
  d.coolingStyle = "Still Air";

  d.domains = {{"clk_main", pemClockDomainType},
               {"clk_io", pemClockDomainType},
               {"IOsEnableSet", pemSetDomainType},
               {"MemoriesEnableSet", pemSetDomainType}};
  AddPin(d, "clk_main", "clk_main", pemClockDomainType, pemClockPinsType);
  for (int i = 0; i < 8; ++i)
    AddPin(d, "u_core/acc_reg[" + std::to_string(i) + "]", "clk_main", pemClockDomainType, pemDataPinsType);
  for (int i = 0; i < 2; ++i)
    AddPin(d, "u_core/state[" + std::to_string(i) + "]", "clk_main", pemClockDomainType, pemDataPinsType);
  AddPin(d, "clk_io", "clk_io", pemClockDomainType, pemClockPinsType);
  for (const char* pin : {"u_io/tx", "u_io/rx"}) {
    AddPin(d, pin, "clk_io", pemClockDomainType, pemDataPinsType);
    AddPin(d, pin, "IOsEnableSet", pemSetDomainType, pemDataPinsType);
  }
  for (int i = 0; i < 4; ++i)
    AddPin(d, "u_io/gpio[" + std::to_string(i) + "]", "IOsEnableSet", pemSetDomainType, pemDataPinsType);
  for (const char* pin : {"u_mem/ram0/WEN", "u_mem/ram0/REN"})
    AddPin(d, pin, "MemoriesEnableSet", pemSetDomainType, pemDataPinsType);

  // Standby is static: nothing switches, the enable sets stay as in Active.
  ModeActivity active;
  active.domains = {{100e6, 25e6, -1, -1}, {50e6, 10e6, -1, -1}, {0, 0, -1, 100}, {0, 0, -1, 100}};
  ModeActivity standby;
  standby.domains = {{0, 0, -1, -1}, {0, 0, -1, -1}, {0, 0, -1, 100}, {0, 0, -1, 100}};
  d.activity["Active"] = active;
  d.activity["Standby"] = standby;

  SamplePreferences(d.preferences);
  SampleActivityMap(d.gmap);
  return d;
}

}  // namespace refengine
