// Script records, Tcl quoting, the data-block scope and the recording command base.
#include "host/halv.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "host/sys.h"
#include "hostinternal.h"
#include "tclrecord.h"

// Builds and frees the records that carry a command's arguments, turns them into Tcl text, scopes
// a design transaction and words two design error messages. Create gives the record, its name, the
// value array and each string a heap block of its own, so two values make five allocations, while
// DoRecord leaves the making of records to RecordParams. HalvBuildTclLine writes such records as
// one line, and Destroy releases either kind.
HalvernScriptRecordObject* HalvernScriptRecordObject::Create(const std::string& name,
                                                             const std::vector<std::string>& values) {
  auto* record = static_cast<HalvernScriptRecordObject*>(HostHeapAlloc(sizeof(HalvernScriptRecordObject)));
  if (record == nullptr) return nullptr;
  record->name = HostHeapStrdup(name.c_str());
  record->count = static_cast<int>(values.size());
  record->values = nullptr;
  record->storage = nullptr;
  if (!values.empty()) {
    record->values = static_cast<char**>(HostHeapAlloc(values.size() * sizeof(char*)));
    for (std::size_t i = 0; i < values.size(); ++i) record->values[i] = HostHeapStrdup(values[i].c_str());
  }
  return record;
}

void HalvernScriptRecordObject::Destroy(HalvernScriptRecordObject* record) {
  if (record == nullptr) return;
  // A record DoRecord made is one block: its name begins the storage behind the value pointers.
  if (record->storage != nullptr && record->name == record->storage) {
    // The name, value pointers and strings go with this single block, so none may be freed on its
    // own.
    HostHeapFree(record);
    return;
  }
  if (record->values != nullptr) {
    // With separate storage the strings are released with it below; only without it does each own
    // a heap block.
    if (record->storage == nullptr)
      for (int i = 0; i < record->count; ++i) HostHeapFree(record->values[i]);
    HostHeapFree(record->values);
  }
  HostHeapFree(record->storage);
  HostHeapFree(record->name);
  HostHeapFree(record);
}

// The design is held without AddRef, so it must outlive this object.
DblokmgrObject::DblokmgrObject(IHalvernDesign* design) : m_design(design) {
  // Without a transaction to end, End must not end someone else's.
  if (m_design != nullptr && FAILED(m_design->BeginBlockTransaction())) m_design = nullptr;
}

// The result is lost here, so a caller that must know whether the transaction ended well calls End
// itself.
DblokmgrObject::~DblokmgrObject() { End(); }

HRESULT DblokmgrObject::End() {
  if (m_design == nullptr) return E_FAIL;
  IHalvernDesign* design = m_design;
  // Cleared first, so a second End, or the destructor after an explicit one, cannot end an
  // enclosing transaction.
  m_design = nullptr;
  return design->EndBlockTransaction();
}

void HalvDisplayDesignDatabaseError(const std::string& text) { AcmdDisplayError(10, "DESIGN_DATABASE_ERROR", text); }

void HalvDisplayUnreadableBlock(const std::string& block, const std::string& reason) {
  AcmdDisplayError(11, "DESIGN_BLOCK_UNREADABLE",
                   "Design block \"" + block + "\" could not be read: " + reason +
                       ". The power settings were reloaded without it; the stored block is unchanged until "
                       "the next commit replaces it.");
}

void HalvbaseAcmdBase::DoRecord(int& count, HalvernScriptRecordObject**& records) {
  hostinternal::RecordParams(m_params, count, records);
}

std::string HalvQuoteTclWord(const std::string& word) {
  std::string out;
  hostinternal::AppendTclWord(out, word);
  return out;
}

std::string HalvBuildTclLine(const char* name, int count, HalvernScriptRecordObject** records) {
  hostinternal::TextBuffer line;
  hostinternal::AppendTclLine(line, name, count, records, hostinternal::TclLineSize(name, count, records));
  // The buffer dies on return, so its text is copied out.
  return std::string(line.view());
}
