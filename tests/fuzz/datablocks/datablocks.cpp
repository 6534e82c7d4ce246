// The engine's data blocks as a restore reads them: the first byte says which block ("asap",
// "NGPEXML" or "GMAPXML"), the rest is its contents, handed to a fresh reference engine. What an
// engine took must be saved again and read back to the same document, and leave every list
// preference on one of its choices.
#include <string>

#include "engine/glitchmap.h"
#include "engine_checks.h"
#include "fuzz_support.h"
#include "host/vfil.h"
#include "refengine/refengine_api.h"

namespace {

enum Block { kDesign, kPreferences, kActivityMap, kBlocks };
const char* const kNames[kBlocks] = {"asap", "NGPEXML", "GMAPXML"};

HRESULT Load(IPowerDesign* root, IGlitchMap* map, Block block, const std::string& contents) {
  VfilStream* stream = VfilStreamCreateRead(kNames[block], contents);
  HRESULT status = E_FAIL;
  switch (block) {
    case kDesign: status = root->LoadDesignData(stream, 0); break;
    case kPreferences: status = root->LoadPreferenceData(stream); break;
    case kActivityMap: status = map->LoadData(stream); break;
    default: break;
  }
  VfilStreamFree(stream);
  return status;
}

std::string Save(IPowerDesign* root, IGlitchMap* map, Block block) {
  VfilStream* stream = VfilStreamCreateWrite(kNames[block]);
  HRESULT status = E_FAIL;
  switch (block) {
    case kDesign: status = root->SaveDesignData(stream); break;
    case kPreferences: status = root->SavePreferenceData(stream); break;
    case kActivityMap: status = map->SaveData(stream); break;
    default: break;
  }
  FUZZ_CHECK(status == 0);
  std::string text = VfilStreamContents(stream);
  VfilStreamFree(stream);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SilenceHost();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const Block block = static_cast<Block>(data[0] % kBlocks);
  const std::string contents(fuzz::Text(data + 1, size - 1));
  IPowerDesign* root = RefEngineCreate();
  IGlitchMap* map = RefEngineCreateGlitchMap(root);
  FUZZ_CHECK(root != nullptr && map != nullptr);
  if (Load(root, map, block, contents) == 0) {
    fuzz::CheckListPreferences(root);
    const std::string saved = Save(root, map, block);
    FUZZ_CHECK(Load(root, map, block, saved) == 0);
    FUZZ_CHECK(Save(root, map, block) == saved);
  }
  map->Release();
  root->Release();
  return 0;
}
