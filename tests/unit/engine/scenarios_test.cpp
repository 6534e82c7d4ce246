/*
 * Drives the engine's scenario and design sequence calls and compares what it accepts, refuses and
 * gives back. Sequences go in whole through the hook, which also stores ones the engine judges
 * invalid, or step by step through the root interface, where a scenario's steps replace the stored
 * ones at the finishing call. They come back through a Begin call followed by Next calls until one
 * no longer returns S_OK.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "engine_support.h"

namespace {

using enginetest::EngineTest;
using enginetest::Take;
using Steps = std::vector<std::pair<std::string, double>>;

class ScenariosTest : public EngineTest {
 protected:
  // Starts from 7, which is neither verdict, so a call that returns S_OK without writing its
  // result shows up.
  int Valid(const char* scenario) {
    int valid = 7;
    EXPECT_EQ(root->IsScenarioValid(scenario, &valid), S_OK) << scenario;
    return valid;
  }
  // A refused scenario comes back as one marker step, so it cannot be mistaken for a scenario with
  // no steps.
  Steps ScenarioSteps(const char* scenario) {
    Steps steps;
    if (root->BeginScenarioSteps(scenario) != S_OK) return {{"<refused>", 0}};
    char* mode = nullptr;
    double duration = 0;
    while (root->NextScenarioStep(&mode, &duration) == S_OK) steps.emplace_back(Take(mode), duration);
    return steps;
  }
  // Unlike ScenarioSteps, gives an empty list when the engine refuses to begin, so refused and
  // empty look the same to the caller.
  Steps DesignSequence() {
    Steps steps;
    if (root->BeginDesignSequence() != S_OK) return steps;
    char* mode = nullptr;
    double duration = 0;
    while (root->NextDesignSequenceStep(&mode, &duration) == S_OK) steps.emplace_back(Take(mode), duration);
    return steps;
  }
};

TEST_F(ScenariosTest, TheEngineJudgesStoredSequences) {
  struct Case {
    const char* name;
    Steps steps;
    int valid;
  };
  // The durations are percentages that have to add up to 100: 33.3 + 33.3 + 33.4 passes, while 60
  // + 39.99 = 99.99 and 60 + 40.5 = 100.5 do not. The sum alone is not enough: 110 - 10 is 100
  // too, but a negative step is refused, as is a mode the engine does not have.
  const Case cases[] = {
      {"Thirds", {{"Active", 33.3}, {"Standby", 33.3}, {"Active", 33.4}}, 1},
      {"AllActive", {{"Active", 100}}, 1},
      {"Short", {{"Active", 60}, {"Standby", 39.99}}, 0},
      {"Long", {{"Active", 60}, {"Standby", 40.5}}, 0},
      {"GoneMode", {{"Active", 50}, {"Sleep", 50}}, 0},
      {"Negative", {{"Active", 110}, {"Standby", -10}}, 0},
      {"Empty", {}, 0},
  };
  RefEngineHook hook = Hook();
  for (const Case& c : cases) ASSERT_TRUE(hook.AddScenario(c.name, c.steps));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Valid(c.name), c.valid);
  }
  EXPECT_EQ(ScenarioSteps("Thirds"), cases[0].steps);
  EXPECT_EQ(root->BeginScenarioSteps("Empty"), E_FAIL);  // nothing to enumerate
  EXPECT_FALSE(hook.AddScenario("Thirds", {}));

  int valid = 7;
  EXPECT_EQ(root->IsScenarioValid("Nope", &valid), E_FAIL);
  // The failed call leaves the caller's variable as it was.
  EXPECT_EQ(valid, 7);
  EXPECT_EQ(root->BeginScenarioSteps("Nope"), E_FAIL);
}

TEST_F(ScenariosTest, RewrittenStepsReplaceTheStoredOnesWhenFinished) {
  ASSERT_TRUE(Hook().AddScenario("Day", {{"Active", 100}}));
  ASSERT_EQ(root->ResetScenarioSteps("Day"), S_OK);
  ASSERT_EQ(root->AddScenarioStep("Standby", 80), S_OK);
  EXPECT_EQ(ScenarioSteps("Day"), (Steps{{"Active", 100}}));  // collected, not yet stored
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // An unknown mode, more than 100 percent and NaN, which compares false with any bound. Each is
  // refused without ending the rewrite, so the 80 already collected is still there for the 20
  // added next.
  for (auto [mode, duration] : {std::pair{"Sleep", 20.0}, std::pair{"Active", 100.5}, std::pair{"Active", nan}}) {
    EXPECT_EQ(root->AddScenarioStep(mode, duration), E_FAIL) << mode;
  }
  ASSERT_EQ(root->AddScenarioStep("Active", 20), S_OK);
  EXPECT_EQ(root->FinishSequenceSteps("Night"), E_FAIL);  // not the scenario being rewritten
  ASSERT_EQ(root->FinishSequenceSteps("Day"), S_OK);
  EXPECT_EQ(ScenarioSteps("Day"), (Steps{{"Standby", 80}, {"Active", 20}}));

  // Nothing to add to or finish without a rewrite in progress.
  EXPECT_EQ(root->AddScenarioStep("Active", 10), E_FAIL);
  EXPECT_EQ(root->FinishSequenceSteps("Day"), E_FAIL);
  EXPECT_EQ(root->ResetScenarioSteps("Night"), E_FAIL);

  // A rewrite finished with no steps leaves the scenario empty, and so unusable.
  ASSERT_EQ(root->ResetScenarioSteps("Day"), S_OK);
  ASSERT_EQ(root->FinishSequenceSteps("Day"), S_OK);
  EXPECT_EQ(Valid("Day"), 0);
}

TEST_F(ScenariosTest, DesignSequenceIsWrittenStepByStep) {
  EXPECT_EQ(root->BeginDesignSequence(), E_FAIL);
  ASSERT_EQ(root->AddDesignSequenceStep("Active", 25), S_OK);
  ASSERT_EQ(root->AddDesignSequenceStep("Standby", 75), S_OK);
  EXPECT_EQ(root->AddDesignSequenceStep("Sleep", 10), E_FAIL);
  EXPECT_EQ(root->FinishSequenceSteps(""), S_OK);
  EXPECT_EQ(DesignSequence(), (Steps{{"Active", 25}, {"Standby", 75}}));
  ASSERT_EQ(root->ResetDesignSequence(), S_OK);
  EXPECT_EQ(DesignSequence(), Steps{});

  char* mode = nullptr;
  double duration = 0;
  // The missing pointer is reported ahead of the missing step: with both pointers given, the same
  // state returns E_FAIL.
  EXPECT_EQ(root->NextDesignSequenceStep(&mode, nullptr), E_POINTER);
  EXPECT_EQ(root->NextDesignSequenceStep(&mode, &duration), E_FAIL);
}

TEST_F(ScenariosTest, CreateEditAndRemoveKeepTheCurrentScenarioSound) {
  EXPECT_EQ(root->CreateScenario("Active", ""), E_FAIL);  // names are shared with modes
  EXPECT_EQ(root->CreateScenario("", ""), E_FAIL);
  ASSERT_EQ(root->CreateScenario("Day", "desc"), S_OK);
  ASSERT_EQ(root->CreateScenario("Night", nullptr), S_OK);
  EXPECT_EQ(root->CreateScenario("Day", ""), E_FAIL);
  EXPECT_EQ(List(pemListScenario), "Day");

  // The new name comes first and the present one second. Night is another scenario, Standby is a
  // mode, and Noon in the third call does not exist.
  EXPECT_EQ(root->EditScenario("Night", "Day", ""), E_FAIL);  // taken
  EXPECT_EQ(root->EditScenario("Standby", "Day", ""), E_FAIL);
  EXPECT_EQ(root->EditScenario("Dusk", "Noon", ""), E_FAIL);
  ASSERT_EQ(root->EditScenario("Dawn", "Day", "early"), S_OK);
  EXPECT_EQ(List(pemListScenario), "Dawn");

  ASSERT_EQ(prefs->SetBoolPreference(pemBoolUseScenario, 1), S_OK);
  ASSERT_EQ(root->RemoveScenario("Dawn"), S_OK);
  // The analysis was on the removed scenario: it returns to the current mode.
  int flag = 1;
  // The flag starts at 1, so the 0 expected below must have been written by the call.
  ASSERT_EQ(prefs->GetBoolPreference(pemBoolUseScenario, &flag), S_OK);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(List(pemListScenario), "Night");
  EXPECT_EQ(root->RemoveScenario("Dawn"), E_FAIL);
}

}  // namespace
