#include "engine.h"

#include "refengine/refengine_api.h"

bool VoltarisCreateEngine(IPowerDesign*& root, IGlitchMap*& map, std::string& error) {
  root = RefEngineCreate();
  map = root != nullptr ? RefEngineCreateGlitchMap(root) : nullptr;
  if (root != nullptr && map != nullptr) return true;
  error = root == nullptr ? "the reference engine could not be created"
                          : "the reference engine gave no activity map";
  VoltarisReleaseEngine(root, map);
  root = nullptr;
  map = nullptr;
  return false;
}

bool VoltarisLoadDesignFile(IPowerDesign* root, const std::string& path, std::string& error) {
  return RefEngineLoadDesignFile(root, path.c_str(), error);
}

void VoltarisReleaseEngine(IPowerDesign* root, IGlitchMap* map) {
  // The activity map holds a reference to the root: it goes first.
  if (map != nullptr) map->Release();
  if (root != nullptr) root->Release();
}
