// Test access to a reference engine, beside its COM interfaces: load a design, make a method
// answer a chosen result code, count the calls of each method.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/enginetypes.h"
#include "platform/com.h"

namespace refengine {
class RefEngine;
struct Design;
}  // namespace refengine

class RefEngineHook {
 public:
  // Any interface of a reference engine, or a reference activity map (which reaches its engine).
  // Another object gives a hook that is not valid. Switches the engine's call counting on: an
  // engine no hook was made for counts nothing and answers no injection.
  explicit RefEngineHook(IUnknown* object);

  bool IsValid() const { return engine_ != nullptr; }

  // Replaces the whole state (design, preferences, activity map, enumerations in progress) by
  // the sample design. Call counts and injections are kept.
  void LoadSampleDesign();
  // Replaces the whole state by a design file, as RefEngineLoadDesignFile does.
  bool LoadDesignFile(const std::string& path, std::string& error);

  // Adds a scenario with these (mode, duration in percent) steps, unchecked, so that a test can
  // hold invalid sequences too; a name may even be that of a mode. False only when a scenario of
  // that name exists, the name is empty or a duration is not a number (it could not be saved).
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

  // The names InjectResult and CallCount know: every method of the engine interfaces and of the
  // activity map, in interface order.
  static std::vector<std::string_view> MethodNames();

  // Every call counts, injected ones too.
  long CallCount(std::string_view method) const;
  void ResetCallCounts();
  // Counting (and injecting) on or off; a benchmark that reaches the engine through a hook
  // switches it off to time what a user's engine does.
  void CountCalls(bool on);

  // Adds a pin in no domain, as a design file could declare it; false when the name is empty or
  // the pin exists.
  bool AddPin(std::string_view name);
  // The clock domain a pin belongs to, "" when it has none; nullopt for a pin the design lacks.
  std::optional<std::string> ClockDomainOf(std::string_view pin) const;

  // The subset AddPinToDomain puts a clock-domain pin into, as SetOption("setSubsetType", ...)
  // chose it.
  tagPowerSubsetType PinSubset() const;

  // Direct access to the state, for the engine's own tests (its type is private to the engine).
  refengine::Design& Design();

 private:
  refengine::RefEngine* engine_ = nullptr;
};
