// The live view: the session in a browser, served on 127.0.0.1 while the shell runs.
//
// One HTTP server thread answers the page; whatever touches the engine or runs a command is
// handed to the thread that runs the shell's commands and waits for it there. One observer of
// the library's publisher feeds every open page the change events, in publication order.
#pragma once

#include <tcl.h>

#include <cstdio>
#include <string>

class VoltarisShell;

// False when the shell was built without the HTTP library; the view then only says so.
bool VoltarisViewAvailable();
// Starts serving on 127.0.0.1:port (0: a free port) and prints the URL with its access token.
// Called on the thread that runs the commands. False, and why, when it cannot serve.
bool VoltarisViewStart(VoltarisShell& shell, int port, std::string& url, std::string& error);
// Stops serving; pages waiting for an answer get one saying so. Nothing when not running.
void VoltarisViewStop();
bool VoltarisViewRunning();
// Serves until stop_view, Ctrl-C or SIGTERM, for a session whose script has ended.
void VoltarisViewServe(VoltarisShell& shell);
// readline's key reader: while the view runs, waits for a key or a request of the page, so that
// the page's requests run between two keys instead of after the next line.
int VoltarisViewReadKey(FILE* stream);

// Called between two library commands: the page's state requests are answered there too, so
// that a page follows a long script as it runs. The page's own commands wait for the event loop.
void VoltarisViewBetweenCommands();

// The shell's commands start_view ?-port N? and stop_view.
int VoltarisStartViewCommand(VoltarisShell& shell, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
int VoltarisStopViewCommand(VoltarisShell& shell, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
