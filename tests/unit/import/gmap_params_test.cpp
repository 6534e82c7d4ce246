// The parameters bound to the activity map's settings: read at construction, written back,
// saved and restored; the glitch filtering pair; the clock-domain rows of the activity report.
#include <gtest/gtest.h>

#include "import_support.h"
#include "watbase/watgmapparams.h"
#include "watbase/watmodel.h"

namespace {

using GMapParamsTest = ActivityMapFixture;

// Checks parameters that mirror settings of the activity map, which a fake named gmap stands for.
// A parameter reads its setting when it is built, holds a value of its own, and writes that value
// with SetToEngine; Save and Restore bring back the earlier state. The tests change gmap's fields
// directly and then look at either the parameter or the fake, which shows on which side a value
// lives. The later tests use a second fixture to turn typed clock rows into entries checked
// against the map's domains and edges.
TEST_F(GMapParamsTest, AnOptionLeftOutWritesBackWhatTheMapHeld) {
  gmap.doubleOptions[4] = 10;
  gmap.longOptions[0] = 7;
  gmap.boolOptions[1] = 1;
  gmap.topLevel = "tb/dut";
  GMapDoubleParamChoice period(4, "sampling_period", "sampling period", nullptr, false);
  GMapLongParamChoice threshold(0, "glitch_threshold", "glitch filter threshold", nullptr, false);
  GMapBoolParam partial(1, "partial_parse", "partially parse VCD file", nullptr, false);
  GMapStringParamFunction top(GMapGetTopLevelName, GMapSetTopLevelName, "top_level_name", "top level name", nullptr,
                              false);
  // The map is changed behind the parameters' backs. If they read it again when writing, the 99s
  // and "other" would survive; the old values can come back only from the copies made at
  // construction.
  gmap.doubleOptions[4] = 99;
  gmap.longOptions[0] = 99;
  gmap.boolOptions[1] = 0;
  gmap.topLevel = "other";
  for (WatbaseGUIParam* param : std::vector<WatbaseGUIParam*>{&period, &threshold, &partial, &top}) {
    EXPECT_TRUE(param->SetToEngine());
    // Writing back the value that was read doesn't count as a change, even though the map held
    // something else by then. Only SetValue with a new value makes DidChange true.
    EXPECT_FALSE(param->DidChange());
  }
  EXPECT_EQ(gmap.doubleOptions[4], 10);
  EXPECT_EQ(gmap.longOptions[0], 7);
  EXPECT_EQ(gmap.boolOptions[1], 1);
  EXPECT_EQ(gmap.topLevel, "tb/dut");

  period.SetValue(12.5);
  EXPECT_TRUE(period.DidChange());
}

TEST_F(GMapParamsTest, SaveAndRestorePutTheMapsSettingBack) {
  gmap.doubleOptions[2] = 5;
  gmap.vcdFile = "a.vcd";
  GMapDoubleParamChoice start(2, "start_time", "start time for partial parsing", nullptr, false);
  GMapFileNameParamFunction file(GMapGetVcdFile, GMapSetVcdFile, "file", "VCD file", nullptr, true);
  ASSERT_TRUE(start.Save());
  ASSERT_TRUE(file.Save());
  start.SetValue(40);
  file.SetValue("b.vcd");
  // The new values must really reach the map first, otherwise the restore below would have nothing
  // to undo.
  start.SetToEngine();
  file.SetToEngine();
  EXPECT_EQ(gmap.vcdFile, "b.vcd");
  EXPECT_TRUE(start.Restore());
  EXPECT_TRUE(file.Restore());
  // Looking at the map and not at the parameter shows that Restore writes the saved value through,
  // without another SetToEngine.
  EXPECT_EQ(gmap.doubleOptions[2], 5);
  EXPECT_EQ(gmap.vcdFile, "a.vcd");
}

TEST_F(GMapParamsTest, AFailingBooleanWriteIsReported) {
  GMapBoolParam partial(1, "partial_parse", "partially parse VCD file", nullptr, false);
  // Refusals are keyed by the name of the map's call, so every boolean write now fails. The
  // parameter has to pass that on as false.
  gmap.refuse["SetBoolOption"] = E_FAIL;
  EXPECT_FALSE(partial.SetToEngine());
  EXPECT_FALSE(partial.Restore());
}

TEST_F(GMapParamsTest, GlitchFilteringReadsWithAutomaticWinning) {
  const struct {
    int on, automatic;
    const char* read;
  } cases[] = {{0, 0, "false"}, {1, 0, "true"}, {0, 1, "auto"}, {1, 1, "auto"}};
  for (const auto& c : cases) {
    // Option 6 is the on switch and option 7 the automatic one, in the order the constructor takes
    // them. With both set the value reads "auto", so the on switch counts only when automatic is
    // off.
    gmap.boolOptions[6] = c.on;
    gmap.boolOptions[7] = c.automatic;
    GMapGlitchFilterParam filter(nullptr, 6, 7, false);
    EXPECT_EQ(filter.GetValueString(), c.read) << c.on << c.automatic;
  }
}

TEST_F(GMapParamsTest, GlitchFilteringTakesAnyCaseAndWritesBothOptions) {
  GMapGlitchFilterParam filter(nullptr, 6, 7, false);
  const struct {
    const char* typed;
    int on, automatic;
  } cases[] = {{"AuTo", 0, 1}, {"TRUE", 1, 0}, {"false", 0, 0}};
  for (const auto& c : cases) {
    watGlitchFiltering value = watGlitchFilterOff;
    ASSERT_TRUE(filter.GetObjectFromString(c.typed, value, false, nullptr)) << c.typed;
    filter.SetValue(value);
    // Clearing the log here leaves just the writes of the next SetToEngine to compare.
    gmap.writes.clear();
    EXPECT_TRUE(filter.SetToEngine());
    // Both options are written every time, the on switch first. "AuTo" gives bool6=0 and then
    // bool7=1, so a switch left on by an earlier choice is turned off.
    EXPECT_EQ(gmap.writes, (std::vector<std::string>{"bool6=" + std::to_string(c.on),
                                                     "bool7=" + std::to_string(c.automatic)}))
        << c.typed;
  }
  watGlitchFiltering value = watGlitchFilterOff;
  EXPECT_FALSE(filter.GetObjectFromString("maybe", value, false, nullptr));

  // The on option refused: the automatic one is not written at all.
  gmap.refuse["SetBoolOption"] = E_FAIL;
  gmap.writes.clear();
  EXPECT_FALSE(filter.SetToEngine());
  // The refused attempt is itself in the log, so one entry means that the second write was never
  // tried.
  EXPECT_EQ(gmap.writes.size(), 1u);
}

TEST_F(GMapParamsTest, NoClockAnywhereLeavesSamplingClockUnset) {
  Hook().InjectResult("BeginDomains", S_OK, 1);  // a design without clock domains
  Hook().InjectResult("NextDomain", E_FAIL, 1);
  GMapStringParamClockChoice clock(nullptr);
  EXPECT_EQ(clock.GetDefaultValue(), "");
  // An empty default stands for "no clock chosen" and not for a clock with an empty name, so the
  // parameter is not valid either.
  EXPECT_TRUE(clock.IsDefaultMeaningUnset());
  EXPECT_FALSE(clock.isSetAndValid());
}

TEST_F(GMapParamsTest, SamplingClockDefaultsToTheMapsThenTheFirstDomain) {
  gmap.samplingClock = "clk_io";
  GMapStringParamClockChoice fromMap(nullptr);
  EXPECT_EQ(fromMap.GetDefaultValue(), "clk_io");
  // With no sampling clock in the map, the default falls back to the first clock domain of the
  // design, clk_main here.
  gmap.samplingClock.clear();
  GMapStringParamClockChoice first(nullptr);
  EXPECT_EQ(first.GetDefaultValue(), "clk_main");
  EXPECT_FALSE(first.IsDefaultMeaningUnset());
}

TEST_F(GMapParamsTest, TextOptionsWithoutChoicesHaveNone) {
  GMapStringParamMultipleChoice none(0, "style", "report format", nullptr, false);
  EXPECT_TRUE(none.GetChoiceList().empty());
  EXPECT_EQ(none.GetDefaultValue(), "");
  gmap.stringChoices[0] = {"TEXT", "CSV"};
  gmap.stringOptions[0] = "CSV";
  GMapStringParamMultipleChoice some(0, "style", "report format", nullptr, false);
  ASSERT_EQ(some.GetChoiceList().size(), 2u);
  // The default is the option's current value, "CSV", and not the first choice in the list,
  // "TEXT".
  EXPECT_EQ(some.GetDefaultValue(), "CSV");
}

TEST_F(GMapParamsTest, WritesWithoutAMapAreAssertionsNamingTheClass) {
  // From here on there is no map. The constructors below must still work and have nothing to read.
  Watmodel::GetInstance().ReleaseAll();  // the map with everything else
  GMapFileNameParamFunction file(GMapGetVcdFile, GMapSetVcdFile, "file", "VCD file", nullptr, true);
  GMapStringParamFunction text(GMapGetTopLevelName, GMapSetTopLevelName, "t", "t", nullptr, false);
  GMapStringParamMultipleChoice multiple(0, "m", "m", nullptr, false);
  GMapStringParamEnumFctChoice function(GMapGetMode, GMapSetMode, "f", "f", nullptr, false);
  GMapLongParamFunction longFunction(nullptr, nullptr, "lf", "lf", nullptr, false);
  GMapLongParamChoice longChoice(0, "lc", "lc", nullptr, false);
  GMapDoubleParamFunction doubleFunction(GMapGetPowerThreshold, GMapSetPowerThreshold, "df", "df", nullptr, false);
  GMapDoubleParamChoice doubleChoice(0, "dc", "dc", nullptr, false);
  GMapBoolParam boolean(0, "b", "b", nullptr, false);
  GMapGlitchFilterParam filter(nullptr, 6, 7, false);
  // Each parameter is paired with the number that its assertion text must contain, so a message
  // that comes from the wrong class shows up.
  std::vector<std::pair<WatbaseGUIParam*, int>> cases = {
      {&file, 70},          {&text, 139},           {&multiple, 295},    {&function, 368}, {&longFunction, 482},
      {&longChoice, 548},   {&doubleFunction, 611}, {&doubleChoice, 671}, {&boolean, 735}, {&filter, 804}};
  for (auto& [param, line] : cases) {
    // Save succeeds even without a map; only the writes complain. The assertions are cleared after
    // it so that what is counted belongs to SetToEngine and Restore.
    EXPECT_TRUE(param->Save());
    diag.assertions.clear();
    EXPECT_FALSE(param->SetToEngine());
    param->Restore();
    // Two assertions for two calls: SetToEngine and Restore each try to write. The first is then
    // checked for its source path and number.
    ASSERT_EQ(diag.assertions.size(), 2u) << line;
    EXPECT_NE(diag.assertions[0].find("lib/watbase/src/watparam/watgmapparams"), std::string::npos);
    EXPECT_NE(diag.assertions[0].find(std::to_string(line)), std::string::npos) << diag.assertions[0];
  }
  EXPECT_EQ(filter.GetValue(), watGlitchFilterOff);
}

// Provides two legal edges and two domains, one of which, "top:clk", has a colon in its name so
// that splitting at the wrong colon is noticed. The grid is a member and is built before SetUp
// runs, so these map settings are there only when a text is converted.
class ClockSettingsTest : public ActivityMapFixture {
 protected:
  void SetUp() override {
    ActivityMapFixture::SetUp();
    gmap.stringChoices[1] = {"rising", "falling"};
    gmap.clockDomains = {{"clk_main", "rising", 0}, {"top:clk", "falling", 0}};
  }
  // Clears the messages first, so a test can count those of a single conversion. The result goes
  // into the shared entry, which a later call may overwrite.
  bool Convert(const std::string& text, bool report) {
    diag.messages.clear();
    return grid.GetObjectFromString(text.c_str(), entry, report, nullptr);
  }
  wat_activity_report_grid_param grid{"clock_settings", "clock settings", nullptr, false};
  WatcmdGMapClickGridEntry entry;
};

TEST_F(ClockSettingsTest, SplitsAtTheLastColonAndTakesTheEdgeAsTyped) {
  ASSERT_TRUE(Convert("top:clk:RISING", true));
  // The edge is matched without regard to case but kept as typed. The last field is 1 for a row
  // that names an edge and 0 for not_active.
  EXPECT_EQ(entry, WatcmdGMapClickGridEntry("top:clk", "RISING", 1));
  EXPECT_EQ(grid.GetStringFromObject(entry), "top:clk:RISING");
  // "top" alone is no domain: the colon inside the name belongs to it.
  EXPECT_FALSE(Convert("top:rising", true));
  // The last colon splits "top:rising" into "top" and "rising". The edge is legal but the name is
  // unknown, and that gives exactly one message.
  EXPECT_EQ(MessageIds().size(), 1u);
  EXPECT_FALSE(Convert("clk_main:sideways", false));
  EXPECT_TRUE(diag.messages.empty());
}

TEST_F(ClockSettingsTest, NotActiveInAnyCaseKeepsTheDomainsEdge) {
  ASSERT_TRUE(Convert("top:clk:Not_Active", true));
  // The entry takes "falling" from the map's domain, so the edge isn't lost while the clock is
  // inactive. Written back as text, the row shows not_active in lower case, however it was typed.
  EXPECT_EQ(entry, WatcmdGMapClickGridEntry("top:clk", "falling", 0));
  EXPECT_EQ(grid.GetStringFromObject(entry), "top:clk:not_active");
}

TEST_F(ClockSettingsTest, AMissingColonIsAFormatErrorEvenWhenSilent) {
  // Unlike a bad edge, which stays silent when report is false, a missing colon gives its message
  // both times. A caller that only probes a text must expect it.
  for (bool report : {true, false}) {
    EXPECT_FALSE(Convert("clk_main", report));
    ASSERT_EQ(MessageIds(), std::vector<std::string>{"TYPED_PARAM_INCORRECT_FORMAT"}) << report;
    EXPECT_NE(diag.messages[0].text.find("\"< clock name >:< active edge { rising | falling | not_active } >\""),
              std::string::npos)
        << diag.messages[0].text;
  }
}

TEST_F(ClockSettingsTest, DomainQueriesFollowTheMap) {
  std::vector<WatcmdGMapClickGridEntry> entries{WatcmdGMapClickGridEntry("kept", "", 1)};
  gmap.hasClockDomains = false;
  EXPECT_FALSE(WatcmdGMapClickGridEntry::GetCurrentClockDomains(entries));
  // When the map has no domains the vector is left as it was, so callers must go by the result and
  // not by its content.
  EXPECT_EQ(entries.size(), 1u);
  gmap.hasClockDomains = true;
  gmap.clockDomains = {{"a", "rising", 1}};
  EXPECT_TRUE(WatcmdGMapClickGridEntry::GetCurrentClockDomains(entries));
  // On success the old content is replaced, not added to: "kept" is gone. The domain's last field,
  // 1 in the map, arrives as 0 in the entry.
  EXPECT_EQ(entries, std::vector<WatcmdGMapClickGridEntry>{WatcmdGMapClickGridEntry("a", "rising", 0)});
  std::vector<std::string> words;
  gmap.stringChoices.erase(1);
  // Without any edge choices the call returns false but still lists not_active, the one value that
  // doesn't come from the map.
  EXPECT_FALSE(WatcmdGMapClickGridEntry::GetValid_ActiveEdgeTCLValues(words));
  EXPECT_EQ(words, std::vector<std::string>{"not_active"});
}

}  // namespace
