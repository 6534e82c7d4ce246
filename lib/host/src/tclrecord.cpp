// How a command's options become replayable Tcl: the values as the history records them, and
// the quoting that makes every word read back as itself.
#include "tclrecord.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include <tcl.h>

#include "host/acmd.h"
#include "host/halv.h"
#include "host/sys.h"
#include "hostinternal.h"

namespace hostinternal {

namespace {

// What a character asks of the Tcl word it is in, looked up per character (a million-pin
// command quotes every pin name); a word's needs are those of its characters together.
enum : unsigned char {
  kNeedsBraces = 1,   // anything but a letter, a digit or one of _-./:+,=@%*
  kBreaksBraces = 2,  // a brace or a backslash: braces would not keep the word as it is
  kControl = 4,       // a control character or DEL, which no recorded word keeps raw
};

struct TclCharClasses {
  unsigned char of[256] = {};
  constexpr TclCharClasses() {
    for (unsigned char& c : of) c = kNeedsBraces;
    for (int c = 'a'; c <= 'z'; ++c) of[c] = 0;
    for (int c = 'A'; c <= 'Z'; ++c) of[c] = 0;
    for (int c = '0'; c <= '9'; ++c) of[c] = 0;
    for (unsigned char c : std::string_view("_-./:+,=@%*")) of[c] = 0;
    for (unsigned char c : std::string_view("{}\\")) of[c] = kNeedsBraces | kBreaksBraces;
    for (int c = 0; c < 0x20; ++c) of[c] = kNeedsBraces | kControl;
    of[0x7f] = kNeedsBraces | kControl;
  }
};
constexpr TclCharClasses kClasses;

// The needs of two characters together, looked up by the two bytes as one 16-bit number in
// either order (the needs of a pair are those of both): a pin name of 18 characters takes 9
// lookups instead of 18. Built by the compiler; only the pairs that occur are ever read.
struct TclPairClasses {
  unsigned char of[65536] = {};
  constexpr TclPairClasses() {
    for (unsigned pair = 0; pair < 65536; ++pair)
      of[pair] = static_cast<unsigned char>(kClasses.of[pair & 0xff] | kClasses.of[pair >> 8]);
  }
};
constexpr TclPairClasses kPairClasses;

inline unsigned PairAt(const unsigned char* bytes) {
  std::uint16_t pair;
  std::memcpy(&pair, bytes, sizeof pair);
  return pair;
}

// The needs of a whole word, eight characters at a time. A leading # would start a comment as
// the first word of a line, and an empty word is written as {}.
inline unsigned ClassifyTclWord(const char* word, std::size_t size) {
  if (size == 0) return kNeedsBraces;
  const auto* bytes = reinterpret_cast<const unsigned char*>(word);
  unsigned char a = bytes[0] == '#' ? kNeedsBraces : 0, b = 0, c = 0, d = 0;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    a |= kPairClasses.of[PairAt(bytes + i)];
    b |= kPairClasses.of[PairAt(bytes + i + 2)];
    c |= kPairClasses.of[PairAt(bytes + i + 4)];
    d |= kPairClasses.of[PairAt(bytes + i + 6)];
  }
  for (; i + 2 <= size; i += 2) a |= kPairClasses.of[PairAt(bytes + i)];
  if (i < size) b |= kClasses.of[bytes[i]];
  return static_cast<unsigned>(a | b | c | d);
}

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// A word with a control character in it, written with backslashes only: braces would keep the
// character raw. Line breaks and tabs get their usual escapes, the others \xHH, of which Tcl
// takes at most two hex digits, so a hex digit after one stays literal.
void AppendEscapedTclWord(std::string& out, std::string_view word) {
  static const char kHex[] = "0123456789abcdef";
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

// The words that neither stay plain nor fit in braces.
void AppendUnbracedTclWord(std::string& out, std::string_view word, unsigned classes) {
  // A history keeps one command per line and must replay from a file, which Tcl stops reading
  // at a raw ^Z; terminals and editors mangle the other control characters. None stays raw,
  // in braces or not.
  if ((classes & kControl) != 0) {
    AppendEscapedTclWord(out, word);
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

// Writes words into a buffer of known room through a cursor of its own, which the buffer takes
// back when the line is done; only a word that needs backslashes may need more room.
class TclLineWriter {
 public:
  explicit TclLineWriter(TextBuffer& out) : m_out(out), m_to(out.end()), m_end(out.data() + out.capacity()) {}
  ~TclLineWriter() { Done(); }
  TclLineWriter(const TclLineWriter&) = delete;
  TclLineWriter& operator=(const TclLineWriter&) = delete;

  void Raw(const char* text, std::size_t size) {
    Room(size);
    std::memcpy(m_to, text, size);
    m_to += size;
  }

  void Word(const char* word, std::size_t size) { ClassifiedWord(word, size, ClassifyTclWord(word, size)); }

  void ClassifiedWord(const char* word, std::size_t size, unsigned classes) {
    if (classes == 0) {
      Raw(word, size);
    } else if ((classes & (kBreaksBraces | kControl)) == 0) {
      Room(size + 2);
      m_to[0] = '{';
      std::memcpy(m_to + 1, word, size);
      m_to[size + 1] = '}';
      m_to += size + 2;
    } else {
      // A text is read up to its first NUL, wherever its size came from.
      if ((classes & kControl) != 0) {
        const std::size_t text = strnlen(word, size);
        if (text < size) return Word(word, text);
      }
      std::string quoted;
      AppendUnbracedTclWord(quoted, std::string_view(word, size), classes);
      Raw(quoted.data(), quoted.size());
    }
  }

  // An option's " -name " (`option`, its first `size` bytes, padded to 16) and a value after it.
  // The common value, of 8 to 32 bytes that stay plain or fit in braces, is written without a
  // call: the option as its 16 bytes, the value as two overlapping pieces, which may write past
  // what they keep but stay within the room they checked.
  void OptionAndWord(const char* option, std::size_t optionSize, const char* word, std::size_t size) {
    const unsigned classes = ClassifyTclWord(word, size);
    if ((classes & (kBreaksBraces | kControl)) == 0 && size >= 8 && size <= 32 && optionSize <= 16 &&
        static_cast<std::size_t>(m_end - m_to) >= 64) {
      std::memcpy(m_to, option, 16);
      const std::size_t braced = classes != 0 ? 1 : 0;
      m_to[optionSize] = '{';
      char* to = m_to + optionSize + braced;
      if (size >= 16) {
        std::memcpy(to, word, 16);
        std::memcpy(to + size - 16, word + size - 16, 16);
      } else {
        std::memcpy(to, word, 8);
        std::memcpy(to + size - 8, word + size - 8, 8);
      }
      to[size] = '}';
      m_to = to + size + braced;
      return;
    }
    Raw(option, optionSize);
    ClassifiedWord(word, size, classes);
  }

  // Hands the bytes written to the buffer.
  void Done() { m_out.Grow(static_cast<std::size_t>(m_to - m_out.end())); }

 private:
  void Room(std::size_t size) {
    if (static_cast<std::size_t>(m_end - m_to) >= size) return;
    Done();
    m_out.Reserve(size);
    m_to = m_out.end();
    m_end = m_out.data() + m_out.capacity();
  }

  TextBuffer& m_out;
  char* m_to;
  char* m_end;
};

// How a record DoRecord made lays out its one block: its texts end to end after its name
// (packed), or only pointers to values that the option keeps, followed by their sizes (kept).
enum class Layout { kOther, kPacked, kKept };

Layout LayoutOf(const HalvernScriptRecordObject& record, std::size_t nameSize) {
  if (record.storage == nullptr || record.name != record.storage || record.values == nullptr || record.count <= 0)
    return Layout::kOther;
  // A packed record's first text starts right after its name; a kept value lies outside the block.
  return record.values[0] == record.name + nameSize + 1 ? Layout::kPacked : Layout::kKept;
}

// What follows the value pointers of a kept record: the sum of the values' sizes, then the size
// of each.
std::size_t KeptTotal(const HalvernScriptRecordObject& record) {
  std::size_t total;
  std::memcpy(&total, record.values + record.count, sizeof total);
  return total;
}

std::uint32_t KeptSize(const HalvernScriptRecordObject& record, int index) {
  const char* sizes = reinterpret_cast<const char*>(record.values + record.count) + sizeof(std::size_t);
  std::uint32_t size;
  std::memcpy(&size, sizes + static_cast<std::size_t>(index) * sizeof size, sizeof size);
  return size;
}

// The length of a record's value. A packed record holds its texts end to end, so the next
// value's start gives it, and a kept one holds the sizes (a NUL before that end is found where
// the word is classified); a text that ends elsewhere is measured.
std::size_t ValueSize(const HalvernScriptRecordObject& record, int index, Layout layout) {
  const char* value = record.values[index];
  if (layout == Layout::kKept) return KeptSize(record, index);
  if (layout == Layout::kPacked && index + 1 < record.count && record.values[index + 1] > value) {
    const std::size_t size = static_cast<std::size_t>(record.values[index + 1] - value) - 1;
    if (value[size] == '\0') return size;
  }
  return std::strlen(value);
}

}  // namespace

void AppendTclWord(std::string& out, std::string_view word) {
  const unsigned classes = ClassifyTclWord(word.data(), word.size());
  if (classes == 0) {
    out += word;
  } else if ((classes & (kBreaksBraces | kControl)) == 0) {
    const std::size_t start = out.size();
    out.resize(start + word.size() + 2);
    char* to = out.data() + start;
    to[0] = '{';
    std::memcpy(to + 1, word.data(), word.size());
    to[word.size() + 1] = '}';
  } else {
    AppendUnbracedTclWord(out, word, classes);
  }
}

TextBuffer::~TextBuffer() { std::free(m_data); }

TextBuffer::TextBuffer(TextBuffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)),
      m_size(std::exchange(other.m_size, 0)),
      m_capacity(std::exchange(other.m_capacity, 0)) {}

TextBuffer& TextBuffer::operator=(TextBuffer&& other) noexcept {
  if (this != &other) {
    std::free(m_data);
    m_data = std::exchange(other.m_data, nullptr);
    m_size = std::exchange(other.m_size, 0);
    m_capacity = std::exchange(other.m_capacity, 0);
  }
  return *this;
}

void TextBuffer::Reserve(std::size_t more) {
  if (m_capacity - m_size >= more) return;
  // Doubled beyond what was asked, as a word that needed backslashes may be followed by more.
  const std::size_t capacity = std::max(m_size + more, m_capacity == 0 ? m_size + more : 2 * m_capacity);
  SetCapacity(capacity);
}

void TextBuffer::SetCapacity(std::size_t capacity) {
  if (capacity < m_size) capacity = m_size;
  if (capacity == m_capacity) return;
  if (capacity == 0) {
    std::free(m_data);
    m_data = nullptr;
    m_capacity = 0;
    return;
  }
  void* data = std::realloc(m_data, capacity);
  if (data == nullptr) throw std::bad_alloc();
  m_data = static_cast<char*>(data);
  m_capacity = capacity;
}

std::size_t TclLineSize(const char* name, int count, HalvernScriptRecordObject* const* records) {
  std::size_t size = std::strlen(name != nullptr ? name : "") + 2;
  for (int i = 0; records != nullptr && i < count; ++i) {
    const HalvernScriptRecordObject* record = records[i];
    if (record == nullptr || record->name == nullptr) continue;
    // " -name " and its braces, before each value or alone.
    const std::size_t nameSize = std::strlen(record->name);
    const std::size_t option = nameSize + 5;
    if (record->values == nullptr || record->count <= 0) {
      size += option;
      continue;
    }
    size += static_cast<std::size_t>(record->count) * (option + 2);
    const Layout layout = LayoutOf(*record, nameSize);
    if (layout == Layout::kKept) {
      size += KeptTotal(*record);
      continue;
    }
    if (layout == Layout::kPacked && reinterpret_cast<const char*>(record->values) > record->values[0]) {
      // The texts and their NULs lie between the first value and the value pointers.
      size += static_cast<std::size_t>(reinterpret_cast<const char*>(record->values) - record->values[0]);
      continue;
    }
    for (int v = 0; v < record->count; ++v)
      if (record->values[v] != nullptr) size += std::strlen(record->values[v]);
  }
  return size;
}

void AppendTclLine(TextBuffer& out, const char* name, int count, HalvernScriptRecordObject* const* records,
                   std::size_t size) {
  out.Reserve(size);
  TclLineWriter writer(out);
  if (name == nullptr) name = "";
  writer.Word(name, std::strlen(name));
  // " -name " is put together once per record and written before each of its values. A name
  // of plain characters (every option's) needs no quoting; any other is quoted as a word.
  alignas(16) char plain[64] = {};
  std::string quoted;
  for (int i = 0; records != nullptr && i < count; ++i) {
    const HalvernScriptRecordObject* record = records[i];
    if (record == nullptr || record->name == nullptr) continue;
    const std::size_t nameSize = std::strlen(record->name);
    const char* option = plain;
    std::size_t optionSize = nameSize + 3;
    if (optionSize <= sizeof plain && nameSize > 0 && ClassifyTclWord(record->name, nameSize) == 0) {
      plain[0] = ' ';
      plain[1] = '-';
      std::memcpy(plain + 2, record->name, nameSize);
      plain[nameSize + 2] = ' ';
    } else {
      quoted.assign(" ");
      AppendTclWord(quoted, "-" + std::string(record->name, nameSize));
      quoted += ' ';
      option = quoted.data();
      optionSize = quoted.size();
    }
    if (record->values == nullptr || record->count <= 0) {
      writer.Raw(option, optionSize - 1);
      continue;
    }
    const Layout layout = LayoutOf(*record, nameSize);
    // An option quoted as a word is not in `plain`, whose 16 bytes OptionAndWord copies.
    if (option != plain) {
      for (int v = 0; v < record->count; ++v) {
        writer.Raw(option, optionSize);
        if (record->values[v] == nullptr)
          writer.Word("", 0);
        else
          writer.Word(record->values[v], ValueSize(*record, v, layout));
      }
      continue;
    }
    if (layout == Layout::kKept) {
      // A million pins: every value is a text of known size.
      char* const* values = record->values;
      for (int v = 0; v < record->count; ++v) writer.OptionAndWord(option, optionSize, values[v], KeptSize(*record, v));
      continue;
    }
    for (int v = 0; v < record->count; ++v) {
      if (record->values[v] == nullptr) {
        writer.Raw(option, optionSize);
        writer.Word("", 0);
      } else {
        writer.OptionAndWord(option, optionSize, record->values[v], ValueSize(*record, v, layout));
      }
    }
  }
}

namespace {

// The first of the texts "%.15g", "%.16g" and "%.17g" that reads back as the same number, the
// form a recorded decimal has always had; written at `to` (room for 32), the end answered. The
// conversions print as printf does but without its format parsing and locale, and the reading
// back is exact as strtod's. A whole number below 10^15 prints as its integer's digits at 15
// digits, which needs no conversion of a decimal at all.
char* WriteShortestDouble(char* to, char* end, double value) {
  if (value > -1e15 && value < 1e15 && value == static_cast<double>(static_cast<long long>(value)) &&
      !(value == 0.0 && std::signbit(value)))
    return std::to_chars(to, end, static_cast<long long>(value)).ptr;
  char* written = to;
  for (int precision = 15; precision <= 17; ++precision) {
    written = std::to_chars(to, end, value, std::chars_format::general, precision).ptr;
    double back = 0;
    const std::from_chars_result read = std::from_chars(to, written, back);
    if (read.ec == std::errc() && back == value) break;
  }
  return written;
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
  char text[32];
  const char* end = WriteShortestDouble(text, text + sizeof text, value);
  Append(name, text, static_cast<std::size_t>(end - text));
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

void RecordingWriter::WriteEachString(const std::string& name, const std::vector<std::string>& values) {
  if (values.empty()) return;
  if (m_block != nullptr && IsOpenName(name)) {
    for (const std::string& value : values) Append(name, value.data(), value.size());
    return;
  }
  Close();
  // The option keeps its values until its records are destroyed: the record points at them
  // instead of copying them, a million pin names not written a second time.
  const std::size_t count = values.size();
  if (count > static_cast<std::size_t>(INT_MAX)) throw std::length_error("a record of more than 2^31 values");
  const std::size_t start = AlignToPointer(kHeader + name.size() + 1);
  const std::size_t size = start + count * kPointer + sizeof(std::size_t) + count * sizeof(std::uint32_t);
  char* block = static_cast<char*>(HostHeapAlloc(size));
  if (block == nullptr) throw std::bad_alloc();
  std::memcpy(block + kHeader, name.data(), name.size());
  block[kHeader + name.size()] = '\0';
  auto* record = reinterpret_cast<HalvernScriptRecordObject*>(block);
  record->name = block + kHeader;
  record->storage = record->name;
  record->count = static_cast<int>(count);
  record->values = reinterpret_cast<char**>(block + start);
  char** pointers = record->values;
  char* sizes = reinterpret_cast<char*>(pointers + count) + sizeof(std::size_t);
  const std::string* value = values.data();
  std::size_t total = 0;
  for (std::size_t i = 0; i < count; ++i, ++value) {
    if (value->size() > UINT32_MAX) {
      HostHeapFree(block);
      throw std::length_error("a recorded value of more than 4 GB");
    }
    pointers[i] = const_cast<char*>(value->c_str());
    const auto size32 = static_cast<std::uint32_t>(value->size());
    std::memcpy(sizes + i * sizeof size32, &size32, sizeof size32);
    total += size32;
  }
  std::memcpy(pointers + count, &total, sizeof total);
  Push(record);
}

void RecordingWriter::Append(const std::string& name, const char* text, std::size_t size) {
  if (m_block == nullptr || !IsOpenName(name)) {
    Close();
    Open(name, size);
  }
  const std::size_t needed = FinishedSize(m_used + size + 1, m_values + 1);
  if (needed > m_capacity) {
    // Doubled, so that a million values grow it some twenty times.
    const std::size_t capacity = std::max(needed, 2 * m_capacity);
    m_block = static_cast<char*>(Reallocated(m_block, capacity));
    m_capacity = capacity;
  }
  // Where each value starts, for its pointer: a value's text is read up to its first NUL, as
  // any reader of a C text does, and the next one still starts behind all of it.
  const std::size_t start = m_used - m_textsStart;
  if (start > UINT32_MAX) throw std::length_error("a record of more than 4 GB");
  const auto start32 = static_cast<std::uint32_t>(start);
  if (m_values < kInlineStarts)
    m_inlineStarts[m_values] = start32;
  else
    m_moreStarts.push_back(start32);
  char* to = m_block + m_used;
  std::memcpy(to, text, size);
  to[size] = '\0';
  m_used += size + 1;
  ++m_values;
}

bool RecordingWriter::IsOpenName(const std::string& name) const {
  // Asked at every value of a million-value option: compared a word at a time.
  if (name.size() != m_nameSize) return false;
  const char* a = name.data();
  const char* b = m_block + kHeader;
  std::size_t left = m_nameSize;
  for (; left >= 8; left -= 8, a += 8, b += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    if (x != y) return false;
  }
  for (; left > 0; --left)
    if (*a++ != *b++) return false;
  return true;
}

void RecordingWriter::Open(const std::string& name, std::size_t size) {
  m_nameSize = name.size();
  m_textsStart = kHeader + m_nameSize + 1;
  m_used = m_textsStart;
  m_values = 0;
  m_moreStarts.clear();
  m_capacity = FinishedSize(m_used + size + 1, 1) + kFirstSlack;
  m_block = static_cast<char*>(HostHeapAlloc(m_capacity));
  if (m_block == nullptr) throw std::bad_alloc();
  std::memcpy(m_block + kHeader, name.data(), m_nameSize);
  m_block[kHeader + m_nameSize] = '\0';
}

void RecordingWriter::Close() {
  if (m_block == nullptr) return;
  Room();
  const std::size_t size = FinishedSize(m_used, m_values);
  const std::size_t pointers = AlignToPointer(m_used);
  if (m_capacity - size > kKeptSlack) {
    m_block = static_cast<char*>(Reallocated(m_block, size));
    m_capacity = size;
  }
  auto* record = reinterpret_cast<HalvernScriptRecordObject*>(m_block);
  record->name = m_block + kHeader;
  record->storage = record->name;
  record->count = static_cast<int>(m_values);
  record->values = reinterpret_cast<char**>(m_block + pointers);
  char* texts = m_block + m_textsStart;
  const std::size_t inlined = std::min(m_values, kInlineStarts);
  for (std::size_t i = 0; i < inlined; ++i) record->values[i] = texts + m_inlineStarts[i];
  for (std::size_t i = inlined; i < m_values; ++i) record->values[i] = texts + m_moreStarts[i - kInlineStarts];
  m_records[m_count++] = record;
  m_block = nullptr;
}

void RecordingWriter::Room() {
  if (m_count < m_room && m_records != nullptr) return;
  if (m_records != nullptr) m_room *= 2;
  m_records =
      static_cast<HalvernScriptRecordObject**>(Reallocated(m_records, m_room * sizeof(HalvernScriptRecordObject*)));
}

void RecordingWriter::Push(HalvernScriptRecordObject* record) {
  try {
    Room();
  } catch (...) {
    HalvernScriptRecordObject::Destroy(record);
    throw;
  }
  m_records[m_count++] = record;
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
  for (AcmdParam* param : params) {
    if (param->GetArgStringsConst().empty() && !param->IsSet()) continue;
    param->ExportValue(writer);
  }
  writer.Finish(count, records);
}

void FreeRecords(int count, HalvernScriptRecordObject** records) {
  for (int i = 0; records != nullptr && i < count; ++i) HalvernScriptRecordObject::Destroy(records[i]);
  HostHeapFree(records);
}

}  // namespace hostinternal
