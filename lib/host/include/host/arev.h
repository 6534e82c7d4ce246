// Host version registry: each program module registers its build identity once.
#pragma once

#include <string>

#include "platform/com.h"

WATHOST_API int ArevSetBuildProgram(const char* name);
WATHOST_API int ArevSetBuildView(const char* view);
WATHOST_API int ArevSetBuildYear(const char* year);
WATHOST_API int ArevSetMajorNumber(int n);
WATHOST_API int ArevSetMinorNumber(int n);
WATHOST_API int ArevSetPatchNumber(int n);
WATHOST_API int ArevSetCaptureNumber(int n);
WATHOST_API int ArevSetBuildNumber(int n);
WATHOST_API int ArevSetExternalReleaseName(const char* name);
WATHOST_API int ArevSetExternalReleaseNameAndNumber(const char* name);

struct ArevVersion {
  std::string program, view, year, releaseName, releaseNameAndNumber;
  int major = 0, minor = 0, patch = 0, capture = 0, build = 0;
  int programSetCount = 0;  // how often a program name was registered
};
WATHOST_API ArevVersion ArevGetVersion();
// "watbase 8.4 (build view ..., 2008)" or empty when nothing is registered.
WATHOST_API std::string ArevGetVersionString();
WATHOST_API void ArevReset();
