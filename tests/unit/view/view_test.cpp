// The live view's request bodies and its snapshot of the session.
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>

#include "engine_fixture.h"
#include "viewstate.h"

namespace {

TEST(ViewRequestBody, ReadsTheValuesThePageSends) {
  std::map<std::string, VoltarisJsonValue> body;
  std::string error;
  ASSERT_TRUE(VoltarisParseJsonObject(
      R"( {"kind": 2, "file": "a \"b\"\\c\u00e9\ud83d\ude00", "args": ["-name", "x y"], "go": true, "no": null} )",
      body, error))
      << error;
  EXPECT_EQ(body["kind"].kind, VoltarisJsonValue::kNumber);
  EXPECT_EQ(body["kind"].number, 2);
  EXPECT_EQ(body["file"].text, "a \"b\"\\c\xc3\xa9\xf0\x9f\x98\x80");
  EXPECT_EQ(body["args"].list, (std::vector<std::string>{"-name", "x y"}));
  EXPECT_TRUE(body["go"].flag);
  EXPECT_EQ(body["no"].kind, VoltarisJsonValue::kNull);
  ASSERT_TRUE(VoltarisParseJsonObject("{}", body, error));
  EXPECT_TRUE(body.empty());
}

TEST(ViewRequestBody, RefusesAnythingElseWithWhere) {
  const char* const bad[] = {
      "",                           // nothing
      "[1]",                        // not an object
      "{\"kind\":1,",               // cut off
      "{\"kind\":1} {}",            // more after it
      "{kind:1}",                   // unquoted name
      "{\"a\":\"x\ny\"}",           // a raw line break in a text
      "{\"a\":\"\\q\"}",            // an unknown escape
      "{\"a\":\"\\ud83d\"}",        // half a surrogate pair
      "{\"a\":[1,2]}",              // a list of numbers
      "{\"a\":{\"b\":1}}",          // a nested object
      "{\"a\":1e999}",              // a number that is not finite
      "{\"a\":tru}",                // a misspelt word
  };
  for (const char* text : bad) {
    std::map<std::string, VoltarisJsonValue> body;
    std::string error;
    EXPECT_FALSE(VoltarisParseJsonObject(text, body, error)) << text;
    EXPECT_EQ(error.rfind("malformed request body: ", 0), 0u) << text << ": " << error;
    EXPECT_TRUE(body.empty()) << text;
  }
}

TEST(ViewJson, EscapesEveryControlCharacter) {
  EXPECT_EQ(VoltarisJsonString(std::string("a\"\\\n\t\x01\x7f", 7)), "\"a\\\"\\\\\\n\\t\\u0001\\u007f\"");
  EXPECT_EQ(VoltarisJsonNumber(0.1), "0.1");
  EXPECT_EQ(VoltarisJsonNumber(std::numeric_limits<double>::infinity()), "null");
}

using ViewSnapshotTest = EngineFixture;

// The snapshot reads the power figures from the engine's own report with the sections it needs:
// the user's report preferences and report output must be as they were afterwards.
TEST_F(ViewSnapshotTest, LeavesTheReportPreferencesAsTheyWere) {
  IPowerPreferences* preferences = Watmodel::GetInstance().GetPreferences();
  ASSERT_EQ(preferences->SetListPreference(pemListReportStyle, "TEXT"), 0);
  ASSERT_EQ(preferences->SetBoolPreference(pemBoolRailBreakdown, 0), 0);
  ASSERT_EQ(preferences->SetBoolPreference(pemBoolThermalSummary, 1), 0);
  const std::string snapshot = VoltarisViewSnapshot();
  EXPECT_EQ(ListPreference(pemListReportStyle), "TEXT");
  EXPECT_EQ(BoolPreference(pemBoolRailBreakdown), 0);
  EXPECT_EQ(BoolPreference(pemBoolThermalSummary), 1);
  EXPECT_NE(snapshot.find("\"byRail\":[{\"name\":\"VCC\""), std::string::npos) << snapshot;
  // The sample design's Active mode, as report_power gives it: 5.6304 + 15.3 mW.
  EXPECT_NE(snapshot.find("\"summary\":{\"profile\":\"Active\",\"dynamic\":5.6304,\"static\":15.3,\"total\":20.9304}"),
            std::string::npos)
      << snapshot;
  EXPECT_NE(snapshot.find("{\"name\":\"clk_main\",\"type\":\"clock\",\"clockFrequency\":100,\"dataFrequency\":25}"),
            std::string::npos)
      << snapshot;
}

}  // namespace
