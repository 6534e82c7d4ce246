// What the session tells the user about messages and errors, on standard error.
#pragma once

#include <functional>
#include <string>

#include "host/mdb.h"

// Installs the shell's message sink: blocks are printed as they come, except that an error
// raised while a command runs is held back until the command ends, so that the error that
// fails it is printed once, as the Tcl error. `quiet` drops informations and warnings.
void VoltarisConsoleInstall(bool quiet);
void VoltarisConsoleUninstall();
bool VoltarisConsoleQuiet();

// Brackets one run of a command from the shell. At the end of a failed run the last error held
// back is handed to the caller (it becomes the Tcl error) and the others are printed; after a
// successful run every error held back is printed.
void VoltarisConsoleBeginCommand();
bool VoltarisConsoleEndCommand(bool failed, MdbMessage& error);

// Prints one line to standard error after the script's standard output.
void VoltarisConsolePrint(const std::string& line);

// What was printed so far; an uncaught Tcl error counts as one error.
struct VoltarisConsoleCounts {
  unsigned errors = 0;
  unsigned warnings = 0;
};
VoltarisConsoleCounts VoltarisConsoleCounted();
void VoltarisConsoleCountError();
// "2 errors, 1 warning" when any was printed; empty otherwise.
std::string VoltarisConsoleSummary();

// Sees every message before the console prints or holds it back (the view shows a page's
// command its own messages); an empty function removes it.
void VoltarisConsoleSetTap(std::function<void(const MdbMessage&)> tap);
