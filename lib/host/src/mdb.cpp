// Host message service.
#include "host/mdb.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>

#include "host/utl.h"

struct MdbArgSetImpl {
  std::vector<std::string> args;
};

namespace {

std::mutex g_mutex;
std::map<std::string, int> g_presets;
MdbAsker g_asker;
MdbSink g_sink;
std::optional<MdbMessage> g_lastError;
unsigned long long g_errorCount = 0;

std::string AnswerName(int code) {
  const MdbAnswerName* answer = MdbFindAnswer(code);
  return answer != nullptr ? answer->display : std::to_string(code);
}

std::string SeverityWord(int severity) {
  switch (severity) {
    case MdbSevError: return "ERROR";
    case MdbSevWarning: return "WARNING";
    case MdbSevQuestion: return "QUESTION";
    default: return "INFO";
  }
}

void PrintToStderr(const MdbMessage& message) {
  std::string block = MdbRender(message);
  block += '\n';
  if (message.isQuery) {
    block += "  -> " + AnswerName(message.answer);
    if (message.answerWasDefault) block += " (default)";
    block += '\n';
  }
  std::fwrite(block.data(), 1, block.size(), stderr);
  std::fflush(stderr);
}

MdbMessage Build(MdbArgSet set, const char* facility, const char* id, int severity, int style, const char* defaultText,
                 int number) {
  MdbMessage message;
  message.facility = facility != nullptr ? facility : "";
  UtlMakeUpper(message.facility);
  message.id = id != nullptr ? id : "";
  message.severity = severity;
  message.style = style;
  message.number = number >= MdbNumberBase ? number - MdbNumberBase : number;
  static const std::vector<std::string> none;
  message.text = MdbFormat(defaultText != nullptr ? defaultText : "", set != nullptr ? set->args : none);
  delete set;
  return message;
}

void Deliver(const MdbMessage& message) {
  MdbSink sink;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (message.severity == MdbSevError) {
      g_lastError = message;
      ++g_errorCount;
    }
    sink = g_sink;
  }
  if (sink)
    sink(message);
  else
    PrintToStderr(message);
}

}  // namespace

MdbArgSet MdbArgSetInit(int count) {
  auto* set = new MdbArgSetImpl;
  set->args.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
  return set;
}

void MdbArgSetString(MdbArgSet set, int index, const char* text) {
  if (set == nullptr || index < 0) return;
  auto i = static_cast<std::size_t>(index);
  if (i >= set->args.size()) set->args.resize(i + 1);
  set->args[i] = text != nullptr ? text : "";
}

void MdbOutput(MdbArgSet set, HINSTANCE module, const char* facility, const char* id, int severity, int style,
               const char* defaultText, int number, int flags) {
  Deliver(Build(set, facility, id, severity, style, defaultText, number));
}

int MdbQuery(HWND parent, MdbArgSet set, HINSTANCE module, const char* facility, const char* id, int severity,
             int style, const char* defaultText, int number, int defaultAnswer, int reserved1, int reserved2,
             int reserved3, const char* helpTopic) {
  MdbMessage message = Build(set, facility, id, severity, style, defaultText, number);
  message.isQuery = true;
  std::optional<int> preset;
  MdbAsker asker;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_presets.find(message.id);
    if (it != g_presets.end()) preset = it->second;
    asker = g_asker;
  }
  int answer = defaultAnswer;
  if (preset) {
    message.answer = *preset;
  } else if (asker && asker(message, answer)) {
    message.answer = answer;
  } else {
    message.answer = defaultAnswer;
    message.answerWasDefault = true;
  }
  Deliver(message);
  return message.answer;
}

std::string MdbFormat(const std::string& format, const std::vector<std::string>& args) {
  std::string out;
  out.reserve(format.size());
  std::size_t next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (c == '%' && i + 1 < format.size()) {
      if (format[i + 1] == '%') {
        out += '%';
        ++i;
        continue;
      }
      if (format[i + 1] == 's') {
        if (next < args.size()) out += args[next];
        ++next;
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

const std::vector<MdbAnswerName>& MdbAnswerNames() {
  static const std::vector<MdbAnswerName> names = {
      {"yes", "Yes", MdbYES},       {"no", "No", MdbNO},       {"cancel", "Cancel", MdbCANCEL},
      {"ok", "OK", MdbOK},          {"skip", "Skip", MdbSKIP}, {"abort", "Abort", MdbABORT},
      {"continue", "Continue", MdbCONTINUE}, {"retry", "Retry", MdbRETRY}, {"try", "Try", MdbTRY},
  };
  return names;
}

const MdbAnswerName* MdbFindAnswer(int code) {
  for (const MdbAnswerName& answer : MdbAnswerNames())
    if (answer.code == code) return &answer;
  return nullptr;
}

std::vector<int> MdbStyleAnswers(int style) {
  switch (style) {
    case MdbStyleYesNo: return {MdbYES, MdbNO};
    case MdbStyleYesNoCancel: return {MdbYES, MdbNO, MdbCANCEL};
    default: return {};
  }
}

std::string MdbRender(const MdbMessage& message) {
  return "[" + SeverityWord(message.severity) + " " + message.facility + "-" + std::to_string(message.number) + "] " +
         message.text;
}

bool MdbSetPresetAnswer(const std::string& id, const std::string& answer, std::string& error) {
  if (id.empty()) {
    error = "message ID is empty";
    return false;
  }
  std::string word = answer;
  UtlTrimLeftString(word);
  UtlTrimRightString(word);
  UtlMakeLower(word);
  int code = 0;
  for (const MdbAnswerName& a : MdbAnswerNames())
    if (word == a.word) code = a.code;
  if (code == 0 && UtlIsLong(word.c_str())) {
    const MdbAnswerName* byCode = MdbFindAnswer(CorvaneAToI(word.c_str()));
    if (byCode != nullptr) code = byCode->code;
  }
  if (code == 0) {
    std::string words;
    for (const MdbAnswerName& a : MdbAnswerNames()) words += (words.empty() ? "" : ", ") + std::string(a.word);
    error = "unknown answer \"" + answer + "\" for " + id + " (expected " + words + " or an answer code)";
    return false;
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  g_presets[id] = code;
  return true;
}

void MdbClearPresetAnswers() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_presets.clear();
}

void MdbSetAsker(MdbAsker asker) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_asker = std::move(asker);
}

void MdbSetSink(MdbSink sink) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_sink = std::move(sink);
}

void MdbSetDefaultSink() { MdbSetSink(nullptr); }

void MdbMarkErrors() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_lastError.reset();
}

bool MdbLastError(MdbMessage& out) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_lastError) return false;
  out = *g_lastError;
  return true;
}

unsigned long long MdbErrorCount() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_errorCount;
}
