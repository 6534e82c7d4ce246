// Host version registry.
#include "host/arev.h"

#include <mutex>

namespace {

std::mutex g_mutex;
ArevVersion g_version;

int SetText(std::string ArevVersion::*field, const char* text) {
  if (text == nullptr) return 1;
  std::lock_guard<std::mutex> lock(g_mutex);
  g_version.*field = text;
  return 0;
}

int SetNumber(int ArevVersion::*field, int n) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_version.*field = n;
  return 0;
}

}  // namespace

int ArevSetBuildProgram(const char* name) {
  if (name == nullptr) return 1;
  std::lock_guard<std::mutex> lock(g_mutex);
  g_version.program = name;
  ++g_version.programSetCount;
  return 0;
}

int ArevSetBuildView(const char* view) { return SetText(&ArevVersion::view, view); }
int ArevSetBuildYear(const char* year) { return SetText(&ArevVersion::year, year); }
int ArevSetMajorNumber(int n) { return SetNumber(&ArevVersion::major, n); }
int ArevSetMinorNumber(int n) { return SetNumber(&ArevVersion::minor, n); }
int ArevSetPatchNumber(int n) { return SetNumber(&ArevVersion::patch, n); }
int ArevSetCaptureNumber(int n) { return SetNumber(&ArevVersion::capture, n); }
int ArevSetBuildNumber(int n) { return SetNumber(&ArevVersion::build, n); }
int ArevSetExternalReleaseName(const char* name) { return SetText(&ArevVersion::releaseName, name); }
int ArevSetExternalReleaseNameAndNumber(const char* name) {
  return SetText(&ArevVersion::releaseNameAndNumber, name);
}

ArevVersion ArevGetVersion() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_version;
}

std::string ArevGetVersionString() {
  ArevVersion v = ArevGetVersion();
  if (v.programSetCount == 0) return {};
  std::string text = v.program + " " + std::to_string(v.major) + "." + std::to_string(v.minor);
  if (v.patch != 0) text += "." + std::to_string(v.patch);
  std::string detail = v.view;
  if (!v.year.empty()) detail += (detail.empty() ? "" : ", ") + v.year;
  if (!detail.empty()) text += " (" + detail + ")";
  return text;
}

void ArevReset() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_version = ArevVersion{};
}
