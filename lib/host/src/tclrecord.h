// The recording path of the host: one mechanism for the history, the undo dump and the quoting
// of single words. Not part of the exported interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/acmd.h"

struct HalvernScriptRecordObject;

namespace hostinternal {

// Writes the values of the options straight into the records DoRecord hands out: consecutive
// values of one option form one record, and each record is one host-heap block (the record,
// its name, its texts end to end, then the value pointers), grown in place while its values
// arrive. A single-pin command records a few values at every command, a million-pin command a
// million values in one record: neither goes through intermediate texts or vectors. The values
// of an option given once per value (WriteEachString) stay with the option: their record holds
// pointers to them and their sizes, and is read before the option changes.
class RecordingWriter : public AcmdParamValueWriter {
 public:
  explicit RecordingWriter(std::size_t expectedRecords);
  ~RecordingWriter() override;
  RecordingWriter(const RecordingWriter&) = delete;
  RecordingWriter& operator=(const RecordingWriter&) = delete;

  void WriteString(const std::string& name, const std::string& value) override;
  void WriteFileName(const std::string& name, const std::string& value) override;
  void WriteInt(const std::string& name, const int& value) override;
  void WriteDouble(const std::string& name, const double& value) override;
  void WriteBool(const std::string& name, const bool& value) override;
  void WriteIntList(const std::string& name, const std::vector<int>& values) override;
  void WriteStringList(const std::string& name, const std::vector<std::string>& values) override;
  void WriteEachString(const std::string& name, const std::vector<std::string>& values) override;

  // Hands the records over (null and 0 when there are none): the caller frees every record with
  // HalvernScriptRecordObject::Destroy and the array with HostHeapFree.
  void Finish(int& count, HalvernScriptRecordObject**& records);

 private:
  static constexpr std::size_t kInlineStarts = 4;

  void Append(const std::string& name, const char* text, std::size_t size);
  bool IsOpenName(const std::string& name) const;
  void Open(const std::string& name, std::size_t size);
  void Close();
  // Room in the array of records for one more.
  void Room();
  // Adds a finished record, which is destroyed when it cannot be added.
  void Push(HalvernScriptRecordObject* record);

  char* m_block = nullptr;  // the open record, or null
  std::size_t m_capacity = 0;
  std::size_t m_used = 0;  // the record, its name and the texts so far
  std::size_t m_textsStart = 0;
  std::size_t m_values = 0;
  std::size_t m_nameSize = 0;
  // Where each value of the open record starts among its texts; a single-pin command's few
  // values need no vector.
  std::uint32_t m_inlineStarts[kInlineStarts] = {};
  std::vector<std::uint32_t> m_moreStarts;
  HalvernScriptRecordObject** m_records = nullptr;
  std::size_t m_count = 0;
  std::size_t m_room = 0;
  std::string m_list;  // a list option's one text, while it is quoted
};

// The records of the options that were given or set, in parameter order, as DoRecord hands
// them out.
void RecordParams(const std::vector<AcmdParam*>& params, int& count, HalvernScriptRecordObject**& records);
// Frees what RecordParams handed out.
void FreeRecords(int count, HalvernScriptRecordObject** records);

// Appends the word so that Tcl reads it back as itself, on one line and with no raw control
// character.
void AppendTclWord(std::string& out, std::string_view word);

// A growable run of bytes on the C heap, written through its end: a line is written into one
// with its size known, without the zero fill of a resized text, and a large one gives back its
// spare room in place.
class TextBuffer {
 public:
  TextBuffer() = default;
  ~TextBuffer();
  TextBuffer(TextBuffer&& other) noexcept;
  TextBuffer& operator=(TextBuffer&& other) noexcept;

  char* data() { return m_data; }
  const char* data() const { return m_data; }
  char* end() { return m_data + m_size; }
  std::size_t size() const { return m_size; }
  std::size_t capacity() const { return m_capacity; }
  std::string_view view() const { return std::string_view(m_data, m_size); }
  // Room for `more` bytes after the end, the contents kept.
  void Reserve(std::size_t more);
  // Takes `bytes` written after the end (within the room) into the contents.
  void Grow(std::size_t bytes) { m_size += bytes; }
  void Clear() { m_size = 0; }
  // At least the contents; 0 frees the storage of an empty buffer.
  void SetCapacity(std::size_t capacity);

 private:
  char* m_data = nullptr;
  std::size_t m_size = 0;
  std::size_t m_capacity = 0;
};

// The bytes the line of `name` and `records` takes at most, unless a value needs backslashes (a
// control character, or braces that do not pair), where the line grows as it is written.
std::size_t TclLineSize(const char* name, int count, HalvernScriptRecordObject* const* records);
// Appends the line: the name, then " -option value" for every value of every record, each word
// quoted as AppendTclWord quotes it. `size` is what TclLineSize answered.
void AppendTclLine(TextBuffer& out, const char* name, int count, HalvernScriptRecordObject* const* records,
                   std::size_t size);

}  // namespace hostinternal
