// Script records, Tcl quoting, the data-block scope and the recording command base.
#include "host/halv.h"

#include <tcl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/sys.h"
#include "hostinternal.h"

HalvernScriptRecordObject* HalvernScriptRecordObject::Create(const std::string& name,
                                                             const std::vector<std::string>& values) {
  auto* record = static_cast<HalvernScriptRecordObject*>(HostHeapAlloc(sizeof(HalvernScriptRecordObject)));
  if (record == nullptr) return nullptr;
  record->name = HostHeapStrdup(name.c_str());
  record->count = static_cast<int>(values.size());
  record->values = nullptr;
  if (!values.empty()) {
    record->values = static_cast<char**>(HostHeapAlloc(values.size() * sizeof(char*)));
    for (std::size_t i = 0; i < values.size(); ++i) record->values[i] = HostHeapStrdup(values[i].c_str());
  }
  return record;
}

void HalvernScriptRecordObject::Destroy(HalvernScriptRecordObject* record) {
  if (record == nullptr) return;
  if (record->values != nullptr) {
    for (int i = 0; i < record->count; ++i) HostHeapFree(record->values[i]);
    HostHeapFree(record->values);
  }
  HostHeapFree(record->name);
  HostHeapFree(record);
}

DblokmgrObject::DblokmgrObject(IHalvernDesign* design) : m_design(design) {
  if (m_design != nullptr && FAILED(m_design->BeginBlockTransaction())) {
    // Without a transaction to end, the destructor must not end someone else's.
    SysDebugPrintf("DblokmgrObject: the design refused to begin a block transaction");
    m_design = nullptr;
  }
}

DblokmgrObject::~DblokmgrObject() {
  if (m_design != nullptr) m_design->EndBlockTransaction();
}

namespace {

std::string ShortestDouble(double value) {
  char text[40];
  for (int precision = 15; precision <= 17; ++precision) {
    std::snprintf(text, sizeof text, "%.*g", precision, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  return text;
}

std::string MergeList(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) {
    if (!out.empty()) out += ' ';
    out += HalvQuoteTclWord(item);
  }
  return out;
}

// One record per writer call: a repeated option becomes a repeated "-name value" on replay.
class RecordingWriter : public AcmdParamValueWriter {
 public:
  void WriteString(const std::string& name, const std::string& value) override { Add(name, value); }
  void WriteFileName(const std::string& name, const std::string& value) override { Add(name, value); }
  void WriteInt(const std::string& name, const int& value) override { Add(name, std::to_string(value)); }
  void WriteDouble(const std::string& name, const double& value) override { Add(name, ShortestDouble(value)); }
  void WriteBool(const std::string& name, const bool& value) override { Add(name, value ? "true" : "false"); }
  void WriteIntList(const std::string& name, const std::vector<int>& values) override {
    std::vector<std::string> texts;
    for (int v : values) texts.push_back(std::to_string(v));
    Add(name, MergeList(texts));
  }
  void WriteStringList(const std::string& name, const std::vector<std::string>& values) override {
    Add(name, MergeList(values));
  }

  std::vector<std::pair<std::string, std::string>> records;

 private:
  void Add(const std::string& name, std::string value) { records.emplace_back(name, std::move(value)); }
};

}  // namespace

void HalvbaseAcmdBase::DoRecord(int& count, HalvernScriptRecordObject**& records) {
  RecordingWriter writer;
  for (AcmdParam* param : m_params)
    if (!param->GetArgStringsConst().empty() || param->IsSet()) param->ExportValue(writer);
  count = 0;
  records = nullptr;
  if (writer.records.empty()) return;
  records = static_cast<HalvernScriptRecordObject**>(
      HostHeapAlloc(writer.records.size() * sizeof(HalvernScriptRecordObject*)));
  for (const auto& [name, value] : writer.records)
    records[count++] = HalvernScriptRecordObject::Create(name, {value});
}

std::string HalvQuoteTclWord(const std::string& word) {
  if (word.empty()) return "{}";
  hostinternal::EnsureTcl();
  int length = static_cast<int>(word.size());
  int flags = 0;
  int needed = Tcl_ScanCountedElement(word.data(), length, &flags);
  // A braced word may span lines; a history keeps one command per line, so line breaks are
  // written as backslash sequences instead.
  if (word.find_first_of("\n\r") != std::string::npos) flags |= TCL_DONT_USE_BRACES;
  std::size_t room = static_cast<std::size_t>(needed) + 2 * word.size() + 3;
  std::string out(room, '\0');
  int written = Tcl_ConvertCountedElement(word.data(), length, out.data(), flags);
  out.resize(static_cast<std::size_t>(written));
  return out;
}

std::string HalvBuildTclLine(const char* name, int count, HalvernScriptRecordObject** records) {
  std::string line = HalvQuoteTclWord(name != nullptr ? name : "");
  for (int i = 0; records != nullptr && i < count; ++i) {
    const HalvernScriptRecordObject* record = records[i];
    if (record == nullptr || record->name == nullptr) continue;
    line += ' ';
    line += HalvQuoteTclWord(std::string("-") + record->name);
    for (int v = 0; record->values != nullptr && v < record->count; ++v) {
      line += ' ';
      line += HalvQuoteTclWord(record->values[v] != nullptr ? record->values[v] : "");
    }
  }
  return line;
}
