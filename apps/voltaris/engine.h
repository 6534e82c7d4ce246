// The power engine that the shell hands to the model.
#pragma once

#include <string>

struct IPowerDesign;
struct IGlitchMap;

// Creates the engine root and its activity map, one reference each for the caller. False, and
// why, when no engine can be made.
bool VoltarisCreateEngine(IPowerDesign*& root, IGlitchMap*& map, std::string& error);
// Replaces the engine's design by a design file (docs/netlist.md); false, and why, naming the
// file and the place in it, when the file cannot be used. The engine then keeps its design.
bool VoltarisLoadDesignFile(IPowerDesign* root, const std::string& path, std::string& error);
// Gives back the caller's references; either may be null.
void VoltarisReleaseEngine(IPowerDesign* root, IGlitchMap* map);
