// IPowerDomains and IPowerPinActivity of the reference engine.
#include <cmath>

#include "host/sys.h"
#include "refengine.h"

namespace refengine {

namespace {

// Edits domains and pin membership and reads or writes activity values in the current mode. Names
// passed in are resolved to indices through design_, and frequencies pass through ToCanonical on
// the way in and FromCanonical on the way out, so stored values do not depend on the unit
// preference. Pin edits run inside ChangePin, while wider edits write to the design directly and
// then call switching_.Forget so that old sums are not reused. Interface methods begin with Enter
// and return an injected result before looking at their arguments. BeginDomains has to come before
// NextDomain, because both work on the enumeration held in domains_.
bool KnownType(tagPowerDomainType type) { return type == pemClockDomainType || type == pemSetDomainType; }

bool KnownSubset(tagPowerSubsetType subset) { return subset == pemClockPinsType || subset == pemDataPinsType; }

// The data activity of a clock domain is held either as a frequency or as a toggle rate (percent
// of the clock); each can be read as the other (DomainActivity::DataHz).
// Infinite when the data frequency is too far above a tiny clock: the caller refuses to answer.
double DataToggleRate(const DomainActivity& v) {
  // A negative rate marks that the frequency is the form in force; 0 is a real rate and is
  // returned as it is.
  if (v.dataToggleRate >= 0) return v.dataToggleRate;
  // With dataHz 50e6 and clockHz 200e6 the result is 25. A stopped clock gives 0 instead of a
  // division by zero.
  return v.clockHz > 0 ? v.dataHz / v.clockHz * 100 : 0;
}

// Both ends belong to the range: 0 and 100 pass, while NaN and the infinities fail.
bool IsPercent(double value) { return std::isfinite(value) && value >= 0 && value <= 100; }

}  // namespace

// Looked up anew at each call, so a change of the unit preference affects the next read or write
// without touching stored values. Without a stored preference the exponent is 0.
int RefEngine::FrequencyExponent() const {
  auto list = design_.preferences.lists.find(pemListFrequencyUnit);
  return list == design_.preferences.lists.end() ? 0 : UnitExponent(FrequencyUnits(), list->second.current);
}

// A missing preference, or a value other than 1, counts as off.
bool RefEngine::ToggleRates() const {
  auto flag = design_.preferences.bools.find(pemBoolToggleRate);
  return flag != design_.preferences.bools.end() && flag->second == 1;
}

// A zero count leaves that kind of domain out and any other value includes it. A nonzero reserved
// argument also drops the enumeration in progress.
HRESULT RefEngine::BeginDomains(int clockDomains, int setDomains, int reserved1, int reserved2) {
  if (auto injected = Enter(__func__)) return *injected;
  if (reserved1 != 0 || reserved2 != 0) {
    domains_.Reset();
    return E_FAIL;
  }
  // Clock domains first, then set domains, each kind in creation order: the order a saved design
  // comes back in.
  std::vector<std::pair<std::string, tagPowerDomainType>> items;
  for (tagPowerDomainType type : {pemClockDomainType, pemSetDomainType}) {
    if ((type == pemClockDomainType ? clockDomains : setDomains) == 0) continue;
    for (const Domain& domain : design_.domains) {
      // The name is copied, so the list does not point into design_.domains, which later calls may
      // grow or shrink.
      if (domain.type == type) items.emplace_back(domain.name, domain.type);
    }
  }
  return domains_.Start(std::move(items)) ? S_OK : E_FAIL;
}

HRESULT RefEngine::NextDomain(char** name, tagPowerDomainType* type) {
  if (auto injected = Enter(__func__)) return *injected;
  if (name == nullptr || type == nullptr) return E_POINTER;
  const auto* next = domains_.Peek();
  // E_FAIL is also how the caller learns that the list has come to its end.
  if (next == nullptr) return E_FAIL;
  HRESULT hr = PutText(next->first, name);
  if (hr != S_OK) return hr;
  *type = next->second;
  // Advancing comes last: when PutText fails, the enumeration still stands on the same domain and
  // the caller can ask for it again.
  domains_.Advance();
  return S_OK;
}

HRESULT RefEngine::CreateDomain(const char* name, tagPowerDomainType type) {
  if (auto injected = Enter(__func__)) return *injected;
  if (name == nullptr) return E_POINTER;
  // One name space for both kinds, so that a domain name alone says which domain is meant.
  if (!KnownType(type) || !IsUsableName(name) || design_.FindDomainByName(name) != kNoDomain) return E_FAIL;
  // Appending keeps the indices of existing domains valid, and pin records and activity rely on
  // those. The new domain has no pins yet, so no switching sums need dropping.
  design_.domains.push_back(Domain{name, type});
  return S_OK;
}

HRESULT RefEngine::DeleteDomain(const char* name, tagPowerDomainType type) {
  if (auto injected = Enter(__func__)) return *injected;
  if (name == nullptr) return E_POINTER;
  // Name and type must both match; naming a set domain with the clock type fails.
  int32_t domain = design_.FindDomain(name, type);
  if (domain == kNoDomain) return E_FAIL;
  design_.RemoveDomain(domain);
  // Membership is shared by the modes, so the sums of all modes are dropped here, not just those
  // of the current one as in SetDomainActivity.
  switching_.Forget();
  return S_OK;
}

HRESULT RefEngine::AddPinToDomain(const char* domain, tagPowerDomainType type, const char* pin) {
  if (auto injected = Enter(__func__)) return *injected;
  if (domain == nullptr || pin == nullptr) return E_POINTER;
  int32_t index = design_.FindDomain(domain, type);
  std::optional<PinIndex> found = design_.pins.Find(pin);
  if (index == kNoDomain || !found) return E_FAIL;
  // A pin has one clock domain and one set domain at most: adding it moves it.
  return ChangePin(*found, nullptr, [&] {
    PinRecord& record = design_.pins.Record(*found);
    if (type == pemClockDomainType) {
      record.clockDomain = index;
      // The subset comes from the design-wide choice at this moment. Adding a pin again to the
      // domain it is already in therefore moves it between the clock and data pins.
      record.subset = design_.pinSubset;
    } else {
      // The clock domain and subset stay as they are, so a pin can be in one domain of each kind
      // at once.
      record.setDomain = index;
    }
    return S_OK;
  });
}

HRESULT RefEngine::RemovePinFromDomain(const char* domain, tagPowerDomainType type, const char* pin) {
  if (auto injected = Enter(__func__)) return *injected;
  if (domain == nullptr || pin == nullptr) return E_POINTER;
  int32_t index = design_.FindDomain(domain, type);
  std::optional<PinIndex> found = design_.pins.Find(pin);
  if (index == kNoDomain || !found) return E_FAIL;
  // Membership belongs to no single mode, hence the null mode. The checks inside the lambda return
  // before the record is touched, so a refused removal changes nothing.
  return ChangePin(*found, nullptr, [&] {
    PinRecord& record = design_.pins.Record(*found);
    if (type == pemClockDomainType) {
      // The pin must also be in the subset chosen now: one added as a clock pin is not removed
      // while pinSubset is pemDataPinsType.
      if (record.clockDomain != index || record.subset != design_.pinSubset) return E_FAIL;
      record.clockDomain = kNoDomain;
      record.subset = pemDataPinsType;
    } else {
      if (record.setDomain != index) return E_FAIL;
      record.setDomain = kNoDomain;
      // Outside every enable set a pin's own rate would apply to nothing.
      for (auto& [mode, values] : design_.activity) values.enableRate.erase(*found);
    }
    return S_OK;
  });
}

// Works on a copy of the domain's values and stores it at the end, so a refused kind, subset or
// value leaves the old values in force.
HRESULT RefEngine::SetDomainActivity(tagPowerActivityType kind, const char* domain, tagPowerDomainType type,
                                     tagPowerSubsetType subset, double value, int propagate) {
  if (auto injected = Enter(__func__)) return *injected;
  if (domain == nullptr) return E_POINTER;
  int32_t index = design_.FindDomain(domain, type);
  const std::string& mode = design_.CurrentMode();
  if (index == kNoDomain || !KnownSubset(subset) || design_.FindMode(mode) == nullptr) return E_FAIL;
  if (!std::isfinite(value) || value < 0) return E_FAIL;
  // A frequency too large for the canonical unit (say 1e300 GHz) is refused, not stored as infinite.
  const double hz = ToCanonical(value, FrequencyExponent());
  // Pins without a value of their own always take their domain's, so `propagate` needs no work.
  const bool clock = type == pemClockDomainType;
  // This is a reference into the design's activity, so the assignment to `stored` further down is
  // what makes the change take effect.
  DomainActivity& stored = design_.DomainValues(mode, index);
  DomainActivity next = stored;
  switch (kind) {
    case pemActivityFrequency:
      if (clock && subset == pemClockPinsType) {
        if (!std::isfinite(hz)) return E_FAIL;
        next.clockHz = hz;
      } else if (clock && ToggleRates()) {
        if (!IsPercent(value)) return E_FAIL;
        next.dataToggleRate = value;
        next.dataHz = 0;
      } else {
        // A set domain has one frequency, whichever subset names it.
        if (!std::isfinite(hz)) return E_FAIL;
        next.dataHz = hz;
        // Marks the frequency as the form in force; with an old rate left here, DataToggleRate
        // would go on returning that rate.
        next.dataToggleRate = -1;
      }
      break;
    case pemActivityEnableRate:
      // Enable rates belong to set domains. The subset must be a known one but makes no difference
      // here.
      if (clock || !IsPercent(value)) return E_FAIL;
      next.enableRate = value;
      break;
    case pemActivityToggleRate:
      // This kind takes a percentage whatever the toggle-rate preference says, and applies to the
      // data pins of a clock domain alone.
      if (!clock || subset != pemDataPinsType || !IsPercent(value)) return E_FAIL;
      next.dataToggleRate = value;
      next.dataHz = 0;
      break;
    default:
      return E_FAIL;
  }
  stored = next;
  // Every pin of the domain may have changed: the mode's sums are walked again when asked for.
  switching_.Forget(mode);
  return S_OK;
}

HRESULT RefEngine::GetDomainActivity(tagPowerActivityType kind, const char* domain, tagPowerDomainType type,
                                     tagPowerSubsetType subset, double* value) {
  if (auto injected = Enter(__func__)) return *injected;
  if (domain == nullptr || value == nullptr) return E_POINTER;
  int32_t index = design_.FindDomain(domain, type);
  const std::string& mode = design_.CurrentMode();
  if (index == kNoDomain || !KnownSubset(subset) || design_.FindMode(mode) == nullptr) return E_FAIL;
  DomainActivity v;
  // Looks values up without creating them. A mode with no activity, or a domain added after the
  // mode's list was last sized, reads as a default DomainActivity.
  if (auto found = design_.activity.find(mode);
      found != design_.activity.end() && static_cast<std::size_t>(index) < found->second.domains.size()) {
    v = found->second.domains[index];
  }
  const bool clock = type == pemClockDomainType;
  double read = 0;
  switch (kind) {
    case pemActivityFrequency:
      if (clock && subset == pemClockPinsType) {
        read = FromCanonical(v.clockHz, FrequencyExponent());
      } else if (clock) {
        // Mirrors SetDomainActivity: under the toggle-rate preference the same query answers in
        // percent, otherwise in the user's frequency unit.
        read = ToggleRates() ? DataToggleRate(v) : FromCanonical(v.DataHz(), FrequencyExponent());
      } else {
        read = FromCanonical(v.dataHz, FrequencyExponent());
      }
      break;
    case pemActivityEnableRate:
      if (clock) return E_FAIL;
      read = v.enableRate;
      break;
    case pemActivityToggleRate:
      if (!clock || subset != pemDataPinsType) return E_FAIL;
      read = DataToggleRate(v);
      break;
    default:
      return E_FAIL;
  }
  // A value that has no finite form (a toggle rate of a tiny clock) is not handed out.
  if (!std::isfinite(read)) return E_FAIL;
  *value = read;
  return S_OK;
}

// Gives one pin its own value in the current mode. Toggle rates exist for domains but not for
// single pins, so that kind ends in the default case.
HRESULT RefEngine::SetPinActivity(tagPowerActivityType kind, const char* pin, double value, int propagate) {
  if (auto injected = Enter(__func__)) return *injected;
  if (pin == nullptr) return E_POINTER;
  std::optional<PinIndex> found = design_.pins.Find(pin);
  const std::string& mode = design_.CurrentMode();
  if (!found || design_.FindMode(mode) == nullptr || !std::isfinite(value) || value < 0) return E_FAIL;
  switch (kind) {
    case pemActivityEnableRate:
      // An enable rate is a property of a pin of an enable set.
      if (value > 100 || design_.pins.Record(*found).setDomain == kNoDomain) return E_FAIL;
      // The mode is passed because this change concerns one mode, unlike the membership edits,
      // which pass null.
      return ChangePin(*found, &mode, [&] {
        design_.ActivityOf(mode).enableRate[*found] = value;
        return S_OK;
      });
    case pemActivityFrequency:
      // The value is taken as a frequency here even when the toggle-rate preference is on.
      return AnnotateHz(*found, mode, value);
    default:
      return E_FAIL;
  }
}

HRESULT RefEngine::AnnotatePinFrequency(const char* pin, double frequency, int propagate) {
  if (auto injected = Enter(__func__)) return *injected;
  if (pin == nullptr) return E_POINTER;
  std::optional<PinIndex> found = design_.pins.Find(pin);
  const std::string& mode = design_.CurrentMode();
  if (!found || design_.FindMode(mode) == nullptr || !std::isfinite(frequency) || frequency < 0) return E_FAIL;
  return AnnotateHz(*found, mode, frequency);
}

HRESULT RefEngine::AnnotateHz(PinIndex pin, const std::string& mode, double frequency) {
  const double hz = ToCanonical(frequency, FrequencyExponent());
  // Checked before ChangePin, so a frequency that overflows leaves an earlier annotation in place.
  if (!std::isfinite(hz)) return E_FAIL;
  return ChangePin(pin, &mode, [&] {
    // An annotation of 0 is stored like any other: the pin then counts as annotated, which differs
    // from having no entry.
    design_.ActivityOf(mode).annotatedHz[pin] = hz;
    return S_OK;
  });
}

HRESULT RefEngine::ResetPinActivity(tagPowerActivityType kind, const char* pin) {
  if (auto injected = Enter(__func__)) return *injected;
  if (pin == nullptr) return E_POINTER;
  std::optional<PinIndex> found = design_.pins.Find(pin);
  if (!found) return E_FAIL;
  // Checked before the early return below, so an unsupported kind fails even when the mode holds
  // no activity.
  if (kind != pemActivityFrequency && kind != pemActivityEnableRate) return E_FAIL;
  const std::string& mode = design_.CurrentMode();
  auto activity = design_.activity.find(mode);
  // A pin without a value of its own already has what a reset leaves.
  if (activity == design_.activity.end()) return S_OK;
  // The lambda uses the iterator found above, so the mode's activity entry must still exist when
  // ChangePin runs it.
  return ChangePin(*found, &mode, [&] {
    (kind == pemActivityFrequency ? activity->second.annotatedHz : activity->second.enableRate).erase(*found);
    return S_OK;
  });
}

HRESULT RefEngine::GetPinFrequency(const char* pin, char** domain, char** subset, char** source, double* frequency) {
  if (auto injected = Enter(__func__)) return *injected;
  if (pin == nullptr || domain == nullptr || subset == nullptr || source == nullptr || frequency == nullptr) {
    return E_POINTER;
  }
  std::optional<PinIndex> found = design_.pins.Find(pin);
  if (!found) return E_FAIL;
  const PinRecord& record = design_.pins.Record(*found);
  // FrequencyOf decides which source wins and which domain it came from; the rest of the method
  // turns that answer into words.
  const PinFrequency where = design_.FrequencyOf(*found, design_.FindActivity(design_.CurrentMode()));
  std::string domainName;
  std::string subsetWord;
  // Without a domain both texts stay empty, and the caller still receives them as strings.
  if (where.domain != kNoDomain) {
    domainName = design_.domains[where.domain].name;
    // "clock" needs both conditions: the frequency comes from the pin's clock domain and the pin
    // is in its clock subset. A frequency taken from a set domain reads as "data", even for a
    // clock pin.
    subsetWord = where.domain == record.clockDomain && record.subset == pemClockPinsType ? "clock" : "data";
  }
  std::string sourceWord = where.source == FrequencySource::kAnnotation   ? "annotation"
                           : where.source == FrequencySource::kSimulation ? "simulation"
                           : where.source == FrequencySource::kDomain     ? "domain"
                                                                              : "none";
  const double hz = where.hz;

  // All three texts or none: the caller's presets stay when one cannot be allocated.
  char* texts[3] = {nullptr, nullptr, nullptr};
  const std::string* words[3] = {&domainName, &subsetWord, &sourceWord};
  for (int i = 0; i < 3; ++i) {
    HRESULT hr = PutText(*words[i], &texts[i]);
    if (hr != S_OK) {
      // If the third text fails, the first two are released here, since the caller has not been
      // given them.
      for (char* text : texts) HostHeapFree(text);
      return hr;
    }
  }
  *domain = texts[0];
  *subset = texts[1];
  *source = texts[2];
  *frequency = FromCanonical(hz, FrequencyExponent());
  return S_OK;
}

HRESULT RefEngine::IsPinAnnotated(const char* pin, int* annotated) {
  if (auto injected = Enter(__func__)) return *injected;
  if (pin == nullptr || annotated == nullptr) return E_POINTER;
  std::optional<PinIndex> found = design_.pins.Find(pin);
  if (!found) return E_FAIL;
  // What counts is that an entry exists, not its value, so a pin annotated with 0 Hz answers 1. A
  // mode without activity answers 0.
  auto activity = design_.activity.find(design_.CurrentMode());
  *annotated = activity != design_.activity.end() && activity->second.annotatedHz.count(*found) != 0 ? 1 : 0;
  return S_OK;
}

HRESULT RefEngine::IsPinRated(const char* pin, int* rated) {
  if (auto injected = Enter(__func__)) return *injected;
  if (pin == nullptr || rated == nullptr) return E_POINTER;
  std::optional<PinIndex> found = design_.pins.Find(pin);
  if (!found) return E_FAIL;
  // Looks at the pin's own rate; a rate set on its set domain does not make the pin rated.
  auto activity = design_.activity.find(design_.CurrentMode());
  *rated = activity != design_.activity.end() && activity->second.enableRate.count(*found) != 0 ? 1 : 0;
  return S_OK;
}

}  // namespace refengine
