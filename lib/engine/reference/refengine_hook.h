// Test access to a reference engine, beside its COM interfaces: load a design, make a method
// answer a chosen result code, count the calls of each method.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/com.h"

namespace refengine {
class RefEngine;
struct Design;
}  // namespace refengine

class RefEngineHook {
 public:
  // Any interface of a reference engine, or a reference activity map (which reaches its engine).
  // Another object gives a hook that is not valid.
  explicit RefEngineHook(IUnknown* object);

  bool IsValid() const { return engine_ != nullptr; }

  // Replaces the whole state (design, preferences, activity map, enumerations in progress) by
  // the sample design. Call counts and injections are kept.
  void LoadSampleDesign();
  // Replaces the whole state by a design file, as RefEngineLoadDesignFile does.
  bool LoadDesignFile(const std::string& path, std::string& error);

  // Adds a scenario with these (mode, duration in percent) steps, unchecked, so that a test can
  // hold invalid sequences too; a name may even be that of a mode. False only when a scenario of
  // that name exists or the name is empty.
  bool AddScenario(std::string_view name, const std::vector<std::pair<std::string, double>>& steps,
                   std::string_view description = {});

  // Bytes the engine's pin storage takes (names, index, membership, per-pin values), an estimate
  // for comparing memory use.
  std::size_t PinStorageBytes() const;

  // The next `calls` calls of `method` (its name without interface, e.g. "SetListPreference")
  // answer `code` without doing their work. False, and nothing injected, for a name that is not
  // an engine method or a count below 1.
  bool InjectResult(std::string_view method, HRESULT code, int calls = 1);
  void ClearInjections();

  // Every call counts, injected ones too.
  long CallCount(std::string_view method) const;
  void ResetCallCounts();

  // Direct access to the state, for setting up what no interface method can.
  refengine::Design& Design();

  // The names of every method of the engine interfaces and of the activity map.
  static bool IsMethodName(std::string_view method);

 private:
  refengine::RefEngine* engine_ = nullptr;
};
