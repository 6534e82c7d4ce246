// What an option hands to the host's value writer (the recorded script line) and its visitor.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/halv.h"
#include "host/sys.h"
#include "params_support.h"
#include "watbase/acmdparam.h"

using ::testing::ElementsAre;

namespace {

using ExportTest = ParamsTest;

// Turns each writer callback into one "kind name=value" entry in calls, in call order. A test can
// then check which operation was used, how often, and with what value, all in one comparison.
class CallLog : public AcmdParamValueWriter {
 public:
  void WriteString(const std::string& n, const std::string& v) override { Add("string", n, v); }
  void WriteFileName(const std::string& n, const std::string& v) override { Add("file", n, v); }
  void WriteInt(const std::string& n, const int& v) override { Add("int", n, std::to_string(v)); }
  // std::to_string prints six decimals, so 0.126 is logged as "0.126000". An option that passed on
  // its rounded text, "0.13", would show up as "0.130000".
  void WriteDouble(const std::string& n, const double& v) override { Add("double", n, std::to_string(v)); }
  void WriteBool(const std::string& n, const bool& v) override { Add("bool", n, v ? "1" : "0"); }
  // Brackets keep the item borders visible: the values 4 and 5 become "[4][5]". An empty list
  // leaves nothing after the equals sign.
  void WriteIntList(const std::string& n, const std::vector<int>& v) override {
    std::string all;
    for (int i : v) all += "[" + std::to_string(i) + "]";
    Add("int-list", n, all);
  }
  void WriteStringList(const std::string& n, const std::vector<std::string>& v) override {
    std::string all;
    for (const std::string& s : v) all += "[" + s + "]";
    Add("string-list", n, all);
  }
  std::vector<std::string> calls;

 private:
  void Add(const char* kind, const std::string& name, const std::string& value) {
    calls.push_back(std::string(kind) + " " + name + "=" + value);
  }
};

// Uses a new log per call, so exporting the same option twice gives two independent results.
std::vector<std::string> Exported(AcmdParam& param) {
  CallLog log;
  param.ExportValue(log);
  return log.calls;
}

TEST_F(ExportTest, OwnedOptionsUseTheWriterOperationOfTheirKind) {
  AcmdDoubleParam rate("rate", &command, AcmdValueType::Single(), false, "", 2.0);
  EXPECT_THAT(Exported(rate), ElementsAre("double rate=2.000000"));  // the default when nothing given
  Feed(rate, {"0.126"});
  EXPECT_THAT(Exported(rate), ElementsAre("double rate=0.126000"));  // the value, not its rounded text

  AcmdConstraintIntParam ids("ids", &command, AcmdValueType::List(), false, "");
  Feed(ids, {"4 5"});
  EXPECT_THAT(Exported(ids), ElementsAre("int-list ids=[4][5]"));

  // A file option takes its texts separately even when declared as a list: "a b.vcd" is not split
  // at its blank, and each path gets its own WriteFileName call.
  AcmdFileNameParam files("file", &command, AcmdValueType::List(), false, "");
  Feed(files, {"a b.vcd", "c.vcd"});
  EXPECT_THAT(Exported(files), ElementsAre("file file=a b.vcd", "file file=c.vcd"));

  AcmdBoolParam flag("flag", &command, AcmdValueType::Single(), false, "");
  Feed(flag, {"1"});
  EXPECT_THAT(Exported(flag), ElementsAre("bool flag=1"));
}

TEST_F(ExportTest, OtherwiseTheTextsAreWrittenAsStrings) {
  // No owner: the callbacks are not used.
  AcmdStringParam pins("pins", nullptr, AcmdValueType::List(), false, "");
  Feed(pins, {"u1 {u2 a}"});
  // One text for the whole list, quoted so that "u2 a" stays one item when read back.
  EXPECT_THAT(Exported(pins), ElementsAre("string pins=u1 {u2 a}"));
  // Parsing the exported text again proves the quoting: the braces disappear and two items come
  // back, not three.
  int count = 0;
  std::vector<std::string> items;
  ASSERT_EQ(ArgsParse("u1 {u2 a}", 10, count, items), 0);
  EXPECT_THAT(items, ElementsAre("u1", "u2 a"));

  // No callback for a choice: its canonical text.
  AcmdEnumParam<int> level("level", &command, AcmdValueType::Single(), false, "", 1);
  // Value 2 gets two labels. The one added first is its canonical text, so typing "HIGH" exports
  // "high".
  level.AddChoice(1, "low");
  level.AddChoice(2, "high");
  level.AddChoice(2, "HIGH");
  EXPECT_THAT(Exported(level), ElementsAre("string level=low"));
  Feed(level, {"HIGH"});
  EXPECT_THAT(Exported(level), ElementsAre("string level=high"));

  // Separate items without callbacks: one text each; with no texts, the values' texts.
  AcmdEnumParam<int> levels("levels", &command, AcmdValueType::SeparateList(), false, "", 1);
  levels.AddChoice(1, "low");
  levels.AddChoice(2, "high");
  Feed(levels, {"low", "high"});
  EXPECT_THAT(Exported(levels), ElementsAre("string levels=low", "string levels=high"));
  // Dropping the texts leaves the converted values 1 and 2, and the export must find their labels
  // from the choices.
  levels.GetArgStrings().clear();
  EXPECT_THAT(Exported(levels), ElementsAre("string levels=low", "string levels=high"));

  AcmdStringParam names("names", nullptr, AcmdValueType::List(), false, "");
  // SetValues involves no typed text, so the export has to build the list itself and put braces
  // around "y z".
  names.SetValues({"x", "y z"});
  EXPECT_THAT(Exported(names), ElementsAre("string names=x {y z}"));
  // An empty list still makes one call, with an empty text, rather than no call at all.
  names.SetValues({});
  EXPECT_THAT(Exported(names), ElementsAre("string names="));
}

// A command with three shapes of option that need care when recorded: a list of strings, a list of
// choices whose label contains a blank, and an option repeated once per value.
class RecordingCommand : public HalvbaseAcmdBase {
 public:
  // The members are initialised before this body runs, so level exists here. Adding the choices in
  // the constructor gives the recording and the replaying instance the same labels.
  RecordingCommand() {
    level.AddChoice(1, "low");
    level.AddChoice(2, "high level");
  }
  AcmdBase* Clone() override { return new RecordingCommand; }
  AcmdEnum::Result execDo() override { return AcmdEnum::eSuccess; }

  // DoRecord hands back an array of records that is released here. The line must be built first,
  // because it is read from the records; then each record is destroyed, and last the array that
  // holds their pointers.
  std::string RecordedLine() {
    int count = 0;
    HalvernScriptRecordObject** records = nullptr;
    DoRecord(count, records);
    std::string line = HalvBuildTclLine("cmd", count, records);
    for (int i = 0; i < count; ++i) HalvernScriptRecordObject::Destroy(records[i]);
    HostHeapFree(records);
    return line;
  }

  // Passing this registers each option with the command, so the order of these declarations is the
  // order of the command's options.
  AcmdStringParam pins{"pins", this, AcmdValueType::List(), false, ""};
  AcmdEnumParam<int> level{"level", this, AcmdValueType::List(), false, "", 1};
  AcmdStringParam each{"each", this, AcmdValueType::SeparateList(), false, ""};
};

// The words of a recorded line after the command's name.
std::vector<std::string> LineWords(const std::string& line) {
  // The limit of 1 << 20 is far above the longest line used here: 1000 repetitions make 2001 words
  // with the command's name. The check is an EXPECT because ASSERT macros cannot be used in a
  // function that returns a value, so the erase is guarded against an empty result.
  int count = 0;
  std::vector<std::string> words;
  EXPECT_EQ(ArgsParse(line.c_str(), 1 << 20, count, words), 0) << line;
  if (!words.empty()) words.erase(words.begin());
  return words;
}

TEST_F(ExportTest, RecordedLineOfListsReplaysToTheSameItems) {
  RecordingCommand first;
  ASSERT_EQ(first.ParseArgs({"-pins", "a {b c}", "-level", "{high level} low"}), AcmdEnum::eSuccess);
  ASSERT_EQ(first.initCmdTempObjects(), AcmdEnum::eSuccess);
  const std::string line = first.RecordedLine();

  int count = 0;
  std::vector<std::string> words;
  ASSERT_EQ(ArgsParse(line.c_str(), 100, count, words), 0) << line;
  ASSERT_FALSE(words.empty());
  // ParseArgs takes only the options, so the leading "cmd" has to go.
  words.erase(words.begin());
  RecordingCommand replay;
  ASSERT_EQ(replay.ParseArgs(words), AcmdEnum::eSuccess) << line;
  ASSERT_EQ(replay.initCmdTempObjects(), AcmdEnum::eSuccess) << line;
  EXPECT_THAT(replay.pins.GetValues(), ElementsAre("a", "b c"));
  // The choices come back in the order typed: "high level" is 2 and "low" is 1.
  EXPECT_THAT(replay.level.GetValues(), ElementsAre(2, 1));
}

// A long repeated option is recorded in one record sized from its texts; values longer than
// those texts (set after the parse) must still all be there, in order.
TEST_F(ExportTest, RepeatedOptionRecordsEveryValueInOrder) {
  for (const std::size_t n : {1, 5, 65, 1000}) {
    for (const bool longer : {false, true}) {
      std::vector<std::string> words, names;
      for (std::size_t i = 0; i < n; ++i) {
        // Names differ in length and some contain a blank: index 0 gives "p0", index 3 gives "p3
        // xqqq", and index 40 gives "p40" because the run of q starts again.
        names.push_back("p" + std::to_string(i) + (i % 7 == 3 ? " x" : "") + std::string(i % 40, 'q'));
        words.insert(words.end(), {"-each", names.back()});
      }
      RecordingCommand command;
      ASSERT_EQ(command.ParseArgs(words), AcmdEnum::eSuccess);
      ASSERT_EQ(command.initCmdTempObjects(), AcmdEnum::eSuccess);
      if (longer) {
        // Each value grows by 50 characters after the parse, so "p0" goes from 2 to 52 while its
        // parsed text was short. The expected words are rebuilt to match.
        for (std::string& name : names) name += std::string(50, 'L');
        command.each.SetValues(names);
        words.clear();
        for (const std::string& name : names) words.insert(words.end(), {"-each", name});
      }
      // The option names are compared too, so every value must appear behind its own -each.
      EXPECT_EQ(LineWords(command.RecordedLine()), words) << n << (longer ? " longer" : "");
    }
  }
}

// Remembers the last callback as text. If none is called, seen stays empty and the comparison
// fails.
class KindVisitor : public AcmdTypedParamVisitor {
 public:
  void VisitString(AcmdStringParam& p) override { seen = "string " + p.GetName(); }
  void VisitFileName(AcmdFileNameParam& p) override { seen = "file " + p.GetName(); }
  void VisitInt(AcmdConstraintIntParam& p) override { seen = "int " + p.GetName(); }
  void VisitDouble(AcmdDoubleParam& p) override { seen = "double " + p.GetName(); }
  void VisitBool(AcmdBoolParam& p) override { seen = "bool " + p.GetName(); }
  // An enum option arrives as two references: one reaches its labels whatever its value type, the
  // other its name. The label count shows that the first leads to the right choices.
  void VisitEnum(AcmdEnumParamBase& choices, AcmdParam& p) override {
    std::vector<std::string> labels;
    choices.GetLabels(labels);
    seen = "enum " + p.GetName() + " " + std::to_string(labels.size());
  }
  std::string seen;
};

TEST_F(ExportTest, VisitorSeesTheConcreteKind) {
  AcmdStringParam s("s", nullptr, AcmdValueType::Single(), false, "");
  AcmdFileNameParam f("f", nullptr, AcmdValueType::Single(), false, "");
  // The positive variants have no callback of their own and must arrive as the plain int and
  // double kinds.
  AcmdPositiveIntParam i("i", nullptr, AcmdValueType::Single(), false, "");
  AcmdPositiveDoubleParam d("d", nullptr, AcmdValueType::Single(), false, "");
  AcmdBoolParam b("b", nullptr, AcmdValueType::Single(), false, "");
  AcmdEnumParam<std::string> e("e", nullptr, AcmdValueType::Single(), false, "");
  e.AddChoice("x", "x");
  struct Case {
    AcmdParam* param;
    const char* seen;
  };
  const Case cases[] = {{&s, "string s"}, {&f, "file f"}, {&i, "int i"},
                        {&d, "double d"}, {&b, "bool b"}, {&e, "enum e 1"}};
  for (const Case& c : cases) {
    // A new visitor per case, so that a result left from the case before cannot pass for this one.
    KindVisitor visitor;
    c.param->Accept(visitor);
    EXPECT_EQ(visitor.seen, c.seen);
  }
}

}  // namespace
