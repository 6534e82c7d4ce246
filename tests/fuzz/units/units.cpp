// Values with units, from the text a user types to the value a command hands over. The first
// byte picks the unit preference (power or frequency) and the engine's current unit; the rest
// is the option's text. An accepted text must give a finite value of 0 or more in one of the
// engine's units, and its recorded form must read back to the very same value and unit, since
// a replayed history depends on it.
#include <tcl.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "WatbaseEngine.h"
#include "fuzz_support.h"
#include "model_wiring.h"
#include "text_writer.h"
#include "watbase/watunitparams.h"

namespace {

ModelWiring* g_wiring = nullptr;


struct Parsed {
  bool accepted = false;
  double value = 0.0;
  std::string unit;
  std::string record;
};

Parsed Parse(tagPowerListPreferenceType preference, const std::string& text) {
  WatcmdDoubleWithUnitPreferenceParam param("value", "a value", nullptr, false, preference);
  Parsed parsed;
  AcmdEnum::Result result = param.SetArgString(text.c_str());
  if (result == AcmdEnum::eSuccess) param.initAndValidateObject(result);
  if (result != AcmdEnum::eSuccess || !param.isSetAndValid()) return parsed;
  parsed.accepted = true;
  parsed.value = param.GetValue();
  parsed.unit = param.GetUnit();
  TextWriter writer;
  param.ExportValue(writer);
  FUZZ_CHECK(writer.written.size() == 1);
  parsed.record = writer.written.front().second;
  (void)param.GetStringFromObject(parsed.value);
  (void)param.GetDumpValueStr();
  return parsed;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  Tcl_FindExecutable((*argv)[0]);
  fuzz::SilenceHost();
  g_wiring = new ModelWiring();
  std::string error;
  if (!g_wiring->Wire(error)) {
    std::fprintf(stderr, "fuzz_units: %s\n", error.c_str());
    std::abort();
  }
  std::atexit([] {
    g_wiring->Unwire();
    delete g_wiring;
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const tagPowerListPreferenceType preference = (data[0] & 1) != 0 ? pemListPowerUnit : pemListFrequencyUnit;
  std::vector<std::string> units;
  WatcmdDoubleWithUnitPreferenceParam::GetAllPossibleUnitValues(units, preference);
  FUZZ_CHECK(!units.empty());
  const std::string current = units[(data[0] >> 1) % units.size()];
  IPowerPreferences* preferences = WatbaseEnginePreferences();
  FUZZ_CHECK(preferences->SetListPreference(preference, current.c_str()) == 0);

  // The option's text is a C string on its way in: it ends at the first NUL.
  const std::string text(fuzz::Text(data + 1, size - 1));
  const Parsed first = Parse(preference, text.c_str());
  if (!first.accepted) return 0;
  FUZZ_CHECK(std::isfinite(first.value) && first.value >= 0.0);
  FUZZ_CHECK(!std::signbit(first.value));
  bool known = false;
  for (const std::string& unit : units) known = known || unit == first.unit;
  FUZZ_CHECK(known);

  const Parsed again = Parse(preference, first.record);
  FUZZ_CHECK(again.accepted);
  FUZZ_CHECK(std::memcmp(&again.value, &first.value, sizeof(double)) == 0);
  FUZZ_CHECK(again.unit == first.unit);
  FUZZ_CHECK(again.record == first.record);
  return 0;
}
