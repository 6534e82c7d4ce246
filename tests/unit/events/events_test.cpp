/*
 * Exercises event delivery from WateventPublisher to its observers, then the value types and GUI
 * managers around it. The publisher belongs to the thread that creates it. Events raised there are
 * delivered at once, while those from another thread are parked if host services are set, and the
 * host is asked to wake the owner. QueueingServices plays that host by queueing a task, which runs
 * when a test calls SysRunMainThreadTasks. Each EventsTest starts with a new publisher, so an
 * observer has to be created after SetUp.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "diag_capture.h"
#include "host/sys.h"
#include "watbase/hostservices.h"
#include "watbase/watcmdmanagers.h"
#include "watbase/watevents.h"
#include "watbase/watmodel.h"
#include "watbase/watvalues.h"

namespace {

// Records what it receives, and on which thread.
class RecordingObserver : public WateventObserver {
 public:
  using WateventObserver::Update;
  // Each overload adds one entry to both lists, so seen[i] and threads[i] describe the same event.
  void Update(boost::shared_ptr<WateventCommit> event) override {
    seen.push_back(std::string("commit ") + (event->GetNeedCommit() ? "true" : "false"));
    threads.push_back(GetCurrentThreadId());
  }
  void Update(boost::shared_ptr<WateventChangedActiveProfile> event) override {
    seen.push_back("profile " + event->GetProfile().GetName() + " " +
                   std::to_string(static_cast<int>(event->GetProfile().GetType())));
    threads.push_back(GetCurrentThreadId());
  }
  void Update(boost::shared_ptr<WateventBarVisibilityChanged> event) override {
    seen.push_back("bar " + std::to_string(event->GetBarId()));
    threads.push_back(GetCurrentThreadId());
  }
  // Plain vectors without a lock, filled on whichever thread delivers. A test reads them only
  // after joining its worker, or when the main thread does the delivering.
  std::vector<std::string> seen;
  std::vector<DWORD> threads;
};

// Posting a pending event wakes the owner thread through the host's main-thread queue.
class QueueingServices : public WatbaseHostServices {
 public:
  bool SelectReportFile(std::string&, const std::string&, const std::string&) override { return false; }
  void FreeEngineText(char*) override {}
  HWND GetMainWindow() override { return nullptr; }
  bool EditScenario(const std::string&, HWND) override { return false; }
  // Called on the thread that raised the event. The queued task later signals an empty event on
  // the main thread, which carries nothing itself but makes the publisher hand out what is parked.
  void PostPendingEvent() override {
    ++posts;
    SysPostToMainThread([] { WateventPublisher::GetInstance().SignalEvent(boost::shared_ptr<Publ::Event>()); });
  }
  // Atomic, because workers count it up while the main thread may read it.
  std::atomic<int> posts{0};
};

class EventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Drops the publisher of the previous test together with its observers and pending events. The
    // next line must run on the main thread, as the creating thread becomes the owner.
    WateventPublisher::Destroy();
    WateventPublisher::GetInstance();  // owned by this (the main) thread
  }
  void TearDown() override {
    // The services object is a local of the test and is already destroyed here, so the model must
    // let go of its pointer before anything else can signal. The tasks still queued are then run,
    // so that none is left for the next test.
    Watmodel::GetInstance().SetHostServices(nullptr);
    SysRunMainThreadTasks();
  }
};

TEST_F(EventsTest, OwnerThreadDeliversAtOnceEvenWithServices) {
  QueueingServices services;
  Watmodel::GetInstance().SetHostServices(&services);
  RecordingObserver observer;
  WateventPublisher::GetInstance().SignalUpdateCommit(true);
  EXPECT_EQ(observer.seen, std::vector<std::string>{"commit true"});
  // No post was needed, as the event never left the owner thread.
  EXPECT_EQ(services.posts, 0);
  // An empty event with nothing pending delivers nothing.
  WateventPublisher::GetInstance().SignalEvent(boost::shared_ptr<Publ::Event>());
  EXPECT_EQ(observer.seen.size(), 1u);
}

TEST_F(EventsTest, WorkerEventsWaitForTheOwnerAndKeepTheirOrder) {
  QueueingServices services;
  Watmodel::GetInstance().SetHostServices(&services);
  RecordingObserver observer;
  std::thread worker([] {
    WateventPublisher::GetInstance().SignalUpdateCommit(true);
    WateventPublisher::GetInstance().SignalBarVisibilityChanged(3);
    WateventPublisher::GetInstance().SignalUpdateCommit(false);
  });
  // Joined before any check, so that all three events have been raised when the observer is
  // inspected.
  worker.join();
  EXPECT_TRUE(observer.seen.empty());  // parked until the owner thread runs its queue
  EXPECT_EQ(WateventPublisher::GetInstance().PendingCount(), 3u);
  // Three parked events and one post: a wake-up is asked for when the first is parked, and the
  // later ones rely on it.
  EXPECT_EQ(services.posts, 1);

  SysRunMainThreadTasks();
  EXPECT_EQ(observer.seen, (std::vector<std::string>{"commit true", "bar 3", "commit false"}));
  // Delivery has moved to the main thread, although the events were raised on the worker.
  for (DWORD thread : observer.threads) EXPECT_EQ(thread, GetCurrentThreadId());
  EXPECT_EQ(WateventPublisher::GetInstance().PendingCount(), 0u);
}

// The owner may not overtake events that are already parked. The order is checked after the queue
// has run, so the test does not fix whether the second signal or the queued task delivers them.
TEST_F(EventsTest, OwnerEventAfterParkedOnesComesLast) {
  QueueingServices services;
  Watmodel::GetInstance().SetHostServices(&services);
  RecordingObserver observer;
  // Joined on the spot, which makes sure that event 1 is parked before the owner raises event 2.
  std::thread([] { WateventPublisher::GetInstance().SignalBarVisibilityChanged(1); }).join();
  WateventPublisher::GetInstance().SignalBarVisibilityChanged(2);
  SysRunMainThreadTasks();
  EXPECT_EQ(observer.seen, (std::vector<std::string>{"bar 1", "bar 2"}));
}

// With no host to wake the owner, parking would leave the event waiting, so it is delivered at
// once on the thread that raised it.
TEST_F(EventsTest, WithoutServicesWorkerEventsArriveOnTheWorker) {
  RecordingObserver observer;
  DWORD workerId = 0;
  std::thread([&] {
    workerId = GetCurrentThreadId();
    WateventPublisher::GetInstance().SignalUpdateCommit(true);
  }).join();
  ASSERT_EQ(observer.threads.size(), 1u);
  EXPECT_EQ(observer.threads[0], workerId);
}

// Raising and draining overlap here, so events arrive both while the queue is empty and while
// earlier ones are being delivered. Neither a loss, a duplicate nor a change of order is allowed.
TEST_F(EventsTest, ManyWorkerEventsAreEachDeliveredOnce) {
  QueueingServices services;
  Watmodel::GetInstance().SetHostServices(&services);
  RecordingObserver observer;
  constexpr unsigned kCount = 500;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (unsigned i = 0; i < kCount; ++i) WateventPublisher::GetInstance().SignalBarVisibilityChanged(i);
    done = true;
  });
  // The owner drains while the worker is still raising.
  while (!done) SysRunMainThreadTasks();
  worker.join();
  // The loop can see done just after its last drain, with events still parked, so one more run is
  // needed to deliver the rest.
  SysRunMainThreadTasks();
  // Fatal, because the loop below indexes seen up to kCount.
  ASSERT_EQ(observer.seen.size(), kCount);
  for (unsigned i = 0; i < kCount; ++i) EXPECT_EQ(observer.seen[i], "bar " + std::to_string(i));
}

TEST_F(EventsTest, TracedDeliveryWritesOneLine) {
  DiagCapture diag;
  RecordingObserver observer;
  Publ::Event::SetDefaultTrace(true);
  WateventPublisher::GetInstance().SignalUpdateCommit(false);
  // Switched off before the assertions, since it is a static default: a fatal failure would
  // otherwise leave tracing on for later tests.
  Publ::Event::SetDefaultTrace(false);
  ASSERT_EQ(diag.prints.size(), 1u);
  const std::string& line = diag.prints[0];
  EXPECT_EQ(line.rfind("Event:  ", 0), 0u) << line;
  EXPECT_NE(line.find("RecordingObserver --> WateventCommit"), std::string::npos) << line;
}

// Destroys the two in the reverse of the usual order, which is why the observer is on the heap.
// Its destructor must cope with a missing publisher and must not create a new one by asking for
// the instance, which the last check would reveal.
TEST_F(EventsTest, ObserverOutlivingThePublisherDoesNotTouchIt) {
  auto* observer = new RecordingObserver();
  WateventPublisher::Destroy();
  delete observer;
  EXPECT_FALSE(WateventPublisher::Exists());
}

TEST(ProfileValues, OrderByKindThenName) {
  WatbaseProfile custom("idle", WatbaseModeCustom);
  WatbaseProfile scenario("idle", WatbaseModeScenario);
  WatbaseProfile predefined("zeta", WatbaseModePredefined);
  EXPECT_NE(custom, scenario);
  EXPECT_TRUE(custom < scenario);
  // "zeta" sorts after "idle", so only a comparison by kind first can give this result.
  EXPECT_TRUE(predefined < custom);  // kind first, whatever the names
  EXPECT_TRUE(WatbaseProfile("a", WatbaseModeCustom) < WatbaseProfile("b", WatbaseModeCustom));
  EXPECT_EQ(WatbaseGetModeStr(WatbaseModePredefined), "pre-defined mode");
  EXPECT_EQ(WatbaseGetModeStr(WatbaseModeCustom), "custom mode");
  EXPECT_EQ(WatbaseGetModeStr(WatbaseModeScenario), "scenario");
  // A value outside the enumeration gives an empty string.
  EXPECT_EQ(WatbaseGetModeStr(static_cast<WatbaseModeType>(7)), "");
}

TEST(ProfileValues, AssociationsOrderByTypeKindNameThenPath) {
  WatbaseFileAssoc forCustom("a/./sim.vcd", pemGmapFileVcd, WatbaseProfile("run", WatbaseModeCustom));
  WatbaseFileAssoc forScenario("a/sim.vcd", pemGmapFileVcd, WatbaseProfile("run", WatbaseModeScenario));
  WatbaseFileAssoc sameAsFirst("a/sim.vcd", pemGmapFileVcd, WatbaseProfile("run", WatbaseModeCustom));
  // Type and name are the same and the paths are equal, so the profile's kind alone tells these
  // two apart.
  EXPECT_NE(forCustom, forScenario);
  EXPECT_TRUE(forCustom < forScenario);
  EXPECT_EQ(forCustom, sameAsFirst);  // the host's path equality
  // Neither is less than the other, in line with the equality above, so an ordered container would
  // treat the two spellings as one entry.
  EXPECT_FALSE(forCustom < sameAsFirst);
  EXPECT_FALSE(sameAsFirst < forCustom);
  WatbaseFileAssoc otherName("a/sim.vcd", pemGmapFileVcd, WatbaseProfile("idle", WatbaseModeCustom));
  EXPECT_TRUE(otherName < forCustom);
  WatbaseFileAssoc none;
  EXPECT_TRUE(none < forCustom);  // type 0 first
}

// A dialog that runs nothing but remembers that it was shown.
class CountingDialog : public WatbaseReportDialogProto {
 public:
  // Leaves the manager it is given alone, so any change seen in a test comes from the manager
  // itself.
  void ShowDialog(WatbaseCmdComManagerIf*) override { ++shown; }
  int shown = 0;
};

TEST(GuiManagers, ReportDisplayNames) {
  WatbaseComReportMgr manager;
  const struct {
    const char* kind;
    const char* display;
  } cases[] = {
      {"power_summary", "power summary Power Report"},
      {"Power_summary", "summary Power Report"},
      {"", "Power Report"},
      {"Power", "Power Report"},
  };
  // The prefix "Power_" is removed only with a capital P: "Power_summary" gives "summary", while
  // "power_summary" keeps its first word. Remaining underscores become blanks.
  for (const auto& c : cases) EXPECT_EQ(manager.DoGetNameEx(c.kind), c.display) << c.kind;
  EXPECT_EQ(manager.DoGetThreadNameEx("power_summary"), "Generating power summary Power Report");
  WatbaseComImportMgr imports;
  EXPECT_EQ(imports.DoGetNameEx("vcd"), "Import VCD File");
}

TEST(GuiManagers, UnknownIdentifiersAndMissingDialogChangeNothing) {
  WatbaseComReportMgr manager;
  manager.AddToFactory(new WatbaseComReportMgr::Object(5, "Power_Summary", nullptr, true));
  manager.DoExecuteFromGUI(5);  // no dialog
  EXPECT_EQ(manager.GetCurrentType(), "");
  CountingDialog dialog;
  manager.SetDialog(&dialog);
  manager.DoExecuteFromGUI(6);  // nobody has 6
  EXPECT_EQ(dialog.shown, 0);
  EXPECT_EQ(manager.GetCurrentType(), "");
  // Now both conditions hold, a dialog and a known identifier, and only then is the current type
  // set. It is stored in lower case, although "Power_Summary" was registered.
  manager.DoExecuteFromGUI(5);
  EXPECT_EQ(dialog.shown, 1);
  EXPECT_EQ(manager.GetCurrentType(), "power_summary");
  EXPECT_NE(manager.FindProto(), nullptr);  // found whatever the case
  EXPECT_TRUE(manager.IsCommand(5));
  EXPECT_TRUE(manager.NeedUpdateMenuContent(5));
  EXPECT_FALSE(manager.NeedUpdateMenuContent(6));
  // Built from the registered spelling, not from the lower-case current type, so the capital S is
  // kept.
  EXPECT_EQ(manager.GetNameEx(5u), "Summary Power Report");
  EXPECT_EQ(manager.GetNameEx(9u), "");
  // The dialog ran no command, so none is in progress after it has been shown.
  EXPECT_EQ(manager.GetCommandBeingExecuted(), nullptr);

  manager.SetCurrentFileName("f.vcd");
  manager.SetCurrentProfile(WatbaseProfile("Active"));
  manager.Reset();
  EXPECT_EQ(manager.GetCurrentFileName(), "");
  EXPECT_EQ(manager.GetCurrentProfile(), WatbaseProfile());
  EXPECT_EQ(manager.GetCurrentType(), "power_summary");  // the type stays
}

TEST(GuiManagers, ImportOfAnUnhandledTypeKeepsTheChoice) {
  WatbaseComImportMgr manager;
  // No handler has been registered for the type, so the import reports failure, but the file and
  // profile were stored first and stay as the current choice.
  EXPECT_FALSE(manager.DoImportFile("run.vcd", WatbaseProfile("Active"), pemGmapFileVcd));
  EXPECT_EQ(manager.GetCurrentFileName(), "run.vcd");
  EXPECT_EQ(manager.GetCurrentProfile().GetName(), "Active");
  EXPECT_EQ(manager.GetInternalFileType(pemGmapFileVcd), "");
}

}  // namespace
