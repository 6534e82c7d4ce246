#include "eventtrace.h"

#include <memory>

#include "host/sys.h"
#include "watbase/watevents.h"

namespace {

class EventTracer : public WateventObserver {
 public:
  void Update(boost::shared_ptr<Publ::Event> event) override {
    if (auto view = boost::dynamic_pointer_cast<wateventViewEvent>(event))
      SysPrintf("[EVENT] %s\n", view->Describe().c_str());
    WateventObserver::Update(event);
  }
};

std::unique_ptr<EventTracer> g_tracer;

}  // namespace

void VoltarisSetEventTrace(bool on) {
  if (on && !g_tracer) g_tracer = std::make_unique<EventTracer>();
  if (!on) g_tracer.reset();
}

bool VoltarisEventTraceOn() { return g_tracer != nullptr; }
