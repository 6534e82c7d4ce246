// Host services for tests and benchmarks: engine texts come from the host heap and go back
// there; the scenario editor answers what the test sets.
#pragma once

#include <string>

#include "host/sys.h"
#include "watbase/hostservices.h"

class HeapTextServices : public WatbaseHostServices {
 public:
  bool SelectReportFile(std::string&, const std::string&, const std::string&) override { return false; }
  void FreeEngineText(char* text) override { HostHeapFree(text); }
  HWND GetMainWindow() override { return nullptr; }
  bool EditScenario(const std::string&, HWND) override { return editAnswer; }
  void PostPendingEvent() override {}
  bool editAnswer = false;
};
