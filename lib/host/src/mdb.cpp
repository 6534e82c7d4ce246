// Host message service.
#include "host/mdb.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "host/utl.h"

// Formats, answers, records and delivers the host's messages. A caller fills an argument set and
// hands it to MdbOutput or MdbQuery; Build turns it into a message and deletes it, MdbQuery
// settles the answer, and Deliver records the message and passes it to the sink or to stderr.
// Presets are looked up by message key, suppression by shown ID. One mutex that is not recursive
// guards the shared state, so the asker and the sink are copied under it and called after it is
// released.
struct MdbArgSetImpl {
  std::vector<std::string> args;
};

namespace {

std::mutex g_mutex;
std::map<std::string, int> g_presets;
std::set<std::string> g_suppressed;  // shown IDs
// By shown ID; one shown ID has one key.
std::map<std::string, MdbKnownMessage>& Known() {
  // Built at the first call, so a message registered while other sources' globals are still being
  // constructed finds a live map.
  static std::map<std::string, MdbKnownMessage> known;
  return known;
}
MdbAsker g_asker;
MdbSink g_sink;
std::optional<MdbMessage> g_lastError;
// Changed with g_mutex held; read without it, since every command run asks for both and nearly
// never finds an error.
std::atomic<bool> g_hasLastError{false};
std::atomic<unsigned long long> g_errorCount{0};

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
  // The text and its newline go out in one fwrite, so another thread's stdio output cannot split
  // them.
  std::string block = MdbRenderWithAnswer(message) + '\n';
  std::fwrite(block.data(), 1, block.size(), stderr);
  std::fflush(stderr);
}

// Called with the lock held.
void Remember(const std::string& facility, const std::string& id, int number, int severity, int style) {
  MdbKnownMessage known{facility, id, number, severity, style};
  UtlMakeUpper(known.facility);
  // A later registration under the same shown ID replaces the earlier one.
  Known().insert_or_assign(known.ShownId(), known);
}

std::string Normalised(std::string word) {
  UtlTrimLeftString(word);
  UtlTrimRightString(word);
  return word;
}

// Answers 0 for a word it does not know. Case and outer blanks do not matter, and a number counts
// only when the table lists it as a code.
int AnswerCode(const std::string& answer) {
  std::string word = Normalised(answer);
  UtlMakeLower(word);
  for (const MdbAnswerName& a : MdbAnswerNames())
    if (word == a.word) return a.code;
  if (UtlIsLong(word.c_str()))
    if (const MdbAnswerName* byCode = MdbFindAnswer(CorvaneAToI(word.c_str()))) return byCode->code;
  return 0;
}

// Yes, no and cancel become "yes, no or cancel". Every code must be in the answer table, since the
// lookup's result is used without a null check.
std::string Words(const std::vector<int>& codes) {
  std::string words;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    if (i > 0) words += i + 1 == codes.size() ? " or " : ", ";
    words += MdbFindAnswer(codes[i])->word;
  }
  return words;
}

// Takes over the argument set and deletes it, so the caller must not touch it afterwards. A number
// given with MdbNumberBase added is brought back to the shown one: MdbNumberBase + 234 and 234
// both give 234.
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
  bool suppressed = false;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (message.severity == MdbSevError) {
      g_lastError = message;
      g_hasLastError.store(true);
      g_errorCount.fetch_add(1);
    }
    const std::string shown = MdbShownId(message.facility, message.number);
    // A message never registered becomes known when it is first delivered; one already known keeps
    // its registered key, severity and style.
    if (!Known().count(shown)) Remember(message.facility, message.id, message.number, message.severity, message.style);
    suppressed = g_suppressed.count(shown) != 0;
    sink = g_sink;
  }
  // Suppression only hides the message: an error has been counted and kept as the last error by
  // now.
  if (suppressed) return;
  if (sink)
    sink(message);
  else
    PrintToStderr(message);
}

}  // namespace

// The caller owns the set until it passes it to MdbOutput or MdbQuery. A count of zero or less
// gives an empty set, which MdbArgSetString can still grow.
MdbArgSet MdbArgSetInit(int count) {
  auto* set = new MdbArgSetImpl;
  set->args.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
  return set;
}

void MdbArgSetString(MdbArgSet set, int index, const char* text) {
  if (set == nullptr || index < 0) return;
  auto i = static_cast<std::size_t>(index);
  // An index past the end grows the set: with one slot, index 3 makes four, and slots 1 and 2
  // format as nothing until they are set.
  if (i >= set->args.size()) set->args.resize(i + 1);
  set->args[i] = text != nullptr ? text : "";
}

void MdbOutput(MdbArgSet set, HINSTANCE module, const char* facility, const char* id, int severity, int style,
               const char* defaultText, int number, int flags) {
  Deliver(Build(set, facility, id, severity, style, defaultText, number));
}

// The answer comes from the preset for the message's key, else from the asker, else from the
// default. Suppressing the message does not skip any of this.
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
  // The asker starts from the default; if it returns false, whatever it wrote here is dropped.
  int answer = defaultAnswer;
  if (preset) {
    message.answer = *preset;
  } else if (asker && asker(message, answer)) {
    message.answer = answer;
  } else {
    message.answer = defaultAnswer;
    message.answerWasDefault = true;
  }
  // Delivered only once the answer is settled, so the sink gets question and answer in one
  // message.
  Deliver(message);
  return message.answer;
}

// Each %s takes the next argument and %% gives one percent sign; any other % is copied as it
// stands. Missing arguments leave nothing and surplus ones are ignored: "%s has %s of 100%%" with
// the single argument "a" gives "a has  of 100%". Inserted arguments are not scanned again, so a
// %s inside one stays literal.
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

// The pointer leads into the static table, so it stays valid; null means the code is not listed.
const MdbAnswerName* MdbFindAnswer(int code) {
  for (const MdbAnswerName& answer : MdbAnswerNames())
    if (answer.code == code) return &answer;
  return nullptr;
}

// An empty list means the style offers no choice: such a message can't be given an answer by
// MdbSetUserPresetAnswer, and its default answer is not rendered.
std::vector<int> MdbStyleAnswers(int style) {
  switch (style) {
    case MdbStyleYesNo: return {MdbYES, MdbNO};
    case MdbStyleYesNoCancel: return {MdbYES, MdbNO, MdbCANCEL};
    default: return {};
  }
}

std::string MdbRenderWithAnswer(const MdbMessage& message) {
  std::string block = MdbRender(message);
  // An answer from a preset or the asker is shown for any style, a default one only where the
  // style offers a choice.
  if (message.isQuery && (!MdbStyleAnswers(message.style).empty() || !message.answerWasDefault)) {
    block += "\n  -> " + AnswerName(message.answer);
    if (message.answerWasDefault) block += " (default)";
  }
  return block;
}

std::string MdbRender(const MdbMessage& message) {
  return "[" + SeverityWord(message.severity) + " " + message.facility + "-" + std::to_string(message.number) + "] " +
         message.text;
}

// Takes the exact message key and does not check that the message is known or offers this answer,
// so a preset can be set before its message is registered. MdbSetUserPresetAnswer makes those
// checks.
bool MdbSetPresetAnswer(const std::string& id, const std::string& answer, std::string& error) {
  if (id.empty()) {
    error = "message ID is empty";
    return false;
  }
  const int code = AnswerCode(answer);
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

std::string MdbShownId(const std::string& facility, int number) {
  std::string upper = facility;
  UtlMakeUpper(upper);
  return upper + "-" + std::to_string(number >= MdbNumberBase ? number - MdbNumberBase : number);
}

void MdbRegisterMessage(const char* facility, const char* id, int number, int severity, int style) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Remember(facility != nullptr ? facility : "", id != nullptr ? id : "",
           number >= MdbNumberBase ? number - MdbNumberBase : number, severity, style);
}

std::vector<MdbKnownMessage> MdbKnownMessages() {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::vector<MdbKnownMessage> all;
  for (const auto& [shown, known] : Known()) all.push_back(known);
  return all;
}

// A number finds that message in every facility, so several may come back. It is compared as text,
// so 0234 does not match 234. Shown IDs match in any case, keys only in their exact case.
std::vector<MdbKnownMessage> MdbFindMessages(const std::string& word, std::string& error) {
  const std::string text = Normalised(word);
  std::string upper = text;
  UtlMakeUpper(upper);
  std::vector<MdbKnownMessage> found;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    const bool number = !text.empty() && UtlIsLong(text.c_str());
    for (const auto& [shown, known] : Known()) {
      const bool match = number ? std::to_string(known.number) == text : shown == upper || known.id == text;
      if (match) found.push_back(known);
    }
  }
  if (found.empty())
    error = text.empty() ? std::string("message ID is empty")
                         : "no message has the ID \"" + text + "\" (IDs read as shown, WATBASE-234 or 234, or by key)";
  return found;
}

bool MdbSetUserPresetAnswer(const std::string& word, const std::string& answer, std::string& error) {
  std::vector<MdbKnownMessage> found = MdbFindMessages(word, error);
  if (found.empty()) return false;
  std::vector<MdbKnownMessage> questions;
  // Messages that ask nothing are dropped, so a number shared with one of them still works for the
  // questions.
  for (const MdbKnownMessage& known : found)
    if (!MdbStyleAnswers(known.style).empty()) questions.push_back(known);
  if (questions.empty()) {
    error = found[0].ShownId() + " (" + found[0].id + ") asks nothing that an answer could decide";
    return false;
  }
  const int code = AnswerCode(answer);
  // All questions are checked before any preset is stored: "cancel" for a number shared by a
  // yes/no and a yes/no/cancel question is refused for both.
  for (const MdbKnownMessage& known : questions) {
    std::vector<int> offered = MdbStyleAnswers(known.style);
    if (std::find(offered.begin(), offered.end(), code) == offered.end()) {
      error = "\"" + Normalised(answer) + "\" is not an answer of " + known.ShownId() + " (" + known.id + "): expected " +
              Words(offered);
      return false;
    }
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  // Stored by key, because that is what MdbQuery looks up.
  for (const MdbKnownMessage& known : questions) g_presets[known.id] = code;
  return true;
}

std::vector<std::pair<std::string, int>> MdbPresetAnswers() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return {g_presets.begin(), g_presets.end()};
}

bool MdbSetSuppressed(const std::string& word, bool suppressed, std::vector<std::string>& shown, std::string& error) {
  // MdbFindMessages takes g_mutex itself, so it must finish before the lock below is taken.
  std::vector<MdbKnownMessage> found = MdbFindMessages(word, error);
  if (found.empty()) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  for (const MdbKnownMessage& known : found) {
    // Added to what the caller's list already holds.
    shown.push_back(known.ShownId());
    if (suppressed)
      g_suppressed.insert(known.ShownId());
    else
      g_suppressed.erase(known.ShownId());
  }
  return true;
}

std::vector<std::string> MdbSuppressedIds() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return {g_suppressed.begin(), g_suppressed.end()};
}

void MdbClearSuppressed() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_suppressed.clear();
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

// With no sink set, Deliver prints to stderr.
void MdbSetDefaultSink() { MdbSetSink(nullptr); }

// Forgets the last error, so that MdbLastError reports only errors delivered after this call. The
// usual case of no error returns without taking the lock.
void MdbMarkErrors() {
  if (!g_hasLastError.load()) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  g_lastError.reset();
  g_hasLastError.store(false);
}

bool MdbLastError(MdbMessage& out) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // The caller's message is left as it was when there is no error.
  if (!g_lastError) return false;
  out = *g_lastError;
  return true;
}

// Not reset by MdbMarkErrors, so two readings can be compared.
unsigned long long MdbErrorCount() { return g_errorCount.load(); }
