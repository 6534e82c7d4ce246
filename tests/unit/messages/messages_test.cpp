// The message catalogue as the host receives it.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <utility>

#include "diag_capture.h"
#include "host/mdb.h"
#include "watcmd/WatcmdMessages.h"

namespace {

const std::string A0 = "<0>", A1 = "<1>", A2 = "<2>", A3 = "<3>", A4 = "<4>";

// Written out independently of the catalogue: the text is the one the user must read, with the
// placeholders filled in order by <0>, <1>, ... and "%%" already a single percent sign.
struct Expected {
  const char* id;
  int number;
  int severity;
  int style;
  int placeholders;
  int defaultAnswer;  // 0 for outputs
  const char* text;
  std::function<int()> raise;  // a query answers; an output gives 0
};

int Out(const std::function<void()>& output) {
  output();
  return 0;
}

const Expected kExpected[] = {
    {"MISSING", 202, 1, 201, 3, 0, "Parameter '<0>' is required when <1> is set to <2>.",
     [] { return Out([] { WatcmdShowMissing(A0, A1, A2); }); }},
    {"MODE_READONLY", 207, 1, 201, 2, 0, "<0> operating conditions cannot be changed for <1> mode.",
     [] { return Out([] { WatcmdShowModeReadonly(A0, A1); }); }},
    {"CASE_READONLY", 208, 1, 201, 1, 0, "<0> operating condition cannot be changed for this design.",
     [] { return Out([] { WatcmdShowCaseReadonly(A0); }); }},
    {"NO_SEQUENCE", 209, 1, 201, 1, 0, "Please the scenario you want to generate the report for using -<0>.",
     [] { return Out([] { WatcmdShowNoSequence(A0); }); }},
    {"NO_SCENARIO", 210, 1, 201, 0, 0,
     "There are no scenarios in this design, create a scenario in Voltaris, and then generate the scenario report.",
     [] { return Out([] { WatcmdShowNoScenario(); }); }},
    {"ENTER_A_PERCENTAGE", 213, 1, 201, 1, 0,
     "<0>: Invalid sequence duration. Please specify a decimal value in the range [0, 100].",
     [] { return Out([] { WatcmdShowEnterAPercentage(A0); }); }},
    {"MEMORY_OVERFLOW", 218, 1, 201, 0, 0, "Memory overflow. Unable to generate report.",
     [] { return Out([] { WatcmdShowMemoryOverflow(); }); }},
    {"TCL_ERROR_ANNOTATE", 221, 1, 201, 2, 0, "Failed to set \"<0>\" pin frequency to <1>.",
     [] { return Out([] { WatcmdShowTclErrorAnnotate(A0, A1); }); }},
    {"TCL_ERROR_UNANNOTATE", 222, 1, 201, 1, 0, "Failed to remove \"<0>\" pin frequency.",
     [] { return Out([] { WatcmdShowTclErrorUnannotate(A0); }); }},
    {"TCL_ERROR_ADDTODOMAIN", 223, 1, 201, 2, 0, "Failed to add pin \"<0>\" to <1>.",
     [] { return Out([] { WatcmdShowTclErrorAddToDomain(A0, A1); }); }},
    {"TCL_ERROR_REMOVEFROMDOMAIN", 224, 1, 201, 2, 0, "Failed to remove pin \"<0>\" from domain <1>.",
     [] { return Out([] { WatcmdShowTclErrorRemoveFromDomain(A0, A1); }); }},
    {"DOMAINS_DELETE_FAILED", 225, 1, 201, 1, 0, "Could not delete domain \"<0>\".",
     [] { return Out([] { WatcmdShowDomainsDeleteFailed(A0); }); }},
    {"INVALID_ARG_REPLACED", 232, 2, 201, 3, 0, "Obsolete argument value : <0> '<1>' (replaced by '<2>').",
     [] { return Out([] { WatcmdShowInvalidArgReplaced(A0, A1, A2); }); }},
    {"IGNORED", 233, 2, 201, 3, 0, "Parameter '<0>' is ingnored when <1> is set to <2>.",
     [] { return Out([] { WatcmdShowIgnored(A0, A1, A2); }); }},
    {"IGNORING_SEQUENCE", 235, 2, 201, 4, 0,
     "Parameters -<0> and -<1> are incompatible. Ignoring -<2> parameters and generating report for scenario '<3>'.",
     [] { return Out([] { WatcmdShowIgnoringSequence(A0, A1, A2, A3); }); }},
    {"CHANGED_MODE_TO_GENERATE_REPORT", 236, 2, 201, 1, 0, "Generating report for \"<0>\" mode.",
     [] { return Out([] { WatcmdShowChangedModeToGenerateReport(A0); }); }},
    {"SCRIPT_DELETE_INVALIDATED_SEQUENCE", 237, 2, 201, 3, 0,
     "<0> invalidated sequence of \"<1>\". Operating mode changed to \"<2>\".",
     [] { return Out([] { WatcmdShowScriptDeleteInvalidatedSequence(A0, A1, A2); }); }},
    {"PARAM_MISSING", 3, 1, 201, 1, 0, "Parameter <0> is missing or has invalid value.",
     [] { return Out([] { WatcmdShowParamMissing(A0); }); }},
    {"INVALID_ARG_ENUM", 4, 2, 201, 3, 0,
     "Invalid argument value : <0> \"<1>\". Using current Voltaris value \"<2>\" instead.",
     [] { return Out([] { WatcmdShowInvalidArgEnum(A0, A1, A2); }); }},
    {"CANNOT_STAY_IN_SCENARIO_MODE", 401, 2, 201, 1, 0,
     "Changed current mode to \"<0>\" because current sequence is invalid (the total duration is not equal to 100%).",
     [] { return Out([] { WatcmdShowCannotStayInScenarioMode(A0); }); }},

    {"REMOVE_FILE", 200, 4, 205, 0, MdbNO,
     "All settings imported from this file will be lost. Are you sure you want to remove the files?",
     [] { return WatcmdShowRemoveFileQry(nullptr, MdbNO); }},
    {"VCD_IMPORT_FAIL", 203, 1, 203, 1, MdbOK, "Failed to import the file.\n\n<0>",
     [] { return WatcmdShowVcdImportFailQry(nullptr, MdbOK, A0); }},
    {"REPORT_FAIL", 204, 1, 203, 2, MdbOK, "Failed to generate <0>.\n\n<1>",
     [] { return WatcmdShowReportFailQry(nullptr, MdbOK, A0, A1); }},
    {"REMOVE_FROM_MODE_FAIL", 205, 1, 203, 2, MdbOK, "Failed to remove '<0>' from '<1>'.",
     [] { return WatcmdShowRemoveFromModeFailQry(nullptr, MdbOK, A0, A1); }},
    {"REMOVE_FAIL", 206, 1, 203, 1, MdbOK, "Failed to remove '<0>', this file is not used.",
     [] { return WatcmdShowRemoveFailQry(nullptr, MdbOK, A0); }},
    {"BEST_TYPICAL_WORST_ORDER", 211, 1, 203, 5, MdbOK,
     "Invalid <0> sequence<1>.\nThe value for best cannot exceed typical and typical cannot exceed worst. \n\n"
     "As a mathematical expression, Best <= Typical <= Worst.\n\nThe entered data:\n   Best: <2>\n   Typical: <3>\n"
     "   Worst: <4>\nviolates these requirements.",
     [] { return WatcmdShowBestTypicalWorstOrderQry(nullptr, MdbOK, A0, A1, A2, A3, A4); }},
    {"CANNOT_DELETE_PREDEFINED_MODE", 212, 1, 203, 1, MdbOK,
     "The mode named \"<0>\" is predefined and cannot be deleted.",
     [] { return WatcmdShowCannotDeletePredefinedModeQry(nullptr, MdbOK, A0); }},
    {"ENTER_A_PERCENTAGE", 214, 1, 203, 1, MdbOK,
     "<0>: Invalid sequence duration. Please specify a decimal value in the range [0, 100].",
     [] { return WatcmdShowEnterAPercentageQry(nullptr, MdbOK, A0); }},
    {"SEQ_TOTAL_MUST_BE_100", 215, 1, 203, 1, MdbOK, "The sum of the duration must be 100%.\n Current sum: <0>.",
     [] { return WatcmdShowTotalMustBe100Qry(A0, nullptr); }},
    {"NO_VALID_TIMESPAN", 216, 1, 203, 0, MdbOK, "End time has to be greater than start time.",
     [] { return WatcmdShowNoValidTimeSpanQry(nullptr); }},
    {"MEMORY_OVERFLOW", 217, 1, 205, 0, MdbYES,
     "Memory overflow. Unable to fully open the report, do you want to try to generate it into a file?\n"
     "The report window will open with an incomplete report. Ignore this window",
     [] { return WatcmdShowMemoryOverflowQry(nullptr, MdbYES); }},
    {"TYPED_PARAM_INCORRECT_FORMAT", 219, 1, 203, 2, MdbOK, "<0>: Parameter format incorrect (expecting <1>).",
     [] { return WatcmdShowTypedParamIncorrectFormatQry(nullptr, MdbOK, A0, A1); }},
    {"ENTER_A_FLOAT", 220, 1, 203, 1, MdbOK, "Please enter a positive decimal value for <0>.\nExample: 3.25",
     [] { return WatcmdShowEnterAFloatQry(nullptr, MdbOK, A0); }},
    {"ENABLE_TO_CREATE", 226, 1, 203, 1, MdbOK, "Unable to create or initialize the new domain: <0>",
     [] { return WatcmdShowEnableToCreateQry(nullptr, MdbOK, A0); }},
    {"ERROR_SET_DOMAIN_FREQ", 229, 1, 203, 3, MdbOK, "Failed to set \"<0>\" <1> to <2>.",
     [] { return WatcmdShowErrorSetDomainFreqQry(nullptr, MdbOK, A0, A1, A2); }},
    {"COMMIT_BEFORE_REPORT", 231, 2, 206, 0, MdbYES,
     "Commit the changes made in Voltaris?\nChanges not committed will be lost during report calculation.",
     [] { return WatcmdShowCommitBeforeReportQry(nullptr, MdbYES); }},
    {"REMOVE_PREVIOUS_FILES", 234, 2, 205, 2, MdbNO,
     "'<0>' already has a <1> file, this file must be removed before a new one is imported.\n"
     "All settings imported from this file will be lost.\n\nAre you sure you want to import the new file?",
     [] { return WatcmdShowRemovePreviousFilesQry(nullptr, MdbNO, A0, A1); }},
    {"MODE_ALREADY_EXISTS", 0, 1, 203, 1, MdbOK, "A mode or scenario with name \"<0>\" already exists.",
     [] { return WatcmdShowModeAlreadyExistsQry(nullptr, MdbOK, A0); }},
    {"MODE_DOES_NOT_EXIST", 1, 1, 203, 2, MdbOK, "A <0> with name \"<1>\" does not exist.",
     [] { return WatcmdShowModeDoesNotExistQry(nullptr, MdbOK, A0, A1); }},
    {"MODE_STATIC", 2, 1, 203, 1, MdbOK, "Mode \"<0>\" is not active, please specify an active mode.",
     [] { return WatcmdShowModeStaticQry(nullptr, MdbOK, A0); }},
    {"SPECIFY_SEQUENCE", 400, 1, 205, 0, MdbYES,
     "The total duration for the sequence is not equal to 100%.\n\nDo you want to edit the sequence now?",
     [] { return WatcmdShowSpecifySequenceQry(nullptr, MdbYES); }},
};

// Nobody at a terminal and no presets: every query falls back to its default answer.
class MessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MdbSetAsker(nullptr);
    MdbClearPresetAnswers();
  }
  void TearDown() override { MdbClearPresetAnswers(); }

  const MdbMessage& Only() {
    EXPECT_EQ(diag.messages.size(), 1u);
    static const MdbMessage none;
    return diag.messages.empty() ? none : diag.messages.back();
  }

  DiagCapture diag;
};

TEST_F(MessagesTest, EveryFunctionDeliversItsCatalogueMessage) {
  for (const Expected& e : kExpected) {
    SCOPED_TRACE(std::string(e.id) + " " + std::to_string(e.number));
    const bool isQuery = e.defaultAnswer != 0;
    diag.messages.clear();
    const int answer = e.raise();

    const MdbMessage& m = Only();
    EXPECT_EQ(m.facility, "WATBASE");
    EXPECT_EQ(m.id, e.id);
    EXPECT_EQ(m.number, e.number);
    EXPECT_EQ(m.severity, e.severity);
    EXPECT_EQ(m.style, e.style);
    EXPECT_EQ(m.text, e.text);
    EXPECT_EQ(m.isQuery, isQuery);
    if (isQuery) {
      EXPECT_EQ(answer, e.defaultAnswer);
      EXPECT_TRUE(m.answerWasDefault);
    }

    const WatcmdMessageDef* def = WatcmdFindMessage(e.id, isQuery);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->Number(), MdbNumberBase + e.number);
    EXPECT_EQ(def->severity, e.severity);
    EXPECT_EQ(def->style, e.style);
    EXPECT_EQ(def->placeholderCount, e.placeholders);
    EXPECT_EQ(def->defaultAnswer, e.defaultAnswer);
    EXPECT_EQ(def->IsQuery(), isQuery);
  }
}

TEST_F(MessagesTest, CatalogueHoldsNothingBeyondTheKnownMessages) {
  std::set<std::pair<std::string, int>> known;
  for (const Expected& e : kExpected) known.emplace(e.id, e.number);
  std::set<std::pair<std::string, int>> listed;
  for (const WatcmdMessageDef& def : WatcmdMessageCatalogue()) listed.emplace(def.id, def.smallNumber);
  EXPECT_EQ(listed, known);
}

TEST_F(MessagesTest, DuplicatedIdsAreToldApartByForm) {
  struct {
    const char* id;
    int outputNumber;
    int queryNumber;
  } const cases[] = {{"ENTER_A_PERCENTAGE", 213, 214}, {"MEMORY_OVERFLOW", 218, 217}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_NE(WatcmdFindMessage(c.id, false), nullptr);
    ASSERT_NE(WatcmdFindMessage(c.id, true), nullptr);
    EXPECT_EQ(WatcmdFindMessage(c.id, false)->smallNumber, c.outputNumber);
    EXPECT_EQ(WatcmdFindMessage(c.id, true)->smallNumber, c.queryNumber);
  }
  EXPECT_EQ(WatcmdFindMessage("REMOVE_FILE", false), nullptr);
  EXPECT_EQ(WatcmdFindMessage("MISSING", true), nullptr);
  EXPECT_EQ(WatcmdFindMessage("NO_SUCH_MESSAGE", false), nullptr);
  EXPECT_EQ(WatcmdFindMessage("missing", false), nullptr);
}

TEST_F(MessagesTest, DefaultAnswersDecideAsCallersExpect) {
  EXPECT_EQ(WatcmdShowRemoveFileQry(nullptr, MdbNO), MdbNO);
  EXPECT_EQ(WatcmdShowSpecifySequenceQry(nullptr, MdbYES), MdbYES);
  EXPECT_EQ(WatcmdShowCommitBeforeReportQry(nullptr, MdbYES), MdbYES);
  // The caller's default is used, not the catalogue's.
  EXPECT_EQ(WatcmdShowRemoveFileQry(nullptr, MdbCANCEL), MdbCANCEL);
}

TEST_F(MessagesTest, PresetAnswerWinsOverTheDefault) {
  std::string error;
  ASSERT_TRUE(MdbSetPresetAnswer("REMOVE_FILE", "yes", error)) << error;
  ASSERT_TRUE(MdbSetPresetAnswer("COMMIT_BEFORE_REPORT", "cancel", error)) << error;
  ASSERT_TRUE(MdbSetPresetAnswer("SEQ_TOTAL_MUST_BE_100", "cancel", error)) << error;

  EXPECT_EQ(WatcmdShowRemoveFileQry(nullptr, MdbNO), MdbYES);
  EXPECT_FALSE(Only().answerWasDefault);
  EXPECT_EQ(WatcmdShowCommitBeforeReportQry(nullptr, MdbYES), MdbCANCEL);
  EXPECT_EQ(WatcmdShowTotalMustBe100Qry("90", nullptr), MdbCANCEL);
  // A preset for one ID leaves the others on their defaults.
  EXPECT_EQ(WatcmdShowSpecifySequenceQry(nullptr, MdbYES), MdbYES);
}

TEST_F(MessagesTest, ArgumentsAreNeverReadAsFormatText) {
  WatcmdShowTclErrorAnnotate("u_core/%s[0]", "100%%");
  EXPECT_EQ(Only().text, "Failed to set \"u_core/%s[0]\" pin frequency to 100%%.");
  diag.messages.clear();
  WatcmdShowTotalMustBe100Qry("%s", nullptr);
  EXPECT_EQ(Only().text, "The sum of the duration must be 100%.\n Current sum: %s.");
}

}  // namespace
