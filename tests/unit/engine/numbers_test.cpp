// Values that are not numbers, or that overflow on the way in or out, never reach the engine's
// state or its documents.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "diag_capture.h"
#include "engine_support.h"
#include "refdesign.h"

namespace {

using enginetest::EngineTest;

// Drives the engine from two sides: through its public setters and getters, and by writing
// straight into the design state behind them. Setter tests compare the saved design and
// preferences before and after, so a refused call has to leave both documents identical. Getter
// tests look for a failure code and an untouched output variable. The last test bypasses the
// setters to put a bad value in the state, then expects the save itself to fail. The fixture fixes
// the units first, because whether a finite number overflows depends on the unit it is given in.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

class NumbersTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // GHz makes 1e300 overflow in Hz; mW makes 1e308 overflow in uW.
    ASSERT_EQ(prefs->SetListPreference(pemListFrequencyUnit, "GHz"), S_OK);
    ASSERT_EQ(root->CreateScenario("Day", ""), S_OK);
    // Opens the step list of "Day", which the scenario step case adds to; the test that uses it
    // closes the list with FinishSequenceSteps before saving.
    ASSERT_EQ(root->ResetScenarioSteps("Day"), S_OK);
  }
};

TEST_F(NumbersTest, SettersRefuseNonNumbersAndOverflowAndChangeNothing) {
  struct Case {
    const char* name;
    std::function<HRESULT(double)> set;
    // NaN and an infinity, then either the other infinity or a finite value too large to use. For
    // a frequency, 1e300 GHz would be 1e309 Hz, past the largest double of about 1.8e308; for the
    // minimum power, 1e308 mW would be 1e311 uW.
    double values[3];
  };
  const Case cases[] = {
      {"minimum power", [&](double v) { return prefs->SetDoublePreference(pemDoubleMinPower, v, 0); }, {kNaN, kInf, 1e308}},
      {"minimum frequency", [&](double v) { return prefs->SetDoublePreference(pemDoubleMinFrequency, v, 0); },
       {kNaN, kInf, 1e300}},
      {"battery capacity", [&](double v) { return prefs->SetDoublePreference(pemDoubleBatteryCapacity, v, 0); },
       {kNaN, kInf, -kInf}},
      {"clock frequency",
       [&](double v) {
         return activity->SetDomainActivity(pemActivityFrequency, "clk_main", pemClockDomainType, pemClockPinsType, v, 1);
       },
       {kNaN, kInf, 1e300}},
      {"data frequency",
       [&](double v) {
         return activity->SetDomainActivity(pemActivityFrequency, "clk_main", pemClockDomainType, pemDataPinsType, v, 1);
       },
       {kNaN, -kInf, 1e300}},
      {"set-domain frequency",
       [&](double v) {
         return activity->SetDomainActivity(pemActivityFrequency, "IOsEnableSet", pemSetDomainType, pemDataPinsType, v, 1);
       },
       {kNaN, kInf, 1e300}},
      {"toggle rate",
       [&](double v) {
         return activity->SetDomainActivity(pemActivityToggleRate, "clk_main", pemClockDomainType, pemDataPinsType, v, 1);
       },
       {kNaN, kInf, 1e300}},
      {"domain enable rate",
       [&](double v) {
         return activity->SetDomainActivity(pemActivityEnableRate, "IOsEnableSet", pemSetDomainType, pemDataPinsType, v, 1);
       },
       {kNaN, kInf, -kInf}},
      {"pin annotation", [&](double v) { return activity->AnnotatePinFrequency("clk_io", v, 0); }, {kNaN, kInf, 1e300}},
      {"pin frequency", [&](double v) { return activity->SetPinActivity(pemActivityFrequency, "clk_io", v, 0); },
       {kNaN, kInf, 1e300}},
      {"pin enable rate", [&](double v) { return activity->SetPinActivity(pemActivityEnableRate, "u_io/tx", v, 0); },
       {kNaN, kInf, -kInf}},
      {"design sequence step", [&](double v) { return root->AddDesignSequenceStep("Active", v); }, {kNaN, kInf, -kInf}},
      {"scenario step", [&](double v) { return root->AddScenarioStep("Active", v); }, {kNaN, kInf, -kInf}},
      {"scenario of the hook",
       [&](double v) { return Hook().AddScenario("Night", {{"Active", v}}) ? S_OK : E_FAIL; },
       {kNaN, kInf, -kInf}},
  };
  // Taken once, before any call. The cases run on the same state without a reload, so a single
  // comparison at the end covers them all, including a "Night" scenario left behind by a refused
  // AddScenario.
  const std::string design = SavedDesign();
  const std::string preferences = SavedPreferences();
  for (const Case& c : cases) {
    for (double value : c.values) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(value));
      EXPECT_EQ(c.set(value), E_FAIL);
    }
  }
  // The step list has to be closed with no step in it: had a refused step been added to "Day", the
  // saved design would differ.
  ASSERT_EQ(root->FinishSequenceSteps("Day"), S_OK);
  EXPECT_EQ(SavedDesign(), design);
  EXPECT_EQ(SavedPreferences(), preferences);
}

TEST_F(NumbersTest, HugeButFiniteValuesAreKeptAndReadBackFinite) {
  // The largest clock a double holds, at half of it as data: the share is taken before the clock.
  ASSERT_EQ(activity->SetDomainActivity(pemActivityFrequency, "clk_main", pemClockDomainType, pemClockPinsType, 1.7e299, 1),
            S_OK);
  // 1.7e299 GHz is 1.7e308 Hz, just under the limit. Multiplying that by 50 before dividing by 100
  // would overflow, while 50 / 100 = 0.5 taken first gives 0.85e308 Hz.
  ASSERT_EQ(activity->SetDomainActivity(pemActivityToggleRate, "clk_main", pemClockDomainType, pemDataPinsType, 50, 1),
            S_OK);
  EXPECT_DOUBLE_EQ(DomainValue(pemActivityFrequency, "clk_main", pemClockDomainType, pemDataPinsType), 0.85e299);
  // Changes only the unit of the reading: the same data frequency now comes back as 0.85e308,
  // still finite.
  ASSERT_EQ(prefs->SetListPreference(pemListFrequencyUnit, "Hz"), S_OK);
  EXPECT_DOUBLE_EQ(DomainValue(pemActivityFrequency, "clk_main", pemClockDomainType, pemDataPinsType), 0.85e308);

  // A large minimum power reads back as a number in every unit.
  ASSERT_EQ(prefs->SetDoublePreference(pemDoubleMinPower, 1e302, 0), S_OK);  // mW
  // 1e302 mW is 1e299 W and 1e305 uW, so each unit has a finite reading. The loop ends on uW,
  // which is the unit the preferences are then saved with.
  for (const char* unit : {"W", "mW", "uW"}) {
    ASSERT_EQ(prefs->SetListPreference(pemListPowerUnit, unit), S_OK);
    double value = -1;
    ASSERT_EQ(prefs->GetDoublePreference(pemDoubleMinPower, &value, nullptr), S_OK);
    EXPECT_TRUE(std::isfinite(value)) << unit;
  }

  // Saved and loaded again unchanged.
  const std::string design = SavedDesign();
  const std::string preferences = SavedPreferences();
  // Puts the sample design back in between, so that the huge values compared below have to come
  // from the two loaded documents and not from state that was still there.
  Hook().LoadSampleDesign();
  ASSERT_EQ(LoadDesign(design), S_OK);
  ASSERT_EQ(LoadPreferences(preferences), S_OK);
  EXPECT_EQ(SavedDesign(), design);
  EXPECT_EQ(SavedPreferences(), preferences);
}

// Both frequencies are finite and accepted, but their ratio is not: 1e10 / 1e-300 is 1e310, which
// overflows even before it is turned into a percentage.
TEST_F(NumbersTest, AToggleRateWithoutFiniteValueIsNotHandedOut) {
  ASSERT_EQ(prefs->SetListPreference(pemListFrequencyUnit, "Hz"), S_OK);
  ASSERT_EQ(activity->SetDomainActivity(pemActivityFrequency, "clk_main", pemClockDomainType, pemClockPinsType, 1e-300, 1),
            S_OK);
  ASSERT_EQ(activity->SetDomainActivity(pemActivityFrequency, "clk_main", pemClockDomainType, pemDataPinsType, 1e10, 1),
            S_OK);
  // A marker that both failing reads below share; it must still be -1 after them, so neither may
  // write its output before it fails.
  double value = -1;
  EXPECT_EQ(activity->GetDomainActivity(pemActivityToggleRate, "clk_main", pemClockDomainType, pemDataPinsType, &value),
            E_FAIL);
  // With this preference on, a read that asks for the frequency fails as well, although the data
  // frequency of 1e10 Hz is itself finite.
  ASSERT_EQ(prefs->SetBoolPreference(pemBoolToggleRate, 1), S_OK);
  EXPECT_EQ(activity->GetDomainActivity(pemActivityFrequency, "clk_main", pemClockDomainType, pemDataPinsType, &value),
            E_FAIL);
  EXPECT_EQ(value, -1);
}

TEST_F(NumbersTest, AStateHoldingANonNumberIsNotSaved) {
  struct Case {
    const char* name;
    // Writes into the design directly, since the setters would refuse such a value. Each case
    // pairs it with the save whose document holds the spoilt field: design, preferences or
    // activity map.
    std::function<void(refengine::Design&)> spoil;
    std::function<std::string()> save;
  };
  const Case cases[] = {
      {"a domain frequency", [](refengine::Design& d) { d.DomainValues("Active", 0).clockHz = kNaN; },
       [&] { return SavedDesign(); }},
      {"a pin annotation", [](refengine::Design& d) { d.ActivityOf("Standby").annotatedHz[0] = kInf; },
       [&] { return SavedDesign(); }},
      {"a scenario step", [](refengine::Design& d) { d.scenarios.front().steps.push_back({"Active", kNaN}); },
       [&] { return SavedDesign(); }},
      {"a decimal preference", [](refengine::Design& d) { d.preferences.doubles[pemDoubleBatteryCapacity].canonical = -kInf; },
       [&] { return SavedPreferences(); }},
      {"an activity-map option", [](refengine::Design& d) { d.gmap.settings.doubles[pemGmapDoubleEndTime] = kNaN; },
       [&] { return SavedActivityMap(); }},
  };
  DiagCapture diag;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the value spoilt by the previous case; otherwise a later design save could fail
    // because of the earlier value and prove nothing about its own.
    Hook().LoadSampleDesign();
    // The scenario step case calls front() on the scenario list, which needs at least one entry.
    ASSERT_EQ(root->CreateScenario("Day", ""), S_OK);
    c.spoil(Hook().Design());
    EXPECT_EQ(c.save(), "<failed>");
  }
  ASSERT_FALSE(diag.debug.empty());
  // Looks at the latest message only, so the text is checked for the final case, the activity-map
  // option; the other cases are checked by their failed save.
  EXPECT_NE(diag.debug.back().find("not a number"), std::string::npos) << diag.debug.back();
}

}  // namespace
