// How a command's options become replayable Tcl: the values as the history records them, and
// the quoting that makes every word read back as itself.
#include "tclrecord.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <tcl.h>

#include "host/acmd.h"
#include "host/halv.h"
#include "host/sys.h"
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

constexpr std::size_t kHeader = sizeof(HalvernScriptRecordObject);
constexpr std::size_t kPointer = sizeof(char*);
// Room a new record leaves for values after its first, so that a few need no growth.
constexpr std::size_t kFirstSlack = 64;
// A finished record gives back what it holds beyond this, which only a long list of values
// leaves behind.
constexpr std::size_t kKeptSlack = 4096;

std::size_t AlignToPointer(std::size_t bytes) { return (bytes + kPointer - 1) & ~(kPointer - 1); }

// The size of a record whose name and texts end at `used`, with the pointers of `values` values.
std::size_t FinishedSize(std::size_t used, std::size_t values) { return AlignToPointer(used) + values * kPointer; }

void* Reallocated(void* block, std::size_t size) {
  void* grown = HostHeapRealloc(block, size);
  if (grown == nullptr) throw std::bad_alloc();
  return grown;
}

}  // namespace

RecordingWriter::RecordingWriter(std::size_t expectedRecords) : m_room(expectedRecords > 0 ? expectedRecords : 1) {}

RecordingWriter::~RecordingWriter() {
  HostHeapFree(m_block);
  FreeRecords(static_cast<int>(m_count), m_records);
}

void RecordingWriter::WriteString(const std::string& name, const std::string& value) {
  Append(name, value.data(), value.size());
}

void RecordingWriter::WriteFileName(const std::string& name, const std::string& value) {
  Append(name, value.data(), value.size());
}

void RecordingWriter::WriteInt(const std::string& name, const int& value) {
  char text[16];
  const char* end = std::to_chars(text, text + sizeof text, value).ptr;
  Append(name, text, static_cast<std::size_t>(end - text));
}

void RecordingWriter::WriteDouble(const std::string& name, const double& value) {
  const std::string text = ShortestDouble(value);
  Append(name, text.data(), text.size());
}

void RecordingWriter::WriteBool(const std::string& name, const bool& value) {
  if (value)
    Append(name, "true", 4);
  else
    Append(name, "false", 5);
}

void RecordingWriter::WriteIntList(const std::string& name, const std::vector<int>& values) {
  // Integers are plain Tcl words.
  m_list.clear();
  char text[16];
  for (int value : values) {
    if (!m_list.empty()) m_list += ' ';
    m_list.append(text, std::to_chars(text, text + sizeof text, value).ptr);
  }
  Append(name, m_list.data(), m_list.size());
}

void RecordingWriter::WriteStringList(const std::string& name, const std::vector<std::string>& values) {
  m_list.clear();
  for (const std::string& value : values) {
    if (!m_list.empty()) m_list += ' ';
    AppendTclWord(m_list, value);
  }
  Append(name, m_list.data(), m_list.size());
}

void RecordingWriter::Append(const std::string& name, const char* text, std::size_t size) {
  // A record's values are C texts: a value ends at its first NUL, as any reader of the record
  // would end it, and the texts stay one after the other.
  if (const void* nul = std::memchr(text, '\0', size)) size = static_cast<std::size_t>(static_cast<const char*>(nul) - text);
  if (m_block == nullptr || name.size() != m_nameSize || std::memcmp(name.data(), m_block + kHeader, m_nameSize) != 0) {
    Close();
    Open(name, size);
  }
  const std::size_t needed = FinishedSize(m_used + size + 1, m_values + 1);
  if (needed > m_capacity) {
    // Doubled, so that a million values grow it some twenty times; a large block grows by
    // remapping its pages rather than by copying them.
    const std::size_t capacity = std::max(needed, 2 * m_capacity);
    m_block = static_cast<char*>(Reallocated(m_block, capacity));
    m_capacity = capacity;
  }
  char* to = m_block + m_used;
  std::memcpy(to, text, size);
  to[size] = '\0';
  m_used += size + 1;
  ++m_values;
}

void RecordingWriter::Open(const std::string& name, std::size_t size) {
  m_nameSize = name.size();
  m_used = kHeader + m_nameSize + 1;
  m_values = 0;
  m_capacity = FinishedSize(m_used + size + 1, 1) + kFirstSlack;
  m_block = static_cast<char*>(HostHeapAlloc(m_capacity));
  if (m_block == nullptr) throw std::bad_alloc();
  std::memcpy(m_block + kHeader, name.data(), m_nameSize);
  m_block[kHeader + m_nameSize] = '\0';
}

void RecordingWriter::Close() {
  if (m_block == nullptr) return;
  if (m_count == m_room || m_records == nullptr) {
    if (m_records != nullptr) m_room *= 2;
    m_records = static_cast<HalvernScriptRecordObject**>(
        Reallocated(m_records, m_room * sizeof(HalvernScriptRecordObject*)));
  }
  const std::size_t size = FinishedSize(m_used, m_values);
  if (m_capacity - size > kKeptSlack) {
    m_block = static_cast<char*>(Reallocated(m_block, size));
    m_capacity = size;
  }
  auto* record = reinterpret_cast<HalvernScriptRecordObject*>(m_block);
  record->name = m_block + kHeader;
  record->storage = record->name;
  record->count = static_cast<int>(m_values);
  record->values = reinterpret_cast<char**>(m_block + AlignToPointer(m_used));
  // The texts lie end to end behind the name, each ended by its NUL.
  const char* text = record->name + m_nameSize + 1;
  for (std::size_t i = 0; i < m_values; ++i) {
    record->values[i] = const_cast<char*>(text);
    text += std::strlen(text) + 1;
  }
  m_records[m_count++] = record;
  m_block = nullptr;
}

void RecordingWriter::Finish(int& count, HalvernScriptRecordObject**& records) {
  Close();
  count = static_cast<int>(m_count);
  records = m_count > 0 ? m_records : nullptr;
  if (m_count == 0) HostHeapFree(m_records);
  m_records = nullptr;
  m_count = 0;
}

void RecordParams(const std::vector<AcmdParam*>& params, int& count, HalvernScriptRecordObject**& records) {
  RecordingWriter writer(params.size());
  for (AcmdParam* param : params)
    if (!param->GetArgStringsConst().empty() || param->IsSet()) param->ExportValue(writer);
  writer.Finish(count, records);
}

void FreeRecords(int count, HalvernScriptRecordObject** records) {
  for (int i = 0; records != nullptr && i < count; ++i) HalvernScriptRecordObject::Destroy(records[i]);
  HostHeapFree(records);
}

}  // namespace hostinternal
