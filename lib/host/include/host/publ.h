// Host publish/subscribe framework: a publisher hands shared events to registered observers.
#pragma once

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>
#include <string>
#include <vector>

#include "platform/com.h"

namespace Publ {

class WATHOST_API Event : public boost::enable_shared_from_this<Event> {
 public:
  Event();
  virtual ~Event();
  // Wall-clock time of the event's creation, "HH:MM:SS.mmm".
  std::string PublGetTimeStamp() const;
  bool GetTrace() const { return m_trace; }
  void SetTrace(bool on) { m_trace = on; }
  // New events take this trace flag; the shell's event tracing switches it.
  static void SetDefaultTrace(bool on);
  static bool GetDefaultTrace();

 private:
  long long m_createdMicros;
  bool m_trace;
};

// Framework events that bracket a group of changes.
class WATHOST_API BeginEvent : public Event {};
class WATHOST_API EndEvent : public Event {};

class WATHOST_API IObserver {
 public:
  virtual ~IObserver() = default;
  virtual void Update(boost::shared_ptr<Event> event) = 0;
};

class WATHOST_API Publisher {
 public:
  Publisher() = default;
  virtual ~Publisher() = default;
  void Register(IObserver* observer);
  void UnRegister(IObserver* observer);
  // Delivers the event to every observer registered at the time of the call, in order of
  // registration. Observers may register or unregister while being notified.
  virtual void SignalEvent(boost::shared_ptr<Event> event);
  std::size_t ObserverCount() const { return m_observers.size(); }

 private:
  std::vector<IObserver*> m_observers;
};

}  // namespace Publ

// Typed event family bound to one observer family.
template <class ObserverFamily>
class EventBase : public Publ::Event {
 public:
  virtual ~EventBase() = default;
};

// Marker base of an observer family for events of family E.
template <class ObserverFamily, class E>
class ObserverBase {
 public:
  virtual ~ObserverBase() = default;
};

// An observer that is both a framework observer and a member of one observer family; the
// family's dispatch is the derived class's Update(shared_ptr<Publ::Event>).
template <class ObserverFamily>
class CompositeObserver1 : public Publ::IObserver, public ObserverFamily {
 public:
  virtual ~CompositeObserver1() = default;
};
