// What the live view shows and what its page sends: the snapshot of the session as JSON, and
// the small JSON objects of the page's requests.
#pragma once

#include <map>
#include <string>
#include <vector>

// The session now, read through the library's and the engine's queries: the analysed profile,
// modes and scenarios, operating conditions and thermal settings, domains with frequencies,
// power summary and breakdowns, imported files, the report and import kinds of the managers
// and the editor's commands. Runs on the thread that runs the commands.
std::string VoltarisViewSnapshot();

// The commands the page's mode and scenario editor may run, by their configuration ids: the
// page names them by id, so that a configured script name does not matter and no other command
// can be asked for.
const std::vector<int>& VoltarisViewEditorCommandIds();

// A JSON string literal, with every control character escaped.
std::string VoltarisJsonString(const std::string& text);
// A JSON number; null for a value that is not finite.
std::string VoltarisJsonNumber(double value);

// One value of a request body: a text, a number, a boolean or a list of texts.
struct VoltarisJsonValue {
  enum Kind { kText, kNumber, kBool, kTextList, kNull } kind = kNull;
  std::string text;
  double number = 0;
  bool flag = false;
  std::vector<std::string> list;
};
// Reads a request body: one object whose values are texts, numbers, booleans, null or lists of
// texts. False, with the reason and where, for anything else.
bool VoltarisParseJsonObject(const std::string& body, std::map<std::string, VoltarisJsonValue>& out,
                             std::string& error);
