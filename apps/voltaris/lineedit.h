// Sessions at a terminal: line editing with history, and questions answered by the user.
#pragma once

class VoltarisShell;

// Reads commands with GNU readline until end of input or `exit`; answers the exit status.
// Prints the banner first unless `quiet`, and only when standard output is a terminal.
// Tab completes command names, option names and known values; Ctrl-C drops the line being
// typed (or interrupts the running script); each entry goes to ~/.voltaris_history at once,
// an entry of several lines as one.
int VoltarisRunInteractive(VoltarisShell& shell, bool quiet = false);
// Lets the user at the terminal answer questions that have no preset answer.
void VoltarisInstallTerminalAsker();
