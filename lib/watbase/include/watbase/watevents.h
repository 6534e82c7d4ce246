// Change events that the GUI views observe, their observer family and the publisher.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <string>
#include <typeinfo>

#include "host/publ.h"
#include "watbase/watbase_api.h"
#include "watbase/watvalues.h"

class wateventViewObserverBase;
class wateventViewEvent;

class WateventBarVisibilityChanged;
class WateventModifiedDomain;
class WateventRemovedDomain;
class WateventAddedDomain;
class WateventChangedActivityState;
class WateventChangedEnableRatePinState;
class WateventChangedPreferences;
class WateventRemovedFileAssoc;
class WateventUpdateFileAssoc;
class WateventChangedActiveProfile;
class WateventModifiedProfile;
class WateventRemovedProfile;
class WateventAddedProfile;
class WateventRefreshMainFrame;
class WateventCommit;

// Views override the notifications they need; each default only drops its argument.
class WATBASE_API wateventViewObserverBase : public ObserverBase<wateventViewObserverBase, wateventViewEvent> {
 public:
  virtual ~wateventViewObserverBase();
  virtual void Update(boost::shared_ptr<WateventBarVisibilityChanged> event);
  virtual void Update(boost::shared_ptr<WateventModifiedDomain> event);
  virtual void Update(boost::shared_ptr<WateventRemovedDomain> event);
  virtual void Update(boost::shared_ptr<WateventAddedDomain> event);
  virtual void Update(boost::shared_ptr<WateventChangedActivityState> event);
  virtual void Update(boost::shared_ptr<WateventChangedEnableRatePinState> event);
  virtual void Update(boost::shared_ptr<WateventChangedPreferences> event);
  virtual void Update(boost::shared_ptr<WateventRemovedFileAssoc> event);
  virtual void Update(boost::shared_ptr<WateventUpdateFileAssoc> event);
  virtual void Update(boost::shared_ptr<WateventChangedActiveProfile> event);
  virtual void Update(boost::shared_ptr<WateventModifiedProfile> event);
  virtual void Update(boost::shared_ptr<WateventRemovedProfile> event);
  virtual void Update(boost::shared_ptr<WateventAddedProfile> event);
  virtual void Update(boost::shared_ptr<WateventRefreshMainFrame> event);
  virtual void Update(boost::shared_ptr<WateventCommit> event);
};

class WATBASE_API wateventViewEvent : public EventBase<wateventViewObserverBase> {
 public:
  virtual ~wateventViewEvent();
  // The kind of observer that can receive the event.
  virtual const std::type_info& GetObserverFamily() const;
  virtual void Notify(wateventViewObserverBase* observer) = 0;
  // "ClassName" or "ClassName payload", for traces.
  std::string Describe() const;

 protected:
  virtual std::string DescribePayload() const;
};

// Runtime class name of an object, readable.
WATBASE_API std::string WateventClassName(const std::type_info& type);

#define WATEVENT_NOTIFY_DECL void Notify(wateventViewObserverBase* observer) override

class WATBASE_API WateventBarVisibilityChanged : public wateventViewEvent {
 public:
  explicit WateventBarVisibilityChanged(uint32_t bar) : m_bar(bar) {}
  uint32_t GetBarId() const { return m_bar; }
  WATEVENT_NOTIFY_DECL;

 protected:
  std::string DescribePayload() const override;

 private:
  uint32_t m_bar;
};

#define WATEVENT_SIMPLE(Name)                          \
  class WATBASE_API Name : public wateventViewEvent { \
   public:                                             \
    WATEVENT_NOTIFY_DECL;                              \
  }

WATEVENT_SIMPLE(WateventModifiedDomain);
WATEVENT_SIMPLE(WateventRemovedDomain);
WATEVENT_SIMPLE(WateventAddedDomain);
WATEVENT_SIMPLE(WateventChangedActivityState);
WATEVENT_SIMPLE(WateventChangedEnableRatePinState);
WATEVENT_SIMPLE(WateventChangedPreferences);
WATEVENT_SIMPLE(WateventRefreshMainFrame);

class WATBASE_API wateventFileAssocBase : public wateventViewEvent {
 public:
  explicit wateventFileAssocBase(const WatbaseFileAssoc& assoc) : m_assoc(assoc) {}
  const WatbaseFileAssoc& GetFileAssoc() const { return m_assoc; }

 protected:
  std::string DescribePayload() const override;

 private:
  WatbaseFileAssoc m_assoc;
};

class WATBASE_API WateventRemovedFileAssoc : public wateventFileAssocBase {
 public:
  using wateventFileAssocBase::wateventFileAssocBase;
  WATEVENT_NOTIFY_DECL;
};

class WATBASE_API WateventUpdateFileAssoc : public wateventFileAssocBase {
 public:
  using wateventFileAssocBase::wateventFileAssocBase;
  WATEVENT_NOTIFY_DECL;
};

class WATBASE_API wateventProfileBase : public wateventViewEvent {
 public:
  explicit wateventProfileBase(const WatbaseProfile& profile) : m_profile(profile) {}
  const WatbaseProfile& GetProfile() const { return m_profile; }

 protected:
  std::string DescribePayload() const override;

 private:
  WatbaseProfile m_profile;
};

class WATBASE_API WateventChangedActiveProfile : public wateventProfileBase {
 public:
  using wateventProfileBase::wateventProfileBase;
  WATEVENT_NOTIFY_DECL;
};

class WATBASE_API WateventModifiedProfile : public wateventProfileBase {
 public:
  WateventModifiedProfile(const WatbaseProfile& oldProfile, const WatbaseProfile& newProfile)
      : wateventProfileBase(oldProfile), m_newProfile(newProfile) {}
  const WatbaseProfile& GetOldProfile() const { return GetProfile(); }
  const WatbaseProfile& GetNewProfile() const { return m_newProfile; }
  WATEVENT_NOTIFY_DECL;

 protected:
  std::string DescribePayload() const override;

 private:
  WatbaseProfile m_newProfile;
};

class WATBASE_API WateventRemovedProfile : public wateventProfileBase {
 public:
  using wateventProfileBase::wateventProfileBase;
  WATEVENT_NOTIFY_DECL;
};

class WATBASE_API WateventAddedProfile : public wateventProfileBase {
 public:
  using wateventProfileBase::wateventProfileBase;
  WATEVENT_NOTIFY_DECL;
};

class WATBASE_API WateventCommit : public wateventViewEvent {
 public:
  explicit WateventCommit(bool needCommit) : m_needCommit(needCommit) {}
  bool GetNeedCommit() const { return m_needCommit; }
  WATEVENT_NOTIFY_DECL;

 protected:
  std::string DescribePayload() const override;

 private:
  bool m_needCommit;
};

// An observer of the view events, registered with the publisher for its whole life.
class WATBASE_API WateventObserver : public CompositeObserver1<wateventViewObserverBase> {
 public:
  WateventObserver();
  ~WateventObserver() override;
  using wateventViewObserverBase::Update;
  // Framework delivery: framework events first, then the view family's dispatch.
  void Update(boost::shared_ptr<Publ::Event> event) override;
  virtual void Update(boost::shared_ptr<Publ::BeginEvent> event);
  virtual void Update(boost::shared_ptr<Publ::EndEvent> event);

 protected:
  bool m_flag = false;
};

// Publishes the view events. Events raised away from the owner thread are queued and handed
// to the owner thread through the host services; each is delivered once, in the order raised.
class WATBASE_API WateventPublisher : public Publ::Publisher {
 public:
  static WateventPublisher& GetInstance();
  // True once the publisher exists (observers must not create it while being destroyed).
  static bool Exists();

  void SignalEvent(boost::shared_ptr<Publ::Event> event) override;
  void SignalUpdateCommit(bool needCommit);
  void SignalEnableRateChanged();
  void SignalActivityChanged();
  void SignalRefreshMainFrame();
  void SignalChangedPreferences();
  void SignalProfileChanged(const WatbaseProfile& profile);
  void SignalModeChanged(const std::string& mode);
  void SignalAddedDomain();
  void SignalRemovedDomain();
  void SignalModifiedDomain();
  void SignalBarVisibilityChanged(unsigned int bar);

  uint32_t GetOwnerThread() const { return m_ownerThread; }
  std::size_t PendingCount();
  // Whether an event raised now can reach anyone: an observer, or the owner thread's queue (an
  // observer may register before the queue is drained).
  bool CanReachObservers() const { return ObserverCount() != 0 || std::this_thread::get_id() != m_owner; }
  ~WateventPublisher() override;

  // Deletes the instance; tests use it to start from a fresh publisher.
  static void Destroy();

 private:
  explicit WateventPublisher(uint32_t owner) : m_ownerThread(owner), m_owner(std::this_thread::get_id()) {}
  static void Create();
  static WateventPublisher*& GetInstancePtr();
  void DeliverPending();

  uint32_t m_ownerThread;
  // The same thread as the library sees it: comparing it costs no system call, and every
  // event raised asks.
  std::thread::id m_owner;
  std::mutex m_pendingLock;
  std::deque<boost::shared_ptr<Publ::Event>> m_pending;
};
