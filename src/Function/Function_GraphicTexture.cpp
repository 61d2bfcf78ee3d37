// The texture group of the graphic family: the texture values behind sprites,
// backgrounds and fonts with their uvs, and the sampler and stage state
// (interpolation, repeat, blending) and residency of textures.
#include "Function/Function_GraphicTexture.h"

#include <cmath>

#include "Background/Background.h"
#include "Font/Font.h"
#include "Function/BuiltinArgs.h"
#include "Function/Function_Graphic.h"
#include "Graphics/D3DTexture.h"
#include "Graphics/RenderState.h"
#include "Graphics/TextureTable.h"
#include "Run/Instance.h"
#include "Sprite/Sprite.h"

// The result starts as the real 0 and turns into an array with the first cell written. For n = 4
// the cells are written in the order 3, 2, 1, 0. With n of 0 or less the loop does not run and the
// result stays the real 0.
void Array_CreateFromReals(GameValue& result, int32_t n, const double* reals) {
  Builtin_SetReal(result, 0);
  // The last cell first, so the row is made at its full length once.
  for (int32_t i = n - 1; i >= 0; --i) {
    const GameValue cell = Value_Real(reals[i]);
    Value_SetElement(&result, &cell, i);
  }
}

namespace {

// Texture values, stages and priorities go through single precision before
// they are rounded; page-item handles (0x100000 + index) stay exact in it.
int32_t TextureArgRounded(int argc, const GameValue* args, int i) {
  // Single precision keeps whole numbers exact up to 16777216, so a handle of 1048576 + index
  // comes through unchanged for any index up to 15728640.
  return Builtin_RoundToInt32(static_cast<double>(Builtin_ArgSingle(argc, args, i)));
}

// left, top, right, bottom of a texture value on its page: the whole texture
// for a texture index (or a handle that names no page item).
void TextureUvs(int64_t value, double uvs[4]) {
  // The full range is set first, so both early returns below leave usable corners in the array.
  uvs[0] = 0, uvs[1] = 0, uvs[2] = 1, uvs[3] = 1;
  // Negative values and those up to the texture count are not looked up as page items; they keep
  // the whole texture.
  if (value < 0 || value <= Texture_Count()) return;
  const TexturePageEntry* item = Texture_PageItem(value);
  // A handle without an item and an item without a loaded page both end as null here.
  const D3DTexture* page = item ? Texture_Get(item->page) : nullptr;
  if (!page) return;
  // The reciprocals are held in single precision while the products are made in double. On a page
  // 1024 wide, an item at x 256 with crop_w 128 gives 0.25 and 0.375. For sizes that are not
  // powers of two the reciprocal is rounded, so dividing directly in double would change the last
  // digits game code sees.
  const float iw = static_cast<float>(1.0 / page->Width());
  const float ih = static_cast<float>(1.0 / page->Height());
  uvs[0] = static_cast<double>(item->x) * iw;
  uvs[1] = static_cast<double>(item->y) * ih;
  uvs[2] = static_cast<double>(item->x + item->crop_w) * iw;
  uvs[3] = static_cast<double>(item->y + item->crop_h) * ih;
}

// The shared last step of the three uv getters: game code reads cells 0 to 3 as left, top, right,
// bottom.
void SetUvs(GameValue& result, int64_t value) {
  double uvs[4];
  TextureUvs(value, uvs);
  Array_CreateFromReals(result, 4, uvs);
}

// The sprite getters' texture value; false (reported) for a missing sprite.
// A negative image takes the caller's frame, rounded down.
bool SpriteTexture(Instance* self, int argc, const GameValue* args, int64_t* value) {
  // An image_index of 2.7 gives image 2, where plain rounding would move on to image 3. With no
  // calling instance a negative image is handed to GetTexture as it is.
  int32_t image = TextureArgRounded(argc, args, 1);
  if (image < 0 && self) image = Builtin_RoundToInt32(std::floor(static_cast<double>(self->image_index)));
  const CSprite* sprite = Sprite_Data(Builtin_ArgRounded(argc, args, 0));
  // On this path value is not written, so a caller must test the return before reading it.
  if (!sprite) {
    Builtin_ReportError("Trying to get texture from non-existing sprite.");
    return false;
  }
  *value = sprite->GetTexture(image);
  return true;
}

// Follows the same contract as SpriteTexture, with no image to choose: value is set only when true
// is returned.
bool BackgroundTexture(int argc, const GameValue* args, int64_t* value) {
  const CBackground* back = Background_Data(Builtin_ArgRounded(argc, args, 0));
  if (!back) {
    Builtin_ReportError("Trying to get texture from non-existing background.");
    return false;
  }
  *value = back->GetTexture();
  return true;
}

// As for backgrounds, the index is rounded directly from the argument, without the step through
// single precision.
bool FontTexture(int argc, const GameValue* args, int64_t* value) {
  const CFontTD* font = Font_Data(Builtin_ArgRounded(argc, args, 0));
  if (!font) {
    Builtin_ReportError("trying to get texture from non-existing font");
    return false;
  }
  *value = font->GetTexture();
  return true;
}

// When the lookup fails the result is not touched, so the caller's prepared value stands beside
// the reported error. The other getters of this group behave the same way.
BUILTIN_ROUTINE(F_SpriteGetUvs) {
  int64_t value;
  if (SpriteTexture(self, argc, args, &value)) SetUvs(result, value);
}
BUILTIN_ROUTINE(F_BackgroundGetUvs) {
  int64_t value;
  if (BackgroundTexture(argc, args, &value)) SetUvs(result, value);
}
BUILTIN_ROUTINE(F_FontGetUvs) {
  int64_t value;
  if (FontTexture(argc, args, &value)) SetUvs(result, value);
}
// The value leaves as a real. A double holds whole numbers exactly up to 2^53, so a page-item
// handle can be stored by game code and passed back to the texture built-ins.
BUILTIN_ROUTINE(F_SpriteGetTexture) {
  int64_t value;
  if (SpriteTexture(self, argc, args, &value)) Builtin_SetReal(result, static_cast<double>(value));
}
BUILTIN_ROUTINE(F_BackgroundGetTexture) {
  int64_t value;
  if (BackgroundTexture(argc, args, &value)) Builtin_SetReal(result, static_cast<double>(value));
}
BUILTIN_ROUTINE(F_FontGetTexture) {
  int64_t value;
  if (FontTexture(argc, args, &value)) Builtin_SetReal(result, static_cast<double>(value));
}

BUILTIN_ROUTINE(F_TextureExists) { Builtin_SetBool(result, Texture_Exists(TextureArgRounded(argc, args, 0))); }

BUILTIN_ROUTINE(F_TextureSetInterpolation) { Graphics_SetInterpolation(Builtin_ArgSingleFlag(argc, args, 0)); }
// Argument 0 picks the stage and argument 1 is the flag; the form without "ext" takes the flag
// alone.
BUILTIN_ROUTINE(F_TextureSetInterpolationExt) {
  Graphics_SetInterpolationExt(TextureArgRounded(argc, args, 0), Builtin_ArgSingleFlag(argc, args, 1));
}
BUILTIN_ROUTINE(F_TextureSetBlending) { Graphics_SetTextureBlending(Builtin_ArgSingleFlag(argc, args, 0)); }
BUILTIN_ROUTINE(F_TextureSetRepeat) { Graphics_SetTextureRepeat(Builtin_ArgSingleFlag(argc, args, 0)); }
BUILTIN_ROUTINE(F_TextureSetRepeatExt) {
  Graphics_SetTextureRepeatExt(TextureArgRounded(argc, args, 0), Builtin_ArgSingleFlag(argc, args, 1));
}

BUILTIN_ROUTINE(F_TextureGetWidth) {
  Builtin_SetReal(result, static_cast<double>(Texture_GetWidth(TextureArgRounded(argc, args, 0))));
}
BUILTIN_ROUTINE(F_TextureGetHeight) {
  Builtin_SetReal(result, static_cast<double>(Texture_GetHeight(TextureArgRounded(argc, args, 0))));
}
// An id that names no texture is passed over without an error report, unlike the sprite,
// background and font getters.
BUILTIN_ROUTINE(F_TexturePreload) {
  const int32_t id = TextureArgRounded(argc, args, 0);
  if (Texture_Exists(id)) Texture_Preload(id);
}
// The priority argument is read only after the id has been found to exist, and it is rounded to a
// whole number like the id.
BUILTIN_ROUTINE(F_TextureSetPriority) {
  const int32_t id = TextureArgRounded(argc, args, 0);
  if (Texture_Exists(id)) Texture_SetPriority(id, TextureArgRounded(argc, args, 1));
}

// The routines are local to this file, so a new one becomes callable from game code only through a
// row here.
const BuiltinEntry kTextureFunctions[] = {
    {"sprite_get_uvs", F_SpriteGetUvs, 2},
    {"background_get_uvs", F_BackgroundGetUvs, 2},
    {"font_get_uvs", F_FontGetUvs, 2},
    {"sprite_get_texture", F_SpriteGetTexture, 2},
    {"background_get_texture", F_BackgroundGetTexture, 1},
    {"font_get_texture", F_FontGetTexture, 1},
    {"texture_exists", F_TextureExists, 1},
    {"texture_set_interpolation", F_TextureSetInterpolation, 1},
    {"texture_set_interpolation_ext", F_TextureSetInterpolationExt, 2},
    {"texture_set_blending", F_TextureSetBlending, 1},
    {"texture_set_repeat", F_TextureSetRepeat, 1},
    {"texture_set_repeat_ext", F_TextureSetRepeatExt, 2},
    {"texture_get_width", F_TextureGetWidth, 1},
    {"texture_get_height", F_TextureGetHeight, 1},
    {"texture_preload", F_TexturePreload, 1},
    {"texture_set_priority", F_TextureSetPriority, 2},
};

}  // namespace

void RegisterTextureFunctions() { Builtin_RegisterTable(kTextureFunctions); }
