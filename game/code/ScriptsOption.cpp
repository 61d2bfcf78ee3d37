// The option buttons' labels in upper case: their sprite font has glyphs for
// upper-case letters only.
#include "FrontCommon.h"

using namespace tdl;

GameValue* tdl_Script_OptionToUpper(Instance* self, Instance* other, GameValue* result, int32_t, GameValue**) {
  for (int32_t v : {iv::text, iv::altText}) {
    Val text(*SlotRead(self, v));
    SetValue(self, v, Call(bf::string_upper, self, other, {text}).value());
  }
  return result;
}
