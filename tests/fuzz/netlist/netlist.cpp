// The design file reader behind `voltaris --netlist`: the bytes are the file. A design the
// engine took must come back out as its saved design data, and that data must read back to
// the same document, since a commit followed by a restore depends on it; and its preferences
// must hold choices the engine offers.
#include <string>

#include "engine_checks.h"
#include "fuzz_support.h"
#include "host/vfil.h"
#include "refengine/refengine_api.h"

namespace {

IPowerDesign* g_root = nullptr;
fuzz::MemoryFile* g_file = nullptr;

std::string SavedDesign() {
  VfilStream* stream = VfilStreamCreateWrite("asap");
  FUZZ_CHECK(g_root->SaveDesignData(stream) == 0);
  std::string text = VfilStreamContents(stream);
  VfilStreamFree(stream);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SilenceHost();
  g_root = RefEngineCreate();
  g_file = new fuzz::MemoryFile("design.json");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  if (!RefEngineLoadDesignFile(g_root, g_file->Write(data, size).c_str(), error)) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  fuzz::CheckListPreferences(g_root);
  const std::string saved = SavedDesign();
  VfilStream* stream = VfilStreamCreateRead("asap", saved);
  FUZZ_CHECK(g_root->LoadDesignData(stream, 0) == 0);
  VfilStreamFree(stream);
  FUZZ_CHECK(SavedDesign() == saved);
  return 0;
}
