// Host publish/subscribe framework.
#include "host/publ.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace Publ {

namespace {
// Creates time-stamped events and hands them to registered observers in the order of their
// registration. A publisher holds plain pointers and does not own its observers, so each must
// unregister before it is destroyed. An event takes the default trace setting when it is made;
// later changes to the default do not reach it.
std::atomic<bool> g_defaultTrace{false};
}

Event::Event()
    : m_createdMicros(std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count()),
      m_trace(g_defaultTrace.load()) {}

Event::~Event() = default;

std::string Event::PublGetTimeStamp() const {
  std::time_t seconds = static_cast<std::time_t>(m_createdMicros / 1000000);
  // The part below a second, cut to milliseconds: 1500250 microseconds give second 1 and 500.
  long long millis = (m_createdMicros % 1000000) / 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03lld", local.tm_hour, local.tm_min, local.tm_sec, millis);
  return text;
}

void Event::SetDefaultTrace(bool on) { g_defaultTrace.store(on); }
bool Event::GetDefaultTrace() { return g_defaultTrace.load(); }

void Publisher::Register(IObserver* observer) {
  if (observer == nullptr) return;
  // Registering twice has no effect, so an observer gets each event once.
  if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end()) m_observers.push_back(observer);
}

void Publisher::UnRegister(IObserver* observer) {
  m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

void Publisher::SignalEvent(boost::shared_ptr<Event> event) {
  // Update may change m_observers, which would invalidate a loop over it. An observer added
  // meanwhile first gets the next event.
  const std::vector<IObserver*> snapshot = m_observers;
  for (IObserver* observer : snapshot) {
    // An observer removed by an earlier one may already be gone; it must not be called.
    if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end()) continue;
    observer->Update(event);
  }
}

}  // namespace Publ
