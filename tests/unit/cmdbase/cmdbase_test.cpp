/*
 * Checks what the command base does around a command's own work: finding its script name,
 * validating and writing GUI parameters, recording the run and cloning. ProbeCommand and
 * ProbeGuiParam log the calls made on them, so a test can compare the exact sequence with an
 * expected list. The fixture maps identifier 24 to "set_mode" in the configuration and gives the
 * shared model an application, whose history shows what was recorded. Configuration and model are
 * process-wide, so the fixture clears both between tests. ReportLike, at the end, covers boolean
 * options tied to engine preferences and needs no application.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diag_capture.h"
#include "host/def.h"
#include "host/hostapp.h"
#include "watbase/acmdparam.h"
#include "watbase/watcmdbase.h"
#include "watbase/watmodel.h"

namespace {

// A GUI parameter that records what the command base asks of it.
class ProbeGuiParam : public WatbaseGUIParam {
 public:
  // The log is kept by reference, so probes sharing one vector show the order of calls across
  // parameters; that vector must outlive them. The three flags are the fixed answers of
  // SetToEngine, DidChange and Validate.
  ProbeGuiParam(std::vector<std::string>& log, std::string name, bool writes = true, bool changes = false,
                bool valid = true)
      : m_log(log), m_name(std::move(name)), m_writes(writes), m_changes(changes), m_valid(valid) {}
  bool SetToEngine() override {
    m_log.push_back(m_name + ".set");
    return m_writes;
  }
  bool DidChange() override {
    m_log.push_back(m_name + ".changed");
    return m_changes;
  }
  bool Validate(void*) override {
    m_log.push_back(m_name + ".validate");
    return m_valid;
  }
  bool Save() override {
    m_log.push_back(m_name + ".save");
    return true;
  }
  bool Restore() override {
    m_log.push_back(m_name + ".restore");
    return true;
  }

 private:
  std::vector<std::string>& m_log;
  std::string m_name;
  bool m_writes, m_changes, m_valid;
};

class ProbeCommand : public WatcmdBase {
 public:
  // The default identifier 24 is the one the fixture gives a name; another identifier has none
  // until the test sets its key.
  explicit ProbeCommand(int id = 24)
      : m_id(id), m_label("label", this, AcmdValueType::Single(), false, "a label", "", false) {}
  // Passes on the identifier alone, so the log and the undoable flag start afresh in the clone.
  WatcmdBase* WatClone() override { return new ProbeCommand(m_id); }
  int GetAutoRecordCommandID() override { return m_id; }
  AcmdEnum::Result execDo() override {
    log.push_back("execDo");
    return AcmdEnum::eSuccess;
  }
  bool CanUndo() override { return undoable; }
  void Add(WatbaseGUIParam* param) { AddGUIParam(param); }

  std::vector<std::string> log;
  bool undoable = false;

 private:
  int m_id;
  AcmdStringParam m_label;
};

class CommandBaseTest : public ::testing::Test {
 protected:
  // Clearing first matters because a name left by an earlier test would make a missing key look
  // present.
  void SetUp() override {
    DefClear();
    DefSetValue("WATTERA_SCRIPT_CMD_24", "set_mode");
    app = HostApplication::Create();
    Watmodel::GetInstance().SetApplication(app);
  }
  // The model lets go of the application before the fixture drops its own reference to it.
  void TearDown() override {
    Watmodel::GetInstance().ReleaseAll();
    app->Release();
    DefClear();
  }
  HostApplication* app = nullptr;
};

TEST_F(CommandBaseTest, NameComesFromConfigurationAndMissingKeyIsRetried) {
  DiagCapture diag;
  ProbeCommand named(24);
  EXPECT_EQ(named.GetName(), "set_mode");

  ProbeCommand unnamed(33);
  EXPECT_EQ(unnamed.GetName(), "");
  EXPECT_EQ(unnamed.GetName(), "");
  ASSERT_EQ(diag.debug.size(), 2u);  // one line per call: the lookup is retried
  EXPECT_NE(diag.debug[0].find("Unknown command: 33"), std::string::npos) << diag.debug[0];

  // The same command object finds the name once the key exists, so an earlier miss must not be
  // remembered.
  DefSetValue("WATTERA_SCRIPT_CMD_33", "get_domain_frequency");
  EXPECT_EQ(unnamed.GetName(), "get_domain_frequency");
}

TEST_F(CommandBaseTest, GetCommandStringLeavesOutputAloneWhenMissing) {
  std::string out = "kept";
  EXPECT_FALSE(WatcmdBase::GetCommandString(out, 99));
  EXPECT_EQ(out, "kept");
  EXPECT_TRUE(WatcmdBase::GetCommandString(out, 24));
  EXPECT_EQ(out, "set_mode");
}

TEST_F(CommandBaseTest, SuccessfulRunRecordsOneReplayableLine) {
  ProbeCommand command;
  command.SetArgs({"-label", "two words"});
  ASSERT_EQ(AcmdManager::GetInstance().ExecuteCommand(&command, true), AcmdEnum::eSuccess);
  ASSERT_EQ(app->GetHistory().size(), 1u);
  // The braces keep the value one word when Tcl reads the line again; without them "words" would
  // become a separate argument.
  EXPECT_EQ(app->GetHistory()[0], "set_mode -label {two words}");
}

TEST_F(CommandBaseTest, NonPositiveIdentifiersAreNeverRecordedNorLookedUp) {
  DiagCapture diag;
  for (int id : {-1, 0}) {
    // The key is really defined, for example WATTERA_SCRIPT_CMD_-1, so an empty history cannot be
    // put down to a missing name.
    DefSetValue("WATTERA_SCRIPT_CMD_" + std::to_string(id), "should_not_appear");
    ProbeCommand command(id);
    command.AddToExternalHistory();
  }
  EXPECT_TRUE(app->GetHistory().empty());
  EXPECT_TRUE(diag.debug.empty());
}

TEST_F(CommandBaseTest, WithoutApplicationNothingReachesTheHistory) {
  // The model drops the application here, but the fixture still holds its own reference, so the
  // history can be read below.
  Watmodel::GetInstance().ReleaseAll();
  ProbeCommand command;
  EXPECT_EQ(AcmdManager::GetInstance().ExecuteCommand(&command, true), AcmdEnum::eSuccess);
  EXPECT_EQ(command.log, std::vector<std::string>{"execDo"});
  EXPECT_TRUE(app->GetHistory().empty());
}

TEST_F(CommandBaseTest, CheckParamsAsksEveryGuiParameterEvenAfterARefusal) {
  std::vector<std::string> log;
  // Both probes refuse; if validation stopped at the first refusal, "b.validate" would be absent
  // from the log.
  ProbeGuiParam first(log, "a", true, false, false);
  ProbeGuiParam second(log, "b", true, false, false);
  ProbeCommand command;
  command.Add(&first);
  command.Add(&second);
  EXPECT_EQ(AcmdManager::GetInstance().ExecuteCommand(&command, true), AcmdEnum::eFailure);
  EXPECT_EQ(log, (std::vector<std::string>{"a.validate", "b.validate"}));
  EXPECT_TRUE(command.log.empty());  // never executed
  EXPECT_TRUE(app->GetHistory().empty());
}

TEST_F(CommandBaseTest, PreCommandsWriteEveryParameterAndStopAskingOnceChanged) {
  DiagCapture diag;
  std::vector<std::string> log;
  // A refused write does not end the walk: "a" is still asked whether it changed and says no, "b"
  // says yes, and "c" is then written without being asked, because one change already settles
  // EngineChanged.
  ProbeGuiParam refused(log, "a", false, false);
  ProbeGuiParam changed(log, "b", true, true);
  ProbeGuiParam later(log, "c", true, true);
  ProbeCommand command;
  command.Add(&refused);
  command.Add(&changed);
  command.Add(&later);
  EXPECT_EQ(command.AddAndExecutePreCommands(), AcmdEnum::eSuccess);
  EXPECT_EQ(log, (std::vector<std::string>{"a.set", "a.changed", "b.set", "b.changed", "c.set"}));
  EXPECT_TRUE(command.EngineChanged());
  // The refused write of "a" costs one debug line only; the result stays a success.
  ASSERT_EQ(diag.debug.size(), 1u);
  EXPECT_NE(diag.debug[0].find("Failed to set mode to engine"), std::string::npos);

  log.clear();
  command.SaveGUIParams();
  command.RestoreGUIParams();
  EXPECT_EQ(log, (std::vector<std::string>{"a.save", "b.save", "c.save", "a.restore", "b.restore", "c.restore"}));
}

TEST_F(CommandBaseTest, CloneIsAFreshInstanceNotACopy) {
  ProbeCommand command;
  command.log.push_back("state");
  AcmdBase* clone = command.Clone();
  auto* probe = dynamic_cast<ProbeCommand*>(clone);
  ASSERT_NE(probe, nullptr);
  EXPECT_TRUE(probe->log.empty());
  WatcmdBase::DeleteSPCommand(clone);  // cannot be undone: deleted here
}

TEST_F(CommandBaseTest, BoolOptionsUnknownToTheCommandReadFalse) {
  ProbeCommand command;
  EXPECT_FALSE(command.HasBoolPref(pemBoolPowerSummary));
  EXPECT_FALSE(command.GetBoolValue(pemBoolPowerSummary));
  command.SetBoolValue(pemBoolPowerSummary, true);  // no such option: nothing happens
  EXPECT_EQ(command.GetArg(pemBoolPowerSummary), nullptr);
}

TEST_F(CommandBaseTest, NoCommandAsksToCommitEvenWithThePromptOn) {
  DiagCapture diag;
  // The switch belongs to the shared model, so it is turned off again below before other tests can
  // inherit it.
  Watmodel::GetInstance().SetCommitPromptEnabled(true);
  ProbeCommand command;
  EXPECT_TRUE(command.AskUserToCommit(nullptr));
  Watmodel::GetInstance().SetCommitPromptEnabled(false);
  EXPECT_TRUE(diag.messages.empty());
}

}  // namespace

namespace {

// A report-like command with two content options bound to boolean preferences.
class ReportLike : public WatcmdBase {
 public:
  // The entries go in before CreateAllBoolParams, which takes no arguments and so has only the
  // collected list to build from.
  ReportLike() {
    m_boolArgs.emplace_back(pemBoolPowerSummary, "power_summary", "Power summary");
    m_boolArgs.emplace_back(pemBoolRailBreakdown, "rail_breakdown", "Breakdown by rail");
    CreateAllBoolParams();
  }
  WatcmdBase* WatClone() override { return new ReportLike(); }
  int GetAutoRecordCommandID() override { return -1; }
  AcmdEnum::Result execDo() override { return AcmdEnum::eSuccess; }
};

TEST(CommandBaseBoolOptions, EachDeclaredOptionBecomesAnEngineBoundParameter) {
  ReportLike command;
  AcmdParam* summary = command.FindParam("power_summary");
  ASSERT_NE(summary, nullptr);
  EXPECT_EQ(summary, static_cast<AcmdParam*>(command.GetArg(pemBoolPowerSummary)));
  // The parameter's description starts in lower case, while GetAllTypes below still gives the
  // label as declared, "Breakdown by rail".
  EXPECT_EQ(summary->GetDescription(false), "power summary");
  EXPECT_EQ(command.GetArg(pemBoolRailBreakdown)->GetDescription(false), "breakdown by rail");
  EXPECT_EQ(command.GetGUIParams().size(), 2u);
  command.SetBoolValue(pemBoolRailBreakdown, true);
  EXPECT_TRUE(command.GetBoolValue(pemBoolRailBreakdown));
  EXPECT_FALSE(command.GetBoolValue(pemBoolPowerSummary));
  std::vector<std::pair<tagPowerBoolPreferenceType, std::string>> types;
  command.GetAllTypes(types);
  ASSERT_EQ(types.size(), 2u);
  EXPECT_EQ(types[1].second, "Breakdown by rail");
}

}  // namespace
