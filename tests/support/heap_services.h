// Host services for tests and benchmarks: engine texts come from the host heap and go back
// there; the scenario editor answers what the test sets.
#pragma once

#include <string>
#include <vector>

#include "host/sys.h"
#include "watbase/hostservices.h"

class HeapTextServices : public WatbaseHostServices {
 public:
  // The file the user chooses, none when empty; each request is noted as "style name".
  bool SelectReportFile(std::string& path, const std::string& style, const std::string& name) override {
    reportFileRequests.push_back(style + " " + name);
    if (reportFileAnswer.empty()) return false;
    path = reportFileAnswer;
    return true;
  }
  void FreeEngineText(char* text) override { HostHeapFree(text); }
  HWND GetMainWindow() override { return nullptr; }
  bool EditScenario(const std::string&, HWND) override { return editAnswer; }
  void PostPendingEvent() override {}
  bool editAnswer = false;
  std::string reportFileAnswer;
  std::vector<std::string> reportFileRequests;
};
