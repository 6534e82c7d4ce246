#include "shellservices.h"

#include <boost/shared_ptr.hpp>

#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "host/sys.h"
#include "host/utl.h"
#include "voltaris.h"
#include "watbase/watevents.h"

bool VoltarisHostServices::SelectReportFile(std::string& path, const std::string& reportStyle,
                                            const std::string& reportName) {
  const std::string& target = VoltarisGetReportOutput();
  if (!target.empty()) {
    path = target;
    return true;
  }
  // Only a person at a terminal can choose a file; a script gets no file.
  if (!isatty(STDIN_FILENO) || !isatty(STDERR_FILENO)) return false;
  std::fprintf(stderr, "File for the %s report (%s), empty for none: ", reportName.c_str(), reportStyle.c_str());
  std::fflush(stderr);
  std::string answer;
  if (!std::getline(std::cin, answer)) return false;
  UtlTrimLeftString(answer);
  UtlTrimRightString(answer);
  if (answer.empty()) return false;
  path = answer;
  return true;
}

void VoltarisHostServices::FreeEngineText(char* text) { HostHeapFree(text); }

void VoltarisHostServices::PostPendingEvent() {
  SysPostToMainThread([] {
    if (WateventPublisher::Exists()) WateventPublisher::GetInstance().SignalEvent(boost::shared_ptr<Publ::Event>());
  });
}
