// Enumerated and boolean options: keywords, aliases, letter case, labels and dialog styles.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/enginetypes.h"
#include "params_support.h"
#include "watbase/acmdparam.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using ChoicesTest = ParamsTest;

TEST_F(ChoicesTest, BooleanKeywordsAreCaseSensitiveByDefault) {
  AcmdBoolParam flag("flag", &command, AcmdValueType::Single(), false, "");
  EXPECT_EQ(flag.GetDumpValueStr(), "TRUE | FALSE");
  EXPECT_EQ(flag.GetExpectedValueText(), "a boolean");
  EXPECT_TRUE(flag.IsValueOptional());
  EXPECT_EQ(flag.GetImplicitText(), "true");

  struct Case {
    const char* text;
    bool value;
  };
  const Case accepted[] = {{"TRUE", true}, {"1", true},  {"true", true},
                           {"FALSE", false}, {"0", false}, {"false", false}};
  for (const Case& c : accepted) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(Feed(flag, {c.text}), AcmdEnum::eSuccess);
    EXPECT_EQ(flag.GetValue(), c.value);
    EXPECT_THAT(flag.GetArgStringsConst(), ElementsAre(c.value ? "TRUE" : "FALSE"));
  }
  EXPECT_EQ(Feed(flag, {"True"}), AcmdEnum::eFailure);
  EXPECT_THAT(TakeErrors(),
              ElementsAre("Invalid value \"True\" for option -flag: expected TRUE, 1, true, FALSE, 0 or false."));
}

// A value type declared elsewhere, as the commands' own enumerations are.
TEST_F(ChoicesTest, CaseInsensitiveChoicesWithAnAlias) {
  AcmdEnumParam<tagPowerDomainType> type("domain_type", &command, AcmdValueType::Single(), false, "domain type",
                                         pemClockDomainType);
  type.AddChoice(pemClockDomainType, "Clock", "Clock domain");
  type.AddChoice(pemSetDomainType, "set");
  type.AddChoice(pemClockDomainType, "clk");
  EXPECT_EQ(type.GetDumpValueStr(), "Clock | set");
  EXPECT_EQ(type.GetExpectedValueText(), "one of Clock | set");

  EXPECT_EQ(Feed(type, {"clock"}), AcmdEnum::eFailure);  // case-sensitive until told otherwise
  TakeErrors();
  type.SetCaseSensitive(false);
  struct Case {
    const char* text;
    tagPowerDomainType value;
  };
  const Case accepted[] = {{"CLOCK", pemClockDomainType}, {"clk", pemClockDomainType}, {"Set", pemSetDomainType}};
  for (const Case& c : accepted) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(Feed(type, {c.text}), AcmdEnum::eSuccess);
    EXPECT_EQ(type.GetValue(), c.value);
  }
  // The canonical text of an alias is the first name of its value.
  EXPECT_EQ(type.GetStringFromObject(pemClockDomainType), "Clock");

  EXPECT_EQ(Feed(type, {"DATA"}), AcmdEnum::eFailure);
  EXPECT_THAT(TakeErrors(), ElementsAre("Invalid value \"DATA\" for option -domain_type (domain type): expected Clock, "
                                        "set or clk."));
}

TEST_F(ChoicesTest, EmptyTextWithoutChoicesLeavesTheValueAlone) {
  AcmdEnumParam<std::string> style("style", nullptr, AcmdValueType::Single(), false, "", "TEXT");
  std::string out = "before";
  EXPECT_TRUE(style.GetObjectFromString("", out, true, nullptr));
  EXPECT_EQ(out, "before");
  EXPECT_FALSE(style.GetObjectFromString("CSV", out, true, nullptr));
  EXPECT_THAT(TakeErrors(), IsEmpty());  // nothing to list, nothing said
  style.AddChoice("TEXT", "text");
  EXPECT_FALSE(style.GetObjectFromString("", out, true, nullptr));
  EXPECT_EQ(TakeErrors().size(), 1u);
}

TEST_F(ChoicesTest, DialogViewByLabels) {
  AcmdEnumParam<std::string> sort("sort", nullptr, AcmdValueType::Single(), false, "", "power");
  sort.AddChoice("power", "power", "By power");
  sort.AddChoice("name", "name");
  sort.AddChoice("power", "pwr", "Power alias");
  AcmdEnumParamBase& view = sort;

  std::vector<std::string> labels;
  view.GetLabels(labels);
  EXPECT_THAT(labels, ElementsAre("By power", "name"));
  std::vector<std::string> values;
  sort.GetChoiceValues(values);
  EXPECT_THAT(values, ElementsAre("power", "name"));
  EXPECT_EQ(view.GetCurrentIndex(), 0);  // the default

  view.SetCurrentIndex(1);
  EXPECT_EQ(sort.GetValue(), "name");
  EXPECT_THAT(sort.GetArgStringsConst(), ElementsAre("name"));
  EXPECT_EQ(view.GetCurrentIndex(), 1);
  view.SetCurrentIndex(7);
  EXPECT_EQ(sort.GetValue(), "name");
  view.SetCurrentLabel("By power");
  EXPECT_EQ(view.GetCurrentLabel(), "By power");
  view.SetCurrentIndex(-1);
  EXPECT_THAT(sort.GetValues(), IsEmpty());
  EXPECT_THAT(sort.GetArgStringsConst(), IsEmpty());

  std::string out;
  EXPECT_TRUE(sort.GetObjectFromLabel("Power alias", out, false, nullptr));
  EXPECT_EQ(out, "power");
  EXPECT_FALSE(sort.GetObjectFromLabel("power", out, true, nullptr));  // a name, not a label
  EXPECT_THAT(TakeErrors(), ElementsAre("Invalid value \"power\" for option -sort: expected power, name or pwr."));
  EXPECT_TRUE(sort.IsValidChoice("name"));
  EXPECT_FALSE(sort.IsValidChoice("size"));
  EXPECT_EQ(sort.GetLabelFromObject("size"), "");
}

TEST_F(ChoicesTest, BooleanStylesRebuildTheChoices) {
  struct Case {
    int style;
    const char* usage;
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      {0, "false | true", {"0", "1"}},
      {1, "false | true", {"false", "true"}},
      {2, "0 | 1", {"0", "1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    AcmdBoolParam flag("flag", nullptr, AcmdValueType::Single(), false, "");
    flag.SetStyle(c.style);
    EXPECT_EQ(flag.GetStyle(), c.style);
    EXPECT_EQ(flag.GetDumpValueStr(), c.usage);
    std::vector<std::string> labels;
    flag.GetLabels(labels);
    EXPECT_EQ(labels, c.labels);
    // The keywords stay accepted.
    ASSERT_EQ(Feed(flag, {"TRUE"}), AcmdEnum::eSuccess);
    EXPECT_TRUE(flag.GetValue());
    EXPECT_EQ(flag.GetChoiceList().size(), 8u);
  }
  AcmdBoolParam kept("kept", nullptr, AcmdValueType::Single(), false, "");
  kept.SetStyle(3);
  EXPECT_EQ(kept.GetDumpValueStr(), "TRUE | FALSE");
  EXPECT_THAT(assertions, IsEmpty());

  kept.SetStyle(9);
  EXPECT_EQ(kept.GetStyle(), 9);
  AcmdEnumParam<int> level("level", nullptr, AcmdValueType::Single(), false, "");
  EXPECT_EQ(level.GetStyle(), 3);
  level.SetStyle(5);
  level.SetStyle(1);
  EXPECT_EQ(level.GetStyle(), 1);
  EXPECT_THAT(assertions, ElementsAre("lib/base/ifc/acmd/AcmdParam:2389", "lib/base/ifc/acmd/AcmdParam:2311"));
}

}  // namespace
