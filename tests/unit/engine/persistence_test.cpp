#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diag_capture.h"
#include "engine_support.h"

namespace {

using enginetest::EngineTest;
using enginetest::Take;

class PersistenceTest : public EngineTest {
 protected:
  // Changes to every part of the design data and of the preferences.
  void ChangeEverything() {
    ASSERT_EQ(domains->CreateDomain("clk_dsp", pemClockDomainType), S_OK);
    ASSERT_EQ(root->SetOption("setSubsetType", "pemDataPinsType"), S_OK);
    ASSERT_EQ(domains->AddPinToDomain("clk_dsp", pemClockDomainType, "u_core/state[1]"), S_OK);
    ASSERT_EQ(domains->RemovePinFromDomain("IOsEnableSet", pemSetDomainType, "u_io/gpio[3]"), S_OK);
    ASSERT_EQ(activity->SetDomainActivity(pemActivityFrequency, "clk_dsp", pemClockDomainType, pemClockPinsType, 200, 1),
              S_OK);
    ASSERT_EQ(activity->SetDomainActivity(pemActivityToggleRate, "clk_dsp", pemClockDomainType, pemDataPinsType, 12.5, 1),
              S_OK);
    ASSERT_EQ(activity->AnnotatePinFrequency("u_core/acc_reg[5]", 33.3, 0), S_OK);
    ASSERT_EQ(activity->SetPinActivity(pemActivityEnableRate, "u_io/gpio[0]", 40, 0), S_OK);
    ASSERT_EQ(root->CreateScenario("Day", "a working day"), S_OK);
    ASSERT_EQ(root->ResetScenarioSteps("Day"), S_OK);
    ASSERT_EQ(root->AddScenarioStep("Active", 30), S_OK);
    ASSERT_EQ(root->AddScenarioStep("Standby", 70), S_OK);
    ASSERT_EQ(root->FinishSequenceSteps("Day"), S_OK);
    ASSERT_EQ(root->AddDesignSequenceStep("Standby", 100), S_OK);

    ASSERT_EQ(prefs->SetListPreference(pemListPowerUnit, "uW"), S_OK);
    ASSERT_EQ(prefs->SetListPreference(pemListOperatingMode, "Standby"), S_OK);
    ASSERT_EQ(prefs->SetListPreference(pemListScenario, "Day"), S_OK);
    ASSERT_EQ(prefs->SetBoolPreference(pemBoolUseScenario, 1), S_OK);
    ASSERT_EQ(prefs->SetDoublePreference(pemDoubleBatteryCapacity, 2500, 3), S_OK);
    ASSERT_EQ(prefs->SetLongPreference(pemLongMaxPin, 42, 1), S_OK);
    ASSERT_EQ(activity->AnnotatePinFrequency("clk_io", 7, 0), S_OK);  // in Standby
  }
};

TEST_F(PersistenceTest, SavedDataRestoresDomainsPinsActivityAndPreferences) {
  ChangeEverything();
  const std::string design = SavedDesign();
  const std::string preferences = SavedPreferences();
  const std::string activityMap = SavedActivityMap();
  Hook().LoadSampleDesign();
  ASSERT_NE(SavedDesign(), design);

  ASSERT_EQ(LoadDesign(design), S_OK);
  ASSERT_EQ(LoadPreferences(preferences), S_OK);
  ASSERT_EQ(LoadActivityMap(activityMap), S_OK);
  EXPECT_EQ(SavedDesign(), design);
  EXPECT_EQ(SavedPreferences(), preferences);
  EXPECT_EQ(SavedActivityMap(), activityMap);

  // And through the interfaces, in the restored mode (Standby) and the other one.
  EXPECT_EQ(List(pemListOperatingMode), "Standby");
  EXPECT_EQ(List(pemListPowerUnit), "uW");
  EXPECT_EQ(List(pemListScenario), "Day");
  int annotated = 0;
  ASSERT_EQ(activity->IsPinAnnotated("clk_io", &annotated), S_OK);
  EXPECT_EQ(annotated, 1);
  ASSERT_EQ(prefs->SetListPreference(pemListOperatingMode, "Active"), S_OK);
  EXPECT_DOUBLE_EQ(DomainValue(pemActivityFrequency, "clk_dsp", pemClockDomainType, pemClockPinsType), 200);
  EXPECT_DOUBLE_EQ(DomainValue(pemActivityToggleRate, "clk_dsp", pemClockDomainType, pemDataPinsType), 12.5);
  int rated = 0;
  ASSERT_EQ(activity->IsPinRated("u_io/gpio[0]", &rated), S_OK);
  EXPECT_EQ(rated, 1);
  ASSERT_EQ(root->SetOption("setSubsetType", "pemDataPinsType"), S_OK);
  EXPECT_EQ(domains->RemovePinFromDomain("clk_dsp", pemClockDomainType, "u_core/state[1]"), S_OK);
  EXPECT_EQ(domains->RemovePinFromDomain("IOsEnableSet", pemSetDomainType, "u_io/gpio[3]"), E_FAIL);
  int valid = 0;
  ASSERT_EQ(root->IsScenarioValid("Day", &valid), S_OK);
  EXPECT_EQ(valid, 1);
  ASSERT_EQ(root->BeginDesignSequence(), S_OK);
}

TEST_F(PersistenceTest, ABadDocumentIsRefusedAndChangesNothing) {
  ChangeEverything();
  const std::string design = SavedDesign();
  const std::string preferences = SavedPreferences();
  const std::string activityMap = SavedActivityMap();
  const std::string truncated = design.substr(0, design.size() / 2);
  std::string unknownPin = design;
  unknownPin.replace(unknownPin.find("\"u_io/gpio[0]\": 40"), 14, "\"u_io/gpio[9]\"");
  std::string badPreference = preferences;
  badPreference.replace(badPreference.find("\"uW\""), 4, "\"kW\"");

  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"empty", ""},
      {"not JSON", "asap"},
      {"truncated", truncated},
      {"a later version", R"({"format": "voltaris-design", "version": 2})"},
      {"an unknown pin", unknownPin},
      {"trailing text", design + "x"},
  };
  DiagCapture quiet;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LoadDesign(c.text), E_FAIL);
    EXPECT_EQ(LoadPreferences(c.text), E_FAIL);
    EXPECT_EQ(LoadActivityMap(c.text), E_FAIL);
  }
  // Each document is only what it says it is.
  EXPECT_EQ(LoadDesign(preferences), E_FAIL);
  EXPECT_EQ(LoadPreferences(activityMap), E_FAIL);
  EXPECT_EQ(LoadActivityMap(design), E_FAIL);
  EXPECT_EQ(LoadPreferences(badPreference), E_FAIL);
  EXPECT_EQ(root->LoadPreferenceData(nullptr), E_POINTER);
  EXPECT_EQ(SavedDesign(), design);
  EXPECT_EQ(SavedPreferences(), preferences);
  EXPECT_EQ(SavedActivityMap(), activityMap);
}

// Whatever the bytes, a load either takes the whole document or refuses it and keeps the state.
TEST_F(PersistenceTest, DamagedDocumentsAreRefusedWhole) {
  ChangeEverything();
  const std::string design = SavedDesign();
  const std::string preferences = SavedPreferences();
  const std::string activityMap = SavedActivityMap();
  enum Block { kDesign, kPreferences, kActivityMap };
  auto load = [&](Block block, const std::string& text) {
    switch (block) {
      case kDesign:
        return LoadDesign(text);
      case kPreferences:
        return LoadPreferences(text);
      default:
        return LoadActivityMap(text);
    }
  };
  auto patched = [](std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    if (at == std::string::npos) ADD_FAILURE() << from << " is not in the document";
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  };
  const std::string prefsHead = R"({"format": "voltaris-preferences", "version": 1, )";
  const std::string mapHead = R"({"format": "voltaris-activity-map", "version": 1, )";
  const std::string endTime = "\"" + std::to_string(pemGmapDoubleEndTime) + "\"";
  const std::string maxNet = "\"" + std::to_string(pemGmapLongMaxNet) + "\"";
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  struct Case {
    const char* name;
    Block block;
    std::string text;
  };
  const Case cases[] = {
      {"a number past a double", kDesign, patched(design, "\"clock_hz\": 200000000", "\"clock_hz\": 1e999")},
      {"a negative number past a double", kDesign, patched(design, "\"clock_hz\": 200000000", "\"clock_hz\": -1e400")},
      {"NaN", kDesign, patched(design, "\"clock_hz\": 200000000", "\"clock_hz\": NaN")},
      {"Infinity", kDesign, patched(design, "\"clock_hz\": 200000000", "\"clock_hz\": Infinity")},
      {"null for a number", kDesign, patched(design, "\"clock_hz\": 200000000", "\"clock_hz\": null")},
      {"a repeated member", kDesign, patched(design, "\"pins\":", "\"name\": \"x\", \"pins\":")},
      {"deep nesting", kDesign, patched(design, "\"pins\":", "\"instances\": [{\"name\": \"u\", \"power_model\": {\"m\": " + deep + "}}], \"pins\":")},
      {"a stray byte", kDesign, patched(design, "clk_dsp", "clk_\xFF")},
      {"a NUL byte", kDesign, patched(design, "\"version\": 1", std::string("\"version\": 1\0", 13))},
      {"an integer at 2^63", kPreferences, prefsHead + R"("longs": {"max_pin": {"value": 9223372036854775808}}})"},
      {"an integer past a long", kPreferences, prefsHead + R"("longs": {"max_pin": {"value": 1e19}}})"},
      {"a negative integer", kPreferences, prefsHead + R"("longs": {"max_pin": {"value": -1}}})"},
      {"a fraction for an integer", kPreferences, prefsHead + R"("longs": {"max_pin": {"value": 2.5}}})"},
      {"a flag past an int", kPreferences, prefsHead + R"("doubles": {"min_power": {"value": 1, "flag": 1e10}}})"},
      {"a power no unit can show", kPreferences, prefsHead + R"("doubles": {"min_power": {"value": 1e306}}})"},
      {"a repeated preference", kPreferences, prefsHead + R"("bools": {"toggle_rate": true, "toggle_rate": false}})"},
      {"an unknown preference", kPreferences, prefsHead + R"("bools": {"toggle_rates": true}})"},
      {"an unknown unit", kPreferences, patched(preferences, "\"uW\"", "\"kW\"")},
      {"a later preference version", kPreferences, patched(preferences, "\"version\": 1", "\"version\": 2")},
      {"deep preference nesting", kPreferences, prefsHead + "\"lists\": " + deep + "}"},
      {"a map option past a double", kActivityMap, mapHead + "\"settings\": {\"doubles\": {" + endTime + ": 1e999}}}"},
      {"a map integer past a long", kActivityMap, mapHead + "\"settings\": {\"longs\": {" + maxNet + ": 9.3e18}}}"},
      {"an unknown map option", kActivityMap, mapHead + R"("settings": {"bools": {"999": true}}})"},
      {"a map option that is no number", kActivityMap, mapHead + R"("settings": {"bools": {"1x": true}}})"},
      {"a file of another type", kActivityMap, mapHead + R"("files": [{"path": "a.vcd", "type": 7}]})"},
      {"a repeated map member", kActivityMap, mapHead + R"("files": [], "files": []})"},
      {"a later map version", kActivityMap, patched(activityMap, "\"version\": 1", "\"version\": 2")},
      {"deep map nesting", kActivityMap, mapHead + "\"clock_settings\": " + deep + "}"},
  };
  DiagCapture quiet;
  auto unchanged = [&] {
    EXPECT_EQ(SavedDesign(), design);
    EXPECT_EQ(SavedPreferences(), preferences);
    EXPECT_EQ(SavedActivityMap(), activityMap);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(load(c.block, c.text), E_FAIL);
    unchanged();
  }
  // Every cut short of the closing brace, for each of the three documents.
  for (auto [block, text] : {std::pair{kDesign, design}, {kPreferences, preferences}, {kActivityMap, activityMap}}) {
    for (std::size_t size = 0; size + 2 <= text.size(); ++size) {
      SCOPED_TRACE("cut at " + std::to_string(size));
      ASSERT_EQ(load(block, text.substr(0, size)), E_FAIL);
    }
  }
  unchanged();
}

TEST_F(PersistenceTest, LoadingWithoutDataReturnsToTheDesign) {
  ChangeEverything();
  const std::string preferences = SavedPreferences();
  Hook().LoadSampleDesign();
  const std::string sampleDesign = SavedDesign();
  const std::string samplePreferences = SavedPreferences();
  ChangeEverything();

  // Without the reset the preferences stay, but those naming what the design lost are repaired:
  // the scenario is gone, so the analysis is back on a mode.
  ASSERT_EQ(root->LoadDesignData(nullptr, 0), S_OK);
  EXPECT_EQ(SavedDesign(), sampleDesign);
  EXPECT_EQ(List(pemListPowerUnit), "uW");
  EXPECT_EQ(List(pemListOperatingMode), "Standby");
  EXPECT_EQ(List(pemListScenario), "<failed>");
  int flag = 1;
  ASSERT_EQ(prefs->GetBoolPreference(pemBoolUseScenario, &flag), S_OK);
  EXPECT_EQ(flag, 0);

  ASSERT_EQ(LoadPreferences(preferences), S_OK);
  ASSERT_EQ(root->LoadDesignData(nullptr, 1), S_OK);
  EXPECT_EQ(SavedPreferences(), samplePreferences);
}

TEST_F(PersistenceTest, PreferencesNamingWhatTheDesignLacksKeepTheirValue) {
  ChangeEverything();
  const std::string preferences = SavedPreferences();  // names scenario "Day"
  ASSERT_EQ(root->LoadDesignData(nullptr, 0), S_OK);
  DiagCapture notes;
  ASSERT_EQ(LoadPreferences(preferences), S_OK);
  EXPECT_EQ(List(pemListPowerUnit), "uW");
  EXPECT_EQ(List(pemListScenario), "<failed>");
}

TEST_F(PersistenceTest, ActivityMapFilesAreListedFromTheirData) {
  // No import exists yet: an empty map has nothing to list.
  char* text = nullptr;
  EXPECT_EQ(map->BeginFiles(pemGmapAllFiles, pemGmapFileVcd), E_FAIL);
  EXPECT_EQ(map->BeginFiles(pemGmapUnprocessedFiles, pemGmapFileVcd), E_FAIL);
  EXPECT_EQ(map->BeginModeFiles("Active", pemGmapFileVcd), E_FAIL);
  EXPECT_EQ(map->BeginFileModes("a.vcd", pemGmapFileVcd), E_FAIL);
  EXPECT_EQ(map->NextFile(&text), E_FAIL);

  ASSERT_EQ(LoadActivityMap(R"({"format": "voltaris-activity-map", "version": 1, "files": [
      {"path": "a.vcd", "type": 1, "modes": ["Active", "Standby"], "processed": true},
      {"path": "b.vcd", "type": 1, "modes": [], "processed": true}]})"),
            S_OK);
  auto walk = [&](auto&& next) {
    std::vector<std::string> items;
    while (next(&text) == S_OK) items.push_back(Take(text));
    return items;
  };
  auto files = [&] { return walk([&](char** t) { return map->NextFile(t); }); };
  ASSERT_EQ(map->BeginFiles(pemGmapAllFiles, pemGmapFileVcd), S_OK);
  EXPECT_EQ(files(), (std::vector<std::string>{"a.vcd", "b.vcd"}));
  ASSERT_EQ(map->BeginFiles(pemGmapUnprocessedFiles, pemGmapFileVcd), S_OK);
  EXPECT_EQ(files(), (std::vector<std::string>{"b.vcd"}));
  ASSERT_EQ(map->BeginModeFiles("Standby", pemGmapFileVcd), S_OK);
  EXPECT_EQ(files(), (std::vector<std::string>{"a.vcd"}));
  ASSERT_EQ(map->BeginFileModes("a.vcd", pemGmapFileVcd), S_OK);
  EXPECT_EQ(walk([&](char** t) { return map->NextFileMode(t); }), (std::vector<std::string>{"Active", "Standby"}));
  EXPECT_EQ(map->BeginFiles(1, pemGmapFileVcd), E_FAIL);  // not a filter
  EXPECT_EQ(map->BeginFiles(pemGmapAllFiles, pemGmapFileNone), E_FAIL);
}

}  // namespace
