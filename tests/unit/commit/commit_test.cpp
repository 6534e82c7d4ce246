#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diag_capture.h"
#include "engine_fixture.h"
#include "host/vfil.h"

namespace {

class CommitTest : public EngineFixture {
 protected:
  std::string Block(const char* name) {
    VfilStream* stream = nullptr;
    if (design->OpenDataBlock(name, &stream) != 0) return "<none>";
    std::string contents = VfilStreamContents(stream);
    VfilStreamFree(stream);
    return contents;
  }
  void Store(const char* name, const std::string& contents) {
    VfilStream* stream = VfilStreamCreateWrite(name);
    VfilStreamWrite(stream, contents.data(), contents.size());
    ASSERT_EQ(design->StoreDataBlock(stream, 1), 0);
    VfilStreamFree(stream);
  }
};

TEST_F(CommitTest, CommitReplacesEveryBlockAndTellsTheViewsNothingIsLeft) {
  for (const char* name : {"asap", "NGPEXML", "GMAPXML"}) Store(name, "old");
  EventLog events;
  ASSERT_EQ(Run("commit_power_settings", {}), AcmdEnum::eSuccess);
  for (const char* name : {"asap", "NGPEXML", "GMAPXML"}) {
    EXPECT_NE(Block(name), "old") << name;
    EXPECT_NE(Block(name), "<none>") << name;
  }
  EXPECT_TRUE(events.Has("WateventCommit false"));
}

TEST_F(CommitTest, FailedDesignSaveKeepsTheOldDesignBlockButWritesTheOthers) {
  for (const char* name : {"asap", "NGPEXML", "GMAPXML"}) Store(name, "old");
  ASSERT_TRUE(Hook().InjectResult("SaveDesignData", E_FAIL, 1));
  EXPECT_EQ(Run("commit_power_settings", {}), AcmdEnum::eFailure);
  EXPECT_EQ(Block("asap"), "old");
  EXPECT_NE(Block("NGPEXML"), "old");
  EXPECT_NE(Block("GMAPXML"), "old");
}

TEST_F(CommitTest, RestoreBringsBackCommittedSettings) {
  ASSERT_EQ(Run("set_power_preferences", {"-powerunit", "W", "-toggle", "true"}), AcmdEnum::eSuccess);
  ASSERT_EQ(Run("set_mode", {"-mode", "Standby"}), AcmdEnum::eSuccess);
  ASSERT_EQ(Run("commit_power_settings", {}), AcmdEnum::eSuccess);
  Hook().LoadSampleDesign();
  ASSERT_EQ(ListPreference(pemListPowerUnit), "mW");

  EventLog events;
  ASSERT_EQ(Run("restore_power_settings", {}), AcmdEnum::eSuccess);
  EXPECT_EQ(ListPreference(pemListPowerUnit), "W");
  EXPECT_EQ(BoolPreference(pemBoolToggleRate), 1);
  EXPECT_EQ(ListPreference(pemListOperatingMode), "Standby");
  ASSERT_GE(events.names.size(), 2u);
  EXPECT_EQ(events.names[events.names.size() - 2], "WateventRefreshMainFrame");
  EXPECT_EQ(events.names.back(), "WateventCommit false");
}

TEST_F(CommitTest, RestoreOnAnEmptyDesignReloadsTheEngineDefaults) {
  ASSERT_EQ(Run("set_power_preferences", {"-powerunit", "W"}), AcmdEnum::eSuccess);
  RefEngineHook hook = Hook();
  hook.ResetCallCounts();
  ASSERT_EQ(Run("restore_power_settings", {}), AcmdEnum::eSuccess);
  EXPECT_EQ(hook.CallCount("LoadDesignData"), 1);
  EXPECT_EQ(hook.CallCount("LoadPreferenceData"), 0);
  EXPECT_EQ(ListPreference(pemListPowerUnit), "mW");
}

TEST_F(CommitTest, RestoreWithoutPreferenceBlockLoadsTheDesignOnly) {
  ASSERT_EQ(Run("commit_power_settings", {}), AcmdEnum::eSuccess);
  ASSERT_EQ(design->RemoveDataBlock("NGPEXML"), 0);
  RefEngineHook hook = Hook();
  hook.ResetCallCounts();
  ASSERT_EQ(Run("restore_power_settings", {}), AcmdEnum::eSuccess);
  EXPECT_EQ(hook.CallCount("LoadDesignData"), 1);  // no reload without data
}

TEST_F(CommitTest, AFailedDesignLoadIsNotHiddenByAGoodPreferenceLoad) {
  ASSERT_EQ(Run("commit_power_settings", {}), AcmdEnum::eSuccess);
  RefEngineHook hook = Hook();
  hook.ResetCallCounts();
  ASSERT_TRUE(hook.InjectResult("LoadDesignData", E_FAIL, 1));
  // The engine is reloaded without stored data, and the restore answers that reload.
  EXPECT_EQ(Run("restore_power_settings", {}), AcmdEnum::eSuccess);
  EXPECT_EQ(hook.CallCount("LoadDesignData"), 2);
  ASSERT_TRUE(hook.InjectResult("LoadDesignData", E_FAIL, 2));
  DiagCapture quiet;
  EXPECT_EQ(Run("restore_power_settings", {}), AcmdEnum::eFailure);
}

TEST_F(CommitTest, WithoutHostDesignBothFailAndRestoreStillRefreshes) {
  Watmodel::GetInstance().ReleaseAll();
  Watmodel::GetInstance().SetEngine(root);
  EventLog events;
  DiagCapture quiet;
  EXPECT_EQ(Run("commit_power_settings", {}), AcmdEnum::eFailure);
  EXPECT_EQ(Run("restore_power_settings", {}), AcmdEnum::eFailure);
  EXPECT_TRUE(events.Has("WateventRefreshMainFrame"));
}

}  // namespace
