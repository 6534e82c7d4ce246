/*
 * Delivers the library's change events to registered observers. The Signal functions build an
 * event through Publish and pass it to SignalEvent, which delivers it at once on the owner's
 * thread but queues it when another thread raises it and host services can wake the owner. An
 * observer sorts an incoming event by its kind; a view event then calls back through Notify, so
 * that the Update overload for its exact type runs. The queue is shared between threads and
 * guarded by m_pendingLock.
 */
#include "watbase/watevents.h"

#include <cxxabi.h>

#include <boost/make_shared.hpp>

#include <cstdlib>
#include <memory>
#include <new>

#include "host/sys.h"
#include "watbase/hostservices.h"
#include "watbase/watmodel.h"

// The demangler allocates its result with malloc, hence the release through std::free. If
// demangling fails, the raw type name is returned, so the text is still usable in a trace.
std::string WateventClassName(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                  std::free);
  return status == 0 && demangled ? std::string(demangled.get()) : std::string(type.name());
}

wateventViewObserverBase::~wateventViewObserverBase() = default;
// The empty bodies make an event that a view does not handle end here without effect.
void wateventViewObserverBase::Update(boost::shared_ptr<WateventBarVisibilityChanged>) {}
void wateventViewObserverBase::Update(boost::shared_ptr<WateventModifiedDomain>) {}
void wateventViewObserverBase::Update(boost::shared_ptr<WateventRemovedDomain>) {}
void wateventViewObserverBase::Update(boost::shared_ptr<WateventAddedDomain>) {}
void wateventViewObserverBase::Update(boost::shared_ptr<WateventChangedActivityState>) {}
void wateventViewObserverBase::Update(boost::shared_ptr<WateventChangedEnableRatePinState>) {}
void wateventViewObserverBase::Update(boost::shared_ptr<WateventChangedPreferences>) {}
void wateventViewObserverBase::Update(boost::shared_ptr<WateventRemovedFileAssoc>) {}
void wateventViewObserverBase::Update(boost::shared_ptr<WateventUpdateFileAssoc>) {}
void wateventViewObserverBase::Update(boost::shared_ptr<WateventChangedActiveProfile>) {}
void wateventViewObserverBase::Update(boost::shared_ptr<WateventModifiedProfile>) {}
void wateventViewObserverBase::Update(boost::shared_ptr<WateventRemovedProfile>) {}
void wateventViewObserverBase::Update(boost::shared_ptr<WateventAddedProfile>) {}
void wateventViewObserverBase::Update(boost::shared_ptr<WateventRefreshMainFrame>) {}
void wateventViewObserverBase::Update(boost::shared_ptr<WateventCommit>) {}

wateventViewEvent::~wateventViewEvent() = default;

// Names the observer base whose overloads Notify calls. WateventObserver::Update compares it
// before calling Notify, so an event answering another family is not passed on there.
const std::type_info& wateventViewEvent::GetObserverFamily() const { return typeid(wateventViewObserverBase); }

// typeid on *this gives the derived event's class. The payload follows after a blank only if there
// is one, for example "WateventCommit true".
std::string wateventViewEvent::Describe() const {
  std::string text = WateventClassName(typeid(*this));
  std::string payload = DescribePayload();
  if (!payload.empty()) text += " " + payload;
  return text;
}

std::string wateventViewEvent::DescribePayload() const { return {}; }

namespace {
// The braces show where a name containing blanks ends; the number is the WatbaseModeType value. A
// custom mode Run gives "{Run} 1".
std::string DescribeProfile(const WatbaseProfile& profile) {
  return "{" + profile.GetName() + "} " + std::to_string(static_cast<int>(profile.GetType()));
}
}  // namespace

std::string WateventBarVisibilityChanged::DescribePayload() const { return std::to_string(m_bar); }
std::string wateventFileAssocBase::DescribePayload() const {
  return "{" + m_assoc.GetPath() + "} " + std::to_string(static_cast<int>(m_assoc.GetType())) + " " +
         DescribeProfile(m_assoc.GetMode());
}
std::string wateventProfileBase::DescribePayload() const { return DescribeProfile(GetProfile()); }
std::string WateventModifiedProfile::DescribePayload() const {
  return DescribeProfile(GetOldProfile()) + " -> " + DescribeProfile(m_newProfile);
}
std::string WateventCommit::DescribePayload() const { return m_needCommit ? "true" : "false"; }

// Each event hands the observer a shared pointer to itself, so that a view may keep it.
#define WATEVENT_NOTIFY_IMPL(Name)                                           \
  void Name::Notify(wateventViewObserverBase* observer) {                    \
    observer->Update(boost::static_pointer_cast<Name>(shared_from_this())); \
  }

// Notify needs the event to be owned by a shared pointer already, as Publish ensures, because
// shared_from_this has nothing to share otherwise. The cast back to the concrete type is what
// selects the matching overload.
WATEVENT_NOTIFY_IMPL(WateventBarVisibilityChanged)
WATEVENT_NOTIFY_IMPL(WateventModifiedDomain)
WATEVENT_NOTIFY_IMPL(WateventRemovedDomain)
WATEVENT_NOTIFY_IMPL(WateventAddedDomain)
WATEVENT_NOTIFY_IMPL(WateventChangedActivityState)
WATEVENT_NOTIFY_IMPL(WateventChangedEnableRatePinState)
WATEVENT_NOTIFY_IMPL(WateventChangedPreferences)
WATEVENT_NOTIFY_IMPL(WateventRemovedFileAssoc)
WATEVENT_NOTIFY_IMPL(WateventUpdateFileAssoc)
WATEVENT_NOTIFY_IMPL(WateventChangedActiveProfile)
WATEVENT_NOTIFY_IMPL(WateventModifiedProfile)
WATEVENT_NOTIFY_IMPL(WateventRemovedProfile)
WATEVENT_NOTIFY_IMPL(WateventAddedProfile)
WATEVENT_NOTIFY_IMPL(WateventRefreshMainFrame)
WATEVENT_NOTIFY_IMPL(WateventCommit)

WateventObserver::WateventObserver() { WateventPublisher::GetInstance().Register(this); }

WateventObserver::~WateventObserver() {
  // The check keeps an observer that outlives the publisher from creating a new one through
  // GetInstance just to unregister.
  if (WateventPublisher::Exists()) WateventPublisher::GetInstance().UnRegister(this);
}

// The static type of each cast pointer selects the overload, so begin and end events reach their
// own handlers below instead of this function again. Null events are ignored.
void WateventObserver::Update(boost::shared_ptr<Publ::Event> event) {
  if (!event) return;
  if (auto begin = boost::dynamic_pointer_cast<Publ::BeginEvent>(event)) {
    Update(begin);
  } else if (auto end = boost::dynamic_pointer_cast<Publ::EndEvent>(event)) {
    Update(end);
  } else if (auto view = boost::dynamic_pointer_cast<wateventViewEvent>(event)) {
    if (view->GetObserverFamily() == typeid(wateventViewObserverBase)) view->Notify(this);
  }
  // Traced after the handling, so output printed by the observer itself comes before this line.
  if (event->GetTrace()) {
    const Publ::Event& delivered = *event;
    SysPrintf("Event:  %s    %s --> %s\n", event->PublGetTimeStamp().c_str(), WateventClassName(typeid(*this)).c_str(),
              WateventClassName(typeid(delivered)).c_str());
  }
}

void WateventObserver::Update(boost::shared_ptr<Publ::BeginEvent>) {}
void WateventObserver::Update(boost::shared_ptr<Publ::EndEvent>) {}

// A static inside the function is ready on first use, even when an observer is constructed during
// the start-up of another source file.
WateventPublisher*& WateventPublisher::GetInstancePtr() {
  static WateventPublisher* instance = nullptr;
  return instance;
}

// Overwrites the pointer without deleting an earlier publisher, so it must run only while none
// exists. A failed allocation leaves null, which GetInstance turns into std::bad_alloc.
void WateventPublisher::Create() {
  GetInstancePtr() = new (std::nothrow) WateventPublisher(GetCurrentThreadId());
}

// Does nothing harmful when no publisher exists. Clearing the pointer makes Exists answer false,
// and a later GetInstance then creates a fresh publisher.
void WateventPublisher::Destroy() {
  delete GetInstancePtr();
  GetInstancePtr() = nullptr;
}

bool WateventPublisher::Exists() { return GetInstancePtr() != nullptr; }

WateventPublisher& WateventPublisher::GetInstance() {
  if (GetInstancePtr() == nullptr) Create();
  if (GetInstancePtr() == nullptr) throw std::bad_alloc();
  return *GetInstancePtr();
}

WateventPublisher::~WateventPublisher() = default;

std::size_t WateventPublisher::PendingCount() {
  std::lock_guard<std::mutex> guard(m_pendingLock);
  return m_pending.size();
}

void WateventPublisher::DeliverPending() {
  // Taken one at a time: an event queued by the worker while an earlier one is being
  // delivered is still delivered by this loop, after it, or by the next wake-up.
  for (;;) {
    boost::shared_ptr<Publ::Event> next;
    {
      // The lock covers only taking the event, not delivering it. An observer may raise an event
      // of its own, which enters this function again and would block on a mutex still held.
      // Removing the event first also keeps such a nested call from delivering it twice.
      std::lock_guard<std::mutex> guard(m_pendingLock);
      if (m_pending.empty()) return;
      next = m_pending.front();
      m_pending.pop_front();
    }
    Publ::Publisher::SignalEvent(next);
  }
}

// Without host services nobody could wake the owner, so the event is then delivered directly on
// the calling thread.
void WateventPublisher::SignalEvent(boost::shared_ptr<Publ::Event> event) {
  WatbaseHostServices* services = Watmodel::GetInstance().GetHostServices();
  if (event && std::this_thread::get_id() != m_owner && services != nullptr) {
    bool wake;
    {
      std::lock_guard<std::mutex> guard(m_pendingLock);
      // Tested under the same lock as the push, so of three events queued in a row on an empty
      // queue only the first sees it empty and asks for the wake-up.
      wake = m_pending.empty();
      m_pending.push_back(event);
    }
    // One wake-up per batch: the owner drains everything queued when it answers.
    if (wake) services->PostPendingEvent();
    return;
  }
  // Earlier events go first, so that observers see them in the order they were raised.
  DeliverPending();
  // A null event delivers nothing itself, but the call has still drained the queue.
  if (event) Publ::Publisher::SignalEvent(event);
}

namespace {
template <class E, class... Args>
void Publish(WateventPublisher& publisher, Args&&... args) {
  // An event nobody can receive is not built: two are raised by most commands, and a shell
  // without a view or a trace has no observer.
  if (!publisher.CanReachObservers()) return;
  // One allocation for the event and its count.
  publisher.SignalEvent(boost::make_shared<E>(std::forward<Args>(args)...));
}
}  // namespace

void WateventPublisher::SignalUpdateCommit(bool needCommit) { Publish<WateventCommit>(*this, needCommit); }
void WateventPublisher::SignalEnableRateChanged() { Publish<WateventChangedEnableRatePinState>(*this); }
void WateventPublisher::SignalActivityChanged() { Publish<WateventChangedActivityState>(*this); }
void WateventPublisher::SignalRefreshMainFrame() { Publish<WateventRefreshMainFrame>(*this); }
void WateventPublisher::SignalChangedPreferences() { Publish<WateventChangedPreferences>(*this); }
void WateventPublisher::SignalProfileChanged(const WatbaseProfile& profile) {
  Publish<WateventChangedActiveProfile>(*this, profile);
}
// The type is custom or predefined, never scenario; a change to a scenario must go through
// SignalProfileChanged with its full profile.
void WateventPublisher::SignalModeChanged(const std::string& mode) {
  SignalProfileChanged(WatbaseProfile(mode, WatbaseIsCustomMode(mode) ? WatbaseModeCustom : WatbaseModePredefined));
}
void WateventPublisher::SignalAddedDomain() { Publish<WateventAddedDomain>(*this); }
void WateventPublisher::SignalRemovedDomain() { Publish<WateventRemovedDomain>(*this); }
void WateventPublisher::SignalModifiedDomain() { Publish<WateventModifiedDomain>(*this); }
void WateventPublisher::SignalBarVisibilityChanged(unsigned int bar) {
  Publish<WateventBarVisibilityChanged>(*this, bar);
}
