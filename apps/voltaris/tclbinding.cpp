#include "tclbinding.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <memory>

#include "host/acmd.h"
#include "host/hostapp.h"
#include "host/mdb.h"
#include "host/utl.h"
#include "eventtrace.h"
#include "watbase/watcmdbase.h"
#include "voltaris.h"

namespace {

std::string g_reportOutput;
std::function<void(const std::string&)> g_reportListener;

void SetResult(Tcl_Interp* interp, const std::string& text) {
  Tcl_SetObjResult(interp, Tcl_NewStringObj(text.data(), static_cast<int>(text.size())));
}

int Fail(Tcl_Interp* interp, const std::string& text) {
  SetResult(interp, text);
  return TCL_ERROR;
}

std::vector<std::string> Words(int objc, Tcl_Obj* const objv[]) {
  std::vector<std::string> words;
  words.reserve(objc > 1 ? static_cast<std::size_t>(objc - 1) : 0);
  for (int i = 1; i < objc; ++i) words.emplace_back(Tcl_GetString(objv[i]));
  return words;
}

// Output of the shell's own commands goes through Tcl's stdout channel so that it stays in order
// with the script's own `puts`.
void WriteOut(const std::string& text) {
  if (Tcl_Channel out = Tcl_GetStdChannel(TCL_STDOUT)) {
    Tcl_WriteChars(out, text.data(), static_cast<int>(text.size()));
    Tcl_Flush(out);
  }
}

void FlushTclStdout() {
  if (Tcl_Channel out = Tcl_GetStdChannel(TCL_STDOUT)) Tcl_Flush(out);
}

// One run of a registered command through the manager, and its outcome as the Tcl result.
int RunPrototype(Tcl_Interp* interp, AcmdBase* prototype, std::vector<std::string> words) {
  const std::string name = prototype->GetName();
  // Engines and commands may print with C stdio; keep that in order with Tcl's buffered stdout.
  FlushTclStdout();
  MdbMarkErrors();
  AcmdEnum::Result result = AcmdEnum::eFailure;
  Tcl_Obj* object = nullptr;
  try {
    result = AcmdManager::GetInstance().RunPrototype(prototype, std::move(words), true, &object);
  } catch (const std::exception& e) {
    std::fflush(stdout);
    return Fail(interp, name + " failed: " + e.what());
  } catch (...) {
    std::fflush(stdout);
    return Fail(interp, name + " failed");
  }
  std::fflush(stdout);

  if (result == AcmdEnum::eSuccess) {
    Tcl_SetObjResult(interp, object != nullptr ? object : Tcl_NewObj());
    if (object != nullptr) Tcl_DecrRefCount(object);
    return TCL_OK;
  }
  if (object != nullptr) Tcl_DecrRefCount(object);
  MdbMessage error;
  if (MdbLastError(error) && !error.text.empty()) {
    SetResult(interp, error.text);
    Tcl_SetErrorCode(interp, error.facility.c_str(), error.id.c_str(), static_cast<char*>(nullptr));
  } else {
    SetResult(interp, name + " failed");
  }
  return TCL_ERROR;
}

int RegisteredCommandProc(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  const std::string& name = *static_cast<const std::string*>(data);
  // Looked up at every run: a prototype may have left the registry since the command was made.
  AcmdBase* prototype = AcmdManager::GetInstance().GetCommandRegistry().FindCommand(name);
  if (prototype == nullptr) return Fail(interp, "command \"" + name + "\" is no longer available");
  return RunPrototype(interp, prototype, Words(objc, objv));
}

// --- the shell's own commands

// One entry per command: registration, `help` and the wrong-number-of-arguments error all read
// it, so the usage shown and the usage enforced cannot drift apart.
struct Builtin {
  const char* name;
  const char* args;  // the usage after the name
  int minArgs;
  int maxArgs;  // negative: any number
  const char* summary;
  int (*run)(VoltarisShell& shell, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
};

int HelpProc(VoltarisShell&, Tcl_Interp*, int, Tcl_Obj* const[]);
int HistoryProc(VoltarisShell&, Tcl_Interp*, int, Tcl_Obj* const[]);
int SetMessageAnswerProc(VoltarisShell&, Tcl_Interp*, int, Tcl_Obj* const[]);
int SetReportOutputProc(VoltarisShell&, Tcl_Interp*, int, Tcl_Obj* const[]);
int ImportAuxProc(VoltarisShell&, Tcl_Interp*, int, Tcl_Obj* const[]);
int ExitProc(VoltarisShell&, Tcl_Interp*, int, Tcl_Obj* const[]);
int TraceEventsProc(VoltarisShell&, Tcl_Interp*, int, Tcl_Obj* const[]);

const Builtin kBuiltins[] = {
    {"exit", "?code?", 0, 1, "end the session with the exit status code (default 0)", ExitProc},
    {"help", "?command?", 0, 1, "list the commands, or describe one command and its options", HelpProc},
    {"history", "", 0, 0, "the recorded commands, one replayable line each", HistoryProc},
    {"import_aux", "?-format FORMAT? ?-option value ...?", 0, -1,
     "replay a recorded import with the import command of FORMAT (default vcd)", ImportAuxProc},
    {"set_message_answer", "ID ANSWER", 2, 2, "answer the question ID with yes, no, cancel or ok from now on",
     SetMessageAnswerProc},
    {"set_report_output", "?FILE?", 0, 1, "send reports to FILE, or to standard output again", SetReportOutputProc},
    {"trace_events", "?on|off?", 0, 1, "print every change event the views would receive (query alone)",
     TraceEventsProc},
};

const Builtin* FindBuiltin(const std::string& name) {
  for (const Builtin& builtin : kBuiltins)
    if (name == builtin.name) return &builtin;
  return nullptr;
}

std::string BuiltinUsage(const Builtin& builtin) {
  std::string usage = builtin.name;
  if (*builtin.args != '\0') usage += std::string(" ") + builtin.args;
  return usage;
}

const char* const kShellKey = "voltaris::shell";

int BuiltinProc(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  const Builtin& builtin = *static_cast<const Builtin*>(data);
  const int given = objc - 1;
  if (given < builtin.minArgs || (builtin.maxArgs >= 0 && given > builtin.maxArgs)) {
    Tcl_WrongNumArgs(interp, 1, objv, *builtin.args != '\0' ? builtin.args : nullptr);
    return TCL_ERROR;
  }
  auto* shell = static_cast<VoltarisShell*>(Tcl_GetAssocData(interp, kShellKey, nullptr));
  return builtin.run(*shell, interp, objc, objv);
}

std::string Pad(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string HelpForAll(const VoltarisShell& shell) {
  std::map<std::string, std::string> lines;  // sorted by name
  for (AcmdBase* prototype : AcmdManager::GetInstance().GetCommandRegistry().GetCommands()) {
    const std::string& name = prototype->GetName();
    if (shell.HasLibraryCommand(name)) lines.emplace(name, prototype->GetHelpText());
  }
  for (const Builtin& builtin : kBuiltins) lines[builtin.name] = builtin.summary;

  std::size_t width = 0;
  for (const auto& [name, summary] : lines) width = std::max(width, name.size());
  std::string text;
  for (const auto& [name, summary] : lines) {
    std::string line = summary.empty() ? name : Pad(name, width) + "  " + summary;
    text += line + "\n";
  }
  return text;
}

std::string HelpForCommand(AcmdBase* registered) {
  // A prototype's options took their defaults from the engine when it was built; a fresh clone
  // shows the values the engine holds now, which a command left without the option would keep.
  std::unique_ptr<AcmdBase> fresh(registered->Clone());
  AcmdBase* prototype = fresh ? fresh.get() : registered;
  struct Row {
    std::string option, placeholder, description;
  };
  std::vector<Row> rows;
  std::size_t optionWidth = 0, placeholderWidth = 0;
  for (AcmdParam* param : prototype->GetParams()) {
    if (param->IsHidden()) continue;
    Row row{"-" + param->GetName(), "<" + param->GetDumpValueStr() + ">", param->GetDescription(true)};
    if (param->IsRequired()) {
      row.description += " (required)";
    } else if (std::string def = param->GetDefaultString(); !def.empty()) {
      row.description += " (default: " + def + ")";
    }
    optionWidth = std::max(optionWidth, row.option.size());
    placeholderWidth = std::max(placeholderWidth, row.placeholder.size());
    rows.push_back(std::move(row));
  }
  std::string text = "usage: " + prototype->GetUsage() + "\n";
  if (std::string summary = prototype->GetHelpText(); !summary.empty()) text += summary + "\n";
  for (const Row& row : rows)
    text += "  " + Pad(row.option, optionWidth) + " " + Pad(row.placeholder, placeholderWidth) + "  " +
            row.description + "\n";
  return text;
}

int HelpProc(VoltarisShell& shell, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  if (objc == 1) {
    WriteOut(HelpForAll(shell));
    return TCL_OK;
  }
  std::string name = Tcl_GetString(objv[1]);
  if (const Builtin* builtin = FindBuiltin(name)) {
    WriteOut("usage: " + BuiltinUsage(*builtin) + "\n" + builtin->summary + "\n");
    return TCL_OK;
  }
  AcmdBase* prototype =
      shell.HasLibraryCommand(name) ? AcmdManager::GetInstance().GetCommandRegistry().FindCommand(name) : nullptr;
  if (prototype == nullptr) return Fail(interp, "help: unknown command \"" + name + "\"");
  WriteOut(HelpForCommand(prototype));
  return TCL_OK;
}

int HistoryProc(VoltarisShell& shell, Tcl_Interp* interp, int, Tcl_Obj* const[]) {
  std::string text;
  // A comment, so that the listing still replays as it is.
  if (const std::size_t dropped = shell.Application()->DroppedHistoryCount(); dropped > 0)
    text = "# " + std::to_string(dropped) +
           " older commands were dropped from this list (VOLTARIS_HISTORY_ENTRIES, VOLTARIS_HISTORY_MB); "
           "--history FILE receives every command";
  for (const std::string& line : shell.Application()->GetHistory()) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  SetResult(interp, text);
  return TCL_OK;
}

int SetMessageAnswerProc(VoltarisShell&, Tcl_Interp* interp, int, Tcl_Obj* const objv[]) {
  std::string error;
  if (!MdbSetPresetAnswer(Tcl_GetString(objv[1]), Tcl_GetString(objv[2]), error))
    return Fail(interp, "set_message_answer: " + error);
  return TCL_OK;
}

int SetReportOutputProc(VoltarisShell&, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  std::string path = objc == 2 ? Tcl_GetString(objv[1]) : "";
  if (!path.empty()) {
    // Refused now rather than when a report runs; appending leaves an existing file as it is.
    FILE* file = std::fopen(path.c_str(), "a");
    if (file == nullptr)
      return Fail(interp, "set_report_output: cannot write \"" + path + "\": " + std::strerror(errno));
    std::fclose(file);
  }
  g_reportOutput = path;
  if (g_reportListener) g_reportListener(g_reportOutput);
  return TCL_OK;
}

// The import records itself under this name with its format and options; replaying the line
// runs the import command registered for that format with the same options.
int ImportAuxProc(VoltarisShell&, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  std::vector<std::string> words = Words(objc, objv);
  std::string format = "vcd";
  for (std::size_t i = 0; i + 1 < words.size(); ++i)
    if (words[i] == "-format") format = words[i + 1];
  UtlMakeLower(format);
  std::string name = "import_" + format;
  AcmdBase* prototype = AcmdManager::GetInstance().GetCommandRegistry().FindCommand(name);
  if (prototype == nullptr)
    return Fail(interp, "import_aux: no import command for the format \"" + format + "\" (" + name + ")");
  return RunPrototype(interp, prototype, words);
}

int ExitProc(VoltarisShell& shell, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  int code = 0;
  if (objc == 2 && Tcl_GetIntFromObj(interp, objv[1], &code) != TCL_OK) return TCL_ERROR;
  shell.RequestExit(code);
  return TCL_ERROR;
}

int TraceEventsProc(VoltarisShell&, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  if (objc == 2) {
    int on = 0;
    if (Tcl_GetBooleanFromObj(interp, objv[1], &on) != TCL_OK) return TCL_ERROR;
    VoltarisSetEventTrace(on != 0);
  }
  Tcl_SetObjResult(interp, Tcl_NewStringObj(VoltarisEventTraceOn() ? "on" : "off", -1));
  return TCL_OK;
}

// Where a library command's script name came from, for the user who has to change it.
std::string ConfigurationOf(AcmdBase* prototype) {
  if (auto* command = dynamic_cast<WatcmdBase*>(prototype))
    return "configuration key " + WatcmdBase::GetCommandKey(command->GetAutoRecordCommandID());
  return "another library command";
}

void ReportRefusedName(AcmdBase* prototype, const std::string& name, const std::string& why) {
  std::string subject = ConfigurationOf(prototype);
  subject[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(subject[0])));
  MdbArgSet set = MdbArgSetInit(3);
  MdbArgSetString(set, 0, subject.c_str());
  MdbArgSetString(set, 1, name.c_str());
  MdbArgSetString(set, 2, why.c_str());
  MdbOutput(set, nullptr, "voltaris", "SCRIPT_NAME_TAKEN", MdbSevWarning, MdbStyleOutput,
            "%s names the command \"%s\", %s; the library command is not registered under that name.", 1, 0);
}

// Why a library command's script name cannot be used, empty when it can. A name that is
// already a command would replace it (Tcl's own `puts` turning into a power command); a name
// that two prototypes claim would silently leave one out, and neither is the one the user
// surely meant.
std::string NameConflict(Tcl_Interp* interp, AcmdBase* prototype, const std::string& name,
                         const std::multimap<std::string, AcmdBase*>& claims) {
  if (FindBuiltin(name) != nullptr) return "which is a command of the shell";
  std::string others;
  int count = 0;
  for (auto [it, end] = claims.equal_range(name); it != end; ++it) {
    if (it->second == prototype) continue;
    others += (count++ == 0 ? "" : " and ") + ConfigurationOf(it->second);
  }
  if (count > 0) return "which " + others + (count == 1 ? " also names" : " also name");
  Tcl_CmdInfo info;
  if (Tcl_GetCommandInfo(interp, name.c_str(), &info) != 0) return "which is already a Tcl command";
  return {};
}

}  // namespace

const std::string& VoltarisGetReportOutput() { return g_reportOutput; }

void VoltarisSetReportOutputListener(std::function<void(const std::string&)> listener) {
  g_reportListener = std::move(listener);
}

VoltarisShell::VoltarisShell(HostApplication* application)
    : m_interp(Tcl_CreateInterp()), m_application(application) {
  // Without the Tcl library scripts the core commands still work; only the autoloaded extras
  // (parray, the unknown handler's conveniences) are missing, which is no reason to stop.
  if (Tcl_Init(m_interp) != TCL_OK) Tcl_ResetResult(m_interp);
}

VoltarisShell::~VoltarisShell() { Tcl_DeleteInterp(m_interp); }

void VoltarisShell::RegisterCommands() {
  Tcl_SetAssocData(m_interp, kShellKey, nullptr, this);
  for (const Builtin& builtin : kBuiltins)
    Tcl_CreateObjCommand(m_interp, builtin.name, BuiltinProc, const_cast<Builtin*>(&builtin), nullptr);

  const std::vector<AcmdBase*>& prototypes = AcmdManager::GetInstance().GetCommandRegistry().GetCommands();
  std::multimap<std::string, AcmdBase*> claims;
  for (AcmdBase* prototype : prototypes)
    if (!prototype->GetName().empty()) claims.emplace(prototype->GetName(), prototype);
  for (AcmdBase* prototype : prototypes) {
    const std::string& name = prototype->GetName();
    if (name.empty()) continue;
    if (std::string why = NameConflict(m_interp, prototype, name, claims); !why.empty()) {
      ReportRefusedName(prototype, name, why);
      continue;
    }
    m_commandNames.push_back(std::make_unique<std::string>(name));
    Tcl_CreateObjCommand(m_interp, name.c_str(), RegisteredCommandProc, m_commandNames.back().get(), nullptr);
  }
}

bool VoltarisShell::HasLibraryCommand(const std::string& name) const {
  for (const auto& registered : m_commandNames)
    if (*registered == name) return true;
  return false;
}

void VoltarisShell::SetScriptArgs(const std::string& argv0, const std::vector<std::string>& args, bool interactive) {
  Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
  for (const std::string& arg : args)
    Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj(arg.data(), static_cast<int>(arg.size())));
  Tcl_SetVar2Ex(m_interp, "argv", nullptr, list, TCL_GLOBAL_ONLY);
  Tcl_SetVar2Ex(m_interp, "argc", nullptr, Tcl_NewIntObj(static_cast<int>(args.size())), TCL_GLOBAL_ONLY);
  Tcl_SetVar2Ex(m_interp, "argv0", nullptr, Tcl_NewStringObj(argv0.data(), static_cast<int>(argv0.size())),
                TCL_GLOBAL_ONLY);
  Tcl_SetVar2Ex(m_interp, "tcl_interactive", nullptr, Tcl_NewIntObj(interactive ? 1 : 0), TCL_GLOBAL_ONLY);
}

// Scripts are read as UTF-8 whatever the locale says: a history file holds its names in UTF-8
// and must replay the same under LANG=C (Tcl's UTF-8 reader takes a stray Latin-1 byte as
// that character, so older scripts still read).
int VoltarisShell::EvalFile(const std::string& path) {
  Tcl_Obj* pathObj = Tcl_NewStringObj(path.data(), static_cast<int>(path.size()));
  Tcl_IncrRefCount(pathObj);
  int code = Tcl_FSEvalFileEx(m_interp, pathObj, "utf-8");
  Tcl_DecrRefCount(pathObj);
  return code;
}

int VoltarisShell::Eval(const std::string& script) {
  return Tcl_EvalEx(m_interp, script.data(), static_cast<int>(script.size()), TCL_EVAL_GLOBAL);
}

std::string VoltarisShell::ResultText() const { return Tcl_GetStringResult(m_interp); }

void VoltarisShell::RequestExit(int code) {
  m_exitRequested = true;
  m_exitCode = code;
  // Unwinding, unlike an error, cannot be caught by the script: exit ends everything, as in tclsh.
  Tcl_CancelEval(m_interp, nullptr, nullptr, TCL_CANCEL_UNWIND);
}
