// Decimal and integer options: conversion, canonical texts and bounds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "params_support.h"
#include "watbase/acmdparam.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

using NumbersTest = ParamsTest;

TEST_F(NumbersTest, DecimalKeepsTheValueAndRecordsItsCanonicalText) {
  AcmdDoubleParam rate("rate", &command, AcmdValueType::Single(), false, "enable rate", 1.0);

  ASSERT_EQ(Feed(rate, {"0.126"}), AcmdEnum::eSuccess);
  EXPECT_DOUBLE_EQ(rate.GetValue(), 0.126);
  EXPECT_THAT(rate.GetArgStringsConst(), ElementsAre("0.13"));
  EXPECT_EQ(rate.GetValueString(), "0.13");

  rate.SetFormat("%.3f");
  EXPECT_EQ(rate.GetValueString(), "0.126");
  // A format that would read the value as something else is refused and the old one kept.
  rate.SetFormat("%s");
  rate.SetFormat("%f %f");
  rate.SetFormat("%Lf");
  EXPECT_EQ(rate.GetFormat(), "%.3f");
  EXPECT_EQ(assertions.size(), 3u);
  EXPECT_THAT(TakeErrors(), IsEmpty());
}

// The canonical text is printf's, whichever way it is printed: halfway cases round as printf
// rounds them, huge and tiny magnitudes keep every digit, other formats still go to printf.
TEST_F(NumbersTest, CanonicalTextIsWhatPrintfWrites) {
  AcmdDoubleParam rate("rate", &command, AcmdValueType::Single(), false, "enable rate", 1.0);
  const double values[] = {0.0, 0.125, 0.135, 2.675, 1.005, 10.0, 1e-7, 123456789.125, 9.995, 1e22, 1e300,
                           -2.5, std::nan(""), HUGE_VAL,
                           // whole numbers, printed without rounding, up to where that stops
                           -0.0, -7.0, 75.0, 999999999999999.0, -999999999999999.0, 1e15};
  for (const char* format : {"%.0f", "%.1f", "%.2f", "%.3f", "%.12f", "%.65f", "%g", "%.3e"}) {
    rate.SetFormat(format);
    for (double value : values) {
      char expected[512];
      std::snprintf(expected, sizeof expected, format, value);
      EXPECT_EQ(rate.GetStringFromObject(value), expected) << format << " " << value;
    }
  }
}

// A negative zero is the plain zero: the history and the messages must not read "-0".
TEST_F(NumbersTest, NegativeZeroIsZero) {
  AcmdDoubleParam rate("rate", &command, AcmdValueType::Single(), false, "enable rate", 1.0);
  ASSERT_EQ(Feed(rate, {"-0"}), AcmdEnum::eSuccess);
  EXPECT_FALSE(std::signbit(rate.GetValue()));
  EXPECT_EQ(rate.GetValueString(), "0.00");
}

// An empty text given to a required option is refused as what it is, not reported missing.
TEST_F(NumbersTest, EmptyValueOfARequiredOptionIsRefused) {
  AcmdDoubleParam rate("rate", &command, AcmdValueType::Single(), true, "enable rate", 1.0);
  EXPECT_EQ(rate.SetArgString(""), AcmdEnum::eFailure);
  EXPECT_THAT(TakeErrors(),
              ElementsAre("Invalid value \"\" for option -rate (enable rate): expected a non-empty value."));
}

TEST_F(NumbersTest, WordsAreRefusedWithTheExpectedKindOfValue) {
  struct Case {
    AcmdParam* param;
    const char* text;
    const char* message;
  };
  AcmdDoubleParam rate("rate", &command, AcmdValueType::Single(), false, "enable rate", 1.0);
  AcmdConstraintIntParam count("count", &command, AcmdValueType::Single(), false, "");
  const Case cases[] = {
      {&rate, "fast", "Invalid value \"fast\" for option -rate (enable rate): expected decimal value."},
      {&rate, "inf", "Invalid value \"inf\" for option -rate (enable rate): expected decimal value."},
      {&count, "2.5", "Invalid value \"2.5\" for option -count: expected integer value."},
      // Clipping to the int range would silently change what was typed.
      {&count, "99999999999", "Invalid value \"99999999999\" for option -count: expected integer value."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Feed(*c.param, {c.text}), AcmdEnum::eFailure);
    EXPECT_FALSE(c.param->isSetAndValid());
    EXPECT_THAT(TakeErrors(), ElementsAre(c.message));
  }
  EXPECT_DOUBLE_EQ(rate.GetValue(), 1.0);  // the default, no value held
}

TEST_F(NumbersTest, PositiveIntegerRefusesNegativesAndAcceptsZero) {
  AcmdPositiveIntParam depth("depth", &command, AcmdValueType::Single(), false, "search depth");
  EXPECT_EQ(depth.GetExpectedValueText(), "a positive integer");
  EXPECT_EQ(depth.GetDumpValueStr(), "integer value");

  EXPECT_EQ(Feed(depth, {"-3"}), AcmdEnum::eFailure);
  // The zero bound comes as the phrase with "value" for the bound: no number is shown.
  EXPECT_THAT(TakeErrors(), ElementsAre("Invalid value \"-3\" for option -depth (search depth): the value must be "
                                        "a positive integer."));

  ASSERT_EQ(Feed(depth, {"0"}), AcmdEnum::eSuccess);
  EXPECT_EQ(depth.GetValue(), 0);
  EXPECT_TRUE(depth.isSetAndValid());
  EXPECT_THAT(TakeErrors(), IsEmpty());
}

TEST_F(NumbersTest, TwoBoundsReadAsOnePhraseAndTheBrokenOneIsNamed) {
  AcmdConstraintIntParam level("level", &command, AcmdValueType::Single(), false, "level");
  level.AddConstraint(AcmdConstraint<int>(1, true, true));
  level.AddConstraint(AcmdConstraint<int>(10, false, true));
  EXPECT_EQ(level.GetExpectedValueText(), "an integer greater than or equal to 1 and lower than or equal to 10");

  struct Case {
    const char* text;
    const char* mustBe;  // empty: accepted
  };
  const Case cases[] = {
      {"11", "lower than or equal to 10"}, {"0", "greater than or equal to 1"}, {"1", ""}, {"10", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    bool accepted = Feed(level, {c.text}) == AcmdEnum::eSuccess;
    EXPECT_EQ(accepted, *c.mustBe == '\0');
    if (accepted) {
      EXPECT_THAT(TakeErrors(), IsEmpty());
    } else {
      EXPECT_THAT(TakeErrors(), ElementsAre("Invalid value \"" + std::string(c.text) +
                                            "\" for option -level: the value must be " + c.mustBe + "."));
    }
  }

  // With a unit, the bound is shown in it.
  level.SetUnit("%");
  EXPECT_EQ(Feed(level, {"12"}), AcmdEnum::eFailure);
  EXPECT_THAT(TakeErrors(), ElementsAre(HasSubstr("must be lower than or equal to 10 %.")));
}

TEST_F(NumbersTest, AddConstraintPutsTheStrictestBoundOfEachDirectionFirst) {
  AcmdConstraintIntParam n("n", &command, AcmdValueType::Single(), false, "");
  n.AddConstraint(AcmdConstraint<int>(0, true, true));
  n.AddConstraint(AcmdConstraint<int>(5, true, false));
  n.AddConstraint(AcmdConstraint<int>(5, true, true));
  n.AddConstraint(AcmdConstraint<int>(100, false, true));
  n.AddConstraint(AcmdConstraint<int>(50, false, false));

  std::vector<std::string> order;
  for (const AcmdConstraint<int>& c : n.GetConstraints())
    order.push_back((c.IsGreater() ? ">" : "<") + std::string(c.IsOrEqual() ? "=" : "") +
                    std::to_string(c.GetBound()));
  EXPECT_THAT(order, ElementsAre(">5", ">=5", ">=0", "<50", "<=100"));
  // Copies keep the order, whether the bounds fit in place or not.
  AcmdConstraintList<int> many = n.GetConstraints();
  ASSERT_EQ(many.size(), 5u);
  EXPECT_EQ(many[4].GetBound(), 100);
  AcmdConstraintIntParam two("two", &command, AcmdValueType::Single(), false, "");
  two.AddConstraint(AcmdConstraint<int>(0, true, true));
  two.AddConstraint(AcmdConstraint<int>(3, true, false));
  AcmdConstraintList<int> few;
  few = two.GetConstraints();
  few = many;
  few = two.GetConstraints();
  ASSERT_EQ(few.size(), 2u);
  EXPECT_EQ(few[0].GetBound(), 3);
  EXPECT_EQ(few[1].GetBound(), 0);

  // The strictest bound is the one reported.
  EXPECT_EQ(Feed(n, {"5"}), AcmdEnum::eFailure);
  EXPECT_THAT(TakeErrors(), ElementsAre(HasSubstr("the value must be greater than 5.")));
  EXPECT_EQ(Feed(n, {"50"}), AcmdEnum::eFailure);
  EXPECT_THAT(TakeErrors(), ElementsAre(HasSubstr("the value must be lower than 50.")));
}

TEST_F(NumbersTest, DecimalBounds) {
  AcmdPositiveDoubleParam temp("temp", &command, AcmdValueType::Single(), false, "temperature");
  temp.AddConstraint(AcmdConstraint<double>(100.0, false, true));
  EXPECT_EQ(temp.GetExpectedValueText(), "a positive decimal and lower than or equal to 100");

  EXPECT_EQ(Feed(temp, {"-0.5"}), AcmdEnum::eFailure);
  EXPECT_THAT(TakeErrors(), ElementsAre(HasSubstr("the value must be a positive decimal.")));
  EXPECT_EQ(Feed(temp, {"100.5"}), AcmdEnum::eFailure);
  EXPECT_THAT(TakeErrors(), ElementsAre(HasSubstr("the value must be lower than or equal to 100.")));
  EXPECT_EQ(Feed(temp, {"0"}), AcmdEnum::eSuccess);

  AcmdConstraintDoubleParam ratio("ratio", &command, AcmdValueType::Single(), false, "ratio");
  ratio.AddConstraint(AcmdConstraint<double>(0.5, true, false));
  EXPECT_EQ(ratio.GetExpectedValueText(), "a decimal");
  EXPECT_EQ(Feed(ratio, {"0.5"}), AcmdEnum::eFailure);
  EXPECT_THAT(TakeErrors(), ElementsAre(HasSubstr("the value must be greater than 0.5.")));

  EXPECT_EQ(ratio.GetBoundString(0.1), "0.1");
  EXPECT_EQ(ratio.GetBoundString(100.0), "100");
  EXPECT_EQ(AcmdConstraintParam<int>().GetBoundString(0), "zero");
  EXPECT_EQ(AcmdConstraintParam<int>().GetBoundString(-7), "-7");
}

TEST_F(NumbersTest, ValuesSetInCodeAreCheckedAgainstTheBounds) {
  AcmdPositiveIntParam depth("depth", &command, AcmdValueType::Single(), true, "");
  depth.SetValue(-2);
  EXPECT_THAT(depth.GetArgStringsConst(), ElementsAre("-2"));
  EXPECT_FALSE(depth.isSetAndValid());
  EXPECT_THAT(TakeErrors(), ElementsAre("Invalid value \"-2\" for option -depth: the value must be a positive integer."));

  depth.SetValue(4);
  EXPECT_TRUE(depth.isSetAndValid());
  // A value set in code wins over texts: conversion leaves it alone.
  depth.SetArgString("9");
  AcmdEnum::Result result = AcmdEnum::eSuccess;
  depth.initAndValidateObject(result);
  EXPECT_EQ(depth.GetValue(), 4);
}

TEST_F(NumbersTest, ListItemsConvertOneByOneAndBadOnesAreAllReported) {
  AcmdConstraintIntParam ids("ids", &command, AcmdValueType::List(), false, "");
  EXPECT_EQ(Feed(ids, {"1 x 03 y"}), AcmdEnum::eFailure);
  EXPECT_THAT(ids.GetValues(), ElementsAre(1, 3));
  EXPECT_THAT(ids.GetArgStringsConst(), ElementsAre("1", "x", "3", "y"));
  EXPECT_EQ(TakeErrors().size(), 2u);
  // A list option answers its default: the items are in the value list.
  EXPECT_EQ(ids.GetValue(), 0);
  ids.SetValue(8);
  EXPECT_THAT(ids.GetValues(), ElementsAre(1, 3));
}

}  // namespace
