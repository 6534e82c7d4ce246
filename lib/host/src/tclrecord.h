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
struct RecordedOption {
  std::string name;
  std::string texts;
  std::vector<std::size_t> starts;
};

// The options that were given or set, in parameter order, with their canonical value texts.
std::vector<RecordedOption> RecordOptions(const std::vector<AcmdParam*>& params);

// Appends the word so that Tcl reads it back as itself, on one line and with no raw control
// character.
void AppendTclWord(std::string& out, std::string_view word);

}  // namespace hostinternal
