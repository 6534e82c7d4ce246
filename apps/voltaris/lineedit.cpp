#include "lineedit.h"

// readline's header needs stdio declared first.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <readline/history.h>
#include <readline/readline.h>
#include <tcl.h>

#include "host/mdb.h"
#include "host/utl.h"
#include "tclbinding.h"

namespace {

constexpr int kHistoryLines = 1000;

std::string HistoryPath() {
  const char* home = std::getenv("HOME");
  return home != nullptr && *home != '\0' ? std::string(home) + "/.voltaris_history" : std::string();
}

bool IsBlank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

void PrintResult(const std::string& text) {
  if (text.empty()) return;
  if (Tcl_Channel out = Tcl_GetStdChannel(TCL_STDOUT)) {
    Tcl_WriteChars(out, text.data(), static_cast<int>(text.size()));
    Tcl_WriteChars(out, "\n", 1);
    Tcl_Flush(out);
  }
}

void PrintError(const std::string& text) {
  if (Tcl_Channel out = Tcl_GetStdChannel(TCL_STDOUT)) Tcl_Flush(out);
  std::fprintf(stderr, "Error: %s\n", text.c_str());
  std::fflush(stderr);
}

// Byte by byte, so that nothing after the answer's line is taken from the commands that readline
// reads next.
bool ReadTerminalLine(std::string& line) {
  char c;
  for (;;) {
    ssize_t got = read(STDIN_FILENO, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return !line.empty();
    if (c == '\n') return true;
    line += c;
  }
}

// The choices are the ones the question's style offers, each typed as its word or its first
// letter; an empty reply or the end of input takes the default.
bool AskAtTerminal(const MdbMessage& question, const std::vector<int>& choices, int& answer) {
  std::vector<const MdbAnswerName*> names;
  for (int code : choices)
    if (const MdbAnswerName* name = MdbFindAnswer(code)) names.push_back(name);
  if (names.empty()) return false;  // an acknowledgement has nothing to choose

  std::string prompt = "  ";
  std::string defaultWord;
  for (const MdbAnswerName* name : names) {
    const std::string word = name->word;
    prompt += std::string(prompt.size() == 2 ? "" : "/") + "[" + word[0] + "]" + word.substr(1);
    if (name->code == answer) defaultWord = word;
  }
  if (!defaultWord.empty()) prompt += " (default: " + defaultWord + ")";
  prompt += "? ";

  std::fprintf(stderr, "%s\n", MdbRender(question).c_str());
  bool answered = false;
  for (;;) {
    std::fputs(prompt.c_str(), stderr);
    std::fflush(stderr);
    std::string reply;
    if (!ReadTerminalLine(reply)) {
      std::fputc('\n', stderr);
      break;  // end of input: the default answers
    }
    UtlTrimLeftString(reply);
    UtlTrimRightString(reply);
    UtlMakeLower(reply);
    if (reply.empty()) break;
    for (const MdbAnswerName* name : names) {
      if (reply == name->word || (reply.size() == 1 && reply[0] == name->word[0])) {
        answer = name->code;
        answered = true;
      }
    }
    if (answered) break;
  }
  return answered;
}

}  // namespace

int VoltarisRunInteractive(VoltarisShell& shell) {
  const std::string historyPath = HistoryPath();
  using_history();
  stifle_history(kHistoryLines);
  if (!historyPath.empty()) read_history(historyPath.c_str());

  int status = 0;
  std::string pending;
  for (;;) {
    char* line = readline(pending.empty() ? "voltaris> " : "> ");
    if (line == nullptr) {
      std::fputc('\n', stdout);
      break;
    }
    pending += line;
    pending += '\n';
    std::free(line);
    if (!Tcl_CommandComplete(pending.c_str())) continue;

    std::string command;
    command.swap(pending);
    if (IsBlank(command)) continue;
    std::string entry = command.substr(0, command.size() - 1);
    add_history(entry.c_str());

    int code = shell.Eval(command);
    if (shell.ExitRequested()) {
      status = shell.ExitCode();
      break;
    }
    if (code == TCL_OK)
      PrintResult(shell.ResultText());
    else
      PrintError(shell.ResultText());
  }

  if (!historyPath.empty()) write_history(historyPath.c_str());
  clear_history();
  return status;
}

void VoltarisInstallTerminalAsker() {
  MdbSetAsker([](const MdbMessage& question, int& answer) {
    return AskAtTerminal(question, MdbStyleAnswers(question.style), answer);
  });
}
