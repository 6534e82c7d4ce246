// Library entry: the ELF constructor and destructor play the load and unload notifications.
#include "host/arev.h"
#include "watbase/watbase.h"

#ifndef WAT_BUILD_VIEW
#define WAT_BUILD_VIEW "watbase"
#endif

namespace {
HINSTANCE g_module = nullptr;
// Counts init calls less exit calls. Only the step from 0 to 1 registers the version: the load
// brings it to 1, and a further WatbaseInit makes it 2 without registering again.
int32_t g_initCount = 0;

void RegisterVersion() {
  ArevSetBuildProgram("watbase");
  ArevSetBuildView(WAT_BUILD_VIEW);
  ArevSetBuildYear("2008");
  ArevSetMajorNumber(8);
  ArevSetMinorNumber(4);
  ArevSetPatchNumber(0);
  ArevSetCaptureNumber(0);
  ArevSetBuildNumber(0);
  ArevSetExternalReleaseName("8.4");
  ArevSetExternalReleaseNameAndNumber("8.4");
}

// Process attach: init can only succeed, so the load never fails.
__attribute__((constructor)) void WatbaseOnLoad() {
  // Its address lies inside this library, so PlatformModuleOf has something to find the library's
  // own module by.
  static const char anchor = 0;
  WatbaseInit(PlatformModuleOf(&anchor));
}

__attribute__((destructor)) void WatbaseOnUnload() { WatbaseExit(); }
}  // namespace

extern "C" {

int WatbaseInit(HINSTANCE module) {
  // The handle is replaced on each call, also on those that skip the registration.
  g_module = module;
  if (g_initCount++ == 0) RegisterVersion();
  return 0;
}

void WatbaseExit() { --g_initCount; }

// Fills the caller's structure and hands the same pointer back; null comes back untouched.
WatbaseVersionInfo* WatbaseGetVersionInfo(WatbaseVersionInfo* info) {
  if (info == nullptr) return info;
  info->programName = "watbase";
  info->secondText = "";
  info->thirdText = "0";
  for (int32_t& n : info->numbers) n = 0;
  return info;
}

HINSTANCE WatbaseGetModuleHandle() { return g_module; }

int WatbaseInitLibraries() { return 0; }

int WatbaseGetInitCount() { return g_initCount; }
}
