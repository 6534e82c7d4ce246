// The reference power engine: keeps the whole design state in memory and answers every engine
// interface the command library calls.
#pragma once

#include <string>

#include "engine/glitchmap.h"
#include "engine/power.h"

// A new engine holding the sample design; the caller owns the one reference it returns. Query it
// for the other engine interfaces.
IPowerDesign* RefEngineCreate();

// A new activity map working on the engine behind `root` (which it keeps a reference to); the
// caller owns the one reference returned. Null when `root` is not a reference engine.
IGlitchMap* RefEngineCreateGlitchMap(IPowerDesign* root);

// Replaces the design of the engine behind `root` by the design file at `path` (a JSON document,
// docs/netlist.md): it becomes the engine's own design, with the default preferences. On failure
// the engine keeps its design and `error` names the file, the line and column and what was wrong.
bool RefEngineLoadDesignFile(IPowerDesign* root, const char* path, std::string& error);
