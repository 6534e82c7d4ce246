// GUI command managers: dialogs create and run report and import commands through them.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cctype>
#include <locale>
#include <string>
#include <vector>

#include "engine/enginetypes.h"
#include "watbase/WatcmdImportBase.h"
#include "watbase/WatcmdReports.h"
#include "watbase/watbase_api.h"
#include "watbase/watvalues.h"

class AcmdBase;
class WatbaseCmdComManagerIf;

class WATBASE_API WatbaseCmdComManagerIf {
 public:
  virtual ~WatbaseCmdComManagerIf();
  virtual void FreeCmds() = 0;
  virtual std::string GetNameEx(unsigned id) = 0;
  virtual std::string GetNameEx(AcmdBase* command) = 0;
  virtual std::string GetThreadNameEx(AcmdBase* command) = 0;
  virtual AcmdBase* GetCommandBeingExecuted() = 0;
  virtual void Reset() = 0;
  virtual bool IsCommand(unsigned id) = 0;
  virtual void DoExecuteFromGUI(unsigned id) = 0;
  virtual bool NeedUpdateMenuContent(unsigned id) = 0;
};

// The GUI's dialogs; the managers only show them.
class WATBASE_API WatbaseReportDialogProto {
 public:
  virtual ~WatbaseReportDialogProto() = default;
  virtual void ShowDialog(WatbaseCmdComManagerIf* manager) = 0;
};

class WATBASE_API WatbaseImportDialogProto {
 public:
  virtual ~WatbaseImportDialogProto() = default;
  virtual void ShowDialog(WatbaseCmdComManagerIf* manager) = 0;
};

// One report or import kind as the GUI registers it: a menu identifier, a name and a prototype.
template <class P, class Proto>
class WatbaseCmdComObject {
 public:
  WatbaseCmdComObject(unsigned id, const std::string& name, P prototype, bool needsMenuUpdate = false)
      : m_id(id), m_name(name), m_prototype(prototype), m_needsMenuUpdate(needsMenuUpdate) {}
  virtual ~WatbaseCmdComObject() = default;

  unsigned GetCmdID() const { return m_id; }
  const std::string& GetName() const { return m_name; }
  P GetPrototype() const { return m_prototype; }
  // With `renew`, a fresh clone of the prototype becomes the current command.
  P GetCurrentCmd(bool renew) {
    if (renew && m_prototype) m_current = P(m_prototype->ClonePrototype());
    return m_current;
  }
  bool NeedsMenuUpdate() const { return m_needsMenuUpdate; }
  void SetNeedsMenuUpdate(bool needs) { m_needsMenuUpdate = needs; }

 private:
  unsigned m_id;
  std::string m_name;
  P m_prototype;
  P m_current;
  bool m_needsMenuUpdate;
};

template <class P, class Proto>
class WatbaseCmdComManager : public WatbaseCmdComManagerIf {
 public:
  using Object = WatbaseCmdComObject<P, Proto>;

  ~WatbaseCmdComManager() override { FreeCmds(); }

  void FreeCmds() override {
    for (Object* object : m_factory) delete object;
    m_factory.clear();
  }
  std::string GetNameEx(unsigned id) override {
    Object* object = FindById(id);
    return object != nullptr ? DoGetNameEx(object->GetName()) : std::string();
  }
  std::string GetNameEx(AcmdBase* command) override { return DoGetNameEx(GetName(command)); }
  std::string GetThreadNameEx(AcmdBase* command) override { return DoGetThreadNameEx(GetName(command)); }
  AcmdBase* GetCommandBeingExecuted() override {
    P current = GetCurrentCommand(false);
    return current.get();
  }
  void Reset() override {
    m_currentProfile = WatbaseProfile();
    m_currentFileName.clear();
  }
  bool IsCommand(unsigned id) override { return FindById(id) != nullptr; }
  void DoExecuteFromGUI(unsigned id) override {
    if (m_dialog == nullptr) return;
    Object* object = FindById(id);
    if (object == nullptr) return;
    m_currentType = Lower(object->GetName());
    m_dialog->ShowDialog(this);
  }
  bool NeedUpdateMenuContent(unsigned id) override {
    Object* object = FindById(id);
    return object != nullptr && object->NeedsMenuUpdate();
  }

  virtual P GetCurrentCommand(bool renew) {
    Object* object = FindProto();
    return object != nullptr ? object->GetCurrentCmd(renew) : P();
  }
  virtual std::string DoGetNameEx(const std::string& name) = 0;
  virtual std::string DoGetThreadNameEx(const std::string& name) = 0;

  void AddToFactory(Object* object) { m_factory.push_back(object); }
  void SetCurrentFileName(const std::string& name) { m_currentFileName = name; }
  void SetCurrentProfile(const WatbaseProfile& profile) { m_currentProfile = profile; }
  const std::string& GetCurrentType() const { return m_currentType; }
  const WatbaseProfile& GetCurrentProfile() const { return m_currentProfile; }
  const std::string& GetCurrentFileName() const { return m_currentFileName; }
  void SetDialog(Proto* dialog) { m_dialog = dialog; }
  const std::vector<Object*>& GetFactory() const { return m_factory; }

  // The kind named by the current type, whatever the letter case.
  Object* FindProto() {
    const std::string wanted = Upper(m_currentType);
    for (Object* object : m_factory) {
      if (Upper(object->GetName()) == wanted) return object;
    }
    return nullptr;
  }
  // The kind whose prototype has the command's script name; names compare exactly.
  std::string GetName(AcmdBase* command);

 protected:
  Object* FindById(unsigned id) {
    for (Object* object : m_factory) {
      if (object->GetCmdID() == id) return object;
    }
    return nullptr;
  }
  static std::string Upper(std::string text) {
    const std::locale locale;
    for (char& c : text) c = std::toupper(c, locale);
    return text;
  }
  static std::string Lower(std::string text) {
    const std::locale locale;
    for (char& c : text) c = std::tolower(c, locale);
    return text;
  }

  std::vector<Object*> m_factory;
  std::string m_currentType;
  WatbaseProfile m_currentProfile;
  std::string m_currentFileName;
  Proto* m_dialog = nullptr;
};

using WatbaseReportPtr = boost::shared_ptr<WatcmdReportBase>;
using WatbaseImportPtr = boost::shared_ptr<WatcmdImportBase>;

class WATBASE_API WatbaseComReportMgr : public WatbaseCmdComManager<WatbaseReportPtr, WatbaseReportDialogProto> {
 public:
  WatbaseComReportMgr();
  ~WatbaseComReportMgr() override;
  std::string DoGetNameEx(const std::string& name) override;
  std::string DoGetThreadNameEx(const std::string& name) override;
  WatbaseReportPtr GetCurrentCommand(bool renew) override;
  bool DoGenerateReport(const std::string& fileName, const WatbaseProfile& profile, unsigned id);
};

// One supported import format.
struct WatbaseFileExtAndType {
  std::string name;
  tagGmapFileImportType type;
  unsigned value;
};

class WATBASE_API WatbaseComImportMgr : public WatbaseCmdComManager<WatbaseImportPtr, WatbaseImportDialogProto> {
 public:
  WatbaseComImportMgr();
  ~WatbaseComImportMgr() override;
  // The formats go with the objects that they describe.
  void FreeCmds() override {
    WatbaseCmdComManager::FreeCmds();
    m_formats.clear();
  }
  std::string DoGetNameEx(const std::string& name) override;
  std::string DoGetThreadNameEx(const std::string& name) override;
  WatbaseImportPtr GetCurrentCommand(bool renew) override;
  bool DoImportFile(const std::string& fileName, const WatbaseProfile& profile, tagGmapFileImportType type);
  std::string GetInternalFileType(tagGmapFileImportType type);
  using WatbaseCmdComManager::AddToFactory;
  void AddToFactory(Object* object, unsigned value);
  const std::vector<WatbaseFileExtAndType>& GetSupportedFormats() const { return m_formats; }

 private:
  std::vector<WatbaseFileExtAndType> m_formats;
};
