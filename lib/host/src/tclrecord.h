// The recording path of the host: one mechanism for the history, the undo dump and the quoting
// of single words. Not part of the exported interface.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class AcmdParam;

namespace hostinternal {

// One option as the history records it: consecutive values of one option form one group, whose
// texts lie end to end with their terminating NULs (a million-pin option is one block).
// Where each value of a record starts in its texts. A single-pin command records one value per
// option, at every command: the first two starts are kept inline, not allocated.
class RecordStarts {
 public:
  void push_back(std::size_t start) {
    if (m_size < kInline) {
      m_inline[m_size] = start;
    } else {
      if (m_size == kInline) m_more.assign(m_inline, m_inline + kInline);
      m_more.push_back(start);
    }
    ++m_size;
  }
  std::size_t size() const { return m_size; }
  const std::size_t* begin() const { return m_size <= kInline ? m_inline : m_more.data(); }
  const std::size_t* end() const { return begin() + m_size; }
  std::size_t operator[](std::size_t i) const { return begin()[i]; }

 private:
  static constexpr std::size_t kInline = 2;
  std::size_t m_inline[kInline] = {};
  std::size_t m_size = 0;
  std::vector<std::size_t> m_more;
};

struct RecordedOption {
  std::string name;
  std::string texts;
  RecordStarts starts;
};

// The options that were given or set, in parameter order, with their canonical value texts.
std::vector<RecordedOption> RecordOptions(const std::vector<AcmdParam*>& params);

// Appends the word so that Tcl reads it back as itself, on one line and with no raw control
// character.
void AppendTclWord(std::string& out, std::string_view word);

}  // namespace hostinternal
