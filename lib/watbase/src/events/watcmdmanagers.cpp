/*
 * Connects the GUI's report and import actions with the commands behind them. A request stores its
 * file name and profile in the manager and starts execution by command ID. When a renewed command
 * is asked for, GetCurrentCommand copies the stored values into the registered prototype before
 * the base class supplies the command. Names shown to the user are derived from the registered
 * names.
 */
#include "watbase/watcmdmanagers.h"

#include "watbase/WatcmdImportBase.h"
#include "watbase/WatcmdReports.h"

WatbaseCmdComManagerIf::~WatbaseCmdComManagerIf() = default;

// Finds the registered object whose prototype has the command's name and returns the object's own
// name, which may differ. A null command or no match gives an empty text.
template <class P, class Proto>
std::string WatbaseCmdComManager<P, Proto>::GetName(AcmdBase* command) {
  if (command == nullptr) return {};
  const std::string name = command->GetName();
  for (Object* object : m_factory) {
    P prototype = object->GetPrototype();
    if (prototype && prototype->GetName() == name) return object->GetName();
  }
  return {};
}

// The member body above is visible only in this source file, so a manager for another pair of
// types needs its own instantiation here.
template class WatbaseCmdComManager<WatbaseReportPtr, WatbaseReportDialogProto>;
template class WatbaseCmdComManager<WatbaseImportPtr, WatbaseImportDialogProto>;

WatbaseComReportMgr::WatbaseComReportMgr() = default;
WatbaseComReportMgr::~WatbaseComReportMgr() = default;

// "Power_Summary" becomes "Power Summary", loses the leading "Power" and the blank, and ends as
// "Summary Power Report". Plain "Power" leaves nothing and gives just "Power Report".
std::string WatbaseComReportMgr::DoGetNameEx(const std::string& name) {
  std::string text = name;
  for (char& c : text) {
    if (c == '_') c = ' ';
  }
  if (text.rfind("Power", 0) == 0) text.erase(0, 5);
  text.erase(0, text.find_first_not_of(' ') == std::string::npos ? text.size() : text.find_first_not_of(' '));
  if (!text.empty()) text += " ";
  return text + "Power Report";
}

std::string WatbaseComReportMgr::DoGetThreadNameEx(const std::string& name) { return "Generating " + DoGetNameEx(name); }

WatbaseReportPtr WatbaseComReportMgr::GetCurrentCommand(bool renew) {
  if (renew) {
    if (Object* object = FindProto()) {
      WatbaseReportPtr prototype = object->GetPrototype();
      if (prototype) {
        // Only map reports take a file; other reports get the profile alone.
        if (WatcmdReportGMapBase* map = prototype->GetAsGMapReport()) map->SetFileParam(m_currentFileName);
        prototype->SetModeParam(m_currentProfile);
      }
    }
  }
  return WatbaseCmdComManager::GetCurrentCommand(renew);
}

bool WatbaseComReportMgr::DoGenerateReport(const std::string& fileName, const WatbaseProfile& profile, unsigned id) {
  SetCurrentFileName(fileName);
  SetCurrentProfile(profile);
  DoExecuteFromGUI(id);
  return true;
}

WatbaseComImportMgr::WatbaseComImportMgr() = default;
WatbaseComImportMgr::~WatbaseComImportMgr() = default;

std::string WatbaseComImportMgr::DoGetNameEx(const std::string& name) { return "Import " + Upper(name) + " File"; }

std::string WatbaseComImportMgr::DoGetThreadNameEx(const std::string& name) {
  // Passing false leaves the prototype untouched while the text is made. Without a current command
  // the type's name replaces the file.
  WatbaseImportPtr current = WatbaseCmdComManager::GetCurrentCommand(false);
  if (current) return "Importing " + current->GetFileParamObject();
  return "Importing " + Upper(name) + " File";
}

WatbaseImportPtr WatbaseComImportMgr::GetCurrentCommand(bool renew) {
  if (renew) {
    if (Object* object = FindProto()) {
      WatbaseImportPtr prototype = object->GetPrototype();
      if (prototype) {
        prototype->SetFileImportParams(m_currentFileName, m_currentType);
        prototype->SetModeParam(m_currentProfile);
      }
    }
  }
  return WatbaseCmdComManager::GetCurrentCommand(renew);
}

// Returns false, with file name and profile already stored, when no registered import handles the
// type. 0 marks "not found", so registered command IDs must not be 0. If several match, the last
// registered one is used.
bool WatbaseComImportMgr::DoImportFile(const std::string& fileName, const WatbaseProfile& profile,
                                       tagGmapFileImportType type) {
  SetCurrentFileName(fileName);
  SetCurrentProfile(profile);
  unsigned chosen = 0;
  for (Object* object : m_factory) {
    WatbaseImportPtr prototype = object->GetPrototype();
    if (prototype && prototype->GetFileType() == type) chosen = object->GetCmdID();
  }
  if (chosen == 0) return false;
  DoExecuteFromGUI(chosen);
  return true;
}

std::string WatbaseComImportMgr::GetInternalFileType(tagGmapFileImportType type) {
  for (Object* object : m_factory) {
    WatbaseImportPtr prototype = object->GetPrototype();
    if (prototype && prototype->GetFileType() == type) return object->GetName();
  }
  return {};
}

// Stores the pointer itself, so `object` must not be null and must outlive its use by the factory.
// An object without a prototype is recorded with pemGmapFileNone.
void WatbaseComImportMgr::AddToFactory(Object* object, unsigned value) {
  m_factory.push_back(object);
  WatbaseImportPtr prototype = object->GetPrototype();
  m_formats.push_back({object->GetName(), prototype ? prototype->GetFileType() : pemGmapFileNone, value});
}
