#include "refengine/refengine_api.h"

#include "refdocuments.h"
#include "refengine.h"
#include "refglitchmap.h"

using refengine::RefEngine;
using refengine::RefGlitchMap;

IPowerDesign* RefEngineCreate() { return static_cast<IPowerDesign*>(new RefEngine()); }

IGlitchMap* RefEngineCreateGlitchMap(IPowerDesign* root) {
  auto* engine = dynamic_cast<RefEngine*>(root);
  if (engine == nullptr) return nullptr;
  return new RefGlitchMap(engine);
}

bool RefEngineLoadDesignFile(IPowerDesign* root, const char* path, std::string& error) {
  auto* engine = dynamic_cast<RefEngine*>(root);
  if (engine == nullptr) {
    error = "not a reference engine";
    return false;
  }
  if (path == nullptr || *path == '\0') {
    error = "no design file given";
    return false;
  }
  refengine::Design design;
  if (!refengine::LoadDesignFile(path, design, error)) return false;
  engine->LoadDesign(std::move(design));
  return true;
}
