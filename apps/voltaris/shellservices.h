// What the shell offers the library in place of a GUI.
#pragma once

#include <string>

#include "watbase/hostservices.h"

class VoltarisHostServices : public WatbaseHostServices {
 public:
  // The file set by set_report_output, else one asked at a terminal; false without either.
  bool SelectReportFile(std::string& path, const std::string& reportStyle, const std::string& reportName) override;
  // Engine texts live on the host heap.
  void FreeEngineText(char* text) override;
  HWND GetMainWindow() override { return nullptr; }
  // There is no scenario editor in a shell: nothing changes.
  bool EditScenario(const std::string& scenario, HWND parent) override { return false; }
  // An event raised on the command thread is delivered on the main thread, which runs posted
  // tasks while it waits for the command.
  void PostPendingEvent() override;
};
