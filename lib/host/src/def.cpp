// Host configuration store.
#include "host/def.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "host/mdb.h"
#include "host/utl.h"
#include "hostinternal.h"

namespace {

struct Entry {
  std::string value;
  int line = 0;  // 0: set by the program
};

std::mutex g_mutex;
std::map<std::string, Entry> g_entries;
std::string g_sourceFile;
// The bad values already reported, as key and value. Switches are read at every use; one
// report of a bad value is news, the same report at every command is noise.
std::set<std::pair<std::string, std::string>> g_reported;

// Where the value came from is put into words only when a message needs it: lookups happen for
// every command run.
struct Lookup {
  std::string value;
  enum { Environment, File, Program } origin = Program;
  int line = 0;
  std::string Source(const char* key) const {
    if (origin == Environment) return std::string("the environment variable ") + key;
    if (origin == File) {
      std::lock_guard<std::mutex> lock(g_mutex);
      return g_sourceFile + ":" + std::to_string(line);
    }
    return "the program settings";
  }
};

bool Find(const char* key, Lookup& out) {
  if (key == nullptr || *key == '\0') return false;
  if (const char* env = std::getenv(key)) {
    out.value = env;
    UtlTrimLeftString(out.value);
    UtlTrimRightString(out.value);
    out.origin = Lookup::Environment;
    return true;
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_entries.find(key);
  if (it == g_entries.end()) return false;
  out.value = it->second.value;
  out.line = it->second.line;
  out.origin = it->second.line > 0 ? Lookup::File : Lookup::Program;
  return true;
}

// True the first time a bad value of a key is seen since the key (or the store) was set.
bool FirstReport(const char* key, const std::string& value) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_reported.emplace(key, value).second;
}

void ForgetReports(const std::string& key) {
  for (auto it = g_reported.lower_bound({key, std::string()}); it != g_reported.end() && it->first == key;)
    it = g_reported.erase(it);
}

void ReportBadValue(int number, const char* id, const char* key, const Lookup& found, const char* expected) {
  if (!FirstReport(key, found.value)) return;
  MdbArgSet set = MdbArgSetInit(4);
  MdbArgSetString(set, 0, found.value.c_str());
  MdbArgSetString(set, 1, key);
  const std::string source = found.Source(key);
  MdbArgSetString(set, 2, source.c_str());
  MdbArgSetString(set, 3, expected);
  MdbOutput(set, hostinternal::HostModule(), "def", id, MdbSevError, MdbStyleOutput,
            "Invalid value \"%s\" for configuration key %s (from %s): expected %s.", number, 0);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

bool DefParseBool(const std::string& text, int& value) {
  std::string word = text;
  UtlTrimLeftString(word);
  UtlTrimRightString(word);
  UtlMakeLower(word);
  if (word == "1" || word == "true" || word == "yes" || word == "on")
    value = 1;
  else if (word == "0" || word == "false" || word == "no" || word == "off")
    value = 0;
  else
    return false;
  return true;
}

int DefGetBoolFL(const char* key, int* value, const char* file, int line) {
  Lookup found;
  if (!Find(key, found)) return 1;
  int parsed = 0;
  if (!DefParseBool(found.value, parsed)) {
    ReportBadValue(1, "INVALID_BOOL", key, found, "1, 0, true, false, yes, no, on or off");
    return 2;
  }
  if (value == nullptr) return 3;
  *value = parsed;
  return 0;
}

int DefGetIntFL(const char* key, int* value, const char* file, int line) {
  Lookup found;
  if (!Find(key, found)) return 1;
  const char* text = found.value.c_str();
  char* end = nullptr;
  errno = 0;
  long long parsed = UtlIsLong(text) ? std::strtoll(text, &end, 10) : 0;
  if (end == nullptr || errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX) {
    ReportBadValue(2, "INVALID_INT", key, found, "an integer");
    return 2;
  }
  if (value == nullptr) return 3;
  *value = static_cast<int>(parsed);
  return 0;
}

int DefGetStrFL(const char* key, char* buffer, int size, const char* file, int line) {
  Lookup found;
  if (!Find(key, found)) return 1;
  if (buffer == nullptr || size <= 0) return 3;
  std::size_t room = static_cast<std::size_t>(size) - 1;
  std::size_t n = found.value.size() < room ? found.value.size() : room;
  std::memcpy(buffer, found.value.data(), n);
  buffer[n] = '\0';
  return 0;
}

bool DefLoadFile(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read configuration file " + path + ": " + std::strerror(errno);
    return false;
  }
  std::map<std::string, Entry> entries;
  std::string text;
  int number = 0;
  while (std::getline(in, text)) {
    ++number;
    UtlTrimRightString(text);
    UtlTrimLeftString(text);
    if (text.empty() || text[0] == '#') continue;
    std::size_t eq = text.find('=');
    std::string key = eq == std::string::npos ? std::string() : text.substr(0, eq);
    UtlTrimRightString(key);
    bool keyOk = !key.empty();
    for (char c : key)
      if (IsBlank(c)) keyOk = false;
    if (!keyOk) {
      error = path + ":" + std::to_string(number) + ": malformed line, expected KEY = value: " + text;
      return false;
    }
    std::string value = text.substr(eq + 1);
    UtlTrimLeftString(value);
    entries[key] = Entry{value, number};
  }
  if (in.bad()) {
    error = "cannot read configuration file " + path + ": " + std::strerror(errno);
    return false;
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  g_entries.swap(entries);
  g_sourceFile = path;
  g_reported.clear();
  return true;
}

void DefSetValue(const std::string& key, const std::string& value) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_entries[key] = Entry{value, 0};
  ForgetReports(key);
}

void DefRemoveValue(const std::string& key) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_entries.erase(key);
}

void DefClear() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_entries.clear();
  g_sourceFile.clear();
  g_reported.clear();
}

std::string DefGetSourceFile() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_sourceFile;
}
