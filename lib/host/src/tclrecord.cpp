// How a command's options become replayable Tcl: the values as the history records them, and
// the quoting that makes every word read back as itself.
#include "tclrecord.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <tcl.h>

#include "host/acmd.h"
#include "hostinternal.h"

namespace hostinternal {

namespace {

// Characters that read back as themselves in a Tcl word; looked up per character, since a
// million-pin command quotes every pin name.
struct PlainTclChars {
  bool plain[256] = {};
  PlainTclChars() {
    for (int c = 'a'; c <= 'z'; ++c) plain[c] = true;
    for (int c = 'A'; c <= 'Z'; ++c) plain[c] = true;
    for (int c = '0'; c <= '9'; ++c) plain[c] = true;
    for (unsigned char c : std::string_view("_-./:+,=@%*")) plain[c] = true;
  }
};
const PlainTclChars kPlain;

// Characters that braces do not keep as themselves: the braces, the backslash and the control
// characters (which no recorded word keeps raw).
struct BraceBreakingChars {
  bool breaks[256] = {};
  BraceBreakingChars() {
    for (int c = 0; c < 0x20; ++c) breaks[c] = true;
    for (unsigned char c : std::string_view("{}\\\x7f")) breaks[c] = true;
  }
};
const BraceBreakingChars kBraceBreaking;

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// A word with a control character in it, written with backslashes only: braces would keep the
// character raw. Line breaks and tabs get their usual escapes, the others \xHH, of which Tcl
// takes at most two hex digits, so a hex digit after one stays literal.
void AppendEscapedTclWord(std::string& out, std::string_view word) {
  static const char kHex[] = "0123456789abcdef";
  // A leading # would start a comment as the first word of a line.
  if (word.front() == '#') out += '\\';
  for (char c : word) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\\': case '[': case ']': case '$': case '{': case '}': case '"': case ';': case ' ':
        out += '\\';
        out += c;
        continue;
      default: break;
    }
    if (IsControl(u)) {
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 0xf];
    } else {
      out += c;
    }
  }
}

}  // namespace

void AppendTclWord(std::string& out, std::string_view word) {
  if (word.empty()) {
    out += "{}";
    return;
  }
  // Most words are plain: a tight scan finds the first character that is not, and only the rest
  // of a word that has one is looked at further (a million-pin command quotes every pin).
  const auto* bytes = reinterpret_cast<const unsigned char*>(word.data());
  const std::size_t size = word.size();
  std::size_t i = 0;
  while (i < size && kPlain.plain[bytes[i]]) ++i;
  if (i == size && word.front() != '#') {
    out += word;
    return;
  }
  bool braceable = true;
  bool control = false;
  for (; i < size; ++i) {
    const unsigned char u = bytes[i];
    if (kBraceBreaking.breaks[u]) {
      if (IsControl(u))
        control = true;
      else
        braceable = false;
    }
  }
  // A history keeps one command per line and must replay from a file, which Tcl stops reading
  // at a raw ^Z; terminals and editors mangle the other control characters. None stays raw,
  // in braces or not.
  if (control) {
    AppendEscapedTclWord(out, word);
    return;
  }
  if (braceable) {
    const std::size_t start = out.size();
    out.resize(start + size + 2);
    char* to = out.data() + start;
    to[0] = '{';
    std::memcpy(to + 1, word.data(), size);
    to[size + 1] = '}';
    return;
  }
  EnsureTcl();
  int length = static_cast<int>(word.size());
  int flags = 0;
  int needed = Tcl_ScanCountedElement(word.data(), length, &flags);
  std::size_t room = static_cast<std::size_t>(needed) + 2 * word.size() + 3;
  const std::size_t start = out.size();
  out.resize(start + room);
  int written = Tcl_ConvertCountedElement(word.data(), length, out.data() + start, flags);
  out.resize(start + static_cast<std::size_t>(written));
}

namespace {

std::string ShortestDouble(double value) {
  char text[40];
  for (int precision = 15; precision <= 17; ++precision) {
    std::snprintf(text, sizeof text, "%.*g", precision, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  return text;
}

std::string MergeList(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) {
    if (!out.empty()) out += ' ';
    AppendTclWord(out, item);
  }
  return out;
}

// Consecutive writes of one option make one record whose values replay as the option repeated
// once per value; a million-item option then costs one record, not a million. The texts go
// straight to the host heap, where the records keep them.
class RecordingWriter : public AcmdParamValueWriter {
 public:
  void WriteString(const std::string& name, const std::string& value) override { Add(name, value); }
  void WriteFileName(const std::string& name, const std::string& value) override { Add(name, value); }
  void WriteInt(const std::string& name, const int& value) override { Add(name, std::to_string(value)); }
  void WriteDouble(const std::string& name, const double& value) override { Add(name, ShortestDouble(value)); }
  void WriteBool(const std::string& name, const bool& value) override { Add(name, value ? "true" : "false"); }
  void WriteIntList(const std::string& name, const std::vector<int>& values) override {
    std::vector<std::string> texts;
    for (int v : values) texts.push_back(std::to_string(v));
    Add(name, MergeList(texts));
  }
  void WriteStringList(const std::string& name, const std::vector<std::string>& values) override {
    Add(name, MergeList(values));
  }

  std::vector<RecordedOption> records;

 private:
  void Add(const std::string& name, std::string_view value) {
    if (records.empty() || records.back().name != name) records.push_back({name, {}, {}});
    RecordedOption& record = records.back();
    record.starts.push_back(record.texts.size());
    record.texts.append(value.data(), value.size());
    record.texts.push_back('\0');
  }
};

}  // namespace

std::vector<RecordedOption> RecordOptions(const std::vector<AcmdParam*>& params) {
  RecordingWriter writer;
  writer.records.reserve(params.size());
  for (AcmdParam* param : params)
    if (!param->GetArgStringsConst().empty() || param->IsSet()) param->ExportValue(writer);
  return std::move(writer.records);
}

}  // namespace hostinternal
