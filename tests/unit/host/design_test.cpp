// Host application and the SQLite design database.
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/hostapp.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class DesignFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/wathost_design_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    m_dir = dir;
    path = m_dir + "/top.vdb";
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }

  static HRESULT Store(HostDesign* design, const char* name, const std::string& contents) {
    VfilStream* stream = VfilStreamCreateWrite(name);
    VfilStreamWrite(stream, contents.data(), contents.size());
    HRESULT hr = design->StoreDataBlock(stream, 1);
    VfilStreamFree(stream);
    return hr;
  }
  static std::string Load(HostDesign* design, const char* name) {
    VfilStream* stream = nullptr;
    if (design->OpenDataBlock(name, &stream) != S_OK) return "<absent>";
    std::string contents = VfilStreamContents(stream);
    VfilStreamFree(stream);
    return contents;
  }

  std::string m_dir;
  std::string path;
};

TEST_F(DesignFileTest, BlocksPersistAcrossOpens) {
  std::string error;
  HostDesign* design = HostDesign::Open(path, error);
  ASSERT_NE(design, nullptr) << error;
  const std::string binary("a\0b\xff", 4);
  EXPECT_EQ(Store(design, "asap", binary), S_OK);
  EXPECT_EQ(Store(design, "NGPEXML", ""), S_OK);
  EXPECT_EQ(Store(design, "NGPEXML", "<prefs/>"), S_OK);
  int exists = 0;
  EXPECT_EQ(design->HasDataBlock("GMAPXML", &exists), S_OK);
  EXPECT_EQ(exists, 0);
  VfilStream* none = reinterpret_cast<VfilStream*>(1);
  EXPECT_EQ(design->OpenDataBlock("GMAPXML", &none), E_FAIL);
  EXPECT_EQ(none, nullptr);
  design->Release();

  design = HostDesign::Open(path, error);
  ASSERT_NE(design, nullptr) << error;
  EXPECT_EQ(Load(design, "asap"), binary);
  EXPECT_EQ(Load(design, "NGPEXML"), "<prefs/>");
  EXPECT_THAT(design->ListDataBlocks(), ElementsAre("NGPEXML", "asap"));
  EXPECT_EQ(design->RemoveDataBlock("asap"), S_OK);
  EXPECT_EQ(design->RemoveDataBlock("asap"), E_FAIL);
  EXPECT_EQ(design->HasDataBlock("asap", &exists), S_OK);
  EXPECT_EQ(exists, 0);
  design->Release();
}

TEST_F(DesignFileTest, BlocksOfOneScopeLandTogetherOrNotAtAll) {
  std::string error;
  HostDesign* design = HostDesign::Open(path, error);
  ASSERT_NE(design, nullptr) << error;
  {
    DblokmgrObject outer(design);
    EXPECT_EQ(Store(design, "asap", "one"), S_OK);
    {
      DblokmgrObject inner(design);  // nested: only the outermost scope commits
      EXPECT_EQ(Store(design, "NGPEXML", "two"), S_OK);
    }
    HostDesign* other = HostDesign::Open(path, error);
    ASSERT_NE(other, nullptr) << error;
    EXPECT_EQ(Load(other, "asap"), "<absent>");
    other->Release();
  }
  // A design dropped in the middle of a scope (the shell dies) keeps the old blocks only.
  design->BeginBlockTransaction();
  EXPECT_EQ(Store(design, "asap", "half"), S_OK);
  EXPECT_EQ(Store(design, "GMAPXML", "half"), S_OK);
  design->Release();

  design = HostDesign::Open(path, error);
  ASSERT_NE(design, nullptr) << error;
  EXPECT_EQ(Load(design, "asap"), "one");
  EXPECT_EQ(Load(design, "NGPEXML"), "two");
  EXPECT_EQ(Load(design, "GMAPXML"), "<absent>");
  EXPECT_EQ(design->EndBlockTransaction(), E_FAIL);  // nothing to end
  design->Release();
}

TEST_F(DesignFileTest, RefusesFilesThatAreNotOursAndLeavesThemAlone) {
  const std::string text = "set x 1\nthis is a Tcl script, not a design\n";
  std::ofstream(path, std::ios::binary) << text;
  std::string error;
  EXPECT_EQ(HostDesign::Open(path, error), nullptr);
  EXPECT_THAT(error, HasSubstr(path));
  EXPECT_EQ(ReadAll(path), text);

  // An SQLite database of some other program.
  std::string foreign = m_dir + "/other.db";
  void* lib = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(lib, nullptr);
  using OpenFn = int (*)(const char*, void**);
  using ExecFn = int (*)(void*, const char*, void*, void*, char**);
  using CloseFn = int (*)(void*);
  auto open = reinterpret_cast<OpenFn>(dlsym(lib, "sqlite3_open"));
  auto exec = reinterpret_cast<ExecFn>(dlsym(lib, "sqlite3_exec"));
  auto close = reinterpret_cast<CloseFn>(dlsym(lib, "sqlite3_close"));
  void* db = nullptr;
  ASSERT_EQ(open(foreign.c_str(), &db), 0);
  ASSERT_EQ(exec(db, "CREATE TABLE people(name TEXT); INSERT INTO people VALUES('x');", nullptr, nullptr, nullptr), 0);
  close(db);
  dlclose(lib);
  const std::string before = ReadAll(foreign);
  EXPECT_EQ(HostDesign::Open(foreign, error), nullptr);
  EXPECT_THAT(error, HasSubstr(foreign));
  EXPECT_EQ(ReadAll(foreign), before);

  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(m_dir)) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_THAT(left, ElementsAre("other.db", "top.vdb"));  // no journal left behind

  EXPECT_EQ(HostDesign::Open(m_dir + "/no/such/dir/x.vdb", error), nullptr);
  EXPECT_THAT(error, HasSubstr("/no/such/dir/x.vdb"));
}

TEST(HostObjects, InterfacesAndDesignLookup) {
  std::string error;
  HostDesign* design = HostDesign::Open("", error);
  ASSERT_NE(design, nullptr) << error;
  design->SetDesignKind(1);
  IHalvernDesignInfo* info = nullptr;
  ASSERT_EQ(design->QueryInterface(IID_IHalvernDesignInfo, reinterpret_cast<void**>(&info)), S_OK);
  int kind = 0;
  EXPECT_EQ(info->GetDesignKind(&kind), S_OK);
  EXPECT_EQ(kind, 1);
  info->Release();
  void* none = nullptr;
  EXPECT_EQ(design->QueryInterface(IID_IHalvernApplication, &none), E_NOINTERFACE);

  HostApplication* app = HostApplication::Create();
  IHalvernDesign* found = nullptr;
  EXPECT_EQ(app->QueryDesign(IID_IHalvernDesign, &found), E_FAIL);
  app->SetDesign(design);
  design->Release();  // the application holds it now
  EXPECT_EQ(app->QueryDesign(IID_IHalvernDesignInfo, &found), E_NOINTERFACE);
  EXPECT_EQ(found, nullptr);
  ASSERT_EQ(app->QueryDesign(IID_IHalvernDesign, &found), S_OK);
  EXPECT_EQ(found, static_cast<IHalvernDesign*>(design));
  found->Release();
  EXPECT_EQ(app->IsBatchMode(), 1);
  EXPECT_FALSE(app->SetHistoryFile("/nonexistent/dir/history.tcl", error));
  EXPECT_THAT(error, HasSubstr("/nonexistent/dir/history.tcl"));
  app->Release();
  EXPECT_EQ(GuidToString(IID_IHalvernDesign), "{F08CBE3E-6B6E-4AC8-9F25-916522E8F917}");
}

}  // namespace
