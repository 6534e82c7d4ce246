#include "shellservices.h"

#include <boost/shared_ptr.hpp>

#include "host/sys.h"
#include "voltaris.h"
#include "watbase/watevents.h"

bool VoltarisHostServices::SelectReportFile(std::string& path, const std::string&, const std::string&) {
  const std::string& target = VoltarisGetReportOutput();
  if (target.empty()) return false;
  path = target;
  return true;
}

void VoltarisHostServices::FreeEngineText(char* text) { HostHeapFree(text); }

void VoltarisHostServices::PostPendingEvent() {
  SysPostToMainThread([] {
    if (WateventPublisher::Exists()) WateventPublisher::GetInstance().SignalEvent(boost::shared_ptr<Publ::Event>());
  });
}
