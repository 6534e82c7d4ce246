#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine_support.h"
#include "refdesign.h"
#include "refdocuments.h"
#include "refjson.h"

namespace {

using enginetest::EngineTest;
using enginetest::Take;

std::string TempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("engine_designfile_" + std::to_string(::getpid()) + "_" + name))
      .string();
}

std::string WriteFile(const std::string& name, const std::string& text) {
  std::string path = TempPath(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// A small valid design; `extra` goes on line 5.
std::string Minimal(const std::string& extra) {
  return "{\"format\": \"voltaris-design\", \"version\": 1,\n"
         " \"pins\": [\"a\", \"b\", \"c\"],\n"
         " \"modes\": [{\"name\": \"Run\"}, {\"name\": \"Off\", \"state\": \"static\"}],\n"
         " \"rails\": [{\"name\": \"VCC\", \"best\": 1.1, \"typical\": 1.2, \"worst\": 1.3, \"min\": 1, \"max\": 1.5}]" +
         std::string(extra.empty() ? "" : ",\n ") + extra + "\n}\n";
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  return text.replace(text.find(from), from.size(), to);
}

class DesignFileTest : public EngineTest {
 protected:
  void TearDown() override {
    for (const std::string& path : written_) std::remove(path.c_str());
    EngineTest::TearDown();
  }
  std::string File(const std::string& name, const std::string& text) {
    written_.push_back(WriteFile(name, text));
    return written_.back();
  }
  std::vector<std::string> written_;
};

TEST(SampleDesignFile, EqualsTheEmbeddedSample) {
  refengine::Design fromFile;
  std::string error;
  ASSERT_TRUE(refengine::LoadDesignFile(WAT_SOURCE_DIR "/share/voltaris/sample_design.json", fromFile, error)) << error;
  const refengine::Design embedded = refengine::SampleDesign();
  EXPECT_EQ(refengine::WriteDesignDocument(fromFile), refengine::WriteDesignDocument(embedded));
  EXPECT_EQ(refengine::WritePreferenceDocument(fromFile.preferences),
            refengine::WritePreferenceDocument(embedded.preferences));
}

TEST_F(DesignFileTest, AUserDesignBecomesTheEnginesOwnDesign) {
  const std::string path = File("user.json", R"({
  "format": "voltaris-design", "version": 1, "name": "dsp",
  "instances": [{"name": "u_mac", "power_model": {"kind": "dsp", "coefficients": [1, 2, {"x": null}]}}],
  "pins": ["ck", {"name": "u_mac/acc[0]", "power_model": {}}, "u_mac/acc[1]", "io0", "spare"],
  "modes": [
    {"name": "Run", "description": "full speed"},
    {"name": "Idle", "state": "static"},
    {"name": "Turbo", "kind": "custom", "base": "Run"}
  ],
  "clock_domains": [{"name": "ck", "clock_pins": ["ck"], "data_pins": ["u_mac/acc[0]", "u_mac/acc[1]"],
                     "clock_hz": 200e6, "data_toggle_rate": 25,
                     "modes": {"Idle": {"clock_hz": 0}, "Turbo": {"clock_hz": 300e6}}}],
  "set_domains": [{"name": "IOsEnableSet", "pins": ["io0"], "enable_rate": 50}],
  "rails": [{"name": "VCCINT", "best": 0.85, "typical": 0.9, "worst": 0.95, "min": 0.8, "max": 1.0,
             "read_only_modes": ["Idle"], "modes": {"Turbo": {"best": 0.9, "typical": 0.95, "worst": 1.0}}}],
  "scenarios": [{"name": "Day", "steps": [{"mode": "Run", "duration": 80}, {"mode": "Idle", "duration": 20}]}],
  "pin_activity": {"Run": {"annotations": {"u_mac/acc[1]": 1e6}, "enable_rates": {"io0": 10}}}
})");
  std::string error;
  ASSERT_TRUE(RefEngineLoadDesignFile(root, path.c_str(), error)) << error;

  EXPECT_EQ(DomainNames(1, 1), (std::vector<std::string>{"ck", "IOsEnableSet"}));
  EXPECT_EQ(List(pemListOperatingMode), "Run");
  EXPECT_EQ(List(pemListVoltage), "VCCINT");
  int flag = 1;
  ASSERT_EQ(root->IsModePredefined("Turbo", &flag), S_OK);
  EXPECT_EQ(flag, 0);
  ASSERT_EQ(root->IsScenarioValid("Day", &flag), S_OK);
  EXPECT_EQ(flag, 1);
  EXPECT_DOUBLE_EQ(DomainValue(pemActivityFrequency, "ck", pemClockDomainType, pemDataPinsType), 50);
  EXPECT_DOUBLE_EQ(DomainValue(pemActivityEnableRate, "IOsEnableSet", pemSetDomainType, pemDataPinsType), 50);
  ASSERT_EQ(activity->IsPinRated("io0", &flag), S_OK);
  EXPECT_EQ(flag, 1);
  ASSERT_EQ(prefs->SetListPreference(pemListOperatingMode, "Turbo"), S_OK);
  // A mode's override keeps what it does not name: the toggle rate, now of a 300 MHz clock.
  EXPECT_DOUBLE_EQ(DomainValue(pemActivityFrequency, "ck", pemClockDomainType, pemDataPinsType), 75);

  // Reloading without stored data returns to this design, not to the sample.
  ASSERT_EQ(domains->DeleteDomain("ck", pemClockDomainType), S_OK);
  ASSERT_EQ(root->LoadDesignData(nullptr, 1), S_OK);
  EXPECT_EQ(DomainNames(1, 0), (std::vector<std::string>{"ck"}));
  EXPECT_EQ(List(pemListOperatingMode), "Run");

  // Its saved data reads back as the same design.
  const std::string saved = SavedDesign();
  Hook().LoadSampleDesign();
  ASSERT_EQ(LoadDesign(saved), S_OK);
  EXPECT_EQ(SavedDesign(), saved);
}

TEST_F(DesignFileTest, EveryErrorNamesTheFileTheLineAndTheProblem) {
  struct Case {
    const char* name;
    std::string text;
    std::string error;  // after "<path>:"
  };
  const Case cases[] = {
      {"empty", "", "1:1: expected an object for the design, found the end of the text"},
      {"not a design", R"({"format": "voltaris-preferences", "version": 1})",
       "1:12: not a design document: \"format\" is \"voltaris-preferences\", expected \"voltaris-design\""},
      {"later version", R"({"format": "voltaris-design", "version": 2})",
       "1:42: unsupported version 2: this engine reads version 1"},
      {"unknown member", Minimal(R"("clock_domain": [])"), "5:2: unknown member \"clock_domain\" in the design"},
      {"repeated member", Minimal(R"("name": "x", "name": "y")"), "5:15: member \"name\" appears twice in the design"},
      {"no modes", R"({"format": "voltaris-design", "version": 1, "pins": [], "rails": []})",
       "1:1: the design has no \"modes\" member"},
      {"pin twice", Minimal(R"("instances": [], "set_domains": [{"name": "s", "pins": ["a", "a"]}])"),
       "5:63: set domain \"s\": pin \"a\" is listed twice"},
      {"undeclared pin", Minimal(R"("clock_domains": [{"name": "k", "clock_pins": ["z"]}])"),
       "5:49: clock domain \"k\": pin \"z\" is not declared in \"pins\""},
      // Domain pins are looked up in groups; the first fault in the list is still the one named.
      {"undeclared pin before a bad element", Minimal(R"("set_domains": [{"name": "s", "pins": ["a", "z", 5]}])"),
       "5:46: set domain \"s\": pin \"z\" is not declared in \"pins\""},
      {"pin declared twice before a bad element", Replaced(Minimal(""), "\"c\"]", "\"a\", 5]"),
       "2:21: pin \"a\" is declared twice"},
      {"escaped pin declared twice", Replaced(Minimal(""), "\"b\", \"c\"]", R"("\u0062", "\u0063", "b"])"),
       "2:36: pin \"b\" is declared twice"},
      {"undeclared escaped pin", Minimal(R"("set_domains": [{"name": "s", "pins": ["\u007a", "\u0061"]}])"),
       "5:41: set domain \"s\": pin \"z\" is not declared in \"pins\""},
      // The lists are read in one pass while they look sound; a fault in one is named by the
      // general reading, where it would have been.
      {"number in a domain's list", Minimal(R"("set_domains": [{"name": "s", "pins": ["a", 5]}])"),
       "5:46: expected a string for a pin name, found a number"},
      {"no comma in a domain's list", Minimal(R"("set_domains": [{"name": "s", "pins": ["a" "b"]}])"),
       "5:45: expected ',' or ']' after an element, found a string"},
      {"empty pin", Replaced(Minimal(""), "\"c\"]", "\"\"]"), "2:21: a pin name must not be empty"},
      {"unknown member of a pin", Replaced(Minimal(""), "\"b\",", R"({"name": "b", "size": 2},)"),
       "2:30: unknown member \"size\" in a pin"},
      {"data pins before the clock pins", Minimal(R"("clock_domains": [{"name": "k", "data_pins": ["a"], "clock_pins": ["a"]}])"),
       "5:48: clock domain \"k\": pin \"a\" is listed twice"},
      {"syntax error after the lists", Minimal(R"("clock_domains": [{"name": "k", "data_pins": ["a"]}], "x": [1 2])"),
       "5:64: expected ',' or ']' after an element, found a number"},
      {"pins not a list", Replaced(Minimal(""), R"(["a", "b", "c"])", R"({"a": 1})"),
       "2:10: expected an array for \"pins\", found an object"},
      {"two clock domains",
       Minimal("\"clock_domains\": [{\"name\": \"k1\", \"data_pins\": [\"a\"]},\n"
               "                   {\"name\": \"k2\", \"clock_pins\": [\"a\"]}]"),
       "6:50: clock domain \"k2\": pin \"a\" already belongs to clock domain \"k1\""},
      {"domain twice", Minimal(R"("clock_domains": [{"name": "k"}], "set_domains": [{"name": "k"}])"),
       "5:61: domain \"k\" is defined twice"},
      {"both data values", Minimal(R"("clock_domains": [{"name": "k", "data_hz": 1, "data_toggle_rate": 5}])"),
       "5:48: clock domain \"k\" gives both \"data_hz\" and \"data_toggle_rate\""},
      {"toggle rate above 100", Minimal(R"("clock_domains": [{"name": "k", "data_toggle_rate": 150}])"),
       "5:54: clock domain \"k\" \"data_toggle_rate\" must be from 0 to 100, not 150"},
      {"negative frequency", Minimal(R"("clock_domains": [{"name": "k", "clock_hz": -5}])"),
       "5:46: clock domain \"k\" \"clock_hz\" must not be negative, not -5"},
      // A long list is checked once and passed over later: what follows it keeps its place.
      {"error after a long pin list",
       Minimal("\"clock_domains\": [{\"name\": \"k\", \"data_pins\": [\"a\",\n" + std::string(5000, ' ') +
               "\"b\"], \"clock_hz\": -5}]"),
       "6:5019: clock domain \"k\" \"clock_hz\" must not be negative, not -5"},
      {"override of no mode", Minimal(R"("set_domains": [{"name": "s", "modes": {"Sleep": {"enable_rate": 5}}}])"),
       "5:42: set domain \"s\": there is no mode \"Sleep\""},
      {"rate without set", Minimal(R"("pin_activity": {"Run": {"enable_rates": {"b": 5}}})"),
       "5:44: the enable rates of mode \"Run\": pin \"b\" belongs to no set domain, so it has no enable rate"},
      {"voltage off limits",
       R"({"format": "voltaris-design", "version": 1, "pins": [], "modes": [{"name": "Run"}],
 "rails": [{"name": "VCC", "best": 1.1, "typical": 2, "worst": 1.3, "min": 1, "max": 1.5}]})",
       "2:52: rail \"VCC\" \"typical\" must be from 1 to 1.5, not 2"},
      {"no active mode",
       R"({"format": "voltaris-design", "version": 1, "pins": [], "rails": [],
 "modes": [{"name": "Off", "state": "static"}]})",
       "2:11: at least one mode must be \"active\""},
      {"custom base",
       Replaced(Minimal(""), R"({"name": "Off", "state": "static"})", R"({"name": "Fast", "kind": "custom"})"),
       "3:29: custom mode \"Fast\" needs a \"base\" mode"},
      {"scenario named as a mode", Minimal(R"("scenarios": [{"name": "Run"}])"),
       "5:25: scenario \"Run\" has the name of a mode"},
      {"trailing comma", Minimal(R"("instances": [{"name": "u"},])"), "5:30: expected a value after ','"},
      {"unterminated string", Minimal("\"name\": \"abc"), "5:14: a string does not end on its line"},
      {"bad escape", Minimal(R"("name": "a\qb")"), "5:12: unknown escape \\q"},
      {"leading zero", Minimal(R"("clock_domains": [{"name": "k", "clock_hz": 012}])"),
       "5:46: a malformed number"},
      {"NUL in a name", Minimal(R"("clock_domains": [{"name": "k\u0000"}])"),
       "5:29: a domain name must not contain a NUL character"},
      {"deep power model",
       Minimal("\"instances\": [{\"name\": \"u\", \"power_model\": " + std::string(300, '[') + std::string(300, ']') + "}]"),
       "values are nested deeper than 256 levels"},
      {"text after the end", Minimal("") + "{}", "6:1: unexpected text after the end of the document"},
      // Power coefficients: a leakage given in part, negative values, names of rails that are not.
      {"leakage without a coefficient",
       Replaced(Minimal(""), "\"max\": 1.5}]", "\"max\": 1.5,\n  \"leakage\": {\"current_ma\": 1, \"at_v\": 1.2, \"at_c\": 25, \"doubling_v\": 0.3}}]"),
       "5:14: the leakage of rail \"VCC\" has no \"doubling_c\" member"},
      {"negative leakage",
       Replaced(Minimal(""), "\"max\": 1.5}]", "\"max\": 1.5,\n  \"leakage\": {\"current_ma\": -1, \"at_v\": 1.2, \"at_c\": 25, \"doubling_v\": 0.3, \"doubling_c\": 20}}]"),
       "5:29: the leakage of rail \"VCC\" \"current_ma\" must not be negative, not -1"},
      {"leakage that never doubles",
       Replaced(Minimal(""), "\"max\": 1.5}]", "\"max\": 1.5,\n  \"leakage\": {\"current_ma\": 1, \"at_v\": 1.2, \"at_c\": 25, \"doubling_v\": 0.3, \"doubling_c\": 0}}]"),
       "5:90: the leakage of rail \"VCC\" \"doubling_c\" must be above 0"},
      {"negative pin capacitance",
       Replaced(Minimal(""), "\"b\",", "{\"name\": \"b\", \"power_model\": {\"capacitance_pf\": -2}},"),
       "2:64: the power model of pin \"b\" \"capacitance_pf\" must not be negative, not -2"},
      {"pin on no rail", Replaced(Minimal(""), "\"b\",", "{\"name\": \"b\", \"power_model\": {\"rail\": \"VDD\"}},"),
       "2:54: the power model of pin \"b\": there is no rail \"VDD\""},
      {"power without capacitance", Minimal(R"("power": {"pin_rail": "VCC"})"),
       "5:11: \"power\" has no \"pin_capacitance_pf\" member"},
      {"negative default capacitance", Minimal(R"("power": {"pin_capacitance_pf": -0.5})"),
       "5:34: \"pin_capacitance_pf\" must not be negative, not -0.5"},
      {"battery without voltage", Minimal(R"("battery": {"capacity_mah": 900})"),
       "5:13: \"battery\" has no \"voltage\" member"},
      {"battery of 0 V", Minimal(R"("battery": {"voltage": 0})"), "5:25: the battery \"voltage\" must be above 0"},
      {"negative battery capacity", Minimal(R"("battery": {"voltage": 3.7, "capacity_mah": -1})"),
       "5:46: the battery \"capacity_mah\" must not be negative, not -1"},
      {"unknown thermal mode",
       Minimal(R"("temperature": {"best": 0, "typical": 25, "worst": 70, "min": -40, "max": 125, "thermal_mode": "tj"})"),
       "5:97: \"thermal_mode\" must be one of \"opcond\", \"ambient\", not \"tj\""},
  };
  const std::string sample = SavedDesign();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = File("bad.json", c.text);
    std::string error;
    EXPECT_FALSE(RefEngineLoadDesignFile(root, path.c_str(), error));
    EXPECT_EQ(error.rfind(path + ":", 0), 0u) << error;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  EXPECT_EQ(SavedDesign(), sample);  // nothing of a bad file was loaded

  std::string error;
  EXPECT_FALSE(RefEngineLoadDesignFile(root, TempPath("missing.json").c_str(), error));
  EXPECT_NE(error.find("missing.json: cannot open the file: No such file or directory"), std::string::npos) << error;
  EXPECT_FALSE(RefEngineLoadDesignFile(root, std::filesystem::temp_directory_path().c_str(), error));
  EXPECT_NE(error.find("is a directory"), std::string::npos) << error;
  EXPECT_FALSE(RefEngineLoadDesignFile(root, nullptr, error));
}

// Names are compared byte for byte and handed to the interfaces as C strings: they must be UTF-8
// text without NUL, in a declaration and in a reference alike.
TEST_F(DesignFileTest, NamesMustBeUtf8WithoutNul) {
  const std::string pins = "\"pins\": [\"a\", \"b\", \"c\"]";
  struct Case {
    const char* name;
    std::string text;
    std::string error;  // after "<path>:"
  };
  const Case cases[] = {
      {"a stray byte in a pin", Replaced(Minimal(""), pins, "\"pins\": [\"a\", \"b\", \"c\xFF\"]"),
       "2:21: a pin name is not valid UTF-8 (byte 0xFF at offset 1)"},
      {"an overlong form in a mode", Replaced(Minimal(""), "\"Off\"", "\"O\xC0\xAF\""),
       "3:38: a mode name is not valid UTF-8 (byte 0xC0 at offset 1)"},
      {"a surrogate in a rail", Replaced(Minimal(""), "\"VCC\"", "\"V\xED\xA0\x80\""),
       "4:21: a rail name is not valid UTF-8 (byte 0xED at offset 1)"},
      {"a cut sequence in a domain", Minimal("\"clock_domains\": [{\"name\": \"k\xE2\x82\"}]"),
       "5:29: a domain name is not valid UTF-8 (byte 0xE2 at offset 1)"},
      {"an escaped NUL in a scenario", Minimal(R"("scenarios": [{"name": "S\u0000"}])"),
       "5:25: a scenario name must not contain a NUL character"},
      {"an escaped NUL in a domain's pin", Minimal(R"("set_domains": [{"name": "s", "pins": ["a\u0000"]}])"),
       "5:41: a pin name must not contain a NUL character"},
      {"a stray byte in an annotated pin", Minimal("\"pin_activity\": {\"Run\": {\"annotations\": {\"\x80\": 5}}}"),
       "5:43: a pin name is not valid UTF-8 (byte 0x80 at offset 0)"},
      {"a stray byte in a mode key", Minimal("\"pin_activity\": {\"R\xFE\": {}}"),
       "5:19: a mode name is not valid UTF-8 (byte 0xFE at offset 1)"},
  };
  const std::string sample = SavedDesign();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = File("names.json", c.text);
    std::string error;
    EXPECT_FALSE(RefEngineLoadDesignFile(root, path.c_str(), error));
    EXPECT_EQ(error, path + ":" + c.error);
  }
  EXPECT_EQ(SavedDesign(), sample);

  // Names the interfaces are given follow the same rule, so that a saved design always loads.
  EXPECT_EQ(domains->CreateDomain("k\xFF", pemClockDomainType), E_FAIL);
  EXPECT_EQ(root->CreateScenario("Nuit\xC3", ""), E_FAIL);
  ASSERT_EQ(root->CreateScenario("Nuit", ""), S_OK);
  EXPECT_EQ(root->EditScenario("Nuit\xE9", "Nuit", ""), E_FAIL);

  // Text beyond ASCII is welcome, written or escaped.
  std::string error;
  const std::string good = Replaced(Minimal(""), pins, R"("pins": ["a", "b", "c", "u_größe/\u00e9"])");
  ASSERT_TRUE(RefEngineLoadDesignFile(root, File("names.json", good).c_str(), error)) << error;
  int annotated = -1;
  EXPECT_EQ(activity->IsPinAnnotated("u_größe/é", &annotated), S_OK);
}

// Strings are scanned several bytes at a time: whatever the length of a string and wherever its
// special byte falls (an escape, a raw control character, a non-ASCII or invalid UTF-8 byte), the
// result is the one a byte-by-byte reading gives.
TEST(JsonScanning, EveryLengthAndEveryPositionOfTheSpecialByte) {
  using refengine::json::FindInvalidUtf8;
  using refengine::json::Reader;
  const auto read = [](const std::string& body) {
    const std::string text = "\"" + body + "\" ,";  // the reader keeps a view of it
    Reader reader(text);
    try {
      return std::string(reader.String("a name"));
    } catch (const refengine::json::Error&) {
      return std::string("<refused>");
    }
  };
  for (std::size_t length = 0; length <= 20; ++length) {
    const std::string plain(length, 'a');
    EXPECT_EQ(read(plain), plain);
    EXPECT_EQ(FindInvalidUtf8(plain), std::string_view::npos);
    for (std::size_t at = 0; at <= length; ++at) {
      SCOPED_TRACE("length " + std::to_string(length) + ", at " + std::to_string(at));
      const std::string before = plain.substr(0, at), after = plain.substr(at);
      EXPECT_EQ(read(before + "\\n" + after), before + "\n" + after);
      EXPECT_EQ(read(before + "\\\"" + after), before + "\"" + after);
      EXPECT_EQ(read(before + "\x01" + after), "<refused>");
      EXPECT_EQ(read(before + "\n" + after), "<refused>");
      EXPECT_EQ(read(before), before);  // the quote itself at every position
      EXPECT_EQ(FindInvalidUtf8(before + "\xC3\xA9" + after), std::string_view::npos);
      EXPECT_EQ(FindInvalidUtf8(before + "\xFF" + after), at);
      EXPECT_EQ(FindInvalidUtf8(before + "\xC3" + after), at);  // a lead byte without its follower
    }
  }
}

// Long lists are read in one pass where they have the usual form and the general way otherwise;
// every form of the same design loads to the same state.
TEST_F(DesignFileTest, EveryFormOfTheListsLoadsTheSameDesign) {
  const std::string head = R"({"format": "voltaris-design", "version": 1, "modes": [{"name": "Run"}],
 "rails": [{"name": "VCC", "best": 1.1, "typical": 1.2, "worst": 1.3, "min": 1, "max": 1.5},
           {"name": "IO", "best": 3, "typical": 3.3, "worst": 3.6, "min": 1, "max": 3.6}])";
  const std::string domains =
      R"("clock_domains": [{"name": "k", "clock_pins": ["ck"], "data_pins": ["a", "b", "u_größe/q"], "clock_hz": 100},
  {"name": "j", "clock_pins": ["cj"], "data_pins": ["io"]}],
 "set_domains": [{"name": "s", "pins": ["io", "a"], "enable_rate": 40}])";
  const std::string pins =
      R"("pins": ["ck", "cj", "a", "b", "u_größe/q", {"name": "io", "power_model": {"capacitance_pf": 6, "rail": "IO"}}])";
  auto design = [&](const std::string& pinList, const std::string& lists, bool pinsFirst) {
    return head + ",\n " + (pinsFirst ? pinList + ",\n " + lists : lists + ",\n " + pinList) + "\n}\n";
  };
  const std::string escapedPins =
      R"("pins": ["\u0063k", "cj", "\u0061", "b", "u_gr\u00f6\u00dfe/q", {"name": "\u0069o", "power_model": {"capacitance_pf": 6, "rail": "IO"}}])";
  const std::string escapedLists = Replaced(Replaced(domains, R"(["io", "a"])", R"(["i\u006f", "\u0061"])"), R"("b")", R"("\u0062")");
  const std::string pinsOverLines = Replaced(pins, R"("a", "b",)", "\n\t\"a\" ,\r\n  \"b\"\n,");
  const std::string listsOverLines = Replaced(domains, R"(["a", "b", )", "[\n  \"a\",\n  \"b\" ,\t");
  const std::string objectFirst =
      R"("pins": [{"name": "io", "power_model": {"capacitance_pf": 6, "rail": "IO"}}, "ck", "cj", "a", "b", "u_größe/q"])";
  struct Case {
    const char* name;
    std::string text;
    std::string pinsFirst;  // the same design with its pins in this order, as read the usual way
  };
  const Case cases[] = {
      {"pins after the domains", design(pins, domains, false), pins},
      {"escaped names", design(escapedPins, escapedLists, true), pins},
      {"lists over lines", design(pinsOverLines, listsOverLines, true), pins},
      {"a pin object first", design(objectFirst, domains, false), objectFirst},
      {"a pin object first, read ahead", design(objectFirst, domains, true), objectFirst},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    ASSERT_TRUE(RefEngineLoadDesignFile(root, File("forms.json", design(c.pinsFirst, domains, false)).c_str(), error)) << error;
    const std::string expected = SavedDesign();
    Hook().LoadSampleDesign();
    ASSERT_TRUE(RefEngineLoadDesignFile(root, File("forms.json", c.text).c_str(), error)) << error;
    EXPECT_EQ(SavedDesign(), expected);
  }
}

TEST_F(DesignFileTest, ALargeDesignIsStoredCompactly) {
  constexpr int kPins = 200000;
  std::string text = R"({"format": "voltaris-design", "version": 1, "modes": [{"name": "Run"}],
 "rails": [{"name": "VCC", "best": 1, "typical": 1, "worst": 1, "min": 1, "max": 1}], "pins": [)";
  std::string members;
  std::size_t nameBytes = 0;
  for (int i = 0; i < kPins; ++i) {
    std::string name = "u_top/u_blk" + std::to_string(i % 97) + "/reg_" + std::to_string(i);
    nameBytes += name.size();
    text += (i == 0 ? "\"" : ",\"") + name + "\"";
    members += (i == 0 ? "\"" : ",\"") + name + "\"";
  }
  text += R"(], "clock_domains": [{"name": "clk", "data_pins": [)" + members + "]}]}";
  std::string error;
  ASSERT_TRUE(RefEngineLoadDesignFile(root, File("large.json", text).c_str(), error)) << error;

  // Names once, plus a few dozen bytes of index and membership per pin.
  const std::size_t bytes = Hook().PinStorageBytes();
  EXPECT_LT(bytes, nameBytes + kPins * std::size_t{48});
  char* texts[3] = {nullptr, nullptr, nullptr};
  double frequency = -1;
  ASSERT_EQ(activity->GetPinFrequency("u_top/u_blk66/reg_199983", &texts[0], &texts[1], &texts[2], &frequency), S_OK);
  EXPECT_EQ(Take(texts[0]), "clk");
  Take(texts[1]);
  Take(texts[2]);
}

}  // namespace
