// Services that the host's GUI (or the shell) installs for the library; all optional.
#pragma once

#include <string>

#include "platform/com.h"
#include "watbase/watbase_api.h"

class WATBASE_API WatbaseHostServices {
 public:
  virtual ~WatbaseHostServices() = default;
  // Not called by the library; kept so the host's services keep their layout.
  virtual void Reserved() {}
  // Asks the user for a report file; false when the user declines or nobody can be asked.
  virtual bool SelectReportFile(std::string& path, const std::string& reportStyle, const std::string& reportName) = 0;
  // Gives back a text that the engine allocated.
  virtual void FreeEngineText(char* text) = 0;
  // Parent window of questions to the user.
  virtual HWND GetMainWindow() = 0;
  // Opens the host's scenario editor on a scenario; true when the user changed it.
  virtual bool EditScenario(const std::string& scenario, HWND parent) = 0;
  // Asks the GUI thread to deliver the publisher's pending event.
  virtual void PostPendingEvent() = 0;
};
