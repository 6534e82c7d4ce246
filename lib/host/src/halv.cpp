// Script records, Tcl quoting, the data-block scope and the recording command base.
#include "host/halv.h"

#include <tcl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "host/sys.h"
#include "hostinternal.h"

HalvernScriptRecordObject* HalvernScriptRecordObject::Create(const std::string& name,
                                                             const std::vector<std::string>& values) {
  auto* record = static_cast<HalvernScriptRecordObject*>(HostHeapAlloc(sizeof(HalvernScriptRecordObject)));
  if (record == nullptr) return nullptr;
  record->name = HostHeapStrdup(name.c_str());
  record->count = static_cast<int>(values.size());
  record->values = nullptr;
  record->storage = nullptr;
  if (!values.empty()) {
    record->values = static_cast<char**>(HostHeapAlloc(values.size() * sizeof(char*)));
    for (std::size_t i = 0; i < values.size(); ++i) record->values[i] = HostHeapStrdup(values[i].c_str());
  }
  return record;
}

void HalvernScriptRecordObject::Destroy(HalvernScriptRecordObject* record) {
  if (record == nullptr) return;
  if (record->values != nullptr) {
    if (record->storage == nullptr)
      for (int i = 0; i < record->count; ++i) HostHeapFree(record->values[i]);
    HostHeapFree(record->values);
  }
  HostHeapFree(record->storage);
  HostHeapFree(record->name);
  HostHeapFree(record);
}

DblokmgrObject::DblokmgrObject(IHalvernDesign* design) : m_design(design) {
  // Without a transaction to end, End must not end someone else's.
  if (m_design != nullptr && FAILED(m_design->BeginBlockTransaction())) m_design = nullptr;
}

DblokmgrObject::~DblokmgrObject() { End(); }

HRESULT DblokmgrObject::End() {
  if (m_design == nullptr) return E_FAIL;
  IHalvernDesign* design = m_design;
  m_design = nullptr;
  return design->EndBlockTransaction();
}

void HalvDisplayDesignDatabaseError(const std::string& text) { AcmdDisplayError(10, "DESIGN_DATABASE_ERROR", text); }

void HalvDisplayUnreadableBlock(const std::string& block, const std::string& reason) {
  AcmdDisplayError(11, "DESIGN_BLOCK_UNREADABLE",
                   "Design block \"" + block + "\" could not be read: " + reason +
                       ". The power settings were reloaded without it; the stored block is unchanged until "
                       "the next commit replaces it.");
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
    out += HalvQuoteTclWord(item);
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

  // The texts of one record, end to end with their terminating NULs.
  struct Pending {
    std::string name;
    std::string texts;
    std::vector<std::size_t> starts;
  };
  std::vector<Pending> records;

 private:
  void Add(const std::string& name, std::string_view value) {
    if (records.empty() || records.back().name != name) records.push_back({name, {}, {}});
    Pending& record = records.back();
    record.starts.push_back(record.texts.size());
    record.texts.append(value.data(), value.size());
    record.texts.push_back('\0');
  }
};

}  // namespace

void HalvbaseAcmdBase::DoRecord(int& count, HalvernScriptRecordObject**& records) {
  RecordingWriter writer;
  for (AcmdParam* param : m_params)
    if (!param->GetArgStringsConst().empty() || param->IsSet()) param->ExportValue(writer);
  count = 0;
  records = nullptr;
  if (writer.records.empty()) return;
  records = static_cast<HalvernScriptRecordObject**>(
      HostHeapAlloc(writer.records.size() * sizeof(HalvernScriptRecordObject*)));
  for (RecordingWriter::Pending& pending : writer.records) {
    // One block per record instead of one per text: a million-pin option records a million
    // texts.
    auto* record = static_cast<HalvernScriptRecordObject*>(HostHeapAlloc(sizeof(HalvernScriptRecordObject)));
    record->name = HostHeapStrdup(pending.name.c_str());
    record->count = static_cast<int>(pending.starts.size());
    record->storage = static_cast<char*>(HostHeapAlloc(pending.texts.size()));
    std::memcpy(record->storage, pending.texts.data(), pending.texts.size());
    std::string().swap(pending.texts);
    record->values = static_cast<char**>(HostHeapAlloc(pending.starts.size() * sizeof(char*)));
    for (std::size_t i = 0; i < pending.starts.size(); ++i) record->values[i] = record->storage + pending.starts[i];
    std::vector<std::size_t>().swap(pending.starts);
    records[count++] = record;
  }
}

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

void AppendTclWord(std::string& out, std::string_view word) {
  if (word.empty()) {
    out += "{}";
    return;
  }
  bool plain = word.front() != '#';
  bool braceable = true;
  bool control = false;
  for (char c : word) {
    const auto u = static_cast<unsigned char>(c);
    if (!kPlain.plain[u]) {
      plain = false;
      if (c == '{' || c == '}' || c == '\\') braceable = false;
      if (IsControl(u)) control = true;
    }
  }
  if (plain) {
    out += word;
    return;
  }
  // A history keeps one command per line and must replay from a file, which Tcl stops reading
  // at a raw ^Z; terminals and editors mangle the other control characters. None stays raw,
  // in braces or not.
  if (control) {
    AppendEscapedTclWord(out, word);
    return;
  }
  if (braceable) {
    out += '{';
    out += word;
    out += '}';
    return;
  }
  hostinternal::EnsureTcl();
  int length = static_cast<int>(word.size());
  int flags = 0;
  int needed = Tcl_ScanCountedElement(word.data(), length, &flags);
  std::size_t room = static_cast<std::size_t>(needed) + 2 * word.size() + 3;
  const std::size_t start = out.size();
  out.resize(start + room);
  int written = Tcl_ConvertCountedElement(word.data(), length, out.data() + start, flags);
  out.resize(start + static_cast<std::size_t>(written));
}

}  // namespace

std::string HalvQuoteTclWord(const std::string& word) {
  std::string out;
  AppendTclWord(out, word);
  return out;
}

std::string HalvBuildTclLine(const char* name, int count, HalvernScriptRecordObject** records) {
  // Reserved up front (quoting adds at most two braces to a plain word): a line with a million
  // values must not spend half its memory on growth slack.
  std::size_t estimate = std::strlen(name != nullptr ? name : "") + 2;
  for (int i = 0; records != nullptr && i < count; ++i) {
    const HalvernScriptRecordObject* record = records[i];
    if (record == nullptr || record->name == nullptr) continue;
    const std::size_t option = std::strlen(record->name) + 4;
    estimate += option;
    for (int v = 0; record->values != nullptr && v < record->count; ++v)
      estimate += option + (record->values[v] != nullptr ? std::strlen(record->values[v]) : 0) + 3;
  }
  std::string line;
  line.reserve(estimate);
  AppendTclWord(line, name != nullptr ? name : "");
  for (int i = 0; records != nullptr && i < count; ++i) {
    const HalvernScriptRecordObject* record = records[i];
    if (record == nullptr || record->name == nullptr) continue;
    std::string option = " ";
    AppendTclWord(option, std::string("-") + record->name);
    if (record->values == nullptr || record->count == 0) {
      line += option;
      continue;
    }
    option += ' ';
    for (int v = 0; v < record->count; ++v) {
      line += option;
      AppendTclWord(line, record->values[v] != nullptr ? record->values[v] : "");
    }
  }
  return line;
}
