// Operating conditions and thermal settings of the reference engine, on the sample design.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine_support.h"

namespace {

using enginetest::EngineTest;
using enginetest::Query;
using enginetest::Take;

// The three case values of a voltage or temperature range, compared in one expectation. Equality
// is exact, so the engine has to return the doubles it was given without rounding. The -1 defaults
// make a getter that wrote nothing stand out.
struct Range {
  double best = -1, typical = -1, worst = -1;
  bool operator==(const Range&) const = default;
};

// Found by GoogleTest through the argument's namespace; without it a failed comparison would print
// the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const Range& r) {
  return out << "{" << r.best << ", " << r.typical << ", " << r.worst << "}";
}

// Adds the thermal interface to the engine fixture, with helpers that turn getters with output
// pointers into plain return values. The range and theta-JA helpers record a failed call but let
// the test go on with the -1 defaults; the string helpers return "<failed>", which matches no
// expected name.
class ConditionsTest : public EngineTest {
 protected:
  void SetUp() override {
    // The base set-up comes first because the thermal interface is queried from root.
    EngineTest::SetUp();
    thermal = Query<IPowerThermal>(root);
    ASSERT_TRUE(thermal);
  }
  void TearDown() override {
    // The interface holds a reference on the engine, so it is given back before the base class
    // tears down.
    thermal->Release();
    EngineTest::TearDown();
  }

  Range DesignVoltage(const char* rail) {
    Range r;
    EXPECT_EQ(root->GetDesignVoltageOpRange(rail, &r.best, &r.typical, &r.worst), S_OK) << rail;
    return r;
  }
  Range ModeVoltage(const char* mode, const char* rail) {
    Range r;
    EXPECT_EQ(root->GetModeVoltageOpRange(mode, rail, &r.best, &r.typical, &r.worst), S_OK) << mode << rail;
    return r;
  }
  Range ModeTemperature(const char* mode) {
    Range r;
    EXPECT_EQ(root->GetModeTemperatureOpRange(mode, &r.best, &r.typical, &r.worst), S_OK) << mode;
    return r;
  }
  double Teta() {
    double teta = -1;
    EXPECT_EQ(thermal->GetTetaJA(&teta), S_OK);
    return teta;
  }
  std::string Style() {
    char* label = nullptr;
    return thermal->GetCoolingStyle(&label) == S_OK ? Take(label) : "<failed>";
  }
  std::string VoltageUse(const char* rail) {
    char* use = nullptr;
    return root->GetVoltageOpCondUse(rail, &use) == S_OK ? Take(use) : "<failed>";
  }

  IPowerThermal* thermal = nullptr;
};

TEST_F(ConditionsTest, RangesLimitsAndDefaultsComeFromTheDesign) {
  Range r;
  ASSERT_EQ(root->GetDesignTemperatureOpRange(&r.best, &r.typical, &r.worst), S_OK);
  EXPECT_EQ(r, (Range{0, 25, 70}));
  EXPECT_EQ(DesignVoltage("VCCIO"), (Range{3.135, 3.3, 3.465}));
  double low = 0, high = 0;
  ASSERT_EQ(root->GetTemperatureLimits(&low, &high), S_OK);
  EXPECT_EQ(std::make_pair(low, high), std::make_pair(-40.0, 125.0));
  // Setters enforce these limits: RefusalsChangeNothing tries 1.6 for VCC and -41 for a
  // temperature, each just outside.
  ASSERT_EQ(root->GetVoltageLimits("VCC", &low, &high), S_OK);
  EXPECT_EQ(std::make_pair(low, high), std::make_pair(1.0, 1.5));
  char* name = nullptr;
  ASSERT_EQ(root->GetDefaultTemperatureOpRangeName(&name), S_OK);
  EXPECT_EQ(Take(name), "Commercial");
  ASSERT_EQ(root->GetDefaultVoltageOpRangeName(&name), S_OK);
  EXPECT_EQ(Take(name), "Nominal +/-5%");

  // The device's defaults stay when the design's own range changes; a mode without a range of
  // its own follows the design's.
  ASSERT_EQ(root->SetDesignVoltageOpRange("VCC", 1.1, 1.15, 1.3), S_OK);
  ASSERT_EQ(root->GetDefaultVoltageOpRange("VCC", &r.best, &r.typical, &r.worst), S_OK);
  // 1.14 and 1.26 are 1.2 minus and plus 5%, in line with the default range's name; the new design
  // range has not touched them.
  EXPECT_EQ(r, (Range{1.14, 1.2, 1.26}));
  EXPECT_EQ(ModeVoltage("Active", "VCC"), (Range{1.1, 1.15, 1.3}));
  // From here Active has a range of its own. Standby still reads the design's 1.1, 1.15 and 1.3,
  // and the design's range does not follow the mode's.
  ASSERT_EQ(root->SetModeVoltageOpRange("Active", "VCC", 1.2, 1.2, 1.2), S_OK);
  EXPECT_EQ(ModeVoltage("Active", "VCC"), (Range{1.2, 1.2, 1.2}));
  EXPECT_EQ(ModeVoltage("Standby", "VCC"), (Range{1.1, 1.15, 1.3}));
  EXPECT_EQ(DesignVoltage("VCC"), (Range{1.1, 1.15, 1.3}));

  ASSERT_EQ(root->SetModeTemperatureOpRange("Standby", -10, 20, 40, ""), S_OK);
  EXPECT_EQ(ModeTemperature("Standby"), (Range{-10, 20, 40}));
  EXPECT_EQ(ModeTemperature("Active"), (Range{0, 25, 70}));
  // Equal values are a valid range.
  EXPECT_EQ(root->SetDesignTemperatureOpRange(25, 25, 100, ""), S_OK);
}

TEST_F(ConditionsTest, StandbyVccioIsReadOnly) {
  // Starting at -1 shows that the call really writes its answer, which is 0 or 1.
  int readOnly = -1;
  ASSERT_EQ(root->IsModeVoltageOpRangeReadOnly("Standby", "VCCIO", &readOnly), S_OK);
  EXPECT_EQ(readOnly, 1);
  ASSERT_EQ(root->IsModeVoltageOpRangeReadOnly("Active", "VCCIO", &readOnly), S_OK);
  EXPECT_EQ(readOnly, 0);
  ASSERT_EQ(root->IsModeVoltageOpRangeReadOnly("Standby", "VCC", &readOnly), S_OK);
  EXPECT_EQ(readOnly, 0);
  // A change is refused; writing the values back unchanged (what a command that gives no case
  // value does) is no change and succeeds.
  EXPECT_EQ(root->SetModeVoltageOpRange("Standby", "VCCIO", 3.2, 3.3, 3.4), E_FAIL);
  // Standby has no VCCIO range of its own, so these design values are what it already reads.
  EXPECT_EQ(root->SetModeVoltageOpRange("Standby", "VCCIO", 3.135, 3.3, 3.465), S_OK);
  EXPECT_EQ(ModeVoltage("Standby", "VCCIO"), (Range{3.135, 3.3, 3.465}));
}

// The voltage use is kept per rail, so switching VCC to "mode" leaves VCCIO at "oprange". For
// temperature there is no rail to name, and the choice is a list preference.
TEST_F(ConditionsTest, UseChoosesARangePerRail) {
  EXPECT_EQ(VoltageUse("VCC"), "oprange");
  ASSERT_EQ(root->SetVoltageOpCondUse("VCC", "mode"), S_OK);
  EXPECT_EQ(VoltageUse("VCC"), "mode");
  EXPECT_EQ(VoltageUse("VCCIO"), "oprange");
  ASSERT_EQ(prefs->SetListPreference(pemListUseTemperatureOpCond, "design"), S_OK);
  EXPECT_EQ(List(pemListUseTemperatureOpCond), "design");
}

TEST_F(ConditionsTest, CoolingStylesAndThetaJA) {
  ASSERT_EQ(thermal->BeginCoolingStyles(), S_OK);
  std::vector<std::pair<std::string, double>> styles;
  char* label = nullptr;
  while (thermal->NextCoolingStyle(&label) == S_OK) {
    std::string name = Take(label);
    // Theta-JA can be read just for the style in use, so the loop selects a style, reads its value
    // and puts the former style back. Selecting a style must not disturb the enumeration that is
    // still running.
    const std::string current = Style();
    ASSERT_EQ(thermal->SetCoolingStyle(name.c_str()), S_OK);
    styles.emplace_back(name, Teta());
    ASSERT_EQ(thermal->SetCoolingStyle(current.c_str()), S_OK);
  }
  // The order of the styles is part of the expectation. "Custom" reports 15.0 here because no
  // custom value has been set yet.
  EXPECT_EQ(styles, (std::vector<std::pair<std::string, double>>{
                        {"Still Air", 20.0}, {"1.0 m/s", 16.0}, {"2.5 m/s", 13.0}, {"Case Cooling", 8.0}, {"Custom", 15.0}}));
  // Asking again after the end keeps failing instead of starting over.
  EXPECT_EQ(thermal->NextCoolingStyle(&label), E_FAIL);
  EXPECT_EQ(Style(), "Still Air");

  // The custom theta-JA belongs to the "Custom" style; the current style's is the one in use.
  ASSERT_EQ(thermal->SetCustomTetaJA(12.5), S_OK);
  // The 12.5 is stored but has no effect while "Still Air" is selected; it shows once the style
  // changes to "Custom".
  EXPECT_DOUBLE_EQ(Teta(), 20.0);
  ASSERT_EQ(thermal->SetCoolingStyle("Custom"), S_OK);
  EXPECT_DOUBLE_EQ(Teta(), 12.5);
}

TEST_F(ConditionsTest, ARangeCarriesItsThermalMode) {
  // One call sets both the range and the thermal mode preference, which says how the temperatures
  // are to be read.
  ASSERT_EQ(root->SetDesignTemperatureOpRange(30, 30, 30, "ambient"), S_OK);
  EXPECT_EQ(List(pemListThermalMode), "ambient");
  ASSERT_EQ(root->SetModeTemperatureOpRange("Active", 10, 20, 30, ""), S_OK);  // empty keeps it
  EXPECT_EQ(List(pemListThermalMode), "ambient");
  // Design and mode ranges share one thermal mode, so giving it with Active's range replaces the
  // "ambient" that came with the design's range.
  ASSERT_EQ(root->SetModeTemperatureOpRange("Active", 10, 20, 30, "opcond"), S_OK);
  EXPECT_EQ(List(pemListThermalMode), "opcond");
}

// A refused call must leave no trace. Setters that take several values have to check them all
// before storing the first, or the saved texts would differ afterwards.
TEST_F(ConditionsTest, RefusalsChangeNothing) {
  // Ordered comparisons with NaN are false, so a check that refuses values below the low or above
  // the high limit would let NaN through; it needs a test of its own.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    // The lambdas capture by reference, which works because they are called while the test's
    // locals and fixture are alive.
    std::function<HRESULT()> call;
  };
  // Each row breaks one rule and keeps its other arguments valid, so the refusal can be put down
  // to that rule. "best above typical", for example, uses 30, 25 and 100, all within the limits of
  // -40 to 125.
  const Case cases[] = {
      {"unknown rail", [&] { return root->SetDesignVoltageOpRange("VDD", 1.1, 1.2, 1.3); }},
      {"unknown rail of a mode", [&] { return root->SetModeVoltageOpRange("Active", "VDD", 1.1, 1.2, 1.3); }},
      {"unknown mode", [&] { return root->SetModeVoltageOpRange("Sleep", "VCC", 1.1, 1.2, 1.3); }},
      {"unknown mode of a temperature", [&] { return root->SetModeTemperatureOpRange("Sleep", 0, 25, 70, ""); }},
      {"NaN voltage", [&] { return root->SetDesignVoltageOpRange("VCC", 1.1, nan, 1.3); }},
      {"infinite temperature", [&] { return root->SetDesignTemperatureOpRange(0, 25, inf, ""); }},
      {"voltage above the limit", [&] { return root->SetDesignVoltageOpRange("VCC", 1.1, 1.2, 1.6); }},
      {"temperature below the limit", [&] { return root->SetModeTemperatureOpRange("Active", -41, 25, 70, ""); }},
      {"best above typical", [&] { return root->SetDesignTemperatureOpRange(30, 25, 100, ""); }},
      {"typical above worst", [&] { return root->SetModeVoltageOpRange("Active", "VCC", 1.1, 1.3, 1.2); }},
      {"not a thermal mode", [&] { return root->SetDesignTemperatureOpRange(0, 25, 70, "junction"); }},
      {"not a use", [&] { return root->SetVoltageOpCondUse("VCC", "custom"); }},
      {"use of no rail", [&] { return root->SetVoltageOpCondUse("VDD", "design"); }},
      {"not a cooling style", [&] { return thermal->SetCoolingStyle("still_air"); }},
      {"negative theta-JA", [&] { return thermal->SetCustomTetaJA(-1); }},
      {"theta-JA of 0", [&] { return thermal->SetCustomTetaJA(0); }},
      {"NaN theta-JA", [&] { return thermal->SetCustomTetaJA(nan); }},
      {"negative capacity", [&] { return prefs->SetDoublePreference(pemDoubleBatteryCapacity, -5, 0); }},
  };
  // Both texts are taken once before the loop, so all rows are held against the same starting
  // state. Preferences are compared as well because some setters, such as those for temperature
  // ranges, also write one.
  const std::string design = SavedDesign();
  const std::string preferences = SavedPreferences();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(), E_FAIL);
    EXPECT_EQ(SavedDesign(), design);
    EXPECT_EQ(SavedPreferences(), preferences);
  }
  double value = 0;
  EXPECT_EQ(root->GetVoltageLimits("VDD", &value, &value), E_FAIL);
  EXPECT_EQ(root->GetDefaultVoltageOpRange("VDD", &value, &value, &value), E_FAIL);
  EXPECT_EQ(root->GetModeTemperatureOpRange("Sleep", &value, &value, &value), E_FAIL);
  // A null name is reported as E_POINTER, apart from the E_FAIL of an unknown name.
  EXPECT_EQ(root->GetDesignVoltageOpRange(nullptr, &value, &value, &value), E_POINTER);
  EXPECT_EQ(thermal->GetTemperatures("Sleep", &value, &value, nullptr, nullptr), E_FAIL);
}

TEST_F(ConditionsTest, ConditionsAreSavedWithTheDesignData) {
  // The ranges, the VCCIO use, the thermal mode and the cooling style set here all differ from the
  // sample design's, so one that was not stored would show after the reload.
  ASSERT_EQ(root->SetDesignTemperatureOpRange(10, 20, 45, "ambient"), S_OK);
  ASSERT_EQ(root->SetModeTemperatureOpRange("Standby", 5, 15, 35, ""), S_OK);
  ASSERT_EQ(root->SetDesignVoltageOpRange("VCC", 1.1, 1.25, 1.4), S_OK);
  ASSERT_EQ(root->SetModeVoltageOpRange("Active", "VCCIO", 3.0, 3.1, 3.2), S_OK);
  ASSERT_EQ(root->SetVoltageOpCondUse("VCCIO", "mode"), S_OK);
  ASSERT_EQ(prefs->SetListPreference(pemListUseTemperatureOpCond, "design"), S_OK);
  ASSERT_EQ(thermal->SetCustomTetaJA(9.5), S_OK);
  ASSERT_EQ(thermal->SetCoolingStyle("Custom"), S_OK);
  ASSERT_EQ(prefs->SetDoublePreference(pemDoubleBatteryCapacity, 2400, 0), S_OK);
  const std::string saved = SavedDesign();

  // The design data alone brings everything back, also the preferences that give its ranges their
  // meaning (the thermal mode, the temperature range in use) and the battery capacity.
  Hook().LoadSampleDesign();
  // The sample design has just been loaded again, so the values read below come from the saved
  // text and are not left over from the setters.
  ASSERT_EQ(LoadDesign(saved), S_OK);
  // Saving what was loaded must give the same text, which also covers data that has no getter
  // check below.
  EXPECT_EQ(SavedDesign(), saved);
  Range r;
  ASSERT_EQ(root->GetDesignTemperatureOpRange(&r.best, &r.typical, &r.worst), S_OK);
  EXPECT_EQ(r, (Range{10, 20, 45}));
  EXPECT_EQ(ModeTemperature("Standby"), (Range{5, 15, 35}));
  EXPECT_EQ(DesignVoltage("VCC"), (Range{1.1, 1.25, 1.4}));
  EXPECT_EQ(ModeVoltage("Active", "VCCIO"), (Range{3.0, 3.1, 3.2}));
  EXPECT_EQ(VoltageUse("VCCIO"), "mode");
  EXPECT_EQ(List(pemListUseTemperatureOpCond), "design");
  EXPECT_EQ(List(pemListThermalMode), "ambient");
  EXPECT_EQ(Style(), "Custom");
  EXPECT_DOUBLE_EQ(Teta(), 9.5);
  double capacity = 0;
  ASSERT_EQ(prefs->GetDoublePreference(pemDoubleBatteryCapacity, &capacity, nullptr), S_OK);
  EXPECT_DOUBLE_EQ(capacity, 2400);

  // Reloading without stored data returns to the design's own conditions.
  ASSERT_EQ(root->LoadDesignData(nullptr, 0), S_OK);
  // The thermal mode is a preference, yet it goes back with the design data, because the ranges
  // would mean something else under the old mode.
  EXPECT_EQ(List(pemListThermalMode), "opcond");
  EXPECT_EQ(Style(), "Still Air");
  EXPECT_EQ(VoltageUse("VCCIO"), "oprange");
}

TEST_F(ConditionsTest, OperatingConditionTemperaturesFollowTheCase) {
  struct Case {
    const char* opcond;
    double junction;
  };
  // Active has no temperature range of its own, so the cases pick from the design's 0, 25 and 70.
  // The thermal mode is "opcond" at the start, where the picked value is the junction temperature
  // and ambient is worked out from it.
  for (const Case& c : {Case{"best", 0}, Case{"typical", 25}, Case{"worst", 70}}) {
    SCOPED_TRACE(c.opcond);
    ASSERT_EQ(prefs->SetListPreference(pemListOpCond, c.opcond), S_OK);
    double ambient = 0, junction = 0;
    int status = -1;
    // An address that is not null and is never read through: the nullptr check below passes only
    // if the call itself cleared the note. Status starts at -1 for the same reason.
    char* note = reinterpret_cast<char*>(1);
    ASSERT_EQ(thermal->GetTemperatures("Active", &ambient, &junction, &status, &note), S_OK);
    EXPECT_DOUBLE_EQ(junction, c.junction);
    EXPECT_LT(ambient, junction);  // the chip draws power, so the air around it is cooler
    EXPECT_EQ(status, 0);
    EXPECT_EQ(note, nullptr);
  }
}

}  // namespace
