// Configuration store and message service.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "host/def.h"
#include "host/mdb.h"
#include "host_test_support.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

class TempFile {
 public:
  // mkstemp creates the file and fills in its unique name. The stream is a temporary that closes
  // at the end of its statement, so the contents are on disk before the constructor returns.
  explicit TempFile(const std::string& contents) {
    char name[] = "/tmp/wathost_cfg_XXXXXX";
    int fd = mkstemp(name);
    close(fd);
    path = name;
    std::ofstream(path) << contents;
  }
  ~TempFile() { std::remove(path.c_str()); }
  std::string path;
};

class ConfigTest : public ::testing::Test {
 protected:
  // The store and the environment belong to the whole process, so they are reset after each test.
  // Only this one variable is unset; a test that sets another has to remove it itself.
  void TearDown() override {
    DefClear();
    unsetenv("WATHOST_TEST_FLAG");
  }
  CapturedMessages captured;
};

TEST_F(ConfigTest, LoadsKeyValueLinesWithCommentsAndBlanks) {
  // Blanks around keys and values and a trailing carriage return are dropped. The first equals
  // sign splits the line, so "WATHOST_TEST_EXPR = a = b # not a comment" has the value "a = b #
  // not a comment": a # starts a comment at the beginning of a line, not inside a value.
  TempFile file("# switches\n\n  WATHOST_TEST_FLAG = yes  \nWATHOST_TEST_NAME=set_mode\r\nWATHOST_TEST_N = -42\n"
                "WATHOST_TEST_EXPR = a = b # not a comment\n");
  std::string error;
  ASSERT_TRUE(DefLoadFile(file.path, error)) << error;
  EXPECT_EQ(DefGetSourceFile(), file.path);

  int flag = -1, n = 0;
  // The lookups return 0 for success, unlike DefLoadFile, which returns true.
  EXPECT_EQ(DefGetBool("WATHOST_TEST_FLAG", &flag), 0);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(DefGetInt("WATHOST_TEST_N", &n), 0);
  EXPECT_EQ(n, -42);
  char buffer[64];
  EXPECT_EQ(DefGetStr("WATHOST_TEST_NAME", buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "set_mode");
  EXPECT_EQ(DefGetStr("WATHOST_TEST_EXPR", buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "a = b # not a comment");

  // A short buffer gets a terminated prefix, never an overrun.
  char small[4];
  // Four bytes hold "set" and the terminator. The return value is still 0, so a caller cannot tell
  // from it that the text was cut.
  EXPECT_EQ(DefGetStr("WATHOST_TEST_NAME", small, sizeof small), 0);
  EXPECT_STREQ(small, "set");
  // A missing key gives a nonzero return but no message, as the empty capture below confirms;
  // callers are expected to have a default.
  EXPECT_NE(DefGetStr("WATHOST_TEST_MISSING", buffer, sizeof buffer), 0);
  EXPECT_TRUE(captured.messages.empty());
}

TEST_F(ConfigTest, LoadFailuresNameTheFileAndLeaveTheStore) {
  DefSetValue("WATHOST_TEST_KEEP", "1");
  TempFile bad("GOOD = 1\nthis line has no equals sign\n");
  std::string error;
  EXPECT_FALSE(DefLoadFile(bad.path, error));
  EXPECT_THAT(error, HasSubstr(bad.path + ":2"));
  TempFile noKey(" = value\n");
  EXPECT_FALSE(DefLoadFile(noKey.path, error));
  EXPECT_THAT(error, HasSubstr(noKey.path + ":1"));
  EXPECT_FALSE(DefLoadFile("/nonexistent/dir/voltaris.cfg", error));
  EXPECT_THAT(error, HasSubstr("/nonexistent/dir/voltaris.cfg"));

  // The value set before the three failed loads must still be there and unchanged.
  int keep = 0;
  EXPECT_EQ(DefGetBool("WATHOST_TEST_KEEP", &keep), 0);
  EXPECT_EQ(keep, 1);
}

TEST_F(ConfigTest, EnvironmentOverridesTheFile) {
  DefSetValue("WATHOST_TEST_FLAG", "off");
  // The environment wins over the stored "off", and "On" shows that its text goes through the same
  // reading of words regardless of case.
  setenv("WATHOST_TEST_FLAG", "On", 1);
  int flag = 0;
  EXPECT_EQ(DefGetBool("WATHOST_TEST_FLAG", &flag), 0);
  EXPECT_EQ(flag, 1);
}

// Lookups keep their answers between commands; every way the store or the environment can
// change is seen at the very next lookup.
TEST_F(ConfigTest, EveryChangeIsSeenAtTheNextLookup) {
  const auto lookup = [] {
    char buffer[32];
    return DefGetStr("WATHOST_TEST_FLAG", buffer, sizeof buffer) == 0 ? std::string(buffer) : std::string("<none>");
  };
  TempFile file("WATHOST_TEST_FLAG = from-file\n");
  // The steps build on each other and cannot be reordered. "program" returns after the variable is
  // removed because the environment only hid the stored value, and adding an unrelated variable
  // must leave the answer at "env-2".
  const struct {
    const char* what;
    std::function<void()> change;
    const char* expected;
  } steps[] = {
      {"nothing set", [] {}, "<none>"},
      {"set by the program", [] { DefSetValue("WATHOST_TEST_FLAG", "program"); }, "program"},
      {"a new environment variable", [] { setenv("WATHOST_TEST_FLAG", "env-1", 1); }, "env-1"},
      {"the variable changed", [] { setenv("WATHOST_TEST_FLAG", "env-2", 1); }, "env-2"},
      {"another variable added", [] { setenv("WATHOST_TEST_OTHER", "x", 1); }, "env-2"},
      {"the variable removed", [] { unsetenv("WATHOST_TEST_FLAG"); }, "program"},
      {"removed from the store", [] { DefRemoveValue("WATHOST_TEST_FLAG"); }, "<none>"},
      {"a file loaded", [&] { std::string error; ASSERT_TRUE(DefLoadFile(file.path, error)) << error; }, "from-file"},
      {"the store cleared", [] { DefClear(); }, "<none>"},
  };
  for (const auto& step : steps) {
    step.change();
    EXPECT_EQ(lookup(), step.expected) << step.what;
    // The second lookup with no change in between checks the kept answer, which has to equal the
    // fresh one.
    EXPECT_EQ(lookup(), step.expected) << step.what << ", asked again";
  }
  // TearDown does not know this variable, so it is removed here.
  unsetenv("WATHOST_TEST_OTHER");
}

TEST_F(ConfigTest, BooleanWordsAndBadValues) {
  const struct {
    const char* text;
    int expected;  // -1: refused
  } cases[] = {{"1", 1}, {"TRUE", 1}, {"Yes", 1}, {"on", 1}, {"0", 0}, {"false", 0}, {"NO", 0},
               {"Off", 0}, {"maybe", -1}, {"", -1}, {"2", -1}};
  for (const auto& c : cases) {
    captured.messages.clear();
    DefSetValue("WATHOST_TEST_FLAG", c.text);
    // 7 is neither of the two possible results, so finding it again after a refusal proves that
    // the caller's variable was not touched.
    int value = 7;
    int rc = DefGetBool("WATHOST_TEST_FLAG", &value);
    if (c.expected < 0) {
      EXPECT_NE(rc, 0) << c.text;
      EXPECT_EQ(value, 7) << c.text;
      ASSERT_EQ(captured.messages.size(), 1u) << c.text;
    } else {
      EXPECT_EQ(rc, 0) << c.text;
      EXPECT_EQ(value, c.expected) << c.text;
      EXPECT_TRUE(captured.messages.empty()) << c.text;
    }
  }
  // The error names the value, the key and where the value came from.
  setenv("WATHOST_TEST_FLAG", "maybe", 1);
  captured.messages.clear();
  int value = 0;
  EXPECT_NE(DefGetBool("WATHOST_TEST_FLAG", &value), 0);
  ASSERT_EQ(captured.messages.size(), 1u);
  std::string text = MdbRender(captured.messages[0]);
  EXPECT_THAT(text, HasSubstr("[ERROR DEF-1]"));
  EXPECT_THAT(text, HasSubstr("\"maybe\""));
  EXPECT_THAT(text, HasSubstr("WATHOST_TEST_FLAG"));
  EXPECT_THAT(text, HasSubstr("environment"));
}

// Switches are read at every use: a bad value is reported the first time only, until the key or
// the store is set again; another bad value is news.
TEST_F(ConfigTest, ABadValueIsReportedOnce) {
  auto readTwice = [](const char* key) {
    int value = 0;
    DefGetBool(key, &value);
    DefGetBool(key, &value);
  };
  // Adds one for each captured message whose text contains the key. That works because neither of
  // the two keys is part of the other.
  auto reports = [&](const char* key) {
    std::size_t n = 0;
    for (const MdbMessage& m : captured.messages) n += m.text.find(key) != std::string::npos;
    return n;
  };
  DefSetValue("WATHOST_TEST_FLAG", "maybe");
  DefSetValue("WATHOST_TEST_OTHER", "perhaps");
  readTwice("WATHOST_TEST_FLAG");
  readTwice("WATHOST_TEST_OTHER");
  EXPECT_EQ(reports("WATHOST_TEST_FLAG"), 1u);
  EXPECT_EQ(reports("WATHOST_TEST_OTHER"), 1u);

  // The key's count goes to 2 for the new bad value. Removing the variable brings back "maybe",
  // which was reported before, so the count stays at 2; both bad values of the key are remembered.
  setenv("WATHOST_TEST_FLAG", "sometimes", 1);  // another value of the same key
  readTwice("WATHOST_TEST_FLAG");
  EXPECT_EQ(reports("WATHOST_TEST_FLAG"), 2u);
  unsetenv("WATHOST_TEST_FLAG");
  readTwice("WATHOST_TEST_FLAG");  // "maybe" again: already told
  EXPECT_EQ(reports("WATHOST_TEST_FLAG"), 2u);

  DefSetValue("WATHOST_TEST_FLAG", "maybe");  // set again: reported again, the other key not
  readTwice("WATHOST_TEST_FLAG");
  readTwice("WATHOST_TEST_OTHER");
  EXPECT_EQ(reports("WATHOST_TEST_FLAG"), 3u);
  EXPECT_EQ(reports("WATHOST_TEST_OTHER"), 1u);

  // The file sets the same bad text again. Loading counts as setting, so the other key is reported
  // a second time.
  TempFile file("WATHOST_TEST_OTHER = perhaps\n");
  std::string error;
  ASSERT_TRUE(DefLoadFile(file.path, error)) << error;
  readTwice("WATHOST_TEST_OTHER");
  EXPECT_EQ(reports("WATHOST_TEST_OTHER"), 2u);
}

TEST_F(ConfigTest, IntegersAreCheckedAndNotTruncated) {
  // These are trailing letters, a fraction, a number too large for a 32-bit int and an empty text.
  // Each must be refused as a whole, with n left at 5, and not cut to 12 or 3.
  for (const char* bad : {"12abc", "3.5", "99999999999", ""}) {
    captured.messages.clear();
    DefSetValue("WATHOST_TEST_N", bad);
    int n = 5;
    EXPECT_NE(DefGetInt("WATHOST_TEST_N", &n), 0) << bad;
    EXPECT_EQ(n, 5) << bad;
    ASSERT_EQ(captured.messages.size(), 1u) << bad;
    EXPECT_THAT(MdbRender(captured.messages[0]), HasSubstr("[ERROR DEF-2]"));
  }
  TempFile file("WATHOST_TEST_N = x\n");
  std::string error;
  ASSERT_TRUE(DefLoadFile(file.path, error));
  captured.messages.clear();
  int n = 0;
  EXPECT_NE(DefGetInt("WATHOST_TEST_N", &n), 0);
  ASSERT_EQ(captured.messages.size(), 1u);
  // A value that came from a file is reported with the path and line it was read from.
  EXPECT_THAT(captured.messages[0].text, HasSubstr(file.path + ":1"));
}

// --- messages

TEST(MdbFormat, PlaceholdersPercentAndMissingArguments) {
  // Each %s takes the next argument, %% becomes one percent sign, and a %s without an argument
  // becomes empty. Other sequences stay as they are and use up nothing: in "%d stays, %s" the %s
  // still gets "x", and the spare "y" is ignored.
  EXPECT_EQ(MdbFormat("Failed to set \"%s\" pin frequency to %s.", {"clk", "10 MHz"}),
            "Failed to set \"clk\" pin frequency to 10 MHz.");
  EXPECT_EQ(MdbFormat("not equal to 100%%: %s and %s", {"a"}), "not equal to 100%: a and ");
  EXPECT_EQ(MdbFormat("%d stays, %s", {"x", "y"}), "%d stays, x");
  EXPECT_EQ(MdbFormat("trailing %", {}), "trailing %");
}

TEST(MdbRender, SeverityFacilityAndRelativeNumber) {
  // Large numbers are shown relative to a base: 106496221 becomes 221 and 106496000 becomes 0,
  // while 5 lies below it and is kept. The unknown severity 7 is shown as INFO, and the facility
  // is put in capitals.
  const struct {
    int severity;
    int number;
    const char* expected;
  } cases[] = {{1, 106496221, "[ERROR WATBASE-221] t"}, {2, 106496233, "[WARNING WATBASE-233] t"},
               {4, 106496234, "[QUESTION WATBASE-234] t"}, {3, 106496000, "[INFO WATBASE-0] t"},
               {7, 5, "[INFO WATBASE-5] t"}};
  for (const auto& c : cases) {
    CapturedMessages captured;
    MdbOutput(MdbArgSetInit(0), nullptr, "watbase", "X", c.severity, MdbStyleOutput, "t", c.number, 0);
    ASSERT_EQ(captured.messages.size(), 1u);
    EXPECT_EQ(MdbRender(captured.messages[0]), c.expected);
  }
}

class QueryTest : public ::testing::Test {
 protected:
  // Presets and the asker are global. The asker of a test refers to that test's local variables,
  // so it must not outlive it.
  void TearDown() override {
    MdbClearPresetAnswers();
    MdbSetAsker(nullptr);
  }
  // Only the ID and the default vary, while number and text stay the same, so any difference
  // between the answers comes from the ID.
  int Ask(const char* id, int defaultAnswer) {
    MdbArgSet set = MdbArgSetInit(1);
    MdbArgSetString(set, 0, "f.vcd");
    return MdbQuery(nullptr, set, nullptr, "watbase", id, MdbSevQuestion, MdbStyleYesNo, "Remove %s?", 106496200,
                    defaultAnswer, 0, 0, 0, "");
  }
};

TEST_F(QueryTest, PresetThenAskerThenDefault) {
  int asked = 0;
  // Returning false means the asker has no answer, and the query then uses its default. The
  // message it gets already has the argument filled in.
  MdbSetAsker([&](const MdbMessage& q, int& answer) {
    ++asked;
    EXPECT_EQ(q.text, "Remove f.vcd?");
    if (q.id == "DECLINED_BY_ASKER") return false;
    answer = MdbNO;
    return true;
  });
  std::string error;
  ASSERT_TRUE(MdbSetPresetAnswer("REMOVE_FILE", "YES", error)) << error;
  // An answer may also be given by its code: "73" comes back as MdbOK below.
  ASSERT_TRUE(MdbSetPresetAnswer("BY_CODE", "73", error)) << error;

  {
    CapturedMessages captured;
    EXPECT_EQ(Ask("REMOVE_FILE", MdbNO), MdbYES);
    // A preset settles the question before the asker is called, so the counter stays at 0 here and
    // reaches 1 with "OTHER".
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(Ask("BY_CODE", MdbNO), MdbOK);
    EXPECT_EQ(Ask("OTHER", MdbYES), MdbNO);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Ask("DECLINED_BY_ASKER", MdbCANCEL), MdbCANCEL);
    ASSERT_EQ(captured.messages.size(), 4u);
    // Index 0 was answered by a preset and index 2 by the asker; only index 3, which the asker
    // declined, counts as a default.
    EXPECT_FALSE(captured.messages[0].answerWasDefault);
    EXPECT_FALSE(captured.messages[2].answerWasDefault);
    EXPECT_TRUE(captured.messages[3].answerWasDefault);
    EXPECT_EQ(captured.messages[3].answer, MdbCANCEL);
  }

  // The default sink prints the block and the answer line.
  testing::internal::CaptureStderr();
  // The capture above has ended with its block, so these questions reach the default sink. The
  // line of the declined one ends with "(default)", that of the preset does not.
  Ask("DECLINED_BY_ASKER", MdbYES);
  Ask("REMOVE_FILE", MdbNO);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[QUESTION WATBASE-200] Remove f.vcd?\n  -> Yes (default)\n"
            "[QUESTION WATBASE-200] Remove f.vcd?\n  -> Yes\n");
}

TEST_F(QueryTest, PresetAnswerWords) {
  std::string error;
  // Words match in any case but must be complete, so "yess" is refused. Ask puts a yes/no question
  // and still returns answers like MdbCANCEL: this function does not compare a preset with the
  // choices of the question, as MdbSetUserPresetAnswer does.
  const struct {
    const char* word;
    int code;
  } good[] = {{"yes", MdbYES}, {"No", MdbNO},       {"CANCEL", MdbCANCEL}, {"ok", MdbOK},     {"skip", MdbSKIP},
              {"abort", MdbABORT}, {"Continue", MdbCONTINUE}, {"retry", MdbRETRY}, {"try", MdbTRY}, {"71", MdbNO}};
  CapturedMessages captured;
  for (const auto& g : good) {
    ASSERT_TRUE(MdbSetPresetAnswer("Q", g.word, error)) << g.word;
    EXPECT_EQ(Ask("Q", MdbYES), g.code) << g.word;
  }
  for (const char* bad : {"maybe", "75", "", "yess"}) {
    error.clear();
    EXPECT_FALSE(MdbSetPresetAnswer("Q", bad, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
  EXPECT_FALSE(MdbSetPresetAnswer("", "yes", error));
}

// The one list of answers serves presets, the printed answer and the choices of a style.
TEST_F(QueryTest, AnswerNamesServePresetsPrintingAndStyles) {
  std::string error;
  // The refusal text must list every known word. The loop keeps reading this same string, so it
  // relies on successful calls leaving it alone.
  EXPECT_FALSE(MdbSetPresetAnswer("Q", "maybe", error));
  for (const MdbAnswerName& name : MdbAnswerNames()) {
    EXPECT_THAT(error, HasSubstr(name.word));
    ASSERT_TRUE(MdbSetPresetAnswer("Q", name.word, error)) << name.word;
    CapturedMessages captured;
    EXPECT_EQ(Ask("Q", MdbYES), name.code);
    ASSERT_EQ(captured.messages.size(), 1u);
    // Addresses are compared, so MdbFindAnswer has to return the entry of the shared list itself
    // and not an equal copy.
    EXPECT_EQ(MdbFindAnswer(captured.messages[0].answer), &name);
  }
  testing::internal::CaptureStderr();
  ASSERT_TRUE(MdbSetPresetAnswer("Q", "ok", error));
  Ask("Q", MdbYES);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("\n  -> OK\n"));
  EXPECT_EQ(MdbFindAnswer(75), nullptr);

  // MdbStyleOk offers no choices: it is a plain acknowledgement, so it has nothing to preset.
  const struct {
    int style;
    std::vector<int> answers;
  } styles[] = {{MdbStyleOutput, {}},
                {MdbStyleOk, {}},
                {MdbStyleYesNo, {MdbYES, MdbNO}},
                {MdbStyleYesNoCancel, {MdbYES, MdbNO, MdbCANCEL}}};
  for (const auto& s : styles) {
    EXPECT_EQ(MdbStyleAnswers(s.style), s.answers) << s.style;
    for (int code : s.answers) EXPECT_NE(MdbFindAnswer(code), nullptr) << code;
  }
}

TEST(MdbLastError, RemembersTheLastErrorSinceTheMark) {
  CapturedMessages captured;
  // Reported before the mark, so it must not be found afterwards. The warning does not count
  // either, but an error raised through MdbQuery does, and the later of the two errors wins.
  MdbOutput(MdbArgSetInit(0), nullptr, "watbase", "OLD", MdbSevError, MdbStyleOutput, "old", 1, 0);
  MdbMarkErrors();
  MdbMessage last;
  EXPECT_FALSE(MdbLastError(last));
  MdbOutput(MdbArgSetInit(0), nullptr, "watbase", "W", MdbSevWarning, MdbStyleOutput, "warn", 2, 0);
  EXPECT_FALSE(MdbLastError(last));
  MdbQuery(nullptr, MdbArgSetInit(0), nullptr, "watbase", "E1", MdbSevError, MdbStyleOk, "first", 3, MdbOK, 0, 0, 0,
           "");
  MdbOutput(MdbArgSetInit(0), nullptr, "acmd", "E2", MdbSevError, MdbStyleOutput, "second", 4, 0);
  ASSERT_TRUE(MdbLastError(last));
  EXPECT_EQ(last.id, "E2");
  EXPECT_EQ(last.facility, "ACMD");
  EXPECT_EQ(last.text, "second");
}

// Users name messages as they are shown; the word must name a known message, and a preset
// answer must be one the question offers.
class UserWordsTest : public ::testing::Test {
 protected:
  // The numbers are registered once with the base added and once without, and both forms are shown
  // alike, as TEST-802 and TEST-803.
  void SetUp() override {
    MdbRegisterMessage("test", "ASK_TWO", MdbNumberBase + 801, MdbSevQuestion, MdbStyleYesNo);
    MdbRegisterMessage("test", "ACK_ONLY", MdbNumberBase + 802, MdbSevError, MdbStyleOk);
    MdbRegisterMessage("test", "TOLD", 803, MdbSevWarning, MdbStyleOutput);
  }
  // Presets and suppressions would otherwise carry over into later tests, changing answers or
  // hiding messages there.
  void TearDown() override {
    MdbClearPresetAnswers();
    MdbClearSuppressed();
  }
};

TEST_F(UserWordsTest, MessagesAreFoundByShownIdNumberOrKey) {
  // The shown ID matches in any case and blanks around the word are ignored. The key must match
  // exactly, which is why "ask_two" is among the refused words below.
  for (const char* word : {"TEST-801", "test-801", " 801 ", "ASK_TWO"}) {
    std::string error;
    std::vector<MdbKnownMessage> found = MdbFindMessages(word, error);
    ASSERT_EQ(found.size(), 1u) << word;
    EXPECT_EQ(found[0].ShownId(), "TEST-801");
    EXPECT_EQ(found[0].id, "ASK_TWO");
  }
  for (const char* word : {"TEST-899", "899", "ask_two", "", "TEST-"}) {
    std::string error;
    EXPECT_TRUE(MdbFindMessages(word, error).empty()) << word;
    EXPECT_FALSE(error.empty()) << word;
  }
}

TEST_F(UserWordsTest, PresetAnswersMustFitTheQuestion) {
  const struct {
    const char* word;
    const char* answer;
    bool taken;
    const char* why;
  } cases[] = {
      {"TEST-801", "yes", true, ""},
      {"801", "No", true, ""},
      {"TEST-801", "cancel", false, "expected yes or no"},
      {"TEST-802", "ok", false, "asks nothing"},
      {"TEST-803", "yes", false, "asks nothing"},
      {"TEST-899", "yes", false, "no message has the ID"},
      {"TEST-801", "maybe", false, "not an answer"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(MdbSetUserPresetAnswer(c.word, c.answer, error), c.taken) << c.word << "=" << c.answer;
    EXPECT_THAT(error, HasSubstr(c.why)) << c.word << "=" << c.answer;
  }
  // The second case replaced the "yes" of the first with "No", and the refused ones changed
  // nothing. The preset is kept under the message's key, not under the word the user typed.
  EXPECT_THAT(MdbPresetAnswers(), ElementsAre(std::make_pair(std::string("ASK_TWO"), int(MdbNO))));
  CapturedMessages captured;
  EXPECT_EQ(MdbQuery(nullptr, MdbArgSetInit(0), nullptr, "test", "ASK_TWO", MdbSevQuestion, MdbStyleYesNo, "q",
                     MdbNumberBase + 801, MdbYES, 0, 0, 0, ""),
            MdbNO);
}

TEST_F(UserWordsTest, SuppressedMessagesReachNoSinkButStillCount) {
  std::vector<std::string> shown;
  std::string error;
  ASSERT_TRUE(MdbSetSuppressed("ACK_ONLY", true, shown, error)) << error;
  ASSERT_TRUE(MdbSetSuppressed("803", true, shown, error)) << error;
  // Both calls add to the same list, each putting in the ID as it is shown, whichever form the
  // user gave.
  EXPECT_THAT(shown, ElementsAre("TEST-802", "TEST-803"));
  CapturedMessages captured;
  MdbMarkErrors();
  const unsigned long long before = MdbErrorCount();
  MdbQuery(nullptr, MdbArgSetInit(0), nullptr, "test", "ACK_ONLY", MdbSevError, MdbStyleOk, "refused",
           MdbNumberBase + 802, MdbOK, 0, 0, 0, "");
  MdbOutput(MdbArgSetInit(0), nullptr, "test", "TOLD", MdbSevWarning, MdbStyleOutput, "told", 803, 0);
  EXPECT_TRUE(captured.messages.empty());
  MdbMessage last;
  ASSERT_TRUE(MdbLastError(last));
  EXPECT_EQ(last.text, "refused");
  // Suppression hides the error from the sinks only: it is still the last error and still raises
  // the count by one, so callers that check for errors notice it.
  EXPECT_EQ(MdbErrorCount(), before + 1);

  shown.clear();
  // Passing false lifts the suppression of this one message, which then reaches the sink again
  // while TEST-802 stays hidden.
  ASSERT_TRUE(MdbSetSuppressed("TEST-803", false, shown, error));
  MdbOutput(MdbArgSetInit(0), nullptr, "test", "TOLD", MdbSevWarning, MdbStyleOutput, "told", 803, 0);
  EXPECT_EQ(captured.messages.size(), 1u);
  EXPECT_THAT(MdbSuppressedIds(), ElementsAre("TEST-802"));
}

TEST(MdbRenderWithAnswer, AnAcknowledgementNobodyAnsweredHasNoAnswerLine) {
  // Both messages carry a default answer. It is printed for the yes/no question but left out here,
  // where OK was the only possible reply and says nothing.
  MdbMessage ack{"WATBASE", "ERROR_SET_DOMAIN_FREQ", MdbSevError, MdbStyleOk, 229, "failed", true, MdbOK, true};
  EXPECT_EQ(MdbRenderWithAnswer(ack), "[ERROR WATBASE-229] failed");
  MdbMessage question{"WATBASE", "REMOVE_FILE", MdbSevQuestion, MdbStyleYesNo, 200, "remove?", true, MdbNO, true};
  EXPECT_EQ(MdbRenderWithAnswer(question), "[QUESTION WATBASE-200] remove?\n  -> No (default)");
}

}  // namespace
