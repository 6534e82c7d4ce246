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

// What a profile draws in the current case, as the power model computes it (docs/power-model.md).
struct RefEnginePower {
  struct Rail {
    std::string name;
    double voltage = 0;  // V
    double dynamicW = 0;
    double staticW = 0;
  };
  std::vector<Rail> rails;
  double totalW = 0;
  double ambientC = 0;
  double junctionC = 0;
};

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

  // The power figures of a mode or scenario (the current profile when empty) in the current case;
  // nullopt for an unknown profile, a scenario the analysis cannot run, or thermal runaway.
  std::optional<RefEnginePower> Power(std::string_view profile = {}) const;
  // How many times the engine has walked over all pins of a mode to sum their switching: a change
  // of one pin updates the sums without a walk.
  long PowerWalks() const;

  // Direct access to the state, for the engine's own tests (its type is private to the engine).
  // Whatever the engine computed before is recomputed after it, since the caller may change
  // anything; take it again after a query before changing the state once more.
  refengine::Design& Design();

 private:
  refengine::RefEngine* engine_ = nullptr;
};
