#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/def.h"
#include "modes_support.h"
#include "watbase/WatbaseUtl.h"
#include "watbase/WatcmdScenarios.h"

namespace {

using Steps = std::vector<std::pair<std::string, double>>;

class ScenariosTest : public ModesTest {
 protected:
  void SetUp() override {
    ModesTest::SetUp();
    ASSERT_TRUE(Script("create_mode", {"-name", "Sleep", "-base_mode", "Standby"}));
  }

  Steps StepsOf(const std::string& scenario) {
    std::vector<WatcmdSequence> steps;
    if (!WatbaseGetScenarioBreakDown(scenario, steps)) return {{"<refused>", 0}};
    Steps out;
    for (const WatcmdSequence& step : steps) out.emplace_back(step.GetMode(), step.GetDuration());
    return out;
  }

  static std::vector<std::string> StepWords(const std::vector<std::string>& steps) {
    std::vector<std::string> words;
    for (const std::string& step : steps) {
      words.push_back("-mode");
      words.push_back(step);
    }
    return words;
  }
};

TEST_F(ScenariosTest, StepsParseAtTheLastColon) {
  ASSERT_TRUE(Script("create_scenario", {"-name", "Day", "-mode", "Active"}));
  WatcmdSequenceArg arg(nullptr, true);
  struct Case {
    const char* text;
    bool parses;
    WatcmdSequence step;
    std::vector<std::string> said;
  };
  const std::string modes = "expected Active, Standby or Sleep.";
  const Case cases[] = {
      {"Sleep:50", true, {"Sleep", 50}, {}},
      {"Sleep", true, {"Sleep", 100}, {}},
      {"Sleep:50 %", true, {"Sleep", 50}, {}},
      {"Sleep:50%  ", true, {"Sleep", 50}, {}},
      {"Sleep:0", true, {"Sleep", 0}, {}},
      {"Sleep:100.5", false, {},
       {"ENTER_A_PERCENTAGE: 100.5: Invalid sequence duration. Please specify a decimal value in the range [0, 100]."}},
      {"Sleep:-1", false, {},
       {"ENTER_A_PERCENTAGE: -1: Invalid sequence duration. Please specify a decimal value in the range [0, 100]."}},
      {"Sleep:many", false, {},
       {"ENTER_A_PERCENTAGE: many: Invalid sequence duration. Please specify a decimal value in the range [0, 100]."}},
      {"Sl:eep:50", false, {}, {"INVALID_VALUE: Invalid value \"Sl:eep\" for option -mode (sequence): " + modes}},
      {"Day:50", false, {}, {"INVALID_VALUE: Invalid value \"Day\" for option -mode (sequence): " + modes}},
      {"Nowhere", false, {}, {"INVALID_VALUE: Invalid value \"Nowhere\" for option -mode (sequence): " + modes}},
      {":50", false, {}, {}},  // no mode: the host reports the malformed option
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    DiagCapture diag;
    WatcmdSequence step("left over", 7);
    EXPECT_EQ(arg.GetObjectFromString(c.text, step, false, nullptr), c.parses);
    if (c.parses) {
      EXPECT_EQ(step, c.step);
    }
    EXPECT_EQ(Said(diag), c.said);
  }
  EXPECT_EQ(arg.GetStringFromObject(WatcmdSequence("Sleep", 12.5)), "Sleep:12.50");
  EXPECT_EQ(arg.GetDumpValueStr(), "\"< operating mode >:< duration { decimal value } >\"");
}

TEST_F(ScenariosTest, ABadDurationIsAQuestionInADialogAndNothingWhenSilent) {
  double duration = 7;
  int window = 0;
  DiagCapture diag;
  EXPECT_FALSE(WatcmdSequenceArg::GetDurationFromString("200 %", duration, true, nullptr));
  EXPECT_TRUE(diag.messages.empty());
  EXPECT_FALSE(WatcmdSequenceArg::GetDurationFromString("200 %", duration, false, &window));
  ASSERT_EQ(diag.messages.size(), 1u);
  EXPECT_EQ(diag.messages[0].id, "ENTER_A_PERCENTAGE");
  EXPECT_NE(diag.messages[0].style, MdbStyleOutput);
  EXPECT_NE(diag.messages[0].text.find("200: Invalid"), std::string::npos);
  EXPECT_EQ(duration, 7);
}

TEST_F(ScenariosTest, TheSharesMustTotalOneHundredBeforeAnythingIsCreated) {
  struct Case {
    std::vector<std::string> steps;
    const char* refusedTotal;  // null: accepted
  };
  const Case cases[] = {
      {{"Active:33.3", "Standby:33.3", "Sleep:33.4"}, nullptr},
      // Exactly 100 as typed, 99.99999999999999 in binary: still 100.
      {{"Active:0.1", "Standby:64.1", "Sleep:35.8"}, nullptr},
      {{"Active:60", "Standby:39.99"}, "99.99"},
      {{"Active:60", "Sleep:60"}, "120"},
      {{"Active:99.9999999"}, "99.9999999"},
  };
  int index = 0;
  for (const Case& c : cases) {
    const std::string name = "S" + std::to_string(index++);
    SCOPED_TRACE(name);
    std::vector<std::string> words = {"-name", name};
    for (const std::string& word : StepWords(c.steps)) words.push_back(word);
    DiagCapture diag;
    Hook().ResetCallCounts();
    EXPECT_EQ(Script("create_scenario", words), c.refusedTotal == nullptr);
    if (c.refusedTotal == nullptr) {
      EXPECT_TRUE(Said(diag).empty());
      EXPECT_TRUE(WatbaseIsSequenceValid(name));
    } else {
      EXPECT_EQ(Said(diag), std::vector<std::string>{std::string("SEQ_TOTAL_MUST_BE_100: The sum of the duration must "
                                                                 "be 100%.\n Current sum: ") +
                                                     c.refusedTotal + "."});
      EXPECT_EQ(Hook().CallCount("CreateScenario"), 0);
      EXPECT_FALSE(WatbaseModeExists(name));
    }
  }
}

TEST_F(ScenariosTest, AScenarioFromCreationToRemoval) {
  EventLog events;
  ASSERT_TRUE(Script("create_scenario", {"-name", "Day", "-description", "workday", "-mode", "Active:60", "-mode",
                                         "Sleep:40 %"}));
  EXPECT_EQ(events.names, (std::vector<std::string>{"WateventCommit true", "WateventAddedProfile {Day} 2"}));
  EXPECT_EQ(StepsOf("Day"), (Steps{{"Active", 60}, {"Sleep", 40}}));
  // The typed steps are what the history replays.
  EXPECT_EQ(History().back(), "create_scenario -name Day -description workday -mode Active:60 -mode {Sleep:40 %}");

  // An edit without steps keeps the stored ones and says nothing about their total.
  events.names.clear();
  DiagCapture diag;
  ASSERT_TRUE(Script("edit_scenario", {"-name", "Day", "-new_name", "Workday"}));
  EXPECT_TRUE(diag.messages.empty());
  EXPECT_EQ(events.names, (std::vector<std::string>{"WateventCommit true",
                                                    "WateventModifiedProfile {Day} 2 -> {Workday} 2"}));
  EXPECT_EQ(StepsOf("Workday"), (Steps{{"Active", 60}, {"Sleep", 40}}));

  // A wrong total refuses the whole edit: neither the name nor the steps change.
  EXPECT_FALSE(Script("edit_scenario", {"-name", "Workday", "-new_name", "Night", "-mode", "Sleep:90"}));
  EXPECT_FALSE(WatbaseModeExists("Night"));
  ASSERT_TRUE(Script("edit_scenario", {"-name", "Workday", "-mode", "Sleep:90", "-mode", "Standby:10"}));
  EXPECT_EQ(StepsOf("Workday"), (Steps{{"Sleep", 90}, {"Standby", 10}}));

  ASSERT_TRUE(Script("set_scenario", {"-scenario", "Workday"}));
  EXPECT_EQ(CurrentProfile(), "Workday");
  events.names.clear();
  ASSERT_TRUE(Script("remove_scenario", {"-name", "Workday"}));
  EXPECT_EQ(events.names,
            (std::vector<std::string>{"WateventCommit true", "WateventRemovedProfile {Workday} 2",
                                      "WateventChangedActiveProfile {Active} 0"}));
  EXPECT_EQ(CurrentProfile(), "Active");
  DiagCapture missing;
  EXPECT_FALSE(Script("remove_scenario", {"-name", "Workday"}));
  EXPECT_EQ(Said(missing),
            std::vector<std::string>{"MODE_DOES_NOT_EXIST: A scenario with name \"Workday\" does not exist."});
}

TEST_F(ScenariosTest, SelectingAnInvalidScenarioAsksAndOtherwiseChangesNothing) {
  ASSERT_TRUE(Hook().AddScenario("Broken", {{"Active", 50}}));
  ASSERT_TRUE(Script("create_scenario", {"-name", "Day", "-mode", "Active"}));
  // In batch use nobody could edit it: refused without a question.
  DiagCapture batch;
  EXPECT_FALSE(Script("set_scenario", {"-scenario", "Broken"}));
  EXPECT_TRUE(batch.messages.empty());
  app->SetBatchMode(false);
  for (bool fixed : {false, true}) {
    SCOPED_TRACE(fixed ? "the editor fixed it" : "left as it is");
    services.editAnswer = fixed;
    DiagCapture diag;
    EXPECT_EQ(Script("set_scenario", {"-scenario", "Broken"}), fixed);
    ASSERT_EQ(diag.messages.size(), 1u);
    EXPECT_EQ(diag.messages[0].id, "SPECIFY_SEQUENCE");
    // Read from the engine: any command now would leave the still broken scenario again.
    EXPECT_EQ(BoolPreference(pemBoolUseScenario), fixed ? 1 : 0);
    EXPECT_EQ(WatbaseGetCurrentProfile().GetName(), fixed ? "Broken" : "Active");
  }
  // The analysis does not fall back while a scenario is chosen: nothing changes on a refusal.
  ASSERT_TRUE(Script("set_scenario", {"-scenario", "Day"}));
  services.editAnswer = false;
  DiagCapture quiet;
  EXPECT_FALSE(Script("set_scenario", {"-scenario", "Broken"}));
  EXPECT_EQ(WatbaseGetCurrentProfile(), WatbaseProfile("Day", WatbaseModeScenario));
}

TEST_F(ScenariosTest, UseForAnalysisRunsTheCommandOfTheProfilesKind) {
  ASSERT_TRUE(Script("create_scenario", {"-name", "Day", "-mode", "Active"}));
  struct Case {
    WatbaseProfile profile;
    const char* recorded;
    int onScenario;
  };
  const Case cases[] = {
      {WatbaseProfile("Day", WatbaseModeScenario), "set_scenario -scenario Day", 1},
      {WatbaseProfile("Sleep", WatbaseModeCustom), "set_mode -mode Sleep", 0},
      {WatbaseProfile("Day", WatbaseModeScenario), "set_scenario -scenario Day", 1},
      {WatbaseProfile("Standby", WatbaseModePredefined), "set_mode -mode Standby", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recorded);
    EXPECT_TRUE(WatcmdUseForAnalysis(c.profile, true));
    EXPECT_EQ(History().back(), c.recorded);
    EXPECT_EQ(BoolPreference(pemBoolUseScenario), c.onScenario);
    EXPECT_EQ(CurrentProfile(), c.profile.GetName());
  }
}

TEST_F(ScenariosTest, WithoutTheSwitchThereAreNoScenarioCommandsAndStepsGoToTheDesignSequence) {
  Watmodel& model = Watmodel::GetInstance();
  model.DestroyCommands();
  DefSetValue("WATTERA_LOW_POWER_SCENARIO", "0");
  model.CreateCommands();
  AcmdCommandRegistry& registry = AcmdManager::GetInstance().GetCommandRegistry();
  for (const char* name : {"create_scenario", "edit_scenario", "remove_scenario", "set_scenario"})
    EXPECT_EQ(registry.FindCommand(name), nullptr) << name;
  for (const char* name : {"create_mode", "edit_mode", "remove_mode", "get_current_profile", "get_operating_condition"})
    EXPECT_NE(registry.FindCommand(name), nullptr) << name;

  WatcmdScenarioNew command;  // a sequence argument with no scenario name writes the design sequence
  WatcmdSequenceArg& arg = *command.GetSequenceArg();
  arg.SetValues({WatcmdSequence("Active", 25), WatcmdSequence("Sleep", 75)});
  ASSERT_TRUE(arg.SetToEngine());
  std::vector<WatcmdSequence> steps;
  ASSERT_TRUE(arg.GetCurrentSequence(steps));
  EXPECT_EQ(steps, (std::vector<WatcmdSequence>{WatcmdSequence("Active", 25), WatcmdSequence("Sleep", 75)}));
}

TEST_F(ScenariosTest, StepsGivenByCodeRecordTheirExactShares) {
  auto* command = new WatcmdScenarioNew();
  command->SetParams("Thirds", "");
  command->SetSequenceParams({WatcmdSequence("Active", 100.0 / 3), WatcmdSequence("Sleep", 200.0 / 3)});
  ASSERT_EQ(AcmdManager::GetInstance().ExecuteCommand(command, true), AcmdEnum::eSuccess);
  WatcmdBase::DeleteSPCommand(command);
  EXPECT_EQ(History().back(),
            "create_scenario -name Thirds -mode Active:33.333333333333336 -mode Sleep:66.66666666666667");
  EXPECT_TRUE(WatbaseIsSequenceValid("Thirds"));
}

}  // namespace
