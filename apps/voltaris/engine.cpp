#include "engine.h"

bool VoltarisCreateEngine(IPowerDesign*& root, IGlitchMap*& map, std::string& error) {
  root = nullptr;
  map = nullptr;
  error = "no power engine is built into this shell";
  return false;
}

void VoltarisReleaseEngine(IPowerDesign* root, IGlitchMap* map) {}
