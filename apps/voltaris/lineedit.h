// Sessions at a terminal: line editing with history, and questions answered by the user.
#pragma once

class VoltarisShell;

// Reads commands with GNU readline until end of input or `exit`; answers the exit status.
int VoltarisRunInteractive(VoltarisShell& shell);
// Lets the user at the terminal answer questions that have no preset answer.
void VoltarisInstallTerminalAsker();
