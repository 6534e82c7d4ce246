/*
 * Turns JSON text into the engine's design, preferences and activity map, and turns those three
 * back into JSON text with a fixed layout. A reader scans an object first, noting where its
 * members lie, then seeks to each member in the order that references need, so pins and modes are
 * known before the entries that name them. The entry points at the end run a reader inside
 * Guarded, which turns exceptions into a message with line and column, and they replace the
 * caller's object only after the reading has succeeded. The writers append to one string and leave
 * out several values that the readers restore.
 */
#include "refdocuments.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <new>
#include <stdexcept>

#include "refjson.h"

namespace refengine {

namespace {

using json::Kind;
using json::Mark;
using json::Member;
using json::Members;

// As the upper bound of a range this means "no limit", and CheckRange tests for it to choose the
// wording of its message.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

std::string Quote(std::string_view text) { return "\"" + std::string(text) + "\""; }

// "%g" keeps six significant digits, so 1234567 is shown as 1.23457e+06. That is meant for
// messages only; document values go through json::AppendNumber. The longest such text is far
// shorter than the 32 bytes of the buffer.
std::string Num(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

// The column counts from 1: an error at offset 57 on a line that starts at offset 50 is reported
// in column 8.
std::string ErrorText(std::string_view source, const json::Error& e) {
  return std::string(source) + ":" + std::to_string(e.At().line) + ":" +
         std::to_string(e.At().offset - e.At().lineStart + 1) + ": " + e.Message();
}

// Reading helpers shared by the three documents.
class DocumentReader {
 public:
  explicit DocumentReader(std::string_view text) : r(text) {}

 protected:
  void At(const Member* member) { r.Seek(member->value); }

  // The result is never null, so callers use it without a test. It points into the Members object
  // passed in, which must therefore outlive it. A missing member is reported at the start of the
  // object, there being no place of its own to point at.
  const Member* Required(const Members& members, std::string_view key, std::string_view what) {
    const Member* found = members.Find(key);
    if (found == nullptr) r.Fail(members.Start(), std::string(what) + " has no " + Quote(key) + " member");
    return found;
  }

  // An empty string is accepted here, unlike in Name. The text is copied into a string of its own,
  // so the result does not depend on where the reader goes next.
  std::string Text(const Member* member, std::string_view what) {
    At(member);
    return std::string(r.String(what));
  }

  // A name of a design object. The engine interfaces take names as C strings, so a name must not
  // hold a NUL; an empty name could not be told from "none".
  std::string Name(std::string_view what) {
    // The place is taken before the string is read, so that both errors below point at the start
    // of the name and not behind it.
    Mark at = r.Here();
    std::string_view name = r.String(what);
    if (name.empty()) r.Fail(at, std::string(what) + " must not be empty");
    if (name.find('\0') != std::string_view::npos) r.Fail(at, std::string(what) + " must not contain a NUL character");
    return std::string(name);
  }

  std::string Name(const Member* member, std::string_view what) {
    At(member);
    return Name(what);
  }

  // Both bounds are inclusive. A caller that must exclude a bound tests for it afterwards, as
  // ReadCooling does for 0.
  double NumberIn(const Member* member, std::string_view what, double low, double high) {
    At(member);
    double value = r.Number(what);
    CheckRange(member->value, what, value, low, high);
    return value;
  }

  // Does not move the reader, so it can also check a value that was read earlier, given its place.
  // A NaN satisfies neither comparison and ends in the failure as well.
  void CheckRange(const Mark& at, std::string_view what, double value, double low, double high) {
    if (value >= low && value <= high) return;
    // The rule is worded from the bounds: 0 to infinity gives "must not be negative", 1.2 to
    // infinity gives "must be at least 1.2", and 0 to 100 gives "must be from 0 to 100".
    std::string rule = high == kInfinity ? (low == 0 ? "must not be negative" : "must be at least " + Num(low))
                                         : "must be from " + Num(low) + " to " + Num(high);
    r.Fail(at, std::string(what) + " " + rule + ", not " + Num(value));
  }

  // The number arrives as a double and is converted only after it has passed the test, because
  // converting a double that does not fit is undefined behaviour. With `high` at 2147483647 the
  // value must lie below 2147483648. A fraction fails the comparison with floor, and an infinity
  // fails one of the bounds.
  long long Integer(const Member* member, std::string_view what, long long low, long long high) {
    At(member);
    double value = r.Number(what);
    // Compared with the first whole number past `high`: as a double, the end of long long rounds
    // up to 2^63, which would pass a test against `high` and cannot be converted.
    if (value != std::floor(value) || value < static_cast<double>(low) || value >= static_cast<double>(high) + 1.0) {
      r.Fail(member->value, std::string(what) + " must be a whole number from " + std::to_string(low) + " to " +
                                std::to_string(high) + ", not " + Num(value));
    }
    return static_cast<long long>(value);
  }

  bool Flag(const Member* member, std::string_view what) {
    At(member);
    return r.Bool(what);
  }

  // "format" first: a document of another kind is named as such rather than by its first
  // unexpected member.
  void CheckFormat(const Members& top, std::string_view format, std::string_view kind) {
    // Call this before Only: a document of another kind usually has other members too, and Only
    // would complain about those first.
    const Member* member = top.Find("format");
    if (member == nullptr) r.Fail(top.Start(), "not " + std::string(kind) + ": there is no \"format\" member");
    At(member);
    Mark at = r.Here();
    std::string_view value = r.String("\"format\"");
    if (value != format) {
      r.Fail(at, "not " + std::string(kind) + ": \"format\" is " + Quote(value) + ", expected " + Quote(format));
    }
    // The version is looked at only once the format matches, since a version number says nothing
    // about a document of another kind. The comparison is exact, so older and newer versions are
    // refused alike.
    member = Required(top, "version", "the document");
    At(member);
    double version = r.Number("\"version\"");
    if (version != kDocumentVersion) {
      r.Fail(member->value, "unsupported version " + Num(version) + ": this engine reads version " +
                                std::to_string(kDocumentVersion));
    }
  }

  // The one cursor over the text. The helpers above move it with Seek before they read, so a
  // derived reader may take members in whatever order suits it.
  json::Reader r;
};

// ---------------------------------------------------------------------------------------------
// The design document

class DesignReader : public DocumentReader {
 public:
  using DocumentReader::DocumentReader;

  // Builds the whole design in d_ and moves it out at the end, so one reader serves one call. The
  // design document holds neither preferences nor an activity map; a design read from it starts
  // with the defaults for both.
  Design Read() {
    d_.preferences = DefaultPreferences();
    d_.gmap = DefaultActivityMap();

    Members top(r, "the design");
    // The top object has been scanned to its closing brace by now, so text after it is refused
    // before any member is interpreted.
    r.ExpectEnd();
    CheckFormat(top, kDesignFormat, "a design document");
    top.Only(r, "the design",
             {"format", "version", "name", "pins", "instances", "modes", "clock_domains", "set_domains", "rails",
              "temperature", "voltage_range_name", "cooling_styles", "cooling_style", "scenarios", "design_sequence",
              "pin_activity"});
    // Members are read in the order their references need, whatever order the file has.
    if (const Member* name = top.Find("name")) d_.name = Text(name, "\"name\"");
    ReadPins(Required(top, "pins", "the design"));
    if (const Member* instances = top.Find("instances")) ReadInstances(instances);
    ReadModes(Required(top, "modes", "the design"));
    ReadRails(Required(top, "rails", "the design"));
    ReadTemperature(top.Find("temperature"));
    // The default is set first and replaced only if the member is there. An empty string in the
    // document is taken as given and does not bring the default back.
    d_.defaultVoltageRangeName = "Nominal";
    if (const Member* name = top.Find("voltage_range_name")) d_.defaultVoltageRangeName = Text(name, "\"voltage_range_name\"");
    ReadCooling(top.Find("cooling_styles"), top.Find("cooling_style"));
    if (const Member* list = top.Find("clock_domains")) ReadDomains(list, pemClockDomainType);
    if (const Member* list = top.Find("set_domains")) ReadDomains(list, pemSetDomainType);
    if (const Member* list = top.Find("scenarios")) ReadScenarios(list);
    if (const Member* list = top.Find("design_sequence")) d_.designSequence = ReadSteps(list, "the design sequence");
    if (const Member* activity = top.Find("pin_activity")) ReadPinActivity(activity);
    // Has to stay last: the modes, rails and scenarios that preferences can name are complete only
    // at this point.
    d_.FixPreferenceReferences();
    // The move is needed because d_ is a member: returned by its plain name, the whole design
    // would be copied.
    return std::move(d_);
  }

 private:
  // A pin is either a plain string or an object with a "name", and both forms may be mixed in one
  // list. The writer uses the plain form.
  void ReadPins(const Member* list) {
    At(list);
    r.BeginArray("\"pins\"");
    while (r.NextElement()) {
      Mark at = r.Here();
      std::string name;
      if (r.Peek() == Kind::Object) {
        Members pin(r, "a pin", {"name", "power_model"});
        name = Name(Required(pin, "name", "a pin"), "a pin name");
        if (const Member* model = pin.Find("power_model")) CheckPowerModel(model);
      } else {
        name = Name("a pin name");
      }
      // Add does not report a duplicate, but it leaves the size as it was. Comparing the size
      // before and after therefore finds a repeated name without a second lookup.
      std::size_t before = d_.pins.Size();
      d_.pins.Add(name);
      if (d_.pins.Size() == before) r.Fail(at, "pin " + Quote(name) + " is declared twice");
    }
    d_.pins.Compact();
  }

  // Room for a power model of a pin or an instance: its content is not read yet, only that it is
  // an object.
  void CheckPowerModel(const Member* model) {
    At(model);
    // BeginObject is called only when the value is something else, for the type error it raises. A
    // proper object is left unread.
    if (r.Peek() != Kind::Object) r.BeginObject("\"power_model\"");
  }

  void ReadInstances(const Member* list) {
    At(list);
    r.BeginArray("\"instances\"");
    while (r.NextElement()) {
      Members instance(r, "an instance", {"name", "power_model"});
      Name(Required(instance, "name", "an instance"), "an instance name");
      if (const Member* model = instance.Find("power_model")) CheckPowerModel(model);
    }
  }

  // Works in two passes. The first stores the modes and notes where each "base" was written; the
  // second resolves the bases once every name is known, so a custom mode may stand before the mode
  // it copies.
  void ReadModes(const Member* list) {
    At(list);
    r.BeginArray("\"modes\"");
    std::vector<std::pair<Mark, std::size_t>> bases;
    while (r.NextElement()) {
      Members m(r, "a mode", {"name", "kind", "state", "base", "description"});
      Mode mode;
      const Member* nameMember = Required(m, "name", "a mode");
      mode.name = Name(nameMember, "a mode name");
      // This mode is not in d_.modes yet, so a match can only be an earlier entry of the list.
      if (d_.FindMode(mode.name) != nullptr) r.Fail(nameMember->value, "mode " + Quote(mode.name) + " is defined twice");
      std::string what = "mode " + Quote(mode.name);
      if (const Member* kind = m.Find("kind")) {
        std::string word = Text(kind, "the kind of " + what);
        if (word != "predefined" && word != "custom") {
          r.Fail(kind->value, "the kind of " + what + " must be \"predefined\" or \"custom\", not " + Quote(word));
        }
        mode.predefined = word == "predefined";
      }
      if (const Member* state = m.Find("state")) {
        std::string word = Text(state, "the state of " + what);
        if (word != "active" && word != "static") {
          r.Fail(state->value, "the state of " + what + " must be \"active\" or \"static\", not " + Quote(word));
        }
        mode.active = word == "active";
      }
      if (const Member* description = m.Find("description")) mode.description = Text(description, "a description");
      const Member* base = m.Find("base");
      // The two rules belong together: a custom mode must have a base and a predefined mode must
      // not. The writer follows them by writing "base" for custom modes only.
      if (!mode.predefined && base == nullptr) r.Fail(m.Start(), "custom " + what + " needs a \"base\" mode");
      if (mode.predefined && base != nullptr) r.Fail(base->keyMark, "predefined " + what + " cannot have a \"base\"");
      if (base != nullptr) {
        mode.baseMode = Name(base, "a base mode");
        // The size is the index this mode gets from the push_back below: the third mode is stored
        // as index 2. An index is kept and not a pointer, because a growing vector moves its
        // elements.
        bases.emplace_back(base->value, d_.modes.size());
      }
      d_.modes.push_back(std::move(mode));
    }
    if (d_.modes.empty()) r.Fail(list->value, "\"modes\" must name at least one mode");
    // A custom mode copies a predefined one (which may come later in the list).
    for (const auto& [at, index] : bases) {
      const Mode& mode = d_.modes[index];
      const Mode* base = d_.FindMode(mode.baseMode);
      if (base == nullptr) r.Fail(at, "custom mode " + Quote(mode.name) + ": there is no mode " + Quote(mode.baseMode));
      // Demanding a predefined base also rules out chains and loops. A custom mode that names
      // itself finds itself, is not predefined, and is refused here.
      if (!base->predefined) {
        r.Fail(at, "custom mode " + Quote(mode.name) + ": its base " + Quote(mode.baseMode) + " must be a predefined mode");
      }
    }
    if (std::none_of(d_.modes.begin(), d_.modes.end(), [](const Mode& m) { return m.active; })) {
      r.Fail(list->value, "at least one mode must be \"active\"");
    }
    for (const Mode& mode : d_.modes) d_.ActivityOf(mode.name);
  }

  // Used where the keys of an object are mode names, so that Members cannot be given a fixed list
  // of permitted keys. ReadModes must have run, since the key is checked against d_.modes.
  std::string ModeKey(const Member& entry, const std::string& what) {
    if (d_.FindMode(entry.key) == nullptr) r.Fail(entry.keyMark, what + ": there is no mode " + Quote(entry.key));
    return entry.key;
  }

  // All three values are required and each must lie within the limits. They are not compared with
  // one another, so "best" may be larger than "worst".
  OpRange ReadRange(const Members& m, const std::string& what, double low, double high) {
    OpRange range;
    range.best = NumberIn(Required(m, "best", what), what + " \"best\"", low, high);
    range.typical = NumberIn(Required(m, "typical", what), what + " \"typical\"", low, high);
    range.worst = NumberIn(Required(m, "worst", what), what + " \"worst\"", low, high);
    return range;
  }

  // Shared by the rails and the temperature. The limits are read first because each range that
  // follows is checked against them: with "min" 1.14 and "max" 1.26, a "typical" of 1.3 fails with
  // "must be from 1.14 to 1.26, not 1.3". That holds for the default range and the ranges per mode
  // too.
  void ReadOpCondition(const Members& m, const std::string& what, OpCondition& condition) {
    condition.minimum = NumberIn(Required(m, "min", what), what + " \"min\"", -kInfinity, kInfinity);
    const Member* maximum = Required(m, "max", what);
    // The minimum just read is the lower bound here, so "max" may equal "min" but not lie below
    // it.
    condition.maximum = NumberIn(maximum, what + " \"max\"", condition.minimum, kInfinity);
    const double low = condition.minimum;
    const double high = condition.maximum;
    condition.design = ReadRange(m, what, low, high);
    // Without a "default" member the device default is the design range. WriteOpCondition counts
    // on this and leaves the member out when the two are equal.
    condition.deviceDefault = condition.design;
    if (const Member* fallback = m.Find("default")) {
      At(fallback);
      std::string inner = "the default range of " + what;
      Members range(r, inner, {"best", "typical", "worst"});
      condition.deviceDefault = ReadRange(range, inner, low, high);
    }
    if (const Member* use = m.Find("use")) {
      condition.use = Text(use, "\"use\"");
      if (condition.use != "oprange" && condition.use != "design" && condition.use != "mode") {
        r.Fail(use->value, what + " \"use\" must be \"oprange\", \"design\" or \"mode\", not " + Quote(condition.use));
      }
    }
    if (const Member* readOnly = m.Find("read_only_modes")) {
      At(readOnly);
      r.BeginArray("\"read_only_modes\"");
      while (r.NextElement()) {
        Mark at = r.Here();
        std::string mode = Name("a mode name");
        if (d_.FindMode(mode) == nullptr) r.Fail(at, what + ": there is no mode " + Quote(mode));
        // The insertion doubles as the duplicate test: `second` is false when the mode was already
        // in the set.
        if (!condition.readOnlyModes.insert(mode).second) r.Fail(at, what + ": mode " + Quote(mode) + " is listed twice");
      }
    }
    if (const Member* modes = m.Find("modes")) {
      At(modes);
      Members perMode(r, "the modes of " + what);
      // Only modes that are listed get an entry in perMode. An entry must give the full range;
      // nothing is filled in from the design range.
      for (const Member& entry : perMode.All()) {
        std::string mode = ModeKey(entry, what);
        r.Seek(entry.value);
        std::string inner = what + " in mode " + Quote(mode);
        Members range(r, inner, {"best", "typical", "worst"});
        condition.perMode[mode] = ReadRange(range, inner, low, high);
      }
    }
  }

  // Needs the modes, because a rail can hold ranges and read-only marks per mode. The document
  // must name at least one rail, and no two may share a name.
  void ReadRails(const Member* list) {
    At(list);
    r.BeginArray("\"rails\"");
    while (r.NextElement()) {
      Members m(r, "a rail",
                {"name", "best", "typical", "worst", "min", "max", "default", "use", "read_only_modes", "modes"});
      Rail rail;
      const Member* name = Required(m, "name", "a rail");
      rail.name = Name(name, "a rail name");
      if (d_.FindRail(rail.name) != nullptr) r.Fail(name->value, "rail " + Quote(rail.name) + " is defined twice");
      ReadOpCondition(m, "rail " + Quote(rail.name), rail.voltage);
      d_.rails.push_back(std::move(rail));
    }
    if (d_.rails.empty()) r.Fail(list->value, "\"rails\" must name at least one rail");
  }

  // Without the member, the range is 0, 25 and 70 within limits of -40 and 125, and the device
  // default equals it. With the member, the limits and the range must be given in full, and only
  // the range name can still fall back to "Commercial".
  void ReadTemperature(const Member* member) {
    d_.defaultTemperatureRangeName = "Commercial";
    if (member == nullptr) {
      d_.temperature.design = {0, 25, 70};
      d_.temperature.deviceDefault = d_.temperature.design;
      d_.temperature.minimum = -40;
      d_.temperature.maximum = 125;
      return;
    }
    At(member);
    Members m(r, "\"temperature\"",
              {"best", "typical", "worst", "min", "max", "default", "range_name", "use", "read_only_modes", "modes"});
    ReadOpCondition(m, "the temperature", d_.temperature);
    if (const Member* name = m.Find("range_name")) d_.defaultTemperatureRangeName = Text(name, "\"range_name\"");
  }

  // A list in the document replaces the default styles as a whole; the two are not merged. The
  // current style is settled last because it has to be one of the styles in use.
  void ReadCooling(const Member* styles, const Member* current) {
    if (styles == nullptr) {
      d_.coolingStyles = DefaultCoolingStyles();
    } else {
      At(styles);
      r.BeginArray("\"cooling_styles\"");
      while (r.NextElement()) {
        Members m(r, "a cooling style", {"label", "theta_ja"});
        CoolingStyle style;
        const Member* label = Required(m, "label", "a cooling style");
        style.label = Name(label, "a cooling style label");
        for (const CoolingStyle& other : d_.coolingStyles) {
          if (other.label == style.label) r.Fail(label->value, "cooling style " + Quote(style.label) + " is defined twice");
        }
        const Member* theta = Required(m, "theta_ja", "a cooling style");
        style.tetaJA = NumberIn(theta, "\"theta_ja\"", 0, kInfinity);
        // The range check includes its lower bound and lets 0 through, so zero needs a test of its
        // own.
        if (style.tetaJA == 0) r.Fail(theta->value, "\"theta_ja\" must be above 0");
        d_.coolingStyles.push_back(std::move(style));
      }
      if (d_.coolingStyles.empty()) r.Fail(styles->value, "\"cooling_styles\" must name at least one style");
    }
    // The first style is current unless the document names another. Taking front() needs a
    // non-empty list, which is one reason why an empty "cooling_styles" is refused above.
    d_.coolingStyle = d_.coolingStyles.front().label;
    if (current != nullptr) {
      d_.coolingStyle = Text(current, "\"cooling_style\"");
      bool known = std::any_of(d_.coolingStyles.begin(), d_.coolingStyles.end(),
                               [this](const CoolingStyle& s) { return s.label == d_.coolingStyle; });
      if (!known) r.Fail(current->value, "there is no cooling style " + Quote(d_.coolingStyle));
    }
  }

  // Members that are absent leave `values` as it came in. ReadDomains uses this twice: first with
  // fresh values for the domain itself, then with a copy of those values for each mode that
  // overrides some of them.
  void ReadValues(const Members& m, bool clock, const std::string& what, DomainActivity& values) {
    if (const Member* hz = m.Find("clock_hz")) values.clockHz = NumberIn(hz, what + " \"clock_hz\"", 0, kInfinity);
    const Member* hz = m.Find("data_hz");
    const Member* toggle = m.Find("data_toggle_rate");
    // The data rate is given in one of two ways. With both present there would be no telling which
    // one counts, so the pair is an error and not a matter of precedence.
    if (hz != nullptr && toggle != nullptr) {
      r.Fail(toggle->keyMark, what + " gives both \"data_hz\" and \"data_toggle_rate\"");
    }
    if (hz != nullptr) {
      values.dataHz = NumberIn(hz, what + " \"data_hz\"", 0, kInfinity);
      // A toggle rate of -1 means that dataHz is in use. Setting one form clears the other, which
      // matters when a mode overrides its domain: if the domain has a toggle rate of 12.5 and the
      // mode gives "data_hz" 1000000, the mode ends with -1 and 1000000. Without the reset the
      // 12.5 would remain, and WriteValues would write that instead.
      values.dataToggleRate = -1;
    }
    if (toggle != nullptr) {
      values.dataToggleRate = NumberIn(toggle, what + " \"data_toggle_rate\"", 0, 100);
      values.dataHz = 0;
    }
    if (!clock) {
      if (const Member* rate = m.Find("enable_rate")) values.enableRate = NumberIn(rate, what + " \"enable_rate\"", 0, 100);
    }
  }

  // Membership is stored in the pin's record, not in the domain. A pin has one slot for a clock
  // domain and one for a set domain, so it can belong to one of each but not to two of the same
  // kind. A missing list means no pins.
  void ReadDomainPins(const Member* list, int32_t domain, bool clock, tagPowerSubsetType subset, const std::string& what) {
    if (list == nullptr) return;
    At(list);
    r.BeginArray(Quote(list->key));
    while (r.NextElement()) {
      Mark at = r.Here();
      std::string_view name = r.String("a pin name");
      std::optional<PinIndex> pin = d_.pins.Find(name);
      if (!pin) r.Fail(at, what + ": pin " + Quote(name) + " is not declared in \"pins\"");
      PinRecord& record = d_.pins.Record(*pin);
      int32_t& slot = clock ? record.clockDomain : record.setDomain;
      // "clock_pins" and "data_pins" of a domain fill the same slot, so a pin named in both is
      // caught here as listed twice, just like a repetition within one list.
      if (slot == domain) r.Fail(at, what + ": pin " + Quote(name) + " is listed twice");
      if (slot != kNoDomain) {
        r.Fail(at, what + ": pin " + Quote(name) + " already belongs to " + (clock ? "clock domain " : "set domain ") +
                       Quote(d_.domains[slot].name));
      }
      slot = domain;
      // Tells clock pins from data pins within a clock domain. Set domains have no such division
      // and leave the field alone.
      if (clock) record.subset = subset;
    }
  }

  // Handles both kinds, which share the vector d_.domains and its numbering. Clock domains are
  // read first: after two of them, the first set domain gets index 2. Pins and modes must have
  // been read before.
  void ReadDomains(const Member* list, tagPowerDomainType type) {
    const bool clock = type == pemClockDomainType;
    At(list);
    r.BeginArray(clock ? "\"clock_domains\"" : "\"set_domains\"");
    while (r.NextElement()) {
      const char* kind = clock ? "a clock domain" : "a set domain";
      Members m = clock ? Members(r, kind, {"name", "clock_pins", "data_pins", "clock_hz", "data_hz", "data_toggle_rate", "modes"})
                        : Members(r, kind, {"name", "pins", "data_hz", "enable_rate", "modes"});
      const Member* nameMember = Required(m, "name", kind);
      std::string name = Name(nameMember, "a domain name");
      // The search covers the domains of both kinds, so a set domain cannot take the name of a
      // clock domain.
      if (d_.FindDomainByName(name) != kNoDomain) r.Fail(nameMember->value, "domain " + Quote(name) + " is defined twice");
      // The domain is added before its pins are read. They store its index, and the message about
      // a pin that already has a domain looks up a name by such an index.
      d_.domains.push_back(Domain{name, type});
      const auto index = static_cast<int32_t>(d_.domains.size() - 1);
      std::string what = (clock ? "clock domain " : "set domain ") + Quote(name);
      if (clock) {
        ReadDomainPins(m.Find("clock_pins"), index, true, pemClockPinsType, what);
        ReadDomainPins(m.Find("data_pins"), index, true, pemDataPinsType, what);
      } else {
        ReadDomainPins(m.Find("pins"), index, false, pemDataPinsType, what);
      }
      DomainActivity base;
      ReadValues(m, clock, what, base);
      // Each mode receives a full copy of the domain's values before the overrides are read, so a
      // mode that "modes" does not mention still has them.
      for (const Mode& mode : d_.modes) d_.DomainValues(mode.name, index) = base;
      if (const Member* modes = m.Find("modes")) {
        At(modes);
        Members perMode(r, "the modes of " + what);
        for (const Member& entry : perMode.All()) {
          std::string mode = ModeKey(entry, what);
          r.Seek(entry.value);
          std::string inner = what + " in mode " + Quote(mode);
          Members values = clock ? Members(r, inner, {"clock_hz", "data_hz", "data_toggle_rate"})
                                 : Members(r, inner, {"data_hz", "enable_rate"});
          // Starting from the domain's values lets an entry give only what differs. If the domain
          // has a clock of 50000000 and a toggle rate of 10, a mode that gives only "clock_hz": 0
          // keeps the toggle rate of 10.
          DomainActivity own = base;
          ReadValues(values, clock, inner, own);
          d_.DomainValues(mode, index) = own;
        }
      }
    }
  }

  // Serves both the scenarios and the design sequence; the key of the list names the array in
  // messages. Each duration must be from 0 to 100, but their sum is not checked here. An empty
  // list is accepted.
  std::vector<SequenceStep> ReadSteps(const Member* list, const std::string& what) {
    std::vector<SequenceStep> steps;
    At(list);
    r.BeginArray(Quote(list->key));
    while (r.NextElement()) {
      std::string inner = "a step of " + what;
      Members m(r, inner, {"mode", "duration"});
      SequenceStep step;
      // A step may name a mode the design no longer has: the engine judges the sequence
      // (IsScenarioValid) rather than refusing the data that holds it.
      step.mode = Name(Required(m, "mode", inner), "a step's mode");
      step.duration = NumberIn(Required(m, "duration", inner), "a step's \"duration\"", 0, 100);
      steps.push_back(std::move(step));
    }
    return steps;
  }

  void ReadScenarios(const Member* list) {
    At(list);
    r.BeginArray("\"scenarios\"");
    while (r.NextElement()) {
      Members m(r, "a scenario", {"name", "description", "steps"});
      Scenario scenario;
      const Member* name = Required(m, "name", "a scenario");
      scenario.name = Name(name, "a scenario name");
      // Modes and scenarios may not share a name, which is why the modes have to be read before
      // this.
      if (d_.FindMode(scenario.name) != nullptr) {
        r.Fail(name->value, "scenario " + Quote(scenario.name) + " has the name of a mode");
      }
      if (d_.FindScenario(scenario.name) != nullptr) {
        r.Fail(name->value, "scenario " + Quote(scenario.name) + " is defined twice");
      }
      if (const Member* description = m.Find("description")) scenario.description = Text(description, "a description");
      if (const Member* steps = m.Find("steps")) scenario.steps = ReadSteps(steps, "scenario " + Quote(scenario.name));
      d_.scenarios.push_back(std::move(scenario));
    }
  }

  // Walks the object member by member instead of scanning it into a Members first, so it has to
  // find repeated keys itself. Annotations may be any number from 0 up, enable rates only 0 to
  // 100.
  void ReadPinValues(const Member* member, std::unordered_map<PinIndex, double>& values, bool enableRates,
                     const std::string& what) {
    At(member);
    r.BeginObject(what);
    std::string_view key;
    while (r.NextMember(key)) {
      const Mark at = r.KeyMark();
      std::optional<PinIndex> pin = d_.pins.Find(key);
      if (!pin) r.Fail(at, what + ": pin " + Quote(key) + " is not declared in \"pins\"");
      // Relies on the set domains having been read: until then each pin would seem to belong to
      // none, and valid enable rates would be refused.
      if (enableRates && d_.pins.Record(*pin).setDomain == kNoDomain) {
        r.Fail(at, what + ": pin " + Quote(key) + " belongs to no set domain, so it has no enable rate");
      }
      // Marked before the number is read, so that a range error points at the value, while the
      // other errors point at the key.
      const Mark valueAt = r.Here();
      double value = r.Number(what);
      CheckRange(valueAt, what + ": the value of pin " + Quote(key), value, 0, enableRates ? 100 : kInfinity);
      // emplace does not overwrite an existing entry, and its `second` then tells that the pin was
      // seen before.
      if (!values.emplace(*pin, value).second) r.Fail(at, what + ": pin " + Quote(key) + " appears twice");
    }
  }

  void ReadPinActivity(const Member* member) {
    At(member);
    Members modes(r, "\"pin_activity\"");
    for (const Member& entry : modes.All()) {
      std::string mode = ModeKey(entry, "\"pin_activity\"");
      r.Seek(entry.value);
      std::string what = "the pin activity of mode " + Quote(mode);
      Members kinds(r, what, {"annotations", "enable_rates"});
      ModeActivity& activity = d_.ActivityOf(mode);
      if (const Member* list = kinds.Find("annotations")) {
        ReadPinValues(list, activity.annotatedHz, false, "the annotations of mode " + Quote(mode));
      }
      if (const Member* list = kinds.Find("enable_rates")) {
        ReadPinValues(list, activity.enableRate, true, "the enable rates of mode " + Quote(mode));
      }
    }
  }

  // Filled step by step and searched along the way: later members look up pins, modes and domains
  // that earlier steps put here.
  Design d_;
};

// Writing: two-space indentation, one item of a long list per line.
class Writer {
 public:
  // The same buffer that the methods below append to. Callers mix direct appends for braces and
  // literals with calls to the writer, and the text comes out in the order of the calls.
  std::string& Out() { return out_; }

  void Indent(int depth) { out_.append(static_cast<std::size_t>(depth) * 2, ' '); }

  // `"key": ` on a line of its own depth, after a comma when it is not the object's first member.
  void Key(int depth, std::string_view key, bool& first) {
    // `first` belongs to the object being written, so each nested object needs a flag of its own.
    // Since the call clears it, callers can also use the flag to learn whether anything has been
    // written.
    out_ += first ? "\n" : ",\n";
    first = false;
    Indent(depth);
    json::AppendString(out_, key);
    out_ += ": ";
  }

  void Inline(std::string_view key, bool& first) {
    if (!first) out_ += ", ";
    first = false;
    json::AppendString(out_, key);
    out_ += ": ";
  }

  void Names(int depth, const std::vector<std::string_view>& names) {
    std::size_t total = 0;
    // The 4 stands for two quotes, a comma and a space. Four names of 14 characters make 4 * 18 =
    // 72 and stay on one line; with 15 characters they make 76 and are spread out. Five names are
    // spread out however short they are. An empty list passes the test and gives "[]".
    for (std::string_view name : names) total += name.size() + 4;
    if (names.size() <= 4 && total <= 72) {
      out_ += '[';
      for (std::size_t i = 0; i < names.size(); ++i) {
        if (i != 0) out_ += ", ";
        json::AppendString(out_, names[i]);
      }
      out_ += ']';
      return;
    }
    Array(depth, names.size(), [&](std::size_t i) { json::AppendString(out_, names[i]); });
  }

  // `[`, each item on a line of its own one level deeper, `]`; `[]` when there is none.
  template <class Item>
  void Array(int depth, std::size_t count, Item item) {
    out_ += '[';
    for (std::size_t i = 0; i < count; ++i) {
      out_ += i == 0 ? "\n" : ",\n";
      Indent(depth + 1);
      // The separator and the indentation are already in place, so `item` writes the item itself
      // and neither a comma nor a line break before or after it.
      item(i);
    }
    if (count != 0) {
      out_ += '\n';
      Indent(depth);
    }
    out_ += ']';
  }

  void Number(double value) { json::AppendNumber(out_, value); }
  void String(std::string_view text) { json::AppendString(out_, text); }

 private:
  std::string out_;
};

// Writes the three members without braces, leaving the caller to open and close the object and to
// keep its `first` flag.
void WriteRange(Writer& w, const OpRange& range, bool& first) {
  w.Inline("best", first);
  w.Number(range.best);
  w.Inline("typical", first);
  w.Number(range.typical);
  w.Inline("worst", first);
  w.Number(range.worst);
}

// The members of an operating condition after the name, at `depth`.
void WriteOpCondition(Writer& w, int depth, const OpCondition& c, bool& first) {
  w.Key(depth, "best", first);
  w.Number(c.design.best);
  w.Key(depth, "typical", first);
  w.Number(c.design.typical);
  w.Key(depth, "worst", first);
  w.Number(c.design.worst);
  w.Key(depth, "min", first);
  w.Number(c.minimum);
  w.Key(depth, "max", first);
  w.Number(c.maximum);
  // Written only if it differs from the design range, because ReadOpCondition sets the default to
  // that range when the member is missing.
  if (!(c.deviceDefault == c.design)) {
    w.Key(depth, "default", first);
    bool inner = true;
    w.Out() += '{';
    WriteRange(w, c.deviceDefault, inner);
    w.Out() += '}';
  }
  // The usual value is left out, which relies on "oprange" being what a condition holds when
  // nothing is read for it.
  if (c.use != "oprange") {
    w.Key(depth, "use", first);
    w.String(c.use);
  }
  if (!c.readOnlyModes.empty()) {
    w.Key(depth, "read_only_modes", first);
    w.Names(depth, std::vector<std::string_view>(c.readOnlyModes.begin(), c.readOnlyModes.end()));
  }
  // The test for an empty map is needed for the layout as well: the closing brace goes on a line
  // of its own, which fits only when entries came before it.
  if (!c.perMode.empty()) {
    w.Key(depth, "modes", first);
    w.Out() += '{';
    bool inner = true;
    for (const auto& [mode, range] : c.perMode) {
      w.Key(depth + 1, mode, inner);
      bool fields = true;
      w.Out() += '{';
      WriteRange(w, range, fields);
      w.Out() += '}';
    }
    w.Out() += '\n';
    w.Indent(depth);
    w.Out() += '}';
  }
}

// Writes the complete set of values for the kind of domain, even where only one of them differs
// from the domain's. For the data rate it writes the form in use, since the reader refuses an
// object that holds both.
void WriteValues(Writer& w, const DomainActivity& v, bool clock) {
  bool first = true;
  w.Out() += '{';
  if (clock) {
    w.Inline("clock_hz", first);
    w.Number(v.clockHz);
    if (v.dataToggleRate >= 0) {
      w.Inline("data_toggle_rate", first);
      w.Number(v.dataToggleRate);
    } else {
      w.Inline("data_hz", first);
      w.Number(v.dataHz);
    }
  } else {
    w.Inline("data_hz", first);
    w.Number(v.dataHz);
    w.Inline("enable_rate", first);
    w.Number(v.enableRate);
  }
  w.Out() += '}';
}

// Compares just what WriteValues would write. When both sides have the same toggle rate of 0 or
// more, dataHz is not in use and a difference in it is ignored. For set domains the clock and the
// toggle rate play no part.
bool SameValues(const DomainActivity& a, const DomainActivity& b, bool clock) {
  if (clock) {
    return a.clockHz == b.clockHz && a.dataToggleRate == b.dataToggleRate && (a.dataToggleRate >= 0 || a.dataHz == b.dataHz);
  }
  return a.dataHz == b.dataHz && a.enableRate == b.enableRate;
}

void WriteSteps(Writer& w, int depth, const std::vector<SequenceStep>& steps) {
  w.Array(depth, steps.size(), [&](std::size_t i) {
    bool first = true;
    w.Out() += '{';
    w.Inline("mode", first);
    w.String(steps[i].mode);
    w.Inline("duration", first);
    w.Number(steps[i].duration);
    w.Out() += '}';
  });
}

void WritePinValues(Writer& w, int depth, const Design& d, const std::unordered_map<PinIndex, double>& values) {
  // Sorted, so that the same state always gives the same document.
  std::vector<std::pair<PinIndex, double>> sorted(values.begin(), values.end());
  // An unordered map has no dependable order. The pin numbers are unique, so they alone decide the
  // order and the values never come into it.
  std::sort(sorted.begin(), sorted.end());
  w.Out() += '{';
  bool first = true;
  for (const auto& [pin, value] : sorted) {
    w.Key(depth + 1, d.pins.Name(pin), first);
    w.Number(value);
  }
  // Callers pass only maps that hold something, so there is always a member before this line
  // break.
  w.Out() += '\n';
  w.Indent(depth);
  w.Out() += '}';
}

// ---------------------------------------------------------------------------------------------
// Preference names in the document

template <class Id>
struct Named {
  Id id;
  std::string_view name;
};

// Each table is used in both directions, by NameOf when writing and by IdOf when reading. The
// strings are part of the document format: changing one makes documents that use the old name
// unreadable. A preference with no row here is skipped by the writer and refused by the reader.
constexpr Named<tagPowerListPreferenceType> kListNames[] = {
    {pemListSortOrder, "sort_order"},
    {pemListSortBy, "sort_by"},
    {pemListPowerUnit, "power_unit"},
    {pemListFrequencyUnit, "frequency_unit"},
    {pemListOpCond, "opcond"},
    {pemListReportStyle, "report_style"},
    {pemListOperatingMode, "operating_mode"},
    {pemListSequenceReportStyle, "sequence_report_style"},
    {pemListActivitySortOrder, "activity_sort_order"},
    {pemListActivitySortBy, "activity_sort_by"},
    {pemListUseTemperatureOpCond, "use_temperature_opcond"},
    {pemListUseVoltageOpCond, "use_voltage_opcond"},
    {pemListVoltage, "voltage"},
    {pemListEnableRatesSortOrder, "enable_rates_sort_order"},
    {pemListEnableRatesSortBy, "enable_rates_sort_by"},
    {pemListScenario, "scenario"},
    {pemListThermalMode, "thermal_mode"},
};

constexpr Named<tagPowerBoolPreferenceType> kBoolNames[] = {
    {pemBoolRailBreakdown, "rail_breakdown"},
    {pemBoolTypeBreakdown, "type_breakdown"},
    {pemBoolClockBreakdown, "clock_breakdown"},
    {pemBoolInstanceBreakdown, "instance_breakdown"},
    {pemBoolPowerSummary, "power_summary"},
    {pemBoolThermalSummary, "thermal_summary"},
    {pemBoolClockSummary, "clock_summary"},
    {pemBoolPowerThreshold, "power_threshold"},
    {pemBoolFilterInstance, "filter_instance"},
    {pemBoolActivitySummary, "activity_summary"},
    {pemBoolFrequencyThreshold, "frequency_threshold"},
    {pemBoolFilterPin, "filter_pin"},
    {pemBoolSequenceBatteryLife, "sequence_battery_life"},
    {pemBoolSequenceRailBreakdown, "sequence_rail_breakdown"},
    {pemBoolSequenceTypeBreakdown, "sequence_type_breakdown"},
    {pemBoolToggleRate, "toggle_rate"},
    {pemBoolSequenceModeBreakdown, "sequence_mode_breakdown"},
    {pemBoolBatteryLife, "battery_life"},
    {pemBoolEnableRatesSummary, "enable_rates_summary"},
    {pemBoolUseScenario, "use_scenario"},
    {pemBoolOpCondSummary, "opcond_summary"},
    {pemBoolSequenceOpCondSummary, "sequence_opcond_summary"},
};

constexpr Named<tagPowerLongPreferenceType> kLongNames[] = {
    {pemLongMaxInstance, "max_instance"},
    {pemLongMaxPin, "max_pin"},
};

constexpr Named<tagPowerDoublePreferenceType> kDoubleNames[] = {
    {pemDoubleMinPower, "min_power"},
    {pemDoubleBatteryCapacity, "battery_capacity"},
    {pemDoubleMinFrequency, "min_frequency"},
};

// The size N is deduced from the table, so a new row needs no change here. An empty view means
// that the id has no row, which the writer takes as a sign to skip the preference.
template <class Id, std::size_t N>
std::string_view NameOf(const Named<Id> (&table)[N], Id id) {
  for (const auto& entry : table) {
    if (entry.id == id) return entry.name;
  }
  return {};
}

// The counterpart of NameOf. The match is exact, including upper and lower case.
template <class Id, std::size_t N>
std::optional<Id> IdOf(const Named<Id> (&table)[N], std::string_view name) {
  for (const auto& entry : table) {
    if (entry.name == name) return entry.id;
  }
  return std::nullopt;
}

// The text is empty only before the first choice, which is how the separator is left out there: W
// and mW give "W", "mW" in quotes. An empty list gives an empty text.
std::string JoinChoices(const std::vector<std::string>& choices) {
  std::string text;
  for (const std::string& choice : choices) text += (text.empty() ? "" : ", ") + Quote(choice);
  return text;
}

// Applies a preference document on top of existing preferences: what the document does not mention
// stays as it was. Two kinds of bad value are kept apart. An unknown preference or a value outside
// a fixed set of choices ends the reading, while the name of a mode, rail or scenario that the
// design lacks only adds a note and leaves the current value in place.
class PreferenceReader : public DocumentReader {
 public:
  using DocumentReader::DocumentReader;

  void Read(const Design& design, Preferences& p, std::vector<std::string>& notes) {
    Members top(r, "the preferences");
    r.ExpectEnd();
    CheckFormat(top, kPreferencesFormat, "a preference document");
    top.Only(r, "the preferences", {"format", "version", "lists", "bools", "longs", "doubles"});
    if (const Member* lists = top.Find("lists")) {
      At(lists);
      Members m(r, "\"lists\"");
      for (const Member& entry : m.All()) {
        auto id = IdOf(kListNames, entry.key);
        // The order of the two tests matters, since *id may be used only when there is an id. The
        // count keeps operator[] below from adding a preference that `p` does not have.
        if (!id || p.lists.count(*id) == 0) r.Fail(entry.keyMark, "unknown list preference " + Quote(entry.key));
        std::string value = Text(&entry, Quote(entry.key));
        ListPreference& list = p.lists[*id];
        bool exists = false;
        // The choices for a mode, a scenario and a rail are what the design contains, so these
        // three are looked up there and not in list.choices.
        switch (*id) {
          case pemListOperatingMode:
            exists = design.FindMode(value) != nullptr;
            break;
          case pemListScenario:
            // An empty name stands for no scenario and is accepted without a lookup.
            exists = value.empty() || design.FindScenario(value) != nullptr;
            break;
          case pemListVoltage:
            exists = design.FindRail(value) != nullptr;
            break;
          default:
            if (std::find(list.choices.begin(), list.choices.end(), value) == list.choices.end()) {
              r.Fail(entry.value, Quote(value) + " is not a choice of " + Quote(entry.key) + " (" +
                                      JoinChoices(list.choices) + ")");
            }
            exists = true;
        }
        if (exists) {
          list.current = value;
        } else {
          notes.push_back("preference " + Quote(entry.key) + " names " + Quote(value) +
                          ", which the design does not have; it stays " + Quote(list.current));
        }
      }
    }
    if (const Member* bools = top.Find("bools")) {
      At(bools);
      Members m(r, "\"bools\"");
      for (const Member& entry : m.All()) {
        auto id = IdOf(kBoolNames, entry.key);
        if (!id || p.bools.count(*id) == 0) r.Fail(entry.keyMark, "unknown boolean preference " + Quote(entry.key));
        // Stored as the integers 1 and 0; the writer turns any value other than 0 back into true.
        p.bools[*id] = Flag(&entry, Quote(entry.key)) ? 1 : 0;
      }
    }
    if (const Member* longs = top.Find("longs")) {
      At(longs);
      Members m(r, "\"longs\"");
      for (const Member& entry : m.All()) {
        auto id = IdOf(kLongNames, entry.key);
        if (!id || p.longs.count(*id) == 0) r.Fail(entry.keyMark, "unknown integer preference " + Quote(entry.key));
        r.Seek(entry.value);
        std::string what = "preference " + Quote(entry.key);
        Members value(r, what, {"value", "unit"});
        LongPreference& preference = p.longs[*id];
        // The cast cannot lose anything, because the upper limit is that of long itself, whether
        // long has 32 or 64 bits on the platform.
        preference.value = static_cast<long>(
            Integer(Required(value, "value", what), what + " \"value\"", 0, std::numeric_limits<long>::max()));
        // An entry is taken as a whole: with no "unit" the unit becomes 0, so the new value is not
        // combined with the unit that belonged to the previous one. "flag" below is treated the
        // same way.
        preference.unit = 0;
        if (const Member* unit = value.Find("unit")) {
          preference.unit = static_cast<int>(
              Integer(unit, what + " \"unit\"", std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
        }
      }
    }
    if (const Member* doubles = top.Find("doubles")) {
      At(doubles);
      Members m(r, "\"doubles\"");
      for (const Member& entry : m.All()) {
        auto id = IdOf(kDoubleNames, entry.key);
        if (!id || p.doubles.count(*id) == 0) r.Fail(entry.keyMark, "unknown decimal preference " + Quote(entry.key));
        r.Seek(entry.value);
        std::string what = "preference " + Quote(entry.key);
        Members value(r, what, {"value", "flag"});
        DoublePreference& preference = p.doubles[*id];
        preference.canonical = NumberIn(Required(value, "value", what), what + " \"value\"", 0, kInfinity);
        preference.flag = 0;
        if (const Member* flag = value.Find("flag")) {
          preference.flag = static_cast<int>(
              Integer(flag, what + " \"flag\"", std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
        }
      }
    }
  }
};

// ---------------------------------------------------------------------------------------------
// The activity map

class ActivityMapReader : public DocumentReader {
 public:
  using DocumentReader::DocumentReader;

  // Changes `g` in place and may throw halfway, so the caller passes a copy. The two lists replace
  // the old ones as a whole if they are present, while the settings are changed one by one.
  void Read(GmapState& g) {
    Members top(r, "the activity map");
    r.ExpectEnd();
    CheckFormat(top, kActivityMapFormat, "an activity-map document");
    top.Only(r, "the activity map", {"format", "version", "files", "settings", "clock_settings"});
    if (const Member* files = top.Find("files")) {
      // Cleared only if the member exists. A document without "files" keeps the present list, and
      // one with an empty array empties it.
      g.files.clear();
      At(files);
      r.BeginArray("\"files\"");
      while (r.NextElement()) {
        Members m(r, "a file", {"path", "type", "modes", "processed"});
        GmapFile file;
        file.path = Name(Required(m, "path", "a file"), "a file path");
        // VCD is the only file type there is.
        Integer(Required(m, "type", "a file"), "a file \"type\"", pemGmapFileVcd, pemGmapFileVcd);
        file.type = pemGmapFileVcd;
        if (const Member* modes = m.Find("modes")) {
          At(modes);
          r.BeginArray("\"modes\"");
          while (r.NextElement()) file.modes.push_back(Name("a mode name"));
        }
        if (const Member* processed = m.Find("processed")) file.processed = Flag(processed, "\"processed\"");
        g.files.push_back(std::move(file));
      }
    }
    if (const Member* settings = top.Find("settings")) ReadSettings(settings, g.settings);
    if (const Member* clocks = top.Find("clock_settings")) {
      g.clockSettings.clear();
      // The permitted edges are the choices of this text option, not its current value. They come
      // from the state passed in, as the document itself carries no choices.
      const ListPreference& edges = g.settings.texts[pemGmapStringActiveEdge];
      At(clocks);
      r.BeginArray("\"clock_settings\"");
      while (r.NextElement()) {
        Members m(r, "a clock setting", {"domain", "edge", "inactive"});
        GmapClockSetting setting;
        // The domain is kept by name and not looked up, as no design is at hand here.
        setting.domain = Name(Required(m, "domain", "a clock setting"), "a domain name");
        const Member* edge = Required(m, "edge", "a clock setting");
        setting.edge = Text(edge, "\"edge\"");
        if (std::find(edges.choices.begin(), edges.choices.end(), setting.edge) == edges.choices.end()) {
          r.Fail(edge->value, Quote(setting.edge) + " is not an edge (" + JoinChoices(edges.choices) + ")");
        }
        if (const Member* inactive = m.Find("inactive")) setting.inactive = Flag(inactive, "\"inactive\"");
        g.clockSettings.push_back(std::move(setting));
      }
    }
  }

 private:
  // Options are keyed by their number; only the options the engine has are taken.
  template <class Map>
  typename Map::mapped_type& Option(const Member& entry, Map& options, std::string_view kind) {
    // The whole key must be a number. For "12x" from_chars yields 12 but stops at the x, so `end`
    // falls short of the key's end and the option is refused. An empty key or a number too large
    // for int sets `ec`. The lookup uses find, so no option is ever added.
    int option = 0;
    auto [end, ec] = std::from_chars(entry.key.data(), entry.key.data() + entry.key.size(), option);
    auto found = options.end();
    if (ec == std::errc() && end == entry.key.data() + entry.key.size()) found = options.find(option);
    if (found == options.end()) r.Fail(entry.keyMark, "unknown " + std::string(kind) + " option " + Quote(entry.key));
    return found->second;
  }

  void ReadSettings(const Member* member, GmapSettings& s) {
    At(member);
    Members m(r, "\"settings\"",
              {"vcd_file", "mode", "sampling_clock", "top_level_name", "power_threshold_w", "bools", "doubles", "longs",
               "texts"});
    if (const Member* text = m.Find("vcd_file")) s.vcdFile = Text(text, "\"vcd_file\"");
    if (const Member* text = m.Find("mode")) s.mode = Text(text, "\"mode\"");
    if (const Member* text = m.Find("sampling_clock")) s.samplingClock = Text(text, "\"sampling_clock\"");
    if (const Member* text = m.Find("top_level_name")) s.topLevelName = Text(text, "\"top_level_name\"");
    if (const Member* threshold = m.Find("power_threshold_w")) {
      s.powerThresholdW = NumberIn(threshold, "\"power_threshold_w\"", 0, kInfinity);
    }
    if (const Member* bools = m.Find("bools")) {
      At(bools);
      Members options(r, "\"bools\"");
      // Option leaves the reader where it is, and Flag seeks to its own value, so neither depends
      // on the order in which the two sides are evaluated.
      for (const Member& entry : options.All()) Option(entry, s.bools, "boolean") = Flag(&entry, "a boolean option") ? 1 : 0;
    }
    if (const Member* doubles = m.Find("doubles")) {
      At(doubles);
      Members options(r, "\"doubles\"");
      for (const Member& entry : options.All()) {
        Option(entry, s.doubles, "decimal") = NumberIn(&entry, "a decimal option", -kInfinity, kInfinity);
      }
    }
    if (const Member* longs = m.Find("longs")) {
      At(longs);
      Members options(r, "\"longs\"");
      for (const Member& entry : options.All()) {
        Option(entry, s.longs, "integer") = static_cast<long>(
            Integer(&entry, "an integer option", std::numeric_limits<long>::min() / 2, std::numeric_limits<long>::max() / 2));
      }
    }
    if (const Member* texts = m.Find("texts")) {
      At(texts);
      Members options(r, "\"texts\"");
      for (const Member& entry : options.All()) {
        // A reference, so that only `current` is replaced and the choices stay with the option.
        ListPreference& option = Option(entry, s.texts, "text");
        std::string value = Text(&entry, "a text option");
        if (std::find(option.choices.begin(), option.choices.end(), value) == option.choices.end()) {
          r.Fail(entry.value, Quote(value) + " is not a choice of text option " + entry.key + " (" +
                                  JoinChoices(option.choices) + ")");
        }
        option.current = value;
      }
    }
  }
};

// An error in the document is thrown from deep inside a reader and ends here, so the readers
// themselves pass no status around. Running out of memory or exceeding a container's size limit is
// reported as a failed read too. Exceptions of other types pass through. On success `error` is not
// touched.
template <class Body>
bool Guarded(std::string_view source, std::string& error, Body&& body) {
  try {
    body();
    return true;
  } catch (const json::Error& e) {
    error = ErrorText(source, e);
  } catch (const std::length_error&) {
    error = std::string(source) + ": the document is too large";
  } catch (const std::bad_alloc&) {
    error = std::string(source) + ": not enough memory to read the document";
  }
  return false;
}

}  // namespace

// The assignment happens only after Read has returned, so a failed read leaves the caller's design
// as it was. On success everything in it is replaced, including its preferences and its activity
// map, which start again from the defaults.
bool ReadDesignDocument(std::string_view text, std::string_view source, Design& design, std::string& error) {
  return Guarded(source, error, [&] {
    DesignReader reader(text);
    design = reader.Read();
  });
}

// The members are written in an order of its own, modes before pins; the reader does not depend on
// the order in the file. Preferences and the activity map are not included, as they have documents
// of their own. The text ends with a line break.
std::string WriteDesignDocument(const Design& d) {
  Writer w;
  std::string& out = w.Out();
  bool top = true;
  out += '{';
  w.Key(1, "format", top);
  w.String(kDesignFormat);
  w.Key(1, "version", top);
  w.Number(kDocumentVersion);
  if (!d.name.empty()) {
    w.Key(1, "name", top);
    w.String(d.name);
  }

  w.Key(1, "modes", top);
  w.Array(1, d.modes.size(), [&](std::size_t i) {
    const Mode& mode = d.modes[i];
    bool first = true;
    out += '{';
    w.Inline("name", first);
    w.String(mode.name);
    w.Inline("kind", first);
    w.String(mode.predefined ? "predefined" : "custom");
    w.Inline("state", first);
    w.String(mode.active ? "active" : "static");
    if (!mode.predefined) {
      w.Inline("base", first);
      w.String(mode.baseMode);
    }
    if (!mode.description.empty()) {
      w.Inline("description", first);
      w.String(mode.description);
    }
    out += '}';
  });

  w.Key(1, "rails", top);
  // The depths fit together as follows: Array at depth 1 puts each opening brace at depth 2, the
  // members go to depth 3, and the literal four spaces before the closing brace are depth 2 again.
  w.Array(1, d.rails.size(), [&](std::size_t i) {
    out += '{';
    bool first = true;
    w.Key(3, "name", first);
    w.String(d.rails[i].name);
    WriteOpCondition(w, 3, d.rails[i].voltage, first);
    out += "\n    }";
  });
  w.Key(1, "voltage_range_name", top);
  w.String(d.defaultVoltageRangeName);

  w.Key(1, "temperature", top);
  out += '{';
  bool temperature = true;
  WriteOpCondition(w, 2, d.temperature, temperature);
  w.Key(2, "range_name", temperature);
  w.String(d.defaultTemperatureRangeName);
  out += "\n  }";

  w.Key(1, "cooling_styles", top);
  w.Array(1, d.coolingStyles.size(), [&](std::size_t i) {
    bool first = true;
    out += '{';
    w.Inline("label", first);
    w.String(d.coolingStyles[i].label);
    w.Inline("theta_ja", first);
    w.Number(d.coolingStyles[i].tetaJA);
    out += '}';
  });
  // Left out when empty; the reader then takes the first style of the list.
  if (!d.coolingStyle.empty()) {
    w.Key(1, "cooling_style", top);
    w.String(d.coolingStyle);
  }

  w.Key(1, "pins", top);
  std::vector<std::string_view> names;
  names.reserve(d.pins.Size());
  for (PinIndex pin = 0; pin < d.pins.Size(); ++pin) names.push_back(d.pins.Name(pin));
  w.Names(1, names);
  // The list can be large in a design with many pins, so its memory is given up before the lists
  // per domain are built.
  names.clear();
  names.shrink_to_fit();

  // Membership is held per pin; the document lists it per domain.
  const std::size_t domainCount = d.domains.size();
  // One pass over the pins fills the lists for all domains, instead of one pass per domain. Since
  // the pins are visited in rising order, each list comes out in that order too, and the same
  // design gives the same text.
  std::vector<std::vector<PinIndex>> clockPins(domainCount);
  std::vector<std::vector<PinIndex>> dataPins(domainCount);
  std::vector<std::vector<PinIndex>> setPins(domainCount);
  // The sign is tested before the cast, because a negative number turned into size_t would become
  // a huge one. A pin whose number is not an index into d.domains lands in no list.
  auto valid = [domainCount](int32_t domain) { return domain >= 0 && static_cast<std::size_t>(domain) < domainCount; };
  for (PinIndex pin = 0; pin < d.pins.Size(); ++pin) {
    const PinRecord& record = d.pins.Record(pin);
    if (valid(record.clockDomain)) {
      (record.subset == pemClockPinsType ? clockPins : dataPins)[record.clockDomain].push_back(pin);
    }
    if (valid(record.setDomain)) setPins[record.setDomain].push_back(pin);
  }
  // Returns views into the design's own pin names, valid as long as the design is not changed.
  auto pinNames = [&d](const std::vector<PinIndex>& pins) {
    std::vector<std::string_view> list;
    list.reserve(pins.size());
    for (PinIndex pin : pins) list.push_back(d.pins.Name(pin));
    return list;
  };
  // Looks up without adding, as the design is const here. A mode with no activity, or one whose
  // list does not reach this domain, counts as having the values of a fresh DomainActivity.
  auto values = [&d](std::string_view mode, std::size_t domain) {
    auto found = d.activity.find(mode);
    if (found == d.activity.end() || domain >= found->second.domains.size()) return DomainActivity{};
    return found->second.domains[domain];
  };

  for (tagPowerDomainType type : {pemClockDomainType, pemSetDomainType}) {
    const bool clock = type == pemClockDomainType;
    w.Key(1, clock ? "clock_domains" : "set_domains", top);
    out += '[';
    // Array cannot be used for this list: it needs the count in advance, while the domains of both
    // kinds lie mixed in one vector. `any` does its work, choosing the separator and keeping an
    // empty list as "[]".
    bool any = false;
    for (std::size_t i = 0; i < domainCount; ++i) {
      if (d.domains[i].type != type) continue;
      out += any ? ",\n" : "\n";
      any = true;
      w.Indent(2);
      out += '{';
      bool first = true;
      w.Key(3, "name", first);
      w.String(d.domains[i].name);
      if (clock) {
        w.Key(3, "clock_pins", first);
        w.Names(3, pinNames(clockPins[i]));
        w.Key(3, "data_pins", first);
        w.Names(3, pinNames(dataPins[i]));
      } else {
        w.Key(3, "pins", first);
        w.Names(3, pinNames(setPins[i]));
      }
      // The first mode's values stand for every mode; other modes list what differs.
      const DomainActivity base = d.modes.empty() ? DomainActivity{} : values(d.modes.front().name, i);
      if (clock) {
        w.Key(3, "clock_hz", first);
        w.Number(base.clockHz);
        if (base.dataToggleRate >= 0) {
          w.Key(3, "data_toggle_rate", first);
          w.Number(base.dataToggleRate);
        } else {
          w.Key(3, "data_hz", first);
          w.Number(base.dataHz);
        }
      } else {
        w.Key(3, "data_hz", first);
        w.Number(base.dataHz);
        w.Key(3, "enable_rate", first);
        w.Number(base.enableRate);
      }
      // Stays true until a mode with different values turns up, and only then is "modes" opened;
      // Key clears the flag. The closing brace below depends on the same flag, so a domain without
      // differences gets no "modes" member at all.
      bool overrides = true;
      // Starts at 1, because mode 0 supplied the base. With clocks of 50, 50 and 10 in three
      // modes, the domain gets 50, the second mode is skipped, and only the third is listed.
      for (std::size_t m = 1; m < d.modes.size(); ++m) {
        DomainActivity own = values(d.modes[m].name, i);
        if (SameValues(own, base, clock)) continue;
        if (overrides) {
          w.Key(3, "modes", first);
          out += '{';
        }
        w.Key(4, d.modes[m].name, overrides);
        WriteValues(w, own, clock);
      }
      if (!overrides) out += "\n      }";
      out += "\n    }";
    }
    out += any ? "\n  ]" : "]";
  }

  if (!d.scenarios.empty()) {
    w.Key(1, "scenarios", top);
    w.Array(1, d.scenarios.size(), [&](std::size_t i) {
      const Scenario& scenario = d.scenarios[i];
      out += '{';
      bool first = true;
      w.Key(3, "name", first);
      w.String(scenario.name);
      if (!scenario.description.empty()) {
        w.Key(3, "description", first);
        w.String(scenario.description);
      }
      w.Key(3, "steps", first);
      WriteSteps(w, 3, scenario.steps);
      out += "\n    }";
    });
  }
  if (!d.designSequence.empty()) {
    w.Key(1, "design_sequence", top);
    WriteSteps(w, 1, d.designSequence);
  }

  bool firstMode = true;
  // Goes through the modes and not through d.activity, which gives a fixed order and leaves out
  // activity stored under a name that is no mode, as the reader would refuse such a key.
  for (const Mode& mode : d.modes) {
    auto found = d.activity.find(mode.name);
    if (found == d.activity.end()) continue;
    const ModeActivity& activity = found->second;
    if (activity.annotatedHz.empty() && activity.enableRate.empty()) continue;
    // Opened at the first mode that has something to write, so a design without pin activity gets
    // no "pin_activity" member.
    if (firstMode) {
      w.Key(1, "pin_activity", top);
      out += '{';
    }
    w.Key(2, mode.name, firstMode);
    out += '{';
    bool first = true;
    if (!activity.annotatedHz.empty()) {
      w.Key(3, "annotations", first);
      WritePinValues(w, 3, d, activity.annotatedHz);
    }
    if (!activity.enableRate.empty()) {
      w.Key(3, "enable_rates", first);
      WritePinValues(w, 3, d, activity.enableRate);
    }
    out += "\n    }";
  }
  if (!firstMode) out += "\n  }";
  out += "\n}\n";
  // `out` is a reference to the writer's buffer, so without the move the whole text would be
  // copied. The writer is not used after this.
  return std::move(out);
}

bool LoadDesignFile(const std::string& path, Design& design, std::string& error) {
  std::error_code ec;
  // Some platforms let a directory be opened like a file and fail only at the read, with a less
  // helpful reason. The form with `ec` does not throw; if the check itself fails, the path counts
  // as no directory and opening it gives the message.
  if (std::filesystem::is_directory(path, ec)) {
    error = path + ": is a directory, not a design file";
    return false;
  }
  // Binary mode keeps line ends untranslated, so the number of bytes read matches the size
  // measured below.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot open the file: " + std::strerror(errno);
    return false;
  }
  std::string text;
  try {
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    // tellg returns -1 when the seek failed, as it can for something that is not a regular file.
    // Cast to size_t, that would ask for an enormous buffer.
    if (size < 0) {
      error = path + ": cannot read the file";
      return false;
    }
    text.resize(static_cast<std::size_t>(size));
    in.read(text.data(), size);
  } catch (const std::exception&) {
    error = path + ": the file is too large to read";
    return false;
  }
  // A read that delivers fewer than `size` bytes sets the stream's fail state, so a file that
  // became shorter in the meantime is reported here and not parsed in part. An empty file passes
  // and is left to the parser to judge.
  if (!in) {
    error = path + ": cannot read the file: " + std::strerror(errno);
    return false;
  }
  return ReadDesignDocument(text, path, design, error);
}

bool ReadPreferenceDocument(std::string_view text, std::string_view source, const Design& design, Preferences& prefs,
                            std::vector<std::string>& notes, std::string& error) {
  // Works on copies and hands them over at the end, so a document that fails halfway changes
  // neither the preferences nor the notes. New notes are appended to those the caller already has.
  return Guarded(source, error, [&] {
    Preferences read = prefs;
    std::vector<std::string> found;
    PreferenceReader(text).Read(design, read, found);
    prefs = std::move(read);
    notes.insert(notes.end(), found.begin(), found.end());
  });
}

std::string WritePreferenceDocument(const Preferences& p) {
  Writer w;
  std::string& out = w.Out();
  bool top = true;
  out += '{';
  w.Key(1, "format", top);
  w.String(kPreferencesFormat);
  w.Key(1, "version", top);
  w.Number(kDocumentVersion);
  // Writes one of the four groups. `value` writes a single entry, which is the only thing that
  // differs between them apart from the map and the table of names. A group with nothing to write
  // still appears, as "{}".
  auto section = [&](std::string_view key, const auto& map, const auto& names, auto&& value) {
    w.Key(1, key, top);
    out += '{';
    bool first = true;
    for (const auto& [id, entry] : map) {
      std::string_view name = NameOf(names, id);
      // A preference with no name in the table is left out, since the reader would refuse a key it
      // does not know.
      if (name.empty()) continue;
      w.Key(2, name, first);
      value(entry);
    }
    out += first ? "}" : "\n  }";
  };
  section("lists", p.lists, kListNames, [&](const ListPreference& list) { w.String(list.current); });
  section("bools", p.bools, kBoolNames, [&](int flag) { out += flag != 0 ? "true" : "false"; });
  section("longs", p.longs, kLongNames, [&](const LongPreference& value) {
    out += "{\"value\": " + std::to_string(value.value) + ", \"unit\": " + std::to_string(value.unit) + "}";
  });
  section("doubles", p.doubles, kDoubleNames, [&](const DoublePreference& value) {
    out += "{\"value\": ";
    w.Number(value.canonical);
    out += ", \"flag\": " + std::to_string(value.flag) + "}";
  });
  out += "\n}\n";
  return std::move(out);
}

bool ReadActivityMapDocument(std::string_view text, std::string_view source, GmapState& gmap, std::string& error) {
  return Guarded(source, error, [&] {
    // The copy is also the starting point: ActivityMapReader needs the options and choices already
    // in the state, because the document holds only their values. Assigning it back at the end
    // keeps a failed read from changing the caller's state.
    GmapState read = gmap;
    ActivityMapReader(text).Read(read);
    gmap = std::move(read);
  });
}

std::string WriteActivityMapDocument(const GmapState& g) {
  Writer w;
  std::string& out = w.Out();
  bool top = true;
  out += '{';
  w.Key(1, "format", top);
  w.String(kActivityMapFormat);
  w.Key(1, "version", top);
  w.Number(kDocumentVersion);

  w.Key(1, "files", top);
  w.Array(1, g.files.size(), [&](std::size_t i) {
    const GmapFile& file = g.files[i];
    bool first = true;
    out += '{';
    w.Inline("path", first);
    w.String(file.path);
    w.Inline("type", first);
    w.Number(file.type);
    w.Inline("modes", first);
    // The depth is that of the file's own line, so a long list of modes is indented one level
    // below it and its closing bracket lines up with the file.
    w.Names(2, std::vector<std::string_view>(file.modes.begin(), file.modes.end()));
    w.Inline("processed", first);
    out += file.processed ? "true" : "false";
    out += '}';
  });

  const GmapSettings& s = g.settings;
  w.Key(1, "settings", top);
  out += '{';
  bool first = true;
  w.Key(2, "vcd_file", first);
  w.String(s.vcdFile);
  w.Key(2, "mode", first);
  w.String(s.mode);
  w.Key(2, "sampling_clock", first);
  w.String(s.samplingClock);
  w.Key(2, "top_level_name", first);
  w.String(s.topLevelName);
  w.Key(2, "power_threshold_w", first);
  w.Number(s.powerThresholdW);
  // Shared by the four kinds of option. The keys are the option numbers written as text, which
  // Option turns back into numbers. `first` is captured from the settings object, so these groups
  // continue its list of members, while `inner` starts afresh for each group.
  auto options = [&](std::string_view key, const auto& map, auto&& value) {
    w.Key(2, key, first);
    out += '{';
    bool inner = true;
    for (const auto& [option, entry] : map) {
      w.Inline(std::to_string(option), inner);
      value(entry);
    }
    out += '}';
  };
  options("bools", s.bools, [&](int flag) { out += flag != 0 ? "true" : "false"; });
  options("doubles", s.doubles, [&](double value) { w.Number(value); });
  options("longs", s.longs, [&](long value) { out += std::to_string(value); });
  // Only the current text is written. The choices belong to the engine, and a reader checks the
  // text against those it has.
  options("texts", s.texts, [&](const ListPreference& text) { w.String(text.current); });
  out += "\n  }";

  w.Key(1, "clock_settings", top);
  w.Array(1, g.clockSettings.size(), [&](std::size_t i) {
    const GmapClockSetting& setting = g.clockSettings[i];
    bool inner = true;
    out += '{';
    w.Inline("domain", inner);
    w.String(setting.domain);
    w.Inline("edge", inner);
    w.String(setting.edge);
    w.Inline("inactive", inner);
    out += setting.inactive ? "true" : "false";
    out += '}';
  });
  out += "\n}\n";
  return std::move(out);
}

}  // namespace refengine
