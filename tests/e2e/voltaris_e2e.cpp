// The shell with a few commands of the tests' own, so that the end-to-end scripts can drive
// parsing, failures, recording, replay and questions without depending on the power commands.
#include <cstdio>
#include <string>

#include "host/acmd.h"
#include "host/def.h"
#include "host/halv.h"
#include "host/mdb.h"
#include "host/sys.h"
#include "host/tclcmd.h"
#include "voltaris.h"
#include "watbase/acmdparam.h"
#include "watbase/watmodel.h"

namespace {

struct WidgetState {
  std::string name = "none";
  double width = 0;
  int count = 0;
  bool enabled = false;
  std::string imported = "none";
  const char* importedOn = "no";  // the thread the import ran on
} g_widget;

DWORD g_mainThread = 0;

// The test commands' messages are known before they are raised, as a library's catalogue is.
const bool g_registered = [] {
  MdbRegisterMessage("watbase", "E2E_LOCKED", MdbNumberBase + 900, MdbSevError, MdbStyleOutput);
  MdbRegisterMessage("watbase", "E2E_CONTINUE", MdbNumberBase + 901, MdbSevQuestion, MdbStyleYesNoCancel);
  return true;
}();

void RaiseError(const char* id, const std::string& text) {
  MdbOutput(MdbArgSetInit(0), nullptr, "watbase", id, MdbSevError, MdbStyleOutput, text.c_str(), MdbNumberBase + 900,
            0);
}

// What a recorded command of the library does: its records, under the name it records.
void Record(HalvbaseAcmdBase& command, const std::string& name) {
  IHalvernApplication* application = Watmodel::GetInstance().GetApplication();
  if (application == nullptr) return;
  int count = 0;
  HalvernScriptRecordObject** records = nullptr;
  command.DoRecord(count, records);
  application->RecordTclCommand(Watmodel::GetInstance().GetScriptRecordContext(), name.c_str(), count, records);
  for (int i = 0; i < count; ++i) HalvernScriptRecordObject::Destroy(records[i]);
  HostHeapFree(records);
}

class E2eSetWidget : public HalvbaseAcmdBase {
 public:
  E2eSetWidget()
      : m_nameParam("name", this, AcmdValueType::Single(), true, "widget name"),
        m_width("width", this, AcmdValueType::Single(), false, "widget width"),
        m_count("count", this, AcmdValueType::Single(), false, "number of widgets", 1),
        m_enabled("enabled", this, AcmdValueType::Single(), false, "widget enabled") {
    m_width.SetUnit("mm");
    m_count.AddConstraint(AcmdConstraint<int>(1, true, true));
    m_count.AddConstraint(AcmdConstraint<int>(10, false, true));
    SetSummary("set the test widget");
  }

  const std::string& GetName() override {
    static const std::string name = "e2e_set_widget";
    return name;
  }
  AcmdBase* Clone() override { return new E2eSetWidget; }

  AcmdEnum::Result execDo() override {
    const std::string name = m_nameParam.GetValue();
    if (name == "locked") {
      RaiseError("E2E_LOCKED", "Widget " + name + " is locked.");
      return AcmdEnum::eFailure;
    }
    if (name == "silent") return AcmdEnum::eFailure;
    g_widget.name = name;
    g_widget.width = m_width.GetValue();
    g_widget.count = m_count.GetValue();
    g_widget.enabled = m_enabled.GetValue();
    SetResultObject(TclcmdGetStringResultObject(("set " + name).c_str()));
    return AcmdEnum::eSuccess;
  }

  void AddToExternalHistory() override { Record(*this, GetName()); }

 private:
  AcmdStringParam m_nameParam;
  AcmdPositiveDoubleParam m_width;
  AcmdConstraintIntParam m_count;
  AcmdBoolParam m_enabled;
};

class E2eGetWidget : public HalvbaseAcmdBase {
 public:
  const std::string& GetName() override {
    static const std::string name = "e2e_get_widget";
    return name;
  }
  AcmdBase* Clone() override { return new E2eGetWidget; }
  bool CanUndo() override { return false; }

  AcmdEnum::Result execDo() override {
    char width[32];
    std::snprintf(width, sizeof width, "%.2f", g_widget.width);
    std::string text = "name {" + g_widget.name + "} width " + width + " count " + std::to_string(g_widget.count) +
                       " enabled " + (g_widget.enabled ? "1" : "0") + " imported {" + g_widget.imported + "} on " + g_widget.importedOn;
    SetResultObject(TclcmdGetStringResultObject(text.c_str()));
    return AcmdEnum::eSuccess;
  }
};

// An import records itself as "import_aux" with its format and, when configured so, runs on
// the command thread, as the library's imports do.
class ImportE2e : public HalvbaseAcmdBase {
 public:
  ImportE2e()
      : m_file("file", this, AcmdValueType::Single(), true, "data file"),
        m_format("format", this, AcmdValueType::Single(), false, "file format", "e2e") {
    int fromThread = 0;
    if (DefGetBool("WATTERA_IMPORT_FROM_THREAD", &fromThread) == 0 && fromThread != 0)
      m_thread = Watmodel::GetInstance().GetCommandThread();
  }

  const std::string& GetName() override {
    static const std::string name = "import_e2e";
    return name;
  }
  AcmdBase* Clone() override { return new ImportE2e; }
  bool CanUndo() override { return false; }

  AcmdEnum::Result execDo() override {
    g_widget.imported = m_file.GetValue();
    g_widget.importedOn = GetCurrentThreadId() == g_mainThread ? "main" : "command";
    m_format.SetValue(m_format.GetValue());  // recorded even when it was left out
    return AcmdEnum::eSuccess;
  }

  void AddToExternalHistory() override { Record(*this, "import_aux"); }

 private:
  AcmdFileNameParam m_file;
  AcmdStringParam m_format;
};

class E2eAsk : public HalvbaseAcmdBase {
 public:
  const std::string& GetName() override {
    static const std::string name = "e2e_ask";
    return name;
  }
  AcmdBase* Clone() override { return new E2eAsk; }
  bool CanUndo() override { return false; }

  AcmdEnum::Result execDo() override {
    int answer = MdbQuery(nullptr, MdbArgSetInit(0), nullptr, "watbase", "E2E_CONTINUE", MdbSevQuestion,
                          MdbStyleYesNoCancel, "Go on with the widget?", MdbNumberBase + 901, MdbNO, 0, 0, 0, nullptr);
    const char* word = answer == MdbYES ? "yes" : answer == MdbNO ? "no" : answer == MdbCANCEL ? "cancel" : "other";
    SetResultObject(TclcmdGetStringResultObject(word));
    return AcmdEnum::eSuccess;
  }
};

}  // namespace

int main(int argc, char** argv) {
  g_mainThread = GetCurrentThreadId();
  E2eSetWidget setWidget;
  E2eGetWidget getWidget;
  ImportE2e importE2e;
  E2eAsk ask;
  AcmdBase* const prototypes[] = {&setWidget, &getWidget, &importE2e, &ask};
  AcmdCommandRegistry& registry = AcmdManager::GetInstance().GetCommandRegistry();
  int status = VoltarisMain(argc, argv, [&] {
    for (AcmdBase* prototype : prototypes) registry.AddCommand(prototype);
  });
  for (AcmdBase* prototype : prototypes) registry.RemoveCommand(prototype);
  return status;
}
