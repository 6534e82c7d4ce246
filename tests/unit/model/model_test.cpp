#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diag_capture.h"
#include "engine/glitchmap.h"
#include "engine/power.h"
#include "host/acmd.h"
#include "host/arev.h"
#include "host/hostapp.h"
#include "watbase/hostservices.h"
#include "watbase/watbase.h"
#include "watbase/watcmdmanagers.h"
#include "watbase/watmodel.h"

namespace {

// An engine root that answers a chosen subset of the engine IIDs and counts its references.
class PartialRoot : public IUnknown {
 public:
  explicit PartialRoot(std::vector<IID> answers) : m_answers(std::move(answers)) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    for (const IID& answer : m_answers) {
      if (answer == iid) {
        *out = this;
        AddRef();
        return S_OK;
      }
    }
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  IPowerDesign* AsRoot() { return reinterpret_cast<IPowerDesign*>(this); }
  int refs = 1;

 private:
  std::vector<IID> m_answers;
};

class ModelTest : public ::testing::Test {
 protected:
  void TearDown() override { Watmodel::GetInstance().ReleaseAll(); }
  Watmodel& model = Watmodel::GetInstance();
};

TEST(LibraryEntry, SecondInitCountsButRegistersOnce) {
  // The library registered itself when it was loaded.
  ASSERT_EQ(WatbaseGetInitCount(), 1);
  EXPECT_EQ(ArevGetVersion().program, "watbase");
  const int registrations = ArevGetVersion().programSetCount;
  EXPECT_EQ(WatbaseInit(WatbaseGetModuleHandle()), 0);
  EXPECT_EQ(WatbaseGetInitCount(), 2);
  EXPECT_EQ(ArevGetVersion().programSetCount, registrations);
  WatbaseExit();
  EXPECT_EQ(WatbaseGetInitCount(), 1);
  EXPECT_NE(WatbaseGetModuleHandle(), nullptr);

  const ArevVersion v = ArevGetVersion();
  EXPECT_EQ(v.year, "2008");
  EXPECT_EQ(v.major, 8);
  EXPECT_EQ(v.minor, 4);
  EXPECT_EQ(v.releaseName, "8.4");
  EXPECT_EQ(v.releaseNameAndNumber, "8.4");

  WatbaseVersionInfo info{};
  EXPECT_EQ(WatbaseGetVersionInfo(&info), &info);
  EXPECT_STREQ(info.programName, "watbase");
  EXPECT_STREQ(info.secondText, "");
  EXPECT_STREQ(info.thirdText, "0");
  for (int32_t n : info.numbers) EXPECT_EQ(n, 0);
}

TEST_F(ModelTest, PartialEngineLeavesMissingInterfacesNullAndAccessorsAssert) {
  DiagCapture diag;
  PartialRoot root({IID_IPowerPreferences, IID_IPowerDomains});
  EXPECT_TRUE(model.SetEngine(root.AsRoot()));
  EXPECT_TRUE(model.IsEngineSet());
  EXPECT_NE(model.GetPreferences(), nullptr);
  EXPECT_NE(model.GetDomains(), nullptr);
  EXPECT_TRUE(diag.assertions.empty());

  EXPECT_EQ(model.GetThermal(), nullptr);
  EXPECT_EQ(model.GetPinActivity(), nullptr);
  ASSERT_EQ(diag.assertions.size(), 2u);
  EXPECT_NE(diag.assertions[0].find("lib/watbase/src/watmodel/watmodel:"), std::string::npos) << diag.assertions[0];

  // Root stored, and two answered queries.
  EXPECT_EQ(root.refs, 4);
  model.ReleaseAll();
  EXPECT_EQ(root.refs, 1);
  EXPECT_FALSE(model.IsEngineSet());
  model.ReleaseAll();  // only nulls left
  EXPECT_EQ(root.refs, 1);
}

TEST_F(ModelTest, SetterOnFilledMemberAssertsAndStoresTheNewValue) {
  DiagCapture diag;
  PartialRoot first({});
  PartialRoot second({});
  model.SetEngine(first.AsRoot());
  EXPECT_TRUE(diag.assertions.empty());
  model.SetEngine(second.AsRoot());
  EXPECT_EQ(diag.assertions.size(), 1u);
  EXPECT_EQ(model.GetDesign(), second.AsRoot());
  model.ReleaseAll();
  EXPECT_EQ(second.refs, 1);
  // The overwritten root keeps the reference the first store took: the setter does not
  // release what it replaces.
  EXPECT_EQ(first.refs, 2);
  model.ReleaseAll();
}

TEST_F(ModelTest, HostObjectWithoutApplicationInterface) {
  PartialRoot host({});
  EXPECT_FALSE(model.SetHostObject(&host));
  EXPECT_EQ(model.GetHostObject(), &host);
  EXPECT_EQ(model.GetApplication(), nullptr);
  EXPECT_EQ(host.refs, 2);
  model.ReleaseAll();
  EXPECT_EQ(host.refs, 1);
}

TEST_F(ModelTest, ApplicationAndDesignFromTheHost) {
  HostApplication* app = HostApplication::Create();
  std::string error;
  HostDesign* design = HostDesign::Open("", error);
  ASSERT_NE(design, nullptr) << error;
  design->SetDesignKind(1);
  app->SetDesign(design);

  EXPECT_FALSE(model.AcquireHalvernDesign());  // no application yet
  EXPECT_TRUE(model.SetHostObject(static_cast<IHalvernApplication*>(app)));
  EXPECT_TRUE(model.AcquireHalvernDesign());
  EXPECT_EQ(model.GetHalvernDesign(), static_cast<IHalvernDesign*>(design));
  EXPECT_TRUE(model.GetDesignInfoFlag());
  model.ReleaseAll();
  design->Release();
  app->Release();
}

// A design that offers no design information, or fails to tell its kind.
class DesignWithoutInfo : public IHalvernDesign, public IHalvernDesignInfo {
 public:
  explicit DesignWithoutInfo(bool offersInfo) : m_offersInfo(offersInfo) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (m_offersInfo && iid == IID_IHalvernDesignInfo) {
      *out = static_cast<IHalvernDesignInfo*>(this);
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT HasDataBlock(const char*, int*) override { return E_FAIL; }
  HRESULT OpenDataBlock(const char*, VfilStream**) override { return E_FAIL; }
  HRESULT StoreDataBlock(VfilStream*, int) override { return E_FAIL; }
  HRESULT RemoveDataBlock(const char*) override { return E_FAIL; }
  HRESULT BeginBlockTransaction() override { return S_OK; }
  HRESULT EndBlockTransaction() override { return S_OK; }
  HRESULT GetDesignKind(int* kind) override {
    *kind = 1;
    return E_FAIL;
  }

 private:
  bool m_offersInfo;
};

TEST_F(ModelTest, DesignInfoFlagStaysFalseWithoutAnAnswer) {
  // The flag outlives ReleaseAll; a design of kind 0 clears what earlier tests left.
  std::string error;
  HostDesign* plain = HostDesign::Open("", error);
  ASSERT_NE(plain, nullptr) << error;
  model.SetHalvernDesign(plain);
  model.ReleaseAll();
  plain->Release();
  ASSERT_FALSE(model.GetDesignInfoFlag());
  for (bool offersInfo : {false, true}) {
    DesignWithoutInfo design(offersInfo);
    model.SetHalvernDesign(&design);
    EXPECT_FALSE(model.GetDesignInfoFlag()) << offersInfo;
    model.ReleaseAll();
  }
}

class CountingServices : public WatbaseHostServices {
 public:
  bool SelectReportFile(std::string&, const std::string&, const std::string&) override { return false; }
  void FreeEngineText(char* text) override { freed.push_back(text); }
  HWND GetMainWindow() override { return nullptr; }
  bool EditScenario(const std::string&, HWND) override { return false; }
  void PostPendingEvent() override {}
  std::vector<char*> freed;
};

TEST_F(ModelTest, EngineTextsGoBackOnlyThroughInstalledServices) {
  char text[] = "x";
  model.FreeEngineString(text);  // nothing installed: nothing happens
  CountingServices services;
  model.SetHostServices(&services);
  model.FreeEngineString(text);
  model.SetHostServices(nullptr);
  ASSERT_EQ(services.freed.size(), 1u);
  EXPECT_EQ(services.freed[0], text);
}

TEST_F(ModelTest, ManagersListedReportFirstAndFreedOnDestroy) {
  ASSERT_EQ(model.GetCommandManagers().size(), 2u);
  EXPECT_EQ(model.GetCommandManagers()[0], &model.GetReportManager());
  EXPECT_EQ(model.GetCommandManagers()[1], &model.GetImportManager());
  model.GetReportManager().AddToFactory(new WatbaseComReportMgr::Object(7, "power_summary", nullptr));
  model.GetImportManager().AddToFactory(new WatbaseComImportMgr::Object(8, "vcd", nullptr), 1);
  model.DestroyCommands();  // empty prototype list: only the managers' commands are freed
  EXPECT_TRUE(model.GetReportManager().GetFactory().empty());
  EXPECT_TRUE(model.GetImportManager().GetFactory().empty());
}

TEST_F(ModelTest, PlainValuesAreStoredAndReturned) {
  EXPECT_EQ(model.SetScriptRecordContext(7), 7);
  EXPECT_EQ(model.GetScriptRecordContext(), 7);
  EXPECT_EQ(model.SetCommandThread(3), 3);
  EXPECT_EQ(model.GetCommandThread(), 3);
  EXPECT_TRUE(model.SetCommitPromptEnabled(true));
  EXPECT_TRUE(model.GetCommitPromptEnabled());
  model.SetScriptRecordContext(0);
  model.SetCommandThread(0);
  model.SetCommitPromptEnabled(false);
}

}  // namespace
