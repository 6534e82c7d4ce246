// IPowerPreferences of the reference engine.
#include <algorithm>
#include <cmath>

#include "refengine.h"

namespace refengine {

namespace {

template <class Item>
std::vector<std::string> NamesOf(const std::vector<Item>& items) {
  std::vector<std::string> names;
  names.reserve(items.size());
  for (const Item& item : items) names.push_back(item.name);
  return names;
}

}  // namespace

std::optional<std::vector<std::string>> RefEngine::ListChoices(tagPowerListPreferenceType id) const {
  auto list = design_.preferences.lists.find(id);
  if (list == design_.preferences.lists.end()) return std::nullopt;
  switch (id) {
    case pemListOperatingMode:
      return NamesOf(design_.modes);
    case pemListScenario:
      return NamesOf(design_.scenarios);
    case pemListVoltage:
      return NamesOf(design_.rails);
    default:
      return list->second.choices;
  }
}

int RefEngine::DoubleExponent(tagPowerDoublePreferenceType id) const {
  std::optional<DoubleUnit> unit = UnitOf(id);
  return unit ? UnitExponent(*unit->units, design_.preferences.lists.at(unit->list).current) : 0;
}

HRESULT RefEngine::SetLongPreference(tagPowerLongPreferenceType id, long value, int unit) {
  if (auto injected = Enter(__func__)) return *injected;
  auto found = design_.preferences.longs.find(id);
  if (found == design_.preferences.longs.end() || value < 0) return E_FAIL;
  found->second = LongPreference{value, unit};
  return S_OK;
}

HRESULT RefEngine::GetLongPreference(tagPowerLongPreferenceType id, long* value, int* unit) {
  if (auto injected = Enter(__func__)) return *injected;
  if (value == nullptr) return E_POINTER;
  auto found = design_.preferences.longs.find(id);
  if (found == design_.preferences.longs.end()) return E_FAIL;
  *value = found->second.value;
  if (unit != nullptr) *unit = found->second.unit;
  return S_OK;
}

HRESULT RefEngine::SetDoublePreference(tagPowerDoublePreferenceType id, double value, int flag) {
  if (auto injected = Enter(__func__)) return *injected;
  auto found = design_.preferences.doubles.find(id);
  if (found == design_.preferences.doubles.end() || !std::isfinite(value) || value < 0) return E_FAIL;
  // A value that overflows in the canonical unit, or in another unit the user may switch to, is
  // refused rather than stored as infinite.
  const double canonical = ToCanonical(value, DoubleExponent(id));
  std::optional<DoubleUnit> unit = UnitOf(id);
  if (!std::isfinite(canonical) || (unit && !FitsEveryUnit(canonical, *unit->units))) return E_FAIL;
  found->second = DoublePreference{canonical, flag};
  return S_OK;
}

HRESULT RefEngine::GetDoublePreference(tagPowerDoublePreferenceType id, double* value, int* flag) {
  if (auto injected = Enter(__func__)) return *injected;
  if (value == nullptr) return E_POINTER;
  auto found = design_.preferences.doubles.find(id);
  if (found == design_.preferences.doubles.end()) return E_FAIL;
  *value = FromCanonical(found->second.canonical, DoubleExponent(id));
  if (flag != nullptr) *flag = found->second.flag;
  return S_OK;
}

HRESULT RefEngine::SetBoolPreference(tagPowerBoolPreferenceType id, int value) {
  if (auto injected = Enter(__func__)) return *injected;
  auto found = design_.preferences.bools.find(id);
  if (found == design_.preferences.bools.end()) return E_FAIL;
  // An analysis on a scenario needs a scenario to run on.
  if (id == pemBoolUseScenario && value != 0 && design_.scenarios.empty()) return E_FAIL;
  found->second = value != 0 ? 1 : 0;
  return S_OK;
}

HRESULT RefEngine::GetBoolPreference(tagPowerBoolPreferenceType id, int* value) {
  if (auto injected = Enter(__func__)) return *injected;
  if (value == nullptr) return E_POINTER;
  auto found = design_.preferences.bools.find(id);
  if (found == design_.preferences.bools.end()) return E_FAIL;
  *value = found->second;
  return S_OK;
}

HRESULT RefEngine::BeginListChoices(tagPowerListPreferenceType id) {
  if (auto injected = Enter(__func__)) return *injected;
  if (id != pemListOperatingMode && id != pemListScenario && id != pemListVoltage) {
    auto list = design_.preferences.lists.find(id);
    if (list == design_.preferences.lists.end()) {
      listChoices_.Reset();
      return E_FAIL;
    }
    return listChoices_.StartCopy(list->second.choices) ? S_OK : E_FAIL;
  }
  auto choices = ListChoices(id);
  if (!choices) {
    listChoices_.Reset();
    return E_FAIL;
  }
  return listChoices_.Start(std::move(*choices)) ? S_OK : E_FAIL;
}

HRESULT RefEngine::NextListChoice(char** choice) {
  if (auto injected = Enter(__func__)) return *injected;
  if (choice == nullptr) return E_POINTER;
  const std::string* next = listChoices_.Peek();
  if (next == nullptr) return E_FAIL;
  HRESULT hr = PutText(*next, choice);
  if (hr == S_OK) listChoices_.Advance();
  return hr;
}

HRESULT RefEngine::SetListPreference(tagPowerListPreferenceType id, const char* value) {
  if (auto injected = Enter(__func__)) return *injected;
  if (value == nullptr) return E_POINTER;
  auto choices = ListChoices(id);
  if (!choices || std::find(choices->begin(), choices->end(), value) == choices->end()) return E_FAIL;
  design_.preferences.lists[id].current = value;
  return S_OK;
}

HRESULT RefEngine::GetListPreference(tagPowerListPreferenceType id, char** value) {
  if (auto injected = Enter(__func__)) return *injected;
  if (value == nullptr) return E_POINTER;
  auto found = design_.preferences.lists.find(id);
  if (found == design_.preferences.lists.end() || found->second.current.empty()) return E_FAIL;
  return PutText(found->second.current, value);
}

}  // namespace refengine
