/*
 * Drives the reference engine through its domain, preference and pin-activity interfaces and
 * checks the effect by reading values back. Changes go in through calls such as CreateDomain,
 * AddPinToDomain and SetDomainActivity, and results come out through GetPinFrequency and
 * GetDomainActivity, mostly wrapped in small helpers. The readings depend on state kept in the
 * engine: the frequency unit, the operating mode, the toggle-rate preference and the chosen
 * subset. A test must therefore set these before the call they influence, and set them back before
 * it compares with values given earlier. Refused calls are expected to return E_FAIL, or E_POINTER
 * for a null argument, and to leave earlier values in place.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "engine_support.h"

namespace {

using enginetest::EngineTest;
using enginetest::Take;
using Strings = std::vector<std::string>;

class DomainsTest : public EngineTest {
 protected:
  // The answers of one GetPinFrequency call. The frequency starts at -1, which the tests expect
  // nowhere, so an output left unwritten cannot pass for a real value.
  struct PinFrequency {
    std::string domain, subset, source;
    double frequency = -1;
  };
  // The three texts are allocated by the engine, and Take copies and frees them. The check on the
  // result is not fatal: after a refusal that writes nothing, the caller gets empty texts and -1,
  // and the pin name in the message tells which lookup failed.
  PinFrequency Frequency(const char* pin) {
    char* texts[3] = {nullptr, nullptr, nullptr};
    PinFrequency out;
    EXPECT_EQ(activity->GetPinFrequency(pin, &texts[0], &texts[1], &texts[2], &out.frequency), S_OK) << pin;
    out.domain = Take(texts[0]);
    out.subset = Take(texts[1]);
    out.source = Take(texts[2]);
    return out;
  }
  int Rated(const char* pin) {
    // The preset 7 is neither 0 nor 1, so a call that reports S_OK without writing the flag is
    // caught by the comparison in the test.
    int flag = 7;
    EXPECT_EQ(activity->IsPinRated(pin, &flag), S_OK) << pin;
    return flag;
  }
  int Annotated(const char* pin) {
    int flag = 7;
    EXPECT_EQ(activity->IsPinAnnotated(pin, &flag), S_OK) << pin;
    return flag;
  }
};

TEST_F(DomainsTest, EnumeratesTheSampleDomainsByKind) {
  // The arguments switch clock and set domains on. Clock domains come first in a mixed walk,
  // whatever the order of creation between the kinds.
  EXPECT_EQ(DomainNames(1, 1), (Strings{"clk_main", "clk_io", "IOsEnableSet", "MemoriesEnableSet"}));
  EXPECT_EQ(DomainNames(1, 0), (Strings{"clk_main", "clk_io"}));
  EXPECT_EQ(DomainNames(0, 1), (Strings{"IOsEnableSet", "MemoriesEnableSet"}));
  // With both kinds switched off the walk is refused at its start, not delivered empty. The next
  // call asks for both kinds and still fails, because of its third argument.
  EXPECT_EQ(domains->BeginDomains(0, 0, 0, 0), E_FAIL);
  EXPECT_EQ(domains->BeginDomains(1, 1, 1, 0), E_FAIL);

  // The walk is a snapshot: a domain created meanwhile is not delivered.
  ASSERT_EQ(domains->BeginDomains(1, 0, 0, 0), S_OK);
  ASSERT_EQ(domains->CreateDomain("clk_new", pemClockDomainType), S_OK);
  char* name = nullptr;
  // Starts as the other kind, so the comparison below proves that NextDomain wrote it.
  tagPowerDomainType type = pemSetDomainType;
  ASSERT_EQ(domains->NextDomain(&name, &type), S_OK);
  EXPECT_EQ(Take(name), "clk_main");
  EXPECT_EQ(type, pemClockDomainType);
  ASSERT_EQ(domains->NextDomain(&name, &type), S_OK);
  // Frees the second name, which belongs to the caller like the first. The walk began with two
  // clock domains, so the third step has to report the end.
  Take(name);
  EXPECT_EQ(domains->NextDomain(&name, &type), E_FAIL);
}

TEST_F(DomainsTest, CreateAndDeleteRefuseWhatTheyCannotDo) {
  struct Case {
    const char* name;
    tagPowerDomainType type;
    HRESULT create;
  };
  // The rows run in order on one engine, so a name accepted by an earlier row is taken for the
  // later ones. The last row casts a number that is no domain kind.
  const Case cases[] = {
      {"clk_dsp", pemClockDomainType, S_OK},
      {"UserSet", pemSetDomainType, S_OK},
      {"clk_main", pemClockDomainType, E_FAIL},  // exists
      {"clk_main", pemSetDomainType, E_FAIL},    // one name space for both kinds
      {"", pemSetDomainType, E_FAIL},
      {"odd", static_cast<tagPowerDomainType>(3), E_FAIL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(domains->CreateDomain(c.name, c.type), c.create);
  }
  EXPECT_EQ(domains->CreateDomain(nullptr, pemSetDomainType), E_POINTER);
  // New domains go to the end of their own kind: clk_dsp stands after clk_io but before the sets.
  // The refused rows have left no trace.
  EXPECT_EQ(DomainNames(1, 1), (Strings{"clk_main", "clk_io", "clk_dsp", "IOsEnableSet", "MemoriesEnableSet", "UserSet"}));

  // Name and kind must both fit. These two refusals come first, while clk_main still exists, so it
  // is the kind that fails here.
  EXPECT_EQ(domains->DeleteDomain("clk_main", pemSetDomainType), E_FAIL);  // wrong kind
  EXPECT_EQ(domains->DeleteDomain("nowhere", pemClockDomainType), E_FAIL);
  ASSERT_EQ(domains->DeleteDomain("clk_main", pemClockDomainType), S_OK);
  EXPECT_EQ(DomainNames(1, 0), (Strings{"clk_io", "clk_dsp"}));
}

TEST_F(DomainsTest, PinsMoveBetweenDomainsAndSubsets) {
  // The subset chosen by the option decides where a clock-domain pin goes and whence it is removed.
  ASSERT_EQ(root->SetOption("setSubsetType", "pemDataPinsType"), S_OK);
  // The option set above stays in force for the calls that follow, until it is set again.
  // AddPinToDomain has no subset argument of its own.
  ASSERT_EQ(domains->AddPinToDomain("clk_io", pemClockDomainType, "u_core/state[0]"), S_OK);
  PinFrequency moved = Frequency("u_core/state[0]");
  EXPECT_EQ(moved.domain, "clk_io");
  EXPECT_EQ(moved.subset, "data");

  ASSERT_EQ(root->SetOption("setSubsetType", "pemClockPinsType"), S_OK);
  // Domain and pin are right, but the option now selects the clock subset while the pin sits among
  // the data pins.
  EXPECT_EQ(domains->RemovePinFromDomain("clk_io", pemClockDomainType, "u_core/state[0]"), E_FAIL);  // a data pin
  // Adding a pin to the domain it is already in moves it to the selected subset, with no removal
  // needed first. The removal below then succeeds because option and subset agree.
  ASSERT_EQ(domains->AddPinToDomain("clk_io", pemClockDomainType, "u_core/state[0]"), S_OK);
  EXPECT_EQ(Frequency("u_core/state[0]").subset, "clock");
  ASSERT_EQ(domains->RemovePinFromDomain("clk_io", pemClockDomainType, "u_core/state[0]"), S_OK);
  // A pin without a domain is still a known pin: the query succeeds and names "none" as its
  // source.
  EXPECT_EQ(Frequency("u_core/state[0]").source, "none");

  struct Refusal {
    const char* domain;
    tagPowerDomainType type;
    const char* pin;
  };
  // Every row spoils one thing: an unknown pin, an unknown domain, a clock domain addressed as a
  // set, and a pin name in capitals. Pin names are case-sensitive, so "U_IO/TX" does not find
  // u_io/tx.
  for (const Refusal& r : {Refusal{"clk_io", pemClockDomainType, "no/such/pin"},
                           Refusal{"no_domain", pemClockDomainType, "clk_main"},
                           Refusal{"clk_io", pemSetDomainType, "clk_main"},
                           Refusal{"clk_io", pemClockDomainType, "U_IO/TX"}}) {
    SCOPED_TRACE(r.pin);
    EXPECT_EQ(domains->AddPinToDomain(r.domain, r.type, r.pin), E_FAIL);
    EXPECT_EQ(domains->RemovePinFromDomain(r.domain, r.type, r.pin), E_FAIL);
  }
  EXPECT_EQ(domains->RemovePinFromDomain("MemoriesEnableSet", pemSetDomainType, "u_io/tx"), E_FAIL);  // not a member
  EXPECT_EQ(domains->AddPinToDomain("clk_io", pemClockDomainType, nullptr), E_POINTER);

  // The value must be spelled exactly. Lower case is refused, and so is "data", although
  // GetPinFrequency reports the subset under that word.
  for (const char* value : {"pemclockpinstype", "", "data"}) EXPECT_EQ(root->SetOption("setSubsetType", value), E_FAIL);
  EXPECT_EQ(root->SetOption("setSubset", "pemClockPinsType"), E_FAIL);
  EXPECT_EQ(root->SetOption(nullptr, "pemClockPinsType"), E_POINTER);
}

TEST_F(DomainsTest, DeletingADomainKeepsItsPinsAndRenumbersTheOthers) {
  // The rate has to be given while IOsEnableSet still exists, since a pin outside an enable set
  // cannot take one. The last check of this test repeats the call after the deletion and is
  // refused.
  ASSERT_EQ(activity->SetPinActivity(pemActivityEnableRate, "u_io/gpio[1]", 30, 0), S_OK);
  // Deletes the first domain of each kind, so the ones behind it move up. A pin that refers to its
  // domain by position would now point to the wrong one unless the engine adjusts it.
  ASSERT_EQ(domains->DeleteDomain("clk_main", pemClockDomainType), S_OK);
  ASSERT_EQ(domains->DeleteDomain("IOsEnableSet", pemSetDomainType), S_OK);

  // This pin belonged to clk_main. It outlives the domain and is left without a source of
  // frequency.
  EXPECT_EQ(Frequency("u_core/acc_reg[3]").source, "none");
  // Domains after the deleted one keep their pins and values.
  PinFrequency io = Frequency("u_io/rx");
  EXPECT_EQ(io.domain, "clk_io");
  EXPECT_DOUBLE_EQ(io.frequency, 10);
  EXPECT_EQ(Frequency("u_mem/ram0/WEN").domain, "MemoriesEnableSet");
  // A pin's own enable rate went with its enable set.
  EXPECT_EQ(Rated("u_io/gpio[1]"), 0);
  EXPECT_EQ(activity->SetPinActivity(pemActivityEnableRate, "u_io/gpio[1]", 30, 0), E_FAIL);
}

TEST_F(DomainsTest, DomainActivityFollowsTheFrequencyUnitAndTheMode) {
  EXPECT_DOUBLE_EQ(DomainValue(pemActivityFrequency, "clk_main", pemClockDomainType, pemClockPinsType), 100);
  ASSERT_EQ(prefs->SetListPreference(pemListFrequencyUnit, "kHz"), S_OK);
  // The number is read in the unit set at the time of the call: 2500 kHz is 2.5 MHz, which reads
  // as 0.0025 once the unit is GHz.
  ASSERT_EQ(activity->SetDomainActivity(pemActivityFrequency, "clk_io", pemClockDomainType, pemDataPinsType, 2500, 1),
            S_OK);
  ASSERT_EQ(prefs->SetListPreference(pemListFrequencyUnit, "GHz"), S_OK);
  EXPECT_DOUBLE_EQ(DomainValue(pemActivityFrequency, "clk_io", pemClockDomainType, pemDataPinsType), 0.0025);
  // Values stored before the unit changed are converted too: 100 MHz reads as 0.1 GHz.
  EXPECT_DOUBLE_EQ(DomainValue(pemActivityFrequency, "clk_main", pemClockDomainType, pemClockPinsType), 0.1);

  // A set domain has one frequency: written through the data subset, read through either.
  ASSERT_EQ(prefs->SetListPreference(pemListFrequencyUnit, "MHz"), S_OK);
  ASSERT_EQ(activity->SetDomainActivity(pemActivityFrequency, "IOsEnableSet", pemSetDomainType, pemDataPinsType, 5, 1),
            S_OK);
  EXPECT_DOUBLE_EQ(DomainValue(pemActivityFrequency, "IOsEnableSet", pemSetDomainType, pemClockPinsType), 5);

  // Each mode keeps its own values.
  ASSERT_EQ(prefs->SetListPreference(pemListOperatingMode, "Standby"), S_OK);
  // Standby has its own value, 0, although Active holds 2.5 MHz for the same subset.
  EXPECT_DOUBLE_EQ(DomainValue(pemActivityFrequency, "clk_io", pemClockDomainType, pemDataPinsType), 0);
  // Written while Standby is current. Active must still show its own 100 afterwards, not this 10.
  ASSERT_EQ(activity->SetDomainActivity(pemActivityEnableRate, "MemoriesEnableSet", pemSetDomainType, pemDataPinsType,
                                        10, 1),
            S_OK);
  ASSERT_EQ(prefs->SetListPreference(pemListOperatingMode, "Active"), S_OK);
  EXPECT_DOUBLE_EQ(DomainValue(pemActivityEnableRate, "MemoriesEnableSet", pemSetDomainType, pemDataPinsType), 100);
  EXPECT_DOUBLE_EQ(DomainValue(pemActivityFrequency, "clk_io", pemClockDomainType, pemDataPinsType), 2.5);
}

TEST_F(DomainsTest, ToggleRatesAreReadAsFrequenciesAndBack) {
  // 40 % of the 100 MHz clock.
  ASSERT_EQ(activity->SetDomainActivity(pemActivityToggleRate, "clk_main", pemClockDomainType, pemDataPinsType, 40, 1),
            S_OK);
  EXPECT_DOUBLE_EQ(DomainValue(pemActivityFrequency, "clk_main", pemClockDomainType, pemDataPinsType), 40);
  // A pin in the data subset without a value of its own follows its domain, so it shows the
  // converted toggle rate as well.
  EXPECT_DOUBLE_EQ(Frequency("u_core/acc_reg[0]").frequency, 40);
  // With the toggle-rate preference on, a data frequency of a clock domain is a percentage.
  ASSERT_EQ(prefs->SetBoolPreference(pemBoolToggleRate, 1), S_OK);
  // Still 40, because 40 MHz of a 100 MHz clock is 40 percent. This line alone could not tell the
  // two readings apart; clk_io below can.
  EXPECT_DOUBLE_EQ(DomainValue(pemActivityFrequency, "clk_main", pemClockDomainType, pemDataPinsType), 40);
  EXPECT_DOUBLE_EQ(DomainValue(pemActivityFrequency, "clk_io", pemClockDomainType, pemDataPinsType), 20);  // 10 of 50 MHz
  // The write is a percentage too while the preference is on: 50 percent of 50 MHz is stored as 25
  // MHz, which shows once the preference is off again.
  ASSERT_EQ(activity->SetDomainActivity(pemActivityFrequency, "clk_io", pemClockDomainType, pemDataPinsType, 50, 1), S_OK);
  ASSERT_EQ(prefs->SetBoolPreference(pemBoolToggleRate, 0), S_OK);
  EXPECT_DOUBLE_EQ(DomainValue(pemActivityFrequency, "clk_io", pemClockDomainType, pemDataPinsType), 25);

  struct Refusal {
    tagPowerActivityType kind;
    const char* domain;
    tagPowerDomainType type;
    tagPowerSubsetType subset;
    double value;
  };
  // Comparisons with NaN are false, so a plain test for a value below zero would let it through.
  // It needs its own row.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The rows break one rule each: a toggle rate above 100, on clock pins or on a set domain; an
  // enable rate on a clock domain or above 100; a negative or NaN frequency; a clock domain
  // addressed as a set; a number that is no subset.
  for (const Refusal& r : {
           Refusal{pemActivityToggleRate, "clk_main", pemClockDomainType, pemDataPinsType, 100.5},
           Refusal{pemActivityToggleRate, "clk_main", pemClockDomainType, pemClockPinsType, 10},
           Refusal{pemActivityToggleRate, "IOsEnableSet", pemSetDomainType, pemDataPinsType, 10},
           Refusal{pemActivityEnableRate, "clk_main", pemClockDomainType, pemDataPinsType, 10},
           Refusal{pemActivityEnableRate, "IOsEnableSet", pemSetDomainType, pemDataPinsType, 101},
           Refusal{pemActivityFrequency, "clk_main", pemClockDomainType, pemClockPinsType, -1},
           Refusal{pemActivityFrequency, "clk_main", pemClockDomainType, pemClockPinsType, nan},
           Refusal{pemActivityFrequency, "clk_main", pemSetDomainType, pemClockPinsType, 1},
           Refusal{pemActivityFrequency, "clk_main", pemClockDomainType, static_cast<tagPowerSubsetType>(2), 1},
       }) {
    SCOPED_TRACE(r.domain);
    EXPECT_EQ(activity->SetDomainActivity(r.kind, r.domain, r.type, r.subset, r.value, 1), E_FAIL);
  }
  double value = -3;
  EXPECT_EQ(activity->GetDomainActivity(pemActivityEnableRate, "clk_main", pemClockDomainType, pemDataPinsType, &value),
            E_FAIL);
  // A refused read leaves the caller's variable alone. The line after shows that the refused
  // writes did not touch the clock frequency either.
  EXPECT_EQ(value, -3);
  EXPECT_DOUBLE_EQ(DomainValue(pemActivityFrequency, "clk_main", pemClockDomainType, pemClockPinsType), 100);
}

TEST_F(DomainsTest, PinAnnotationsAndEnableRates) {
  PinFrequency data = Frequency("u_core/acc_reg[2]");
  EXPECT_EQ(data.domain, "clk_main");
  EXPECT_EQ(data.subset, "data");
  EXPECT_EQ(data.source, "domain");
  EXPECT_DOUBLE_EQ(data.frequency, 25);
  // A clock pin can bear the same name as its domain. Here the name is looked up as a pin, which
  // sits in the clock subset and so shows the 50 MHz of the clock.
  EXPECT_EQ(Frequency("clk_io").subset, "clock");
  EXPECT_DOUBLE_EQ(Frequency("clk_io").frequency, 50);

  ASSERT_EQ(prefs->SetListPreference(pemListFrequencyUnit, "kHz"), S_OK);
  // Given in kHz and read in MHz: 300 kHz is 0.3 MHz.
  ASSERT_EQ(activity->AnnotatePinFrequency("u_core/acc_reg[2]", 300, 0), S_OK);
  ASSERT_EQ(prefs->SetListPreference(pemListFrequencyUnit, "MHz"), S_OK);
  PinFrequency annotated = Frequency("u_core/acc_reg[2]");
  EXPECT_EQ(annotated.source, "annotation");
  EXPECT_DOUBLE_EQ(annotated.frequency, 0.3);
  EXPECT_EQ(Annotated("u_core/acc_reg[2]"), 1);
  // An annotation belongs to a single bit; its neighbour in the same register keeps the domain's
  // value.
  EXPECT_EQ(Annotated("u_core/acc_reg[3]"), 0);

  ASSERT_EQ(activity->SetPinActivity(pemActivityEnableRate, "u_io/gpio[0]", 12.5, 0), S_OK);
  EXPECT_EQ(Rated("u_io/gpio[0]"), 1);
  // Just above the upper limit of 100, on a pin that does take enable rates, so the value is what
  // is refused.
  EXPECT_EQ(activity->SetPinActivity(pemActivityEnableRate, "u_io/gpio[0]", 100.01, 0), E_FAIL);
  EXPECT_EQ(activity->SetPinActivity(pemActivityEnableRate, "clk_main", 50, 0), E_FAIL);  // in no enable set

  // Pin values belong to the mode they were given in.
  ASSERT_EQ(prefs->SetListPreference(pemListOperatingMode, "Standby"), S_OK);
  EXPECT_EQ(Annotated("u_core/acc_reg[2]"), 0);
  EXPECT_EQ(Rated("u_io/gpio[0]"), 0);
  // The two values were given in Active. The resets below need that mode, because Standby has
  // nothing to reset for these pins.
  ASSERT_EQ(prefs->SetListPreference(pemListOperatingMode, "Active"), S_OK);

  ASSERT_EQ(activity->ResetPinActivity(pemActivityFrequency, "u_core/acc_reg[2]"), S_OK);
  ASSERT_EQ(activity->ResetPinActivity(pemActivityEnableRate, "u_io/gpio[0]"), S_OK);
  // Without the annotation the pin falls back to the value of its domain.
  EXPECT_EQ(Frequency("u_core/acc_reg[2]").source, "domain");
  EXPECT_EQ(Rated("u_io/gpio[0]"), 0);
  EXPECT_EQ(activity->ResetPinActivity(pemActivityFrequency, "u_core/acc_reg[2]"), S_OK);  // nothing left to reset

  // Unknown pins are refused everywhere, and the caller's presets stay.
  int flag = 7;
  char* texts[3] = {nullptr, nullptr, nullptr};
  double frequency = -7;
  EXPECT_EQ(activity->GetPinFrequency("ghost", &texts[0], &texts[1], &texts[2], &frequency), E_FAIL);
  EXPECT_EQ(frequency, -7);
  EXPECT_EQ(texts[0], nullptr);
  EXPECT_EQ(activity->IsPinAnnotated("ghost", &flag), E_FAIL);
  EXPECT_EQ(activity->IsPinRated("ghost", &flag), E_FAIL);
  EXPECT_EQ(flag, 7);
  EXPECT_EQ(activity->AnnotatePinFrequency("ghost", 1, 0), E_FAIL);
  EXPECT_EQ(activity->ResetPinActivity(pemActivityFrequency, "ghost"), E_FAIL);
  // The pin is known here, so the negative frequency causes the refusal.
  EXPECT_EQ(activity->AnnotatePinFrequency("clk_main", -1, 0), E_FAIL);
  // One null output among the four is enough for E_POINTER.
  EXPECT_EQ(activity->GetPinFrequency("clk_main", &texts[0], nullptr, &texts[2], &frequency), E_POINTER);
}

}  // namespace
