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

  // One Tcl command per registered prototype that has a name, then the shell's own commands,
  // which win over a prototype of the same name.
  void RegisterCommands();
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
