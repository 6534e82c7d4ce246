// The live view's request bodies and its snapshot of the session.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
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

// The peak chart's data: none before a peak analysis; after one, every window of a short file,
// and of a long one a bounded number of points in which the highest window still stands.
TEST_F(ViewSnapshotTest, CarriesTheLastPeakAnalysis) {
  EXPECT_NE(VoltarisViewSnapshot().find("\"peak\":null"), std::string::npos);
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("view_peak_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string report = (dir / "report.csv").string();
  auto points = [](const std::string& snapshot) {
    const std::size_t from = snapshot.find("\"points\":[");
    const std::size_t to = snapshot.find(']', from);
    std::size_t count = 0;
    for (std::size_t at = snapshot.find("{\"time\":", from); at < to; at = snapshot.find("{\"time\":", at + 1)) ++count;
    return count;
  };
  const struct {
    int windows;
    std::size_t points;
  } kCases[] = {{12, 12}, {4500, 1500}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.windows);
    // clk_main toggles at every 5 ns; the state bits of u_core change ten times in one window.
    const std::string vcd = (dir / "run.vcd").string();
    {
      std::ofstream out(vcd, std::ios::binary);
      out << "$timescale 1ps $end\n$scope module top $end\n$var reg 1 ! clk_main $end\n$scope module u_core $end\n"
             "$var reg 2 # state [1:0] $end\n$upscope $end\n$upscope $end\n$enddefinitions $end\n#0\n0!\nb0 #\n";
      const int busy = c.windows / 3;
      for (int half = 1; half <= 2 * c.windows; ++half) {
        out << "#" << half * 5000 << "\n" << (half % 2) << "!\n";
        if (half / 2 == busy && half % 2 == 0)
          for (int k = 1; k <= 10; ++k) out << "#" << half * 5000 + k * 100 << "\nb" << (k % 2 ? "11" : "00") << " #\n";
      }
    }
    // The snapshot puts the shell's report output back: the report goes to a file each time.
    ASSERT_EQ(root->SetOption("reportOutput", report.c_str()), S_OK);
    ASSERT_EQ(Run("report_power_peak_analyzer", {"-vcd_file", vcd, "-opmode", "Active", "-auto_detect_sampling_period",
                                                  "0", "-sampling_period", "10000", "-style", "CSV"}),
              AcmdEnum::eSuccess);
    const std::string snapshot = VoltarisViewSnapshot();
    EXPECT_NE(snapshot.find("\"windows\":" + std::to_string(c.windows) + ","), std::string::npos) << snapshot.substr(0, 400);
    EXPECT_EQ(points(snapshot), c.points);
    // The highest window is the first peak, and it is among the points at its own time.
    const std::size_t peaks = snapshot.find("\"peaks\":[{\"rank\":1,");
    ASSERT_NE(peaks, std::string::npos);
    const std::size_t time = snapshot.find("\"time\":", peaks);
    const std::string point = snapshot.substr(time, snapshot.find('}', time) - time);
    EXPECT_LT(snapshot.find("{" + point + "}"), peaks) << point;
  }
  fs::remove_all(dir);
}

}  // namespace
