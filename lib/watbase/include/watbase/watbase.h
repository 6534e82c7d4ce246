// Library entry points of watbase (plain C linkage).
#pragma once

#include <cstdint>

#include "platform/com.h"
#include "watbase/watbase_api.h"

struct WatbaseVersionInfo {
  const char* programName;  // "watbase"
  const char* secondText;   // ""
  const char* thirdText;    // "0"
  int32_t numbers[5];       // all 0
};

extern "C" {
WATBASE_API int WatbaseInit(HINSTANCE module);
WATBASE_API void WatbaseExit();
WATBASE_API WatbaseVersionInfo* WatbaseGetVersionInfo(WatbaseVersionInfo* info);
WATBASE_API HINSTANCE WatbaseGetModuleHandle();
WATBASE_API int WatbaseInitLibraries();
// Number of WatbaseInit calls not yet matched by WatbaseExit.
WATBASE_API int WatbaseGetInitCount();
}
