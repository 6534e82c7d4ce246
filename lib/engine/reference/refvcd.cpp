// The streaming VCD activity reader.
#include "refvcd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <unordered_map>

namespace refengine {

namespace {

constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();
constexpr uint32_t kUntracked = std::numeric_limits<uint32_t>::max();
constexpr size_t kBufferBytes = 1 << 20;

struct ReadFailure {
  uint64_t line;  // 0: no line (an I/O fault, a fault of the whole file)
  std::string message;
};

// Whitespace-separated tokens through a fixed buffer that grows only for a token longer than it.
class Scanner {
 public:
  explicit Scanner(int fd) : fd_(fd), buf_(kBufferBytes) {}

  // The next token, valid until the next call; false at the end of the file.
  bool Next(std::string_view& token) {
    for (;;) {
      while (pos_ < end_) {
        char c = buf_[pos_];
        if (c == '\n') {
          ++line_;
        } else if (c != ' ' && c != '\t' && c != '\r' && c != '\f' && c != '\v') {
          break;
        }
        ++pos_;
      }
      if (pos_ < end_) break;
      if (!Refill()) return false;
    }
    tokenLine_ = line_;
    size_t scan = pos_;
    for (;;) {
      while (scan < end_ && !IsSpace(buf_[scan])) ++scan;
      if (scan < end_ || eof_) break;
      size_t offset = scan - pos_;
      bool more = Refill();
      scan = pos_ + offset;
      if (!more) break;
    }
    token = std::string_view(buf_.data() + pos_, scan - pos_);
    pos_ = scan;
    return true;
  }

  uint64_t TokenLine() const { return tokenLine_; }
  uint64_t Line() const { return line_; }

 private:
  static bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

  // Keeps the bytes from pos_ on and reads more after them; false at the end of the file.
  bool Refill() {
    if (eof_) return false;
    size_t kept = end_ - pos_;
    if (pos_ > 0) {
      std::memmove(buf_.data(), buf_.data() + pos_, kept);
      pos_ = 0;
      end_ = kept;
    }
    if (end_ == buf_.size()) buf_.resize(buf_.size() * 2);
    for (;;) {
      ssize_t got = ::read(fd_, buf_.data() + end_, buf_.size() - end_);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw ReadFailure{0, std::string("cannot read: ") + std::strerror(errno)};
      if (got == 0) {
        eof_ = true;
        return false;
      }
      if (std::memchr(buf_.data() + end_, '\0', static_cast<size_t>(got)) != nullptr) {
        throw ReadFailure{line_, "not a VCD file: it holds binary data"};
      }
      end_ += static_cast<size_t>(got);
      return true;
    }
  }

  int fd_;
  std::vector<char> buf_;
  size_t pos_ = 0;
  size_t end_ = 0;
  bool eof_ = false;
  uint64_t line_ = 1;
  uint64_t tokenLine_ = 1;
};

struct Scope {
  uint32_t parent;  // kUntracked for a root scope
  std::string name;
};

struct Decl {
  uint32_t scope;  // kUntracked for a $var outside every scope
  std::string reference;
  uint32_t width;
  std::optional<std::pair<long, long>> range;  // msb, lsb
  uint32_t code;
};

struct Code {
  uint32_t width = 0;
  bool real = false;
  uint32_t firstBit = kUntracked;  // its bits in the state, when a signal below the top uses it
};

// One bit's value (0 while it has none) and what it has done so far.
// Aligned so that a change touches one cache line; the time of a pending change lives apart, as
// only the glitch filter needs it.
struct alignas(32) Bit {
  uint64_t since = 0;  // time of its last committed change
  uint64_t highTicks = 0;
  uint64_t halves = 0;  // transitions in halves
  char value = 0;
  char pending = 0;  // a change the glitch filter holds back
};
static_assert(sizeof(Bit) == 32);

bool IsTwoState(char v) { return v == '0' || v == '1'; }

// The four values by their digit, 0 for anything else; a table, as random digits defeat branches.
struct ValueTable {
  char of[256] = {};
  constexpr ValueTable() {
    of[static_cast<unsigned char>('0')] = '0';
    of[static_cast<unsigned char>('1')] = '1';
    of[static_cast<unsigned char>('x')] = of[static_cast<unsigned char>('X')] = 'x';
    of[static_cast<unsigned char>('z')] = of[static_cast<unsigned char>('Z')] = 'z';
  }
};
constexpr ValueTable kValues;

char NormalizeValue(char c) { return kValues.of[static_cast<unsigned char>(c)]; }

std::string Quote(std::string_view text) {
  constexpr size_t kShown = 40;
  std::string shown(text.substr(0, kShown));
  if (text.size() > kShown) shown += "...";
  return "'" + shown + "'";
}

class Reader {
 public:
  Reader(int fd, const VcdReadOptions& options) : scan_(fd), options_(options) {}

  void Run(VcdActivity& out) {
    ReadHeader();
    ChooseTop(out);
    BuildDenseCodes();
    ConvertOptions();
    ReadChanges();
    Finish(out);
  }

 private:
  [[noreturn]] void Fail(const std::string& message) { throw ReadFailure{scan_.TokenLine(), message}; }
  [[noreturn]] void FailAtEnd(const std::string& message) { throw ReadFailure{scan_.Line(), message}; }

  std::string_view Expect(const char* what) {
    std::string_view token;
    if (!scan_.Next(token)) FailAtEnd(std::string("the file ends inside ") + what);
    return token;
  }

  void SkipToEnd(const char* what) {
    for (;;) {
      if (Expect(what) == "$end") return;
    }
  }

  // ---- the header: scopes, $vars, the timescale

  void ReadHeader() {
    std::string_view token;
    std::vector<uint32_t> open;
    bool sawAny = false;
    for (;;) {
      if (!scan_.Next(token)) {
        if (!sawAny) FailAtEnd("not a VCD file: it is empty");
        FailAtEnd("the file ends in its header, before $enddefinitions");
      }
      if (token.empty() || token[0] != '$') {
        if (!sawAny) Fail("not a VCD file: it starts with " + Quote(token));
        Fail("unexpected " + Quote(token) + " in the header");
      }
      sawAny = true;
      if (token == "$scope") {
        Expect("$scope");  // its kind: module, task, function, begin, fork
        std::string name(Expect("$scope"));
        if (name == "$end") Fail("$scope without a name");
        if (Expect("$scope") != "$end") Fail("$scope " + Quote(name) + " is not closed by $end");
        scopes_.push_back({open.empty() ? kUntracked : open.back(), std::move(name)});
        open.push_back(static_cast<uint32_t>(scopes_.size() - 1));
      } else if (token == "$upscope") {
        if (open.empty()) Fail("$upscope without an open $scope");
        open.pop_back();
        if (Expect("$upscope") != "$end") Fail("$upscope is not closed by $end");
      } else if (token == "$var") {
        ReadVar(open.empty() ? kUntracked : open.back());
      } else if (token == "$timescale") {
        ReadTimescale();
      } else if (token == "$enddefinitions") {
        SkipToEnd("$enddefinitions");
        break;
      } else {
        // $date, $version, $comment and what other writers add carry nothing for activity.
        std::string keyword(token);
        SkipToEnd(keyword.c_str());
      }
    }
    if (decls_.empty()) Fail("the header declares no signals");
  }

  void ReadVar(uint32_t scope) {
    bool real = false;
    {
      std::string_view kind = Expect("$var");
      real = kind == "real" || kind == "realtime" || kind == "string";
    }
    std::string_view sizeText = Expect("$var");
    uint64_t width = 0;
    if (!ParseUnsigned(sizeText, width) || width == 0 || width > (1u << 24)) {
      Fail("$var with size " + Quote(sizeText) + " (a whole number from 1 is expected)");
    }
    std::string codeText(Expect("$var"));
    std::string reference(Expect("$var"));
    if (codeText == "$end" || reference == "$end") Fail("$var without an identifier code or a name");
    std::optional<std::pair<long, long>> range;
    // The bit range is either a token of its own or glued to the name.
    if (size_t bracket = reference.find('['); bracket != std::string::npos && bracket > 0 && reference.back() == ']') {
      range = ParseRange(std::string_view(reference).substr(bracket));
      if (range) reference.resize(bracket);
    }
    for (;;) {
      std::string_view token = Expect("$var");
      if (token == "$end") break;
      if (!range && token.front() == '[') {
        range = ParseRange(token);
        if (!range) Fail("$var " + Quote(reference) + " with the bit range " + Quote(token));
      }
    }
    if (real) width = 1;
    auto [it, added] = codeIndex_.try_emplace(codeText, static_cast<uint32_t>(codes_.size()));
    if (added) {
      codes_.push_back({static_cast<uint32_t>(width), real, kUntracked});
    } else if (codes_[it->second].width != width || codes_[it->second].real != real) {
      Fail("identifier code " + Quote(codeText) + " is declared again with another size or kind");
    }
    if (!real) decls_.push_back({scope, std::move(reference), static_cast<uint32_t>(width), range, it->second});
  }

  static std::optional<std::pair<long, long>> ParseRange(std::string_view text) {
    if (text.size() < 3 || text.front() != '[' || text.back() != ']') return std::nullopt;
    text = text.substr(1, text.size() - 2);
    size_t colon = text.find(':');
    long msb = 0, lsb = 0;
    if (!ParseSigned(text.substr(0, colon), msb)) return std::nullopt;
    lsb = msb;
    if (colon != std::string_view::npos && !ParseSigned(text.substr(colon + 1), lsb)) return std::nullopt;
    return std::make_pair(msb, lsb);
  }

  static bool ParseSigned(std::string_view text, long& value) {
    bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    uint64_t magnitude = 0;
    if (!ParseUnsigned(text, magnitude) || magnitude > static_cast<uint64_t>(std::numeric_limits<long>::max())) {
      return false;
    }
    value = negative ? -static_cast<long>(magnitude) : static_cast<long>(magnitude);
    return true;
  }

  static bool ParseUnsigned(std::string_view text, uint64_t& value) {
    if (text.empty()) return false;
    uint64_t v = 0;
    for (char c : text) {
      if (c < '0' || c > '9') return false;
      uint64_t digit = static_cast<uint64_t>(c - '0');
      if (v > (kNever - digit) / 10) return false;
      v = v * 10 + digit;
    }
    value = v;
    return true;
  }

  // "1ns", "1 ns", "100 ps"; the factor is 1, 10 or 100.
  void ReadTimescale() {
    std::string text;
    for (;;) {
      std::string_view token = Expect("$timescale");
      if (token == "$end") break;
      text += token;
    }
    size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    std::string factorText = text.substr(0, digits);
    std::string unit = text.substr(digits);
    static const std::pair<const char*, uint64_t> kUnits[] = {
        {"s", 1000000000000000ull}, {"ms", 1000000000000ull}, {"us", 1000000000ull},
        {"ns", 1000000ull},         {"ps", 1000ull},          {"fs", 1ull}};
    uint64_t perUnit = 0;
    for (const auto& [name, fs] : kUnits) {
      if (unit == name) perUnit = fs;
    }
    if ((factorText != "1" && factorText != "10" && factorText != "100") || perUnit == 0) {
      Fail("$timescale " + Quote(text) + " (1, 10 or 100 and a unit from s to fs are expected)");
    }
    fsPerTick_ = perUnit * std::stoull(factorText);
    if (fsPerTick_ > 1000000000000000ull) Fail("$timescale " + Quote(text) + " is longer than 1 s");
  }

  // ---- the top-level scope and the signals below it

  // The scope names from the root down to a scope.
  std::vector<uint32_t> Chain(uint32_t scope) const {
    std::vector<uint32_t> chain;
    for (uint32_t s = scope; s != kUntracked; s = scopes_[s].parent) chain.push_back(s);
    std::reverse(chain.begin(), chain.end());
    return chain;
  }

  std::string PathOf(uint32_t scope) const {
    std::string path;
    for (uint32_t s : Chain(scope)) {
      if (!path.empty()) path += '/';
      path += scopes_[s].name;
    }
    return path;
  }

  static std::string BitName(const Decl& decl, uint32_t fromLeft) {
    if (!decl.range) {
      if (decl.width == 1) return decl.reference;
      return decl.reference + "[" + std::to_string(decl.width - 1 - fromLeft) + "]";
    }
    auto [msb, lsb] = *decl.range;
    long index = msb >= lsb ? msb - static_cast<long>(fromLeft) : msb + static_cast<long>(fromLeft);
    return decl.reference + "[" + std::to_string(index) + "]";
  }

  // A declaration's bit named relative to a scope of its chain (the position in the chain of that
  // scope; -1 for the root).
  std::string RelativeName(const std::vector<uint32_t>& chain, long top, const Decl& decl, uint32_t bit) const {
    std::string name;
    for (size_t i = static_cast<size_t>(top + 1); i < chain.size(); ++i) {
      name += scopes_[chain[i]].name;
      name += '/';
    }
    return name + BitName(decl, bit);
  }

  void ChooseTop(VcdActivity& out) {
    constexpr uint32_t kRoot = kUntracked;
    uint32_t top = kRoot;
    bool found = false;
    if (!options_.topScope.empty()) {
      std::vector<std::string> parts;
      std::string part;
      for (char c : options_.topScope) {
        if (c == '/' || c == '.') {
          if (!part.empty()) parts.push_back(std::move(part));
          part.clear();
        } else {
          part += c;
        }
      }
      if (!part.empty()) parts.push_back(std::move(part));
      uint32_t at = kRoot;
      for (const std::string& name : parts) {
        uint32_t next = kUntracked;
        for (uint32_t s = 0; s < scopes_.size(); ++s) {
          if (scopes_[s].parent == at && scopes_[s].name == name) {
            next = s;
            break;
          }
        }
        if (next == kUntracked) {
          throw ReadFailure{0, "the top-level scope '" + options_.topScope + "' is not in the file"};
        }
        at = next;
      }
      top = at;
      found = true;
    }
    if (!found && options_.isPin) {
      // Every scope of a signal's chain is a candidate; the one below which most signals name
      // pins wins, the shallower one on a tie.
      std::unordered_map<uint32_t, size_t> hits;
      for (const Decl& decl : decls_) {
        std::vector<uint32_t> chain = Chain(decl.scope);
        for (long t = -1; t < static_cast<long>(chain.size()); ++t) {
          uint32_t candidate = t < 0 ? kRoot : chain[static_cast<size_t>(t)];
          for (uint32_t bit = 0; bit < decl.width; ++bit) {
            if (options_.isPin(RelativeName(chain, t, decl, bit))) ++hits[candidate];
          }
        }
      }
      size_t best = 0;
      size_t bestDepth = 0;
      for (const auto& [scope, count] : hits) {
        size_t depth = scope == kRoot ? 0 : Chain(scope).size();
        if (count > best || (count == best && depth < bestDepth)) {
          best = count;
          bestDepth = depth;
          top = scope;
        }
      }
      found = best > 0;
    }
    if (!found) {
      // The only root scope, else the first root scope that holds a signal.
      for (const Decl& decl : decls_) {
        if (decl.scope != kUntracked) {
          top = Chain(decl.scope).front();
          break;
        }
      }
    }
    out.topScope = top == kRoot ? "" : PathOf(top);

    for (const Decl& decl : decls_) {
      std::vector<uint32_t> chain = Chain(decl.scope);
      long at = -1;
      if (top != kRoot) {
        auto it = std::find(chain.begin(), chain.end(), top);
        if (it == chain.end()) continue;
        at = it - chain.begin();
      }
      Code& code = codes_[decl.code];
      if (code.firstBit == kUntracked) {
        code.firstBit = static_cast<uint32_t>(bits_.size());
        bits_.resize(bits_.size() + code.width);
      }
      for (uint32_t bit = 0; bit < decl.width; ++bit) {
        out.signals.push_back({RelativeName(chain, at, decl, bit), 0, 0});
        signalBits_.push_back(code.firstBit + bit);
      }
    }
    if (out.signals.empty()) {
      throw ReadFailure{0, "no signals below the top-level scope '" + out.topScope + "'"};
    }
    if (options_.signalWeight) {
      bitWeight_.assign(bits_.size(), 0);
      for (size_t i = 0; i < out.signals.size(); ++i) bitWeight_[signalBits_[i]] += options_.signalWeight(out.signals[i].name);
    }
  }

  // ---- the value changes

  uint64_t PsToTicks(double ps) const {
    double ticks = std::round(ps * 1000.0 / static_cast<double>(fsPerTick_));
    if (!(ticks > 0)) return 0;
    if (ticks >= 18446744073709551615.0) return kNever;
    return static_cast<uint64_t>(ticks);
  }

  void ConvertOptions() {
    if (options_.window) {
      if (!(options_.endPs > options_.startPs) || options_.startPs < 0) {
        throw ReadFailure{0, "the time window must end after it starts"};
      }
      windowStart_ = PsToTicks(options_.startPs);
      windowEnd_ = PsToTicks(options_.endPs);
      if (windowEnd_ <= windowStart_) windowEnd_ = windowStart_ + 1;
    }
    glitchTicks_ = options_.glitchPs > 0 ? PsToTicks(options_.glitchPs) : 0;
    if (glitchTicks_ != 0) pendingAt_.assign(bits_.size(), 0);
    sampleTicks_ = options_.samplePs > 0 ? std::max<uint64_t>(PsToTicks(options_.samplePs), 1) : 0;
  }

  uint64_t Clip(uint64_t from, uint64_t to) const {
    from = std::max(from, windowStart_);
    to = std::min(to, windowEnd_);
    return to > from ? to - from : 0;
  }

  uint64_t& PendingAt(const Bit& bit) { return pendingAt_[static_cast<size_t>(&bit - bits_.data())]; }

  [[gnu::always_inline]] void Commit(Bit& bit, char value, uint64_t at) {
    if (bit.value == 0) {
      bit.value = value;
      bit.since = at;
      return;
    }
    if (value == bit.value) return;
    uint64_t held = Clip(bit.since, at);
    bit.highTicks += bit.value == '1' ? held : 0;
    if (at >= windowStart_ && at < windowEnd_) {
      uint64_t halves = 1 + static_cast<uint64_t>(IsTwoState(value) && IsTwoState(bit.value));
      bit.halves += halves;
      if (sampleTicks_ != 0) {
        uint64_t index = (at - windowStart_) / sampleTicks_;
        if (index >= windowHalves_.size()) windowHalves_.resize(index + 1, 0);
        windowHalves_[index] += halves;
        if (!bitWeight_.empty()) {
          if (index >= windowWeighted_.size()) windowWeighted_.resize(index + 1, 0);
          windowWeighted_[index] += static_cast<double>(halves) / 2.0 * bitWeight_[static_cast<size_t>(&bit - bits_.data())];
        }
      }
    }
    bit.value = value;
    bit.since = at;
  }

  [[gnu::always_inline]] void Change(Bit& bit, char value) {
    if (glitchTicks_ == 0) {
      Commit(bit, value, time_);
      return;
    }
    if (bit.pending != 0) {
      if (value == bit.pending) return;
      // A pending value that held long enough happened; a shorter one is a glitch and is dropped.
      if (time_ - PendingAt(bit) >= glitchTicks_) Commit(bit, bit.pending, PendingAt(bit));
      bit.pending = 0;
    }
    if (bit.value == 0) {
      Commit(bit, value, time_);
    } else if (value != bit.value) {
      bit.pending = value;
      PendingAt(bit) = time_;
    }
  }

  // Commits what is pending and the time at 1 up to now; the bits keep their values.
  void Settle(Bit& bit) {
    if (bit.pending != 0) {
      Commit(bit, bit.pending, PendingAt(bit));
      bit.pending = 0;
    }
    if (bit.value == '1') bit.highTicks += Clip(bit.since, time_);
    bit.since = time_;
  }

  void DumpOff() {
    if (off_) return;
    for (Bit& bit : bits_) {
      Settle(bit);
      bit.value = 0;
    }
    observedTicks_ += Clip(onSince_, time_);
    off_ = true;
  }

  void DumpOn() {
    if (!off_) return;
    off_ = false;
    onSince_ = time_;
  }

  // Writers number their codes from the shortest, so codes of up to three characters (830,000 of
  // them) cover all but the largest designs: those are looked up in a table, not hashed.
  static constexpr size_t kDenseLength = 3;

  static std::optional<size_t> DenseSlot(std::string_view text) {
    if (text.empty() || text.size() > kDenseLength) return std::nullopt;
    size_t slot = 0;
    size_t base = 0;
    size_t span = 1;
    for (char c : text) {
      unsigned digit = static_cast<unsigned char>(c) - 33u;
      if (digit >= 94) return std::nullopt;
      slot = slot * 94 + digit;
      base += span;
      span *= 94;
    }
    return base - 1 + slot;
  }

  void BuildDenseCodes() {
    size_t longest = 0;
    for (const auto& [text, index] : codeIndex_) longest = std::max(longest, text.size());
    size_t slots = 0;
    for (size_t length = 1, span = 94; length <= std::min(longest, kDenseLength); ++length, span *= 94) slots += span;
    dense_.assign(slots, kUntracked);
    for (const auto& [text, index] : codeIndex_) {
      if (auto slot = DenseSlot(text)) dense_[*slot] = index;
    }
  }

  const Code& CodeOf(std::string_view text) {
    if (auto slot = DenseSlot(text)) {
      if (*slot < dense_.size() && dense_[*slot] != kUntracked) return codes_[dense_[*slot]];
    } else {
      scratch_.assign(text);
      if (auto it = codeIndex_.find(scratch_); it != codeIndex_.end()) return codes_[it->second];
    }
    Fail("identifier code " + Quote(text) + " has no $var");
  }

  void ApplyVector(std::string_view digits, std::string_view codeText) {
    const Code& code = CodeOf(codeText);
    if (code.real) Fail("a vector value for the real " + Quote(codeText));
    if (digits.size() > code.width) {
      Fail("value " + Quote(digits) + " is wider than the " + std::to_string(code.width) + " bits of " +
           Quote(codeText));
    }
    for (char c : digits) {
      if (NormalizeValue(c) == 0) Fail("value " + Quote(digits) + " holds a digit other than 0 1 x z");
    }
    if (code.firstBit == kUntracked || off_) return;
    char first = NormalizeValue(digits.empty() ? '0' : digits.front());
    char fill = first == '1' ? '0' : first;
    size_t pad = code.width - digits.size();
    Bit* bits = bits_.data() + code.firstBit;
    for (size_t i = 0; i < pad; ++i) Change(bits[i], fill);
    for (size_t i = 0; i < digits.size(); ++i) Change(bits[pad + i], NormalizeValue(digits[i]));
  }

  void ReadChanges() {
    std::string_view token;
    std::string value;
    const char* block = nullptr;  // the open $dumpvars, $dumpall, $dumpon or $dumpoff
    uint64_t blockLine = 0;
    bool sawTime = false;
    while (scan_.Next(token)) {
      char lead = token.front();
      if (lead == '#') {
        uint64_t t = 0;
        if (!ParseUnsigned(token.substr(1), t)) Fail("time " + Quote(token) + " is not a whole number of 64 bits");
        if (sawTime && t < time_) {
          Fail("time " + std::to_string(t) + " goes back from " + std::to_string(time_));
        }
        if (!sawTime) {
          first_ = t;
          onSince_ = t;
          for (Bit& bit : bits_) bit.since = t;
          sawTime = true;
        }
        time_ = t;
        if (time_ >= windowEnd_) {
          stoppedEarly_ = true;
          break;
        }
      } else if (lead == '$') {
        if (token == "$end") {
          if (block == nullptr) Fail("$end without an open section");
          block = nullptr;
        } else if (token == "$comment") {
          SkipToEnd("$comment");
        } else if (token == "$dumpvars" || token == "$dumpall" || token == "$dumpon" || token == "$dumpoff") {
          if (block != nullptr) Fail(std::string(token) + " inside " + block);
          block = token == "$dumpvars" ? "$dumpvars" : token == "$dumpall" ? "$dumpall"
                  : token == "$dumpon" ? "$dumpon" : "$dumpoff";
          blockLine = scan_.TokenLine();
          // $dumpoff writes x for every signal, and the values after $dumpon are first values.
          if (token == "$dumpoff") DumpOff();
          if (token == "$dumpon") DumpOn();
        } else {
          Fail("unexpected " + Quote(token) + " among the value changes");
        }
      } else if (lead == 'b' || lead == 'B') {
        value.assign(token.substr(1));
        ApplyVector(value, Expect("a vector value change"));
      } else if (lead == 'r' || lead == 'R' || lead == 's' || lead == 'S') {
        CodeOf(Expect("a real value change"));
      } else if (char v = NormalizeValue(lead); v != 0) {
        if (token.size() < 2) Fail("value change " + Quote(token) + " without an identifier code");
        const Code& code = CodeOf(token.substr(1));
        if (code.real) Fail("a scalar value for the real " + Quote(token.substr(1)));
        if (code.firstBit != kUntracked && !off_) {
          // A scalar value of a vector is left-extended as a vector value is.
          Bit* bits = bits_.data() + code.firstBit;
          char fill = v == '1' ? '0' : v;
          for (uint32_t i = 0; i + 1 < code.width; ++i) Change(bits[i], fill);
          Change(bits[code.width - 1], v);
        }
      } else {
        Fail("unexpected " + Quote(token) + " among the value changes");
      }
    }
    if (!stoppedEarly_ && block != nullptr) {
      throw ReadFailure{blockLine, std::string("the file ends inside ") + block + ", which has no $end"};
    }
    if (!sawTime) first_ = 0;
  }

  void Finish(VcdActivity& out) {
    for (Bit& bit : bits_) Settle(bit);
    if (!off_) observedTicks_ += Clip(onSince_, time_);
    const double secondsPerTick = static_cast<double>(fsPerTick_) * 1e-15;
    for (size_t i = 0; i < out.signals.size(); ++i) {
      const Bit& bit = bits_[signalBits_[i]];
      out.signals[i].transitions = static_cast<double>(bit.halves) / 2.0;
      out.signals[i].highSeconds = static_cast<double>(bit.highTicks) * secondsPerTick;
    }
    out.observedSeconds = static_cast<double>(observedTicks_) * secondsPerTick;
    out.firstSeconds = static_cast<double>(first_) * secondsPerTick;
    out.lastSeconds = static_cast<double>(time_) * secondsPerTick;
    out.windowTransitions.clear();
    for (uint64_t halves : windowHalves_) out.windowTransitions.push_back(static_cast<double>(halves) / 2.0);
    out.windowWeighted = windowWeighted_;
    if (!bitWeight_.empty()) out.windowWeighted.resize(out.windowTransitions.size(), 0);
  }

  Scanner scan_;
  const VcdReadOptions& options_;
  std::vector<Scope> scopes_;
  std::vector<Decl> decls_;
  std::vector<Code> codes_;
  std::unordered_map<std::string, uint32_t> codeIndex_;
  std::vector<uint32_t> dense_;  // code index by DenseSlot
  std::string scratch_;
  std::vector<Bit> bits_;
  std::vector<uint64_t> pendingAt_;  // per bit, with the glitch filter only
  std::vector<uint32_t> signalBits_;  // per output signal, its bit
  std::vector<uint64_t> windowHalves_;
  std::vector<double> bitWeight_;       // per bit, with signal weights only
  std::vector<double> windowWeighted_;  // per sampling window, with signal weights only
  uint64_t fsPerTick_ = 1000000;  // 1 ns when the file gives no $timescale
  uint64_t windowStart_ = 0;
  uint64_t windowEnd_ = kNever;
  uint64_t glitchTicks_ = 0;
  uint64_t sampleTicks_ = 0;
  uint64_t time_ = 0;
  uint64_t first_ = 0;
  uint64_t onSince_ = 0;
  uint64_t observedTicks_ = 0;
  bool off_ = false;
  bool stoppedEarly_ = false;
};

}  // namespace

bool ReadVcdActivity(const std::string& path, const VcdReadOptions& options, VcdActivity& out,
                     std::string& error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = path + ": cannot open: " + std::strerror(errno);
    return false;
  }
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    error = path + ": is a directory";
    return false;
  }
  out = VcdActivity{};
  bool ok = true;
  try {
    Reader reader(fd, options);
    reader.Run(out);
  } catch (const ReadFailure& failure) {
    error = failure.line == 0 ? path + ": " + failure.message
                              : path + ":" + std::to_string(failure.line) + ": " + failure.message;
    ok = false;
  }
  ::close(fd);
  return ok;
}

VcdPinMatch MatchVcdPins(const VcdActivity& activity, const std::function<bool(std::string_view)>& isPin,
                         size_t sampleSize) {
  VcdPinMatch match;
  match.signals = activity.signals.size();
  for (const VcdSignal& signal : activity.signals) {
    if (isPin && isPin(signal.name)) {
      ++match.matched;
    } else if (match.unmatchedSample.size() < sampleSize) {
      match.unmatchedSample.push_back(signal.name);
    }
  }
  return match;
}

std::string DescribeVcdPinMatch(const VcdPinMatch& match) {
  std::string text = std::to_string(match.matched) + " of " + std::to_string(match.signals) + " signals matched pins";
  if (!match.unmatchedSample.empty()) {
    text += "; not matched: ";
    for (size_t i = 0; i < match.unmatchedSample.size(); ++i) {
      if (i > 0) text += ", ";
      text += match.unmatchedSample[i];
    }
    if (match.signals - match.matched > match.unmatchedSample.size()) text += ", ...";
  }
  return text;
}

}  // namespace refengine
