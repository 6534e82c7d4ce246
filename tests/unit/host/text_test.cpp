// Text utilities, path names, Tcl quoting and the publisher.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <tcl.h>

#include <climits>

#include "host/halv.h"
#include "host/publ.h"
#include "host/utl.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

TEST(UtlNumbers, WholeTextChecks) {
  const struct {
    const char* text;
    bool isLong;
    bool isDouble;
  } cases[] = {
      {"42", true, true},        {" -7 ", true, true},     {"+3", true, true},      {"", false, false},
      {"  ", false, false},      {"-", false, false},      {"12abc", false, false}, {"1 2", false, false},
      {"3.25", false, true},     {".5", false, true},      {"5.", false, true},     {"-1e-3", false, true},
      {"2E+10 ", false, true},   {"nan", false, false},    {"-INF", false, false},  {"infinity", false, false},
      {"0x1A", false, false},    {"1e999", false, false},  {"1.5.2", false, false}, {"1e", false, false},
      {"\t10\n", true, true},    {"99999999999999999999", true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UtlIsLong(c.text), c.isLong) << '"' << c.text << '"';
    EXPECT_EQ(UtlIsDouble(c.text), c.isDouble) << '"' << c.text << '"';
  }
  EXPECT_FALSE(UtlIsLong(nullptr));
  EXPECT_FALSE(UtlIsDouble(nullptr));

  double value = 9;
  EXPECT_TRUE(UtlConvertToDouble(" 0.126", value));
  EXPECT_DOUBLE_EQ(value, 0.126);
  EXPECT_FALSE(UtlConvertToDouble("abc", value));
  EXPECT_DOUBLE_EQ(value, 0.126);
}

TEST(UtlNumbers, AToISaturates) {
  EXPECT_EQ(CorvaneAToI("123"), 123);
  EXPECT_EQ(CorvaneAToI(" -5 "), -5);
  EXPECT_EQ(CorvaneAToI("99999999999"), INT_MAX);
  EXPECT_EQ(CorvaneAToI("-99999999999999999999999"), INT_MIN);
  EXPECT_EQ(CorvaneAToI("x"), 0);
}

TEST(UtlText, CaseTrimSplitReplace) {
  std::string s = "  Mixed Case\t";
  EXPECT_EQ(UtlTrimRightString(UtlTrimLeftString(s)), "Mixed Case");
  EXPECT_EQ(UtlMakeUpper(s), "MIXED CASE");
  EXPECT_EQ(UtlMakeLower(s), "mixed case");
  EXPECT_EQ(UtlGetRightString("u_core/acc_reg[0]", '/'), "acc_reg[0]");
  EXPECT_EQ(UtlGetRightString("clk", '/'), "clk");
  std::string r = "a.b.c";
  EXPECT_EQ(UtlReplaceAll(r, ".", ".."), 2);
  EXPECT_EQ(r, "a..b..c");
  EXPECT_EQ(UtlReplaceAll(r, "", "x"), 0);
}

TEST(ArgsParse, SplitsTclLists) {
  int count = -1;
  std::vector<std::string> words;
  EXPECT_EQ(ArgsParse("a  b\t\tc", 10, count, words), 0);
  EXPECT_EQ(count, 3);
  EXPECT_THAT(words, ElementsAre("a", "b", "c"));
  EXPECT_EQ(ArgsParse("{u_io/gpio[0] x} \"q r\" {}", 10, count, words), 0);
  EXPECT_THAT(words, ElementsAre("u_io/gpio[0] x", "q r", ""));
  EXPECT_EQ(ArgsParse("   ", 10, count, words), 0);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(words.empty());

  for (const char* bad : {"a {b", "\"open", "{a}b"}) EXPECT_NE(ArgsParse(bad, 10, count, words), 0) << bad;

  // Too many words is an error, not a silent cut.
  EXPECT_NE(ArgsParse("a b c d", 3, count, words), 0);
  EXPECT_EQ(count, 4);
  EXPECT_THAT(words, ElementsAre("a", "b", "c"));
}

TEST(UtlPathName, NormalisedEqualityAndParts) {
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {{"a/./b", "a/b", true},       {"a//b", "a/b", true},          {"/x/y/.", "/x/y", true},
               {"dir/", "dir", true},        {"./f.vcd", "f.vcd", true},     {"a/../b", "b", false},
               {"/a", "a", false},           {"A/b", "a/b", false},          {"//", "/", true}};
  for (const auto& c : cases) {
    EXPECT_EQ(UtlPathName(c.a) == UtlPathName(c.b), c.same) << c.a << " vs " << c.b;
    EXPECT_EQ(UtlPathName(c.a) < UtlPathName(c.b) || UtlPathName(c.b) < UtlPathName(c.a), !c.same) << c.a;
  }
  UtlPathName p("sim//run/./top.tb.vcd");
  EXPECT_EQ(p.GetNormalized(), "sim/run/top.tb.vcd");
  EXPECT_EQ(p.GetFileName(), "top.tb.vcd");
  EXPECT_EQ(p.GetExtension(), "vcd");
  EXPECT_EQ(UtlPathName("dir/.hidden").GetExtension(), "");
  EXPECT_TRUE(UtlPathName("").IsEmpty());
}

// A line we build must read back, through a real interpreter, as exactly the words we meant.
TEST(HalvQuoting, RoundTripsThroughTcl) {
  const std::vector<std::string> words = {
      "set_domain_frequency", "plain",   "",        "two words", "u_core/acc_reg[0]", "$var",  "[exit 3]",
      "{",                    "}",       "a{b",     "ends\\",    "\"quoted\"",        "#hash", "semi;colon",
      "line\nbreak",          "tab\tx",  "\\n",     "{}",        "a}b{c",             "-1",    "100%"};
  std::vector<HalvernScriptRecordObject*> records;
  for (std::size_t i = 1; i < words.size(); ++i) records.push_back(HalvernScriptRecordObject::Create("opt", {words[i]}));
  std::string line = HalvBuildTclLine(words[0].c_str(), static_cast<int>(records.size()), records.data());
  for (auto* r : records) HalvernScriptRecordObject::Destroy(r);
  EXPECT_EQ(line.find('\n'), std::string::npos) << line;

  Tcl_Interp* interp = Tcl_CreateInterp();
  std::string script = "list " + line;
  ASSERT_EQ(Tcl_Eval(interp, script.c_str()), TCL_OK) << Tcl_GetStringResult(interp);
  Tcl_Obj* result = Tcl_GetObjResult(interp);
  int count = 0;
  Tcl_Obj** items = nullptr;
  ASSERT_EQ(Tcl_ListObjGetElements(interp, result, &count, &items), TCL_OK);
  std::vector<std::string> back;
  for (int i = 0; i < count; ++i) back.emplace_back(Tcl_GetString(items[i]));
  Tcl_DeleteInterp(interp);

  std::vector<std::string> expected = {words[0]};
  for (std::size_t i = 1; i < words.size(); ++i) {
    expected.push_back("-opt");
    expected.push_back(words[i]);
  }
  EXPECT_THAT(back, ElementsAreArray(expected));
  EXPECT_EQ(HalvQuoteTclWord(""), "{}");
  EXPECT_EQ(HalvQuoteTclWord("plain"), "plain");
}

// --- publisher

struct Recorder : Publ::IObserver {
  std::vector<std::string>* log = nullptr;
  std::string name;
  std::function<void()> onUpdate;
  void Update(boost::shared_ptr<Publ::Event>) override {
    log->push_back(name);
    if (onUpdate) onUpdate();
  }
};

TEST(Publisher, DeliversInOrderToASnapshot) {
  std::vector<std::string> log;
  Publ::Publisher publisher;
  Recorder a, b, c, late;
  a.log = b.log = c.log = late.log = &log;
  a.name = "a";
  b.name = "b";
  c.name = "c";
  late.name = "late";
  publisher.Register(&a);
  publisher.Register(&b);
  publisher.Register(&c);
  publisher.Register(&a);  // once only
  // a removes c and adds another observer while the event is being delivered.
  a.onUpdate = [&] {
    publisher.UnRegister(&c);
    publisher.Register(&late);
  };
  publisher.SignalEvent(boost::shared_ptr<Publ::Event>(new Publ::BeginEvent));
  EXPECT_THAT(log, ElementsAre("a", "b"));
  a.onUpdate = nullptr;
  log.clear();
  publisher.SignalEvent(boost::shared_ptr<Publ::Event>(new Publ::EndEvent));
  EXPECT_THAT(log, ElementsAre("a", "b", "late"));
}

TEST(PublEvent, TimeStampAndDefaultTrace) {
  Publ::Event::SetDefaultTrace(true);
  Publ::Event traced;
  Publ::Event::SetDefaultTrace(false);
  Publ::Event quiet;
  EXPECT_TRUE(traced.GetTrace());
  EXPECT_FALSE(quiet.GetTrace());
  std::string stamp = quiet.PublGetTimeStamp();
  ASSERT_EQ(stamp.size(), 12u) << stamp;
  EXPECT_EQ(stamp[2], ':');
  EXPECT_EQ(stamp[5], ':');
  EXPECT_EQ(stamp[8], '.');
}

}  // namespace
