// The power engine that the shell hands to the model.
#pragma once

#include <string>
#include <vector>

struct IPowerDesign;
struct IGlitchMap;

// Creates the engine root and its activity map, one reference each for the caller. False, and
// why, when no engine can be made.
bool VoltarisCreateEngine(IPowerDesign*& root, IGlitchMap*& map, std::string& error);
// Replaces the engine's design by a design file (docs/netlist.md); false, and why, naming the
// file and the place in it, when the file cannot be used. The engine then keeps its design.
bool VoltarisLoadDesignFile(IPowerDesign* root, const std::string& path, std::string& error);
// The same for a design file or a Yosys netlist, read as the options say (cli.h); `notes` gets what
// the reader had to assume, for the user to see as warnings, and `summary` what a netlist gave.
struct VoltarisOptions;
bool VoltarisLoadNetlist(IPowerDesign* root, const VoltarisOptions& options, std::string& error,
                         std::vector<std::string>& notes, std::string& summary);
// Gives back the caller's references; either may be null.
void VoltarisReleaseEngine(IPowerDesign* root, IGlitchMap* map);
