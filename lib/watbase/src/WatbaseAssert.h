// The library's assertions: reported through the host under the library's name of the source
// file, and execution goes on.
#pragma once

#include <cstddef>
#include <string_view>

#include "host/sys.h"

namespace watbase_detail {

struct SourceName {
  char text[192] = {};
};

// "lib/watbase/src/watcmd/WatcmdDomains" from the compiler's path of the .cpp: the name under
// which the library's assertions and configuration lookups have always named their place.
consteval SourceName LibrarySourceName(std::string_view path) {
  std::size_t start = 0;
  if (path.substr(0, 4) != "lib/") {
    const std::size_t found = path.rfind("/lib/");
    start = found == std::string_view::npos ? 0 : found + 1;
  }
  std::size_t end = path.rfind('.');
  if (end == std::string_view::npos || end < start) end = path.size();
  SourceName name;
  for (std::size_t i = start, j = 0; i < end && j + 1 < sizeof name.text; ++i, ++j) name.text[j] = path[i];
  return name;
}

}  // namespace watbase_detail

// The library's name of the source file that expands it.
#define WATBASE_THIS_FILE                                                                                 \
  ([]() -> const char* {                                                                                  \
    static constexpr ::watbase_detail::SourceName kName = ::watbase_detail::LibrarySourceName(__FILE__); \
    return kName.text;                                                                                    \
  }())

// An internal inconsistency: reported through the host, and execution goes on.
#define WATBASE_ASSERT(cond)                                          \
  do {                                                                \
    if (!(cond)) CrvDoAssertion(WATBASE_THIS_FILE, __LINE__);         \
  } while (0)

// The same where the reported line is a fixed number that tells the caller apart.
#define WATBASE_ASSERT_AT(line) CrvDoAssertion(WATBASE_THIS_FILE, (line))
