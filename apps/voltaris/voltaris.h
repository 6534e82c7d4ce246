// The shell's entry point and the settings that its Tcl commands leave for the engine.
#pragma once

#include <functional>
#include <string>

// The whole program: command line, setup, script or interactive session, shutdown. Answers the
// exit status. `extraCommands` runs after the library registered its commands and before they
// become Tcl commands, so that a test program can register prototypes of its own.
int VoltarisMain(int argc, char** argv, const std::function<void()>& extraCommands = {});

// Where reports go: a file set by `set_report_output FILE`, or empty for standard output.
const std::string& VoltarisGetReportOutput();
// Called with the new target at every `set_report_output`; the engine setup points the engine there.
void VoltarisSetReportOutputListener(std::function<void(const std::string&)> listener);

// "voltaris 8.4.0 (source revision 0c449b4)": the shell's version and the revision it was built from.
std::string VoltarisVersionLine();
// Whether standard output was a terminal when the session started (before --log piped it).
bool VoltarisStdoutIsTerminal();
// A file of the shell's data (the configuration, technology descriptions): beside an installed
// shell, else in the source tree it was built from.
std::string VoltarisSharePath(const std::string& relative);
