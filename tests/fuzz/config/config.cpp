// The configuration reader: the bytes are a KEY = value file. A refused file leaves the store
// as it was; a taken one replaces it. Every key the file seems to hold is then looked up in
// each of the three ways the library asks, with buffers of every small size.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "host/def.h"

namespace {

fuzz::MemoryFile* g_file = nullptr;
constexpr const char* kSentinel = "WAT_FUZZ_SENTINEL";

std::vector<std::string> CandidateKeys(std::string_view text) {
  std::vector<std::string> keys;
  while (!text.empty() && keys.size() < 64) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = line.substr(0, eq);
    while (!key.empty() && (key.front() == ' ' || key.front() == '\t')) key.remove_prefix(1);
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.remove_suffix(1);
    if (!key.empty() && key.find('\0') == std::string_view::npos) keys.emplace_back(key);
  }
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SilenceHost();
  g_file = new fuzz::MemoryFile("voltaris.cfg");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::Text(data, size);
  DefClear();
  DefSetValue(kSentinel, "kept");
  std::string error;
  const std::string& path = g_file->Write(data, size);
  char buffer[17];
  if (!DefLoadFile(path, error)) {
    FUZZ_CHECK(!error.empty());
    FUZZ_CHECK(DefGetSourceFile().empty());
    FUZZ_CHECK(DefGetStr(kSentinel, buffer, sizeof buffer) == 0 && std::string_view(buffer) == "kept");
    return 0;
  }
  FUZZ_CHECK(DefGetSourceFile() == path);
  if (text.find(kSentinel) == std::string_view::npos) FUZZ_CHECK(DefGetStr(kSentinel, buffer, sizeof buffer) == 1);

  for (const std::string& key : CandidateKeys(text)) {
    int flag = -1;
    int number = 0;
    DefGetBool(key.c_str(), &flag);
    DefGetInt(key.c_str(), &number);
    for (int room : {1, 2, 8, static_cast<int>(sizeof buffer)}) {
      std::fill(buffer, buffer + sizeof buffer, '\x7f');
      if (DefGetStr(key.c_str(), buffer, room) != 0) break;
      FUZZ_CHECK(std::string_view(buffer).size() < static_cast<std::size_t>(room));
    }
  }
  return 0;
}
