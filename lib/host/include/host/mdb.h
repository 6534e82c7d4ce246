// Host message service: numbered outputs and questions.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/com.h"

enum MdbAnswer {
  MdbCANCEL = 70,
  MdbNO = 71,
  MdbYES = 72,
  MdbOK = 73,
  MdbSKIP = 74,
  MdbABORT = 76,
  MdbCONTINUE = 77,
  MdbRETRY = 78,
  MdbTRY = 79,
};

enum MdbSeverity { MdbSevError = 1, MdbSevWarning = 2, MdbSevInfo = 3, MdbSevQuestion = 4 };

enum MdbStyle {
  MdbStyleOutput = 201,    // no answer
  MdbStyleOk = 203,        // acknowledgement
  MdbStyleYesNo = 205,
  MdbStyleYesNoCancel = 206,
};

// Message numbers are shown relative to this base ("WATBASE-221").
constexpr int MdbNumberBase = 106496000;

struct MdbArgSetImpl;
using MdbArgSet = MdbArgSetImpl*;

WATHOST_API MdbArgSet MdbArgSetInit(int count);
WATHOST_API void MdbArgSetString(MdbArgSet set, int index, const char* text);
// Both consume the argument set.
WATHOST_API void MdbOutput(MdbArgSet set, HINSTANCE module, const char* facility, const char* id, int severity,
                           int style, const char* defaultText, int number, int flags);
WATHOST_API int MdbQuery(HWND parent, MdbArgSet set, HINSTANCE module, const char* facility, const char* id,
                         int severity, int style, const char* defaultText, int number, int defaultAnswer, int reserved1,
                         int reserved2, int reserved3, const char* helpTopic);

// One delivered message, as printed.
struct MdbMessage {
  std::string facility;  // upper-cased
  std::string id;
  int severity = 0;
  int style = 0;
  int number = 0;  // relative to MdbNumberBase
  std::string text;  // formatted
  bool isQuery = false;
  int answer = 0;  // queries only
  bool answerWasDefault = false;
};

// Formats a "%s" text with arguments ("%%" is a percent sign); missing arguments read empty.
WATHOST_API std::string MdbFormat(const std::string& format, const std::vector<std::string>& args);
// The block the shell prints for a message: "[ERROR WATBASE-221] text".
WATHOST_API std::string MdbRender(const MdbMessage& message);

// Every answer of the service: the word that presets it or a person types, the name printed
// after a question ("  -> Yes"), and its code. The one list of them.
struct MdbAnswerName {
  const char* word;
  const char* display;
  int code;
};
WATHOST_API const std::vector<MdbAnswerName>& MdbAnswerNames();
// The entry of a code, null when it is not an answer code.
WATHOST_API const MdbAnswerName* MdbFindAnswer(int code);
// The answers a question of that style offers to choose from, in order; none for an output or
// an acknowledgement.
WATHOST_API std::vector<int> MdbStyleAnswers(int style);

// Presets the answer of a question by ID ("yes", "no", "cancel", "ok", ... or a code).
WATHOST_API bool MdbSetPresetAnswer(const std::string& id, const std::string& answer, std::string& error);
WATHOST_API void MdbClearPresetAnswers();
// Asks a person; answers false when nobody can be asked. Installed by the shell at a terminal.
using MdbAsker = std::function<bool(const MdbMessage& question, int& answer)>;
WATHOST_API void MdbSetAsker(MdbAsker asker);
// Every message goes to the sink; the default sink prints to standard error.
using MdbSink = std::function<void(const MdbMessage&)>;
WATHOST_API void MdbSetSink(MdbSink sink);
WATHOST_API void MdbSetDefaultSink();

// The last error-severity message since the mark, for the error text of a failed command.
WATHOST_API void MdbMarkErrors();
WATHOST_API bool MdbLastError(MdbMessage& out);
// How many error-severity messages were delivered so far; tells whether a step reported.
WATHOST_API unsigned long long MdbErrorCount();
