// libFuzzer target for the instance record of a saved game: arbitrary bytes
// read into an instance whose variables are a list (first byte's low bits 0) or
// that many compiled slots, with three objects and two sprites about. A record
// that reads must write one that reads back the same: the second writing
// equals the first byte for byte.
#include <cstdint>
#include <vector>

#include "FuzzBuffer.h"
#include "FuzzReset.h"
#include "Object/Object.h"
#include "Run/Instance.h"
#include "Services/Sprites.h"
#include "Run/InstanceVariables.h"
#include "Variable/Variable.h"

namespace {

// Sprite 0 a 16×8 box with its origin inside, sprite 1 a single pixel far out;
// no exact test ever hits (the null service's answers).
class Sprites : public NullSpriteService {
 public:
  bool Info(int32_t sprite, SpriteMaskInfo* out) override {
    if (sprite == 0) {
      out->bbox_right = 15;
      out->bbox_bottom = 7;
      out->xorigin = 8;
      out->yorigin = 4;
      out->width = 16;
      out->height = 8;
      out->frames = 3;
    } else if (sprite == 1) {
      out->bbox_left = out->bbox_right = 1000000;
      out->xorigin = -1000000;
      out->width = out->height = out->frames = 1;
      out->precise = true;
    } else {
      return false;
    }
    return true;
  }
};

Sprites g_sprites;

std::vector<uint8_t> Written(Instance& inst) {
  Buffer_Standard out(0, eBuffer_Grow, 1);
  inst.Serialise(&out);
  return Fuzz_Written(out);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_Init();
  Code_Variable_Add("a");
  Code_Variable_Add("b");
  Services_SetSprites(&g_sprites);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Object_InitTable();
  for (int i = 0; i < 3; ++i) Object_Add();
  Object_Data(1)->sprite_index = 0;
  Object_Data(2)->parent = Object_Data(1);
  Object_Data(2)->sprite_index = 1;
  Variable_SetSlotCount(data[0] & 7);
  {
    FuzzInput in(data + 1, size - 1);
    Instance inst(0.0f, 0.0f, 100001, 0, true);
    if (inst.Deserialise(in.buffer)) {
      const std::vector<uint8_t> written = Written(inst);
      FuzzInput back(written.data(), written.size());
      Instance again(0.0f, 0.0f, 100002, 0, true);
      if (!again.Deserialise(back.buffer)) Fuzz_Fail("a written instance does not read back");
      if (written != Written(again)) Fuzz_Fail("an instance changes when written again");
    }
  }
  Object_FreeAll();
  Variable_SetSlotCount(0);
  return 0;
}
