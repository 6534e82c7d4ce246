/*
 * Checks how numbers with units are parsed, shown, recorded and written to the engine by the
 * parameter classes of the command layer. The engine-backed tests start from a fresh engine whose
 * frequency unit is MHz and whose toggle-rate preference is off, so expectations for input without
 * a unit rest on those defaults. They pass text or values to a parameter or command, then read
 * back the value, the unit, the captured messages or the hook's call counts. The engine's unit is
 * shared state: code that switches it for one write has to put it back, and the later engine tests
 * check that. The two number tests at the end need no engine.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "diag_capture.h"
#include "domains_support.h"
#include "text_writer.h"
#include "watbase/WatbaseUtl.h"
#include "watbase/WatcmdDomains.h"
#include "watbase/watcmdbase.h"
#include "watbase/watunitparams.h"

namespace {

// A minimal concrete command, there to own the parameter in the parse test; the other tests pass
// nullptr as owner.
class OwnerCommand : public WatcmdBase {
 public:
  WatcmdBase* WatClone() override { return new OwnerCommand(); }
  int GetAutoRecordCommandID() override { return 0; }
  AcmdEnum::Result execDo() override { return AcmdEnum::eSuccess; }
};

using UnitsTest = EngineFixture;

// For refused text, value and unit are not compared, so those rows hold 0 and an empty unit as
// fillers.
struct ParseCase {
  const char* text;
  bool accepted;
  double value;
  const char* unit;
};

TEST_F(UnitsTest, ParsesNumberAndUnitWordAsTheEngineWritesIt) {
  // Rows without a unit word expect MHz, so the test stops here if the engine starts with another
  // unit.
  ASSERT_EQ(Unit(), "MHz");
  // Unit words match in any case and come back in the engine's spelling: "2.5 khz" gives kHz.
  // Words after the unit are ignored, as in "  3e3 hz extra". A number too large for a double
  // (1e999) is refused, while one too small (1e-400) is accepted as 0. "0x10" and "5e MHz" are
  // refused although strtod would read a number from the start of both.
  const ParseCase cases[] = {
      {"2.5", true, 2.5, "MHz"},          {"2.5 khz", true, 2.5, "kHz"}, {"2.5MHz", true, 2.5, "MHz"},
      {"  3e3 hz extra", true, 3000, "Hz"}, {"0", true, 0, "MHz"},       {"-0", true, 0, "MHz"},
      {"2.5 furlongs", false, 0, ""},     {"-1", false, 0, ""},          {"abc", false, 0, ""},
      {"", false, 0, ""},                 {"1e999 MHz", false, 0, ""},   {"2.5 %", false, 0, ""},
      {"+2.5 mhz", true, 2.5, "MHz"},     {".5 MHz", true, 0.5, "MHz"},  {"5.", true, 5, "MHz"},
      {"1e-400 Hz", true, 0, "Hz"},       {"0x10", false, 0, ""},        {"5e MHz", false, 0, ""},
      {"0.1", true, 0.1, "MHz"},          {"+-1", false, 0, ""},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    // Owner and parameter are new for each row because a parameter remembers the typed unit, which
    // would otherwise carry over to a row without one.
    OwnerCommand owner;
    WatcmdDoubleWithUnitPreferenceParam param("pin_freq", "pin frequency", &owner, true, pemListFrequencyUnit);
    DiagCapture diag;
    // No row expects 42, so a parse that reports success without writing the value fails the
    // comparison.
    double value = 42;
    ASSERT_EQ(param.GetObjectFromString(c.text, value, true, nullptr), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(value, c.value);
      // -0.0 compares equal to 0, so the sign of the "-0" row needs its own check.
      EXPECT_FALSE(std::signbit(value));
      EXPECT_EQ(param.GetUnit(), c.unit);
      EXPECT_TRUE(diag.messages.empty());
    } else {
      EXPECT_EQ(diag.messages.size(), 1u);
    }
  }
}

TEST_F(UnitsTest, RefusalNamesTheOptionAndListsTheUnitsAsASentence) {
  WatcmdDoubleWithUnitPreferenceParam param("pin_freq", "pin frequency", nullptr, true, pemListFrequencyUnit);
  double value = 0;
  {
    // Each block has its own capture, so its message count covers just the call inside it.
    DiagCapture diag;
    EXPECT_FALSE(param.GetObjectFromString("2.5 furlongs", value, true, nullptr));
    ASSERT_EQ(diag.messages.size(), 1u);
    EXPECT_EQ(diag.messages[0].id, "TYPED_PARAM_INCORRECT_FORMAT");
    EXPECT_EQ(diag.messages[0].text,
              "pin_freq: Parameter format incorrect (expecting a positive decimal value, optionally followed by a "
              "unit (possible values are Hz, kHz, MHz or GHz)).");
  }
  {
    // A dialog gets the short question with the unit the value would be in.
    DiagCapture diag;
    // A non-null window pointer is enough to select the dialog wording; the int is never shown as
    // a window.
    int window = 0;
    EXPECT_FALSE(param.GetObjectFromString("abc", value, true, &window));
    ASSERT_EQ(diag.messages.size(), 1u);
    EXPECT_EQ(diag.messages[0].id, "ENTER_A_FLOAT");
    EXPECT_EQ(diag.messages[0].text, "Please enter a positive decimal value for pin frequency (in MHz).\nExample: 3.25");
  }
  {
    DiagCapture diag;
    // With the third argument false the text is still refused, but no message is raised.
    EXPECT_FALSE(param.GetObjectFromString("-1", value, false, nullptr));
    EXPECT_TRUE(diag.messages.empty());
  }
  EXPECT_EQ(param.GetDumpValueStr(), "decimal value [ unit { Hz | kHz | MHz | GHz } ]");
}

TEST_F(UnitsTest, FormatsWithTheTypedUnitOrTheEngineUnit) {
  WatcmdDoubleWithUnitPreferenceParam param("clock_freq", "clock frequency", nullptr, false, pemListFrequencyUnit);
  EXPECT_EQ(param.GetStringFromObject(2.5), "2.50 MHz");  // nothing typed yet: the engine's unit
  param.SetValueAndUnit(2.5, "kHz");
  EXPECT_EQ(param.GetValueString(), "2.50 kHz");
  // The GUI form leaves out the unit even though kHz is set.
  EXPECT_EQ(param.GetStringFromObjectForGUI(2.5), "2.50");
  param.SetValueAndUnit(7, "");
  EXPECT_EQ(param.GetValueString(), "7.00 MHz");
}

// The record keeps the value's shortest round-trip text in its general form and the unit, so
// that a replay under any engine unit or format hands over the same quantity.
TEST_F(UnitsTest, RecordsTheShortestRoundTripTextAndTheUnit) {
  // Exponent form starts at 1e6 however many digits are needed: 999999 stays plain, 123456789
  // becomes 1.23456789e+08. The sum 0.1 + 0.2 needs 17 digits, since "0.3" would read back as a
  // different double.
  const struct {
    double value;
    const char* unit;
    const char* recorded;
  } cases[] = {
      {10, "MHz", "f=10 MHz"},          {0, "kHz", "f=0 kHz"},
      {-0.0, "Hz", "f=-0 Hz"},          {999999, "Hz", "f=999999 Hz"},
      {1e6, "Hz", "f=1e+06 Hz"},        {123456789, "Hz", "f=1.23456789e+08 Hz"},
      {100000, "kHz", "f=100000 kHz"},  {2.5, "GHz", "f=2.5 GHz"},
      {0.1 + 0.2, "MHz", "f=0.30000000000000004 MHz"},
      {0.0005, "kHz", "f=0.0005 kHz"},  {1e-7, "MHz", "f=1e-07 MHz"},
      {5e-324, "Hz", "f=5e-324 Hz"},    {1e300, "Hz", "f=1e+300 Hz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.recorded);
    WatcmdDoubleWithUnitPreferenceParam param("f", "frequency", nullptr, false, pemListFrequencyUnit);
    param.SetValueAndUnit(c.value, c.unit);
    TextWriter writer;
    param.ExportValue(writer);
    std::vector<std::string> texts;
    // Comparing the whole list also proves that exactly one entry was written, under the
    // parameter's name.
    for (const auto& [name, value] : writer.written) texts.push_back(name + "=" + value);
    EXPECT_EQ(texts, std::vector<std::string>{c.recorded});
  }
}

// The data frequency of the domain command: toggle rates belong to clock domains only.
TEST_F(UnitsTest, ToggleRateIsADataFrequencyOfClockDomainsOnly) {
  struct Case {
    tagPowerDomainType type;
    bool toggleOn;
    const char* text;
    const char* stored;  // null: refused
  };
  // A typed unit wins over the preference, as "50 khz" shows with toggle rates on. Without a unit,
  // the preference counts for clock domains but not for set domains: "50" becomes 50.00 % for the
  // first and 50.00 MHz for the second.
  const Case cases[] = {
      {pemClockDomainType, false, "50 %", "50.00 %"}, {pemClockDomainType, false, "50%", "50.00 %"},
      {pemSetDomainType, false, "50 %", nullptr},     {pemClockDomainType, true, "50", "50.00 %"},
      {pemSetDomainType, true, "50", "50.00 MHz"},    {pemClockDomainType, true, "50 khz", "50.00 kHz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.type == pemClockDomainType ? " clock" : " set") +
                 (c.toggleOn ? " toggle" : ""));
    prefs->SetBoolPreference(pemBoolToggleRate, c.toggleOn ? 1 : 0);
    WatcmdSetDomainFrequency command;
    // The type has to be set before the frequency, because it decides whether "%" is accepted.
    command.SetDomainType(c.type);
    DiagCapture diag;
    ASSERT_EQ(command.SetDataFrequency(c.text), c.stored != nullptr);
    if (c.stored != nullptr) {
      EXPECT_EQ(command.GetDataFrequency(), c.stored);
    } else {
      ASSERT_EQ(diag.messages.size(), 1u);
      // The message lists the frequency units without "%", so it does not offer a set domain what
      // was just refused.
      EXPECT_NE(diag.messages[0].text.find("(possible values are Hz, kHz, MHz or GHz)"), std::string::npos)
          << diag.messages[0].text;
    }
  }
  std::string dataUnit, clockUnit;
  WatcmdSetDomainFrequency command;
  command.GetCurrentEngineUnit(dataUnit, clockUnit);
  EXPECT_EQ(dataUnit, "%");  // the toggle preference is still on from the last case
  EXPECT_EQ(clockUnit, "MHz");
}

TEST_F(UnitsTest, SwitchObjectWritesNothingWhenTheEngineIsAlreadyThere) {
  // Resetting the counts leaves out writes made during set-up. The braces below end the object's
  // life before the counts are read, so its destructor is covered too.
  hook->ResetCallCounts();
  { WatbaseSwitchUnitObject same(false, "MHz", pemListFrequencyUnit); }
  EXPECT_EQ(hook->CallCount("SetBoolPreference"), 0);
  EXPECT_EQ(hook->CallCount("SetListPreference"), 0);
}

TEST_F(UnitsTest, SwitchObjectRestoresWhatItFoundWhateverHappenedInside) {
  {
    WatbaseSwitchUnitObject switched(true, "kHz", pemListFrequencyUnit);
    EXPECT_TRUE(ToggleRateOn());
    EXPECT_EQ(Unit(), "kHz");
    // The destructor must return to the remembered MHz even though the unit is no longer the kHz
    // it set itself.
    prefs->SetListPreference(pemListFrequencyUnit, "GHz");  // a write in between that went wrong
  }
  EXPECT_FALSE(ToggleRateOn());
  EXPECT_EQ(Unit(), "MHz");

  // A unit the engine refuses is tried and forgotten; nothing is left to restore.
  hook->ResetCallCounts();
  { WatbaseSwitchUnitObject refused(false, "furlongs", pemListFrequencyUnit); }
  // The single call is the refused attempt; a destructor that restored anyway would make it two.
  EXPECT_EQ(hook->CallCount("SetListPreference"), 1);
  EXPECT_EQ(Unit(), "MHz");
}

TEST_F(UnitsTest, GuiParameterTakesUnusedAndWritesInTheTypedUnit) {
  // Written before the parameter is built, because the parameter takes its value, flag and unit
  // from the engine with no separate load call.
  prefs->SetDoublePreference(pemDoubleMinFrequency, 5, 3);  // 5 MHz, flag 3
  WatDoubleWithUnitPreferenceGUIParam param(pemDoubleMinFrequency, pemListFrequencyUnit, "min_frequency",
                                            "pin frequency threshold", nullptr, false);
  EXPECT_EQ(param.GetValue(), 5);
  EXPECT_EQ(param.GetEngineFlag(), 3);
  EXPECT_EQ(param.GetUnit(), "MHz");

  double value = 0;
  // "Unused" is matched with its exact case and yields the current value, here 5.
  EXPECT_TRUE(param.GetObjectFromString("Unused", value, true, nullptr));
  EXPECT_EQ(value, 5);
  {
    DiagCapture diag;
    EXPECT_FALSE(param.GetObjectFromString("unused", value, true, nullptr));
    EXPECT_EQ(diag.messages.size(), 1u);
  }

  ASSERT_TRUE(param.Save());
  // Parsing returns the number and remembers kHz in the parameter, but the number itself is stored
  // by SetValue; SetToEngine needs both.
  ASSERT_TRUE(param.GetObjectFromString("100 kHz", value, true, nullptr));
  param.SetValue(value);
  hook->ResetCallCounts();
  ASSERT_TRUE(param.SetToEngine());
  EXPECT_EQ(hook->CallCount("SetListPreference"), 2);  // to kHz and back
  EXPECT_EQ(Unit(), "MHz");
  double engineValue = 0;
  int flag = 0;
  prefs->GetDoublePreference(pemDoubleMinFrequency, &engineValue, &flag);
  // The engine took 100 while its unit was kHz, so reading it back under MHz gives 0.1.
  EXPECT_DOUBLE_EQ(engineValue, 0.1);
  EXPECT_EQ(flag, 3);

  ASSERT_TRUE(param.Restore());
  prefs->GetDoublePreference(pemDoubleMinFrequency, &engineValue, &flag);
  EXPECT_DOUBLE_EQ(engineValue, 5);

  // A refused write reports false and still puts the unit back.
  hook->InjectResult("SetDoublePreference", E_FAIL);
  EXPECT_FALSE(param.SetToEngine());
  EXPECT_EQ(Unit(), "MHz");
}

// The first dropped digit alone decides, and 5 rounds towards zero: 7.5 gives 7, and 1.2549 to one
// decimal gives 1.2 because the 49 after the 5 is not looked at. Negative values mirror positive
// ones.
TEST(Numbers, RoundOnTheFirstDroppedDigitAboveFive) {
  const struct {
    double value;
    int decimals;
    double expected;
  } cases[] = {
      {2.35, 1, 2.3}, {2.36, 1, 2.4},   {7.6, 0, 8},     {7.5, 0, 7},       {1.5, 6, 1.5},
      {1.2549, 1, 1.2}, {0.996, 2, 1.0}, {-2.36, 1, -2.4}, {-2.35, 1, -2.3}, {123.456789, 8, 123.456789},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " to " + std::to_string(c.decimals));
    EXPECT_NEAR(WatbaseRoundDouble(c.value, c.decimals), c.expected, 1e-12);
  }
}

TEST(Numbers, ConvertDoubleDropsTrailingZerosAndThePoint) {
  // Zeros before the point must survive, so 100 stays "100". A value too small for the decimals
  // kept becomes a plain "0".
  const struct {
    double value;
    const char* text;
  } cases[] = {{1.5, "1.5"}, {100, "100"}, {0, "0"}, {-2.25, "-2.25"}, {0.0000004, "0"}, {10.01, "10.01"}};
  for (const auto& c : cases) EXPECT_EQ(WatbaseConvertDouble(c.value), c.text) << c.value;
}

}  // namespace
