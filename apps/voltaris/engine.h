// The power engine that the shell hands to the model.
#pragma once

#include <string>

struct IPowerDesign;
struct IGlitchMap;

// Creates the engine root and its activity map, one reference each for the caller. False, and
// why, when no engine can be made.
bool VoltarisCreateEngine(IPowerDesign*& root, IGlitchMap*& map, std::string& error);
// Gives back the caller's references; either may be null.
void VoltarisReleaseEngine(IPowerDesign* root, IGlitchMap* map);
