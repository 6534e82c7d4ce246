// The Tcl interpreter of the shell: registered commands as Tcl commands, and the shell's own.
#pragma once

#include <tcl.h>

#include <memory>
#include <string>
#include <vector>

class HostApplication;

class VoltarisShell {
 public:
  explicit VoltarisShell(HostApplication* application);
  ~VoltarisShell();
  VoltarisShell(const VoltarisShell&) = delete;
  VoltarisShell& operator=(const VoltarisShell&) = delete;

  // The shell's own commands, then one Tcl command per registered prototype that has a name.
  // A name that is already a command (Tcl's, the shell's or an earlier prototype's) is refused
  // with a warning naming its configuration key, and that prototype gets no command.
  void RegisterCommands();
  // Whether the prototype of that name got its Tcl command.
  bool HasLibraryCommand(const std::string& name) const;
  void SetScriptArgs(const std::string& argv0, const std::vector<std::string>& args, bool interactive);

  // TCL_OK or TCL_ERROR; the result text is the value or the error.
  int EvalFile(const std::string& path);
  int Eval(const std::string& script);
  std::string ResultText() const;

  // Set by the Tcl command `exit`, which unwinds every script in progress.
  bool ExitRequested() const { return m_exitRequested; }
  int ExitCode() const { return m_exitCode; }

  Tcl_Interp* Interp() { return m_interp; }
  HostApplication* Application() { return m_application; }
  void RequestExit(int code);

 private:
  Tcl_Interp* m_interp;
  HostApplication* m_application;
  std::vector<std::unique_ptr<std::string>> m_commandNames;  // client data of the command procs
  bool m_exitRequested = false;
  int m_exitCode = 0;
};
