// The sprite and background drawing group: the built-ins convert their
// arguments, pick the short forms' defaults, check that the resource exists and
// call one drawing operation of the sprite or background.
#include "Function/Function_GraphicSprite.h"

#include <cmath>

#include "Background/Background.h"
#include "Function/BuiltinArgs.h"
#include "Function/Function_Graphic.h"
#include "Graphics/Draw.h"
#include "Room/RoomLive.h"
#include "Run/Instance.h"
#include "Sprite/Sprite.h"

namespace {

// Script drawing calls are turned into one method call on a CSprite or CBackground. Most sprite
// forms start with SpriteArgs, which reads arguments 0 and 1 through DrawSprite_ReadArgs, and
// background forms start with BackgroundArg; both report a missing resource and give null, so the
// routine just skips the drawing. Short forms fill in scale 1, white and the current draw alpha,
// while the longer ones take these from the script. F_DrawSelf and F_DrawSpriteExt are native
// entry points that work from an instance or plain values.
constexpr const char* kSpriteDrawNoSprite = "Trying to draw non-existing sprite.";
constexpr const char* kSpriteDrawNoBackground = "Trying to draw non-existing background.";
// White leaves the picture's own colours unchanged. The alpha travels separately, so the top byte
// stays 0.
constexpr uint32_t kSpriteWhite = 0xFFFFFF;

// Floor, not truncation: 2.9 gives 2 and -0.5 gives -1. The second case matters because a negative
// image selects the instance's own one.
int32_t SpriteFloorToInt32(float f) { return Real_ToInt32(std::floor(static_cast<double>(f))); }

uint32_t SpriteArgColour(int argc, const GameValue* args, int i) {
  // Rounded from the double directly, unlike the shape group's colours, so 16777217 keeps its
  // lowest bit here.
  return static_cast<uint32_t>(Builtin_ArgRounded(argc, args, i));
}

// The rectangle the tiled forms cover: the whole current room.
void SpriteRoomArea(float* w, float* h) {
  // Without a current room both sizes become 0, so the tiled forms need no check of their own.
  const CRoom* room = Room_Current();
  *w = room ? static_cast<float>(room->width) : 0.0f;
  *h = room ? static_cast<float>(room->height) : 0.0f;
}

// The sprite of a built-in from draw_sprite on; null (reported) when none.
CSprite* SpriteArgs(const Instance* self, int argc, const GameValue* args, int32_t* image) {
  // The index is needed just for the lookup below; callers receive the pointer and the image
  // number.
  int32_t sprite = -1;
  // The error has been reported by then, so callers test for null and add no message of their own.
  if (!DrawSprite_ReadArgs(self, argc, args, &sprite, image)) return nullptr;
  return Sprite_Data(sprite);
}

// The background of a background built-in; null (reported) when none.
CBackground* BackgroundArg(int argc, const GameValue* args) {
  // Background indices are rounded while sprite indices are truncated: 2.6 means background 3 but
  // sprite 2.
  const int32_t index = Builtin_ArgRounded(argc, args, 0);
  // Tested before the lookup, so a bad index gives a script error and the callers have a null to
  // test.
  if (!Background_Exists(index)) {
    Builtin_ReportError(kSpriteDrawNoBackground);
    return nullptr;
  }
  return Background_Data(index);
}

float SpriteArgF(int argc, const GameValue* args, int i) { return Builtin_ArgSingle(argc, args, i); }

// The instance may be null; F_DrawSelf handles that case.
BUILTIN_ROUTINE(F_DrawSelfRoutine) { F_DrawSelf(self); }

BUILTIN_ROUTINE(F_DrawSprite) {
  int32_t image = 0;
  // SpriteArgs has used up arguments 0 and 1, so the position starts at 2 in this and the other
  // sprite forms built on it.
  if (CSprite* s = SpriteArgs(self, argc, args, &image)) s->Draw(image, SpriteArgF(argc, args, 2), SpriteArgF(argc, args, 3));
}

BUILTIN_ROUTINE(F_DrawSpriteExtRoutine) {
  int32_t image = 0;
  // After the position come both scales, the angle, the colour and the alpha. The alpha is the
  // script's own value; the current draw alpha is not mixed in here.
  if (CSprite* s = SpriteArgs(self, argc, args, &image))
    s->DrawExt(image, SpriteArgF(argc, args, 2), SpriteArgF(argc, args, 3), SpriteArgF(argc, args, 4), SpriteArgF(argc, args, 5), SpriteArgF(argc, args, 6),
               SpriteArgColour(argc, args, 7), SpriteArgF(argc, args, 8));
}

BUILTIN_ROUTINE(F_DrawSpritePos) {
  // The image is truncated here, without the own-image rule.
  const int32_t sprite = Builtin_ArgTruncated(argc, args, 0);
  // An image of -1 stays -1 even when an instance is calling, and -0.5 becomes 0, where the other
  // sprite forms would floor it to -1 and use the instance's image.
  const int32_t image = Builtin_ArgTruncated(argc, args, 1);
  // This routine does not go through SpriteArgs, so it has to make its own existence test before
  // it uses the sprite pointer.
  if (!Sprite_Exists(sprite)) return Builtin_ReportError(kSpriteDrawNoSprite);
  // Arguments 2 to 9 are four corner points as x and y pairs, and 10 is the alpha. The colour is
  // fixed to white.
  Sprite_Data(sprite)->DrawPos(image, SpriteArgF(argc, args, 2), SpriteArgF(argc, args, 3), SpriteArgF(argc, args, 4), SpriteArgF(argc, args, 5),
                               SpriteArgF(argc, args, 6), SpriteArgF(argc, args, 7), SpriteArgF(argc, args, 8), SpriteArgF(argc, args, 9), 0xFFFFFFFFu,
                               SpriteArgF(argc, args, 10));
}

BUILTIN_ROUTINE(F_DrawSpriteStretched) {
  int32_t image = 0;
  // Arguments 4 and 5 are the target width and height, not scales. Colour and alpha are the short
  // form's defaults.
  if (CSprite* s = SpriteArgs(self, argc, args, &image))
    s->DrawStretched(image, SpriteArgF(argc, args, 2), SpriteArgF(argc, args, 3), SpriteArgF(argc, args, 4), SpriteArgF(argc, args, 5), kSpriteWhite,
                     Graphics_GetAlpha());
}

BUILTIN_ROUTINE(F_DrawSpriteStretchedExt) {
  int32_t image = 0;
  // The same call as the short form, with colour and alpha read from arguments 6 and 7.
  if (CSprite* s = SpriteArgs(self, argc, args, &image))
    s->DrawStretched(image, SpriteArgF(argc, args, 2), SpriteArgF(argc, args, 3), SpriteArgF(argc, args, 4), SpriteArgF(argc, args, 5),
                     SpriteArgColour(argc, args, 6), SpriteArgF(argc, args, 7));
}

BUILTIN_ROUTINE(F_DrawSpritePart) {
  int32_t image = 0;
  // Arguments 2 to 5 choose the region inside the image, and 6 and 7 say where it goes. The region
  // is drawn at its own size, hence the scales of 1.
  if (CSprite* s = SpriteArgs(self, argc, args, &image))
    s->DrawPart(image, SpriteArgF(argc, args, 2), SpriteArgF(argc, args, 3), SpriteArgF(argc, args, 4), SpriteArgF(argc, args, 5), SpriteArgF(argc, args, 6),
                SpriteArgF(argc, args, 7), 1.0f, 1.0f, kSpriteWhite, Graphics_GetAlpha());
}

BUILTIN_ROUTINE(F_DrawSpritePartExt) {
  int32_t image = 0;
  // Arguments 2 to 7 mean the same as in the short form; scales, colour and alpha follow from 8
  // on.
  if (CSprite* s = SpriteArgs(self, argc, args, &image))
    s->DrawPart(image, SpriteArgF(argc, args, 2), SpriteArgF(argc, args, 3), SpriteArgF(argc, args, 4), SpriteArgF(argc, args, 5), SpriteArgF(argc, args, 6),
                SpriteArgF(argc, args, 7), SpriteArgF(argc, args, 8), SpriteArgF(argc, args, 9), SpriteArgColour(argc, args, 10),
                SpriteArgF(argc, args, 11));
}

BUILTIN_ROUTINE(F_DrawSpriteGeneral) {
  int32_t image = 0;
  // Region, position, scales and angle fill arguments 2 to 10. Then come four colours, one for
  // each corner, and the alpha at 15, which makes 16 arguments in total.
  if (CSprite* s = SpriteArgs(self, argc, args, &image))
    s->DrawGeneral(image, SpriteArgF(argc, args, 2), SpriteArgF(argc, args, 3), SpriteArgF(argc, args, 4), SpriteArgF(argc, args, 5), SpriteArgF(argc, args, 6),
                   SpriteArgF(argc, args, 7), SpriteArgF(argc, args, 8), SpriteArgF(argc, args, 9), SpriteArgF(argc, args, 10),
                   SpriteArgColour(argc, args, 11), SpriteArgColour(argc, args, 12), SpriteArgColour(argc, args, 13),
                   SpriteArgColour(argc, args, 14), SpriteArgF(argc, args, 15));
}

BUILTIN_ROUTINE(F_DrawSpriteTiled) {
  int32_t image = 0;
  CSprite* s = SpriteArgs(self, argc, args, &image);
  // Leaves before the room is looked up; the error has been reported already.
  if (!s) return;
  float w = 0, h = 0;
  SpriteRoomArea(&w, &h);
  // The two true flags repeat the picture in both directions, and the area runs from 0, 0 to the
  // room's size. The script's position shifts the pattern inside that area.
  s->DrawTiled(image, SpriteArgF(argc, args, 2), SpriteArgF(argc, args, 3), 1.0f, 1.0f, true, true, 0.0f, 0.0f, w, h, kSpriteWhite,
               Graphics_GetAlpha());
}

BUILTIN_ROUTINE(F_DrawSpriteTiledExt) {
  int32_t image = 0;
  CSprite* s = SpriteArgs(self, argc, args, &image);
  if (!s) return;
  float w = 0, h = 0;
  SpriteRoomArea(&w, &h);
  // Scales come from arguments 4 and 5, colour and alpha from 6 and 7; the covered area is the
  // same as in the short form.
  s->DrawTiled(image, SpriteArgF(argc, args, 2), SpriteArgF(argc, args, 3), SpriteArgF(argc, args, 4), SpriteArgF(argc, args, 5), true, true, 0.0f, 0.0f,
               w, h, SpriteArgColour(argc, args, 6), SpriteArgF(argc, args, 7));
}

BUILTIN_ROUTINE(F_DrawBackground) {
  // Backgrounds have no image number, so positions start at argument 1, one lower than in the
  // sprite forms.
  if (CBackground* b = BackgroundArg(argc, args)) b->Draw(SpriteArgF(argc, args, 1), SpriteArgF(argc, args, 2));
}

BUILTIN_ROUTINE(F_DrawBackgroundExt) {
  if (CBackground* b = BackgroundArg(argc, args))
    b->DrawExt(SpriteArgF(argc, args, 1), SpriteArgF(argc, args, 2), SpriteArgF(argc, args, 3), SpriteArgF(argc, args, 4), SpriteArgF(argc, args, 5),
               SpriteArgColour(argc, args, 6), SpriteArgF(argc, args, 7));
}

BUILTIN_ROUTINE(F_DrawBackgroundStretched) {
  if (CBackground* b = BackgroundArg(argc, args))
    b->DrawStretched(SpriteArgF(argc, args, 1), SpriteArgF(argc, args, 2), SpriteArgF(argc, args, 3), SpriteArgF(argc, args, 4), kSpriteWhite,
                     Graphics_GetAlpha());
}

BUILTIN_ROUTINE(F_DrawBackgroundStretchedExt) {
  // Width and height stay at 3 and 4, and the script's colour and alpha replace the defaults.
  if (CBackground* b = BackgroundArg(argc, args))
    b->DrawStretched(SpriteArgF(argc, args, 1), SpriteArgF(argc, args, 2), SpriteArgF(argc, args, 3), SpriteArgF(argc, args, 4),
                     SpriteArgColour(argc, args, 5), SpriteArgF(argc, args, 6));
}

BUILTIN_ROUTINE(F_DrawBackgroundPart) {
  // Region first (1 to 4), then the position (5 and 6), in the same order as the sprite form.
  if (CBackground* b = BackgroundArg(argc, args))
    b->DrawPart(SpriteArgF(argc, args, 1), SpriteArgF(argc, args, 2), SpriteArgF(argc, args, 3), SpriteArgF(argc, args, 4), SpriteArgF(argc, args, 5),
                SpriteArgF(argc, args, 6), 1.0f, 1.0f, kSpriteWhite, Graphics_GetAlpha());
}

BUILTIN_ROUTINE(F_DrawBackgroundPartExt) {
  if (CBackground* b = BackgroundArg(argc, args))
    b->DrawPart(SpriteArgF(argc, args, 1), SpriteArgF(argc, args, 2), SpriteArgF(argc, args, 3), SpriteArgF(argc, args, 4), SpriteArgF(argc, args, 5),
                SpriteArgF(argc, args, 6), SpriteArgF(argc, args, 7), SpriteArgF(argc, args, 8), SpriteArgColour(argc, args, 9),
                SpriteArgF(argc, args, 10));
}

BUILTIN_ROUTINE(F_DrawBackgroundGeneral) {
  // One argument fewer than the sprite form: the corner colours are 10 to 13 and the alpha is 14.
  if (CBackground* b = BackgroundArg(argc, args))
    b->DrawGeneral(SpriteArgF(argc, args, 1), SpriteArgF(argc, args, 2), SpriteArgF(argc, args, 3), SpriteArgF(argc, args, 4), SpriteArgF(argc, args, 5),
                   SpriteArgF(argc, args, 6), SpriteArgF(argc, args, 7), SpriteArgF(argc, args, 8), SpriteArgF(argc, args, 9),
                   SpriteArgColour(argc, args, 10), SpriteArgColour(argc, args, 11), SpriteArgColour(argc, args, 12),
                   SpriteArgColour(argc, args, 13), SpriteArgF(argc, args, 14));
}

BUILTIN_ROUTINE(F_DrawBackgroundTiled) {
  CBackground* b = BackgroundArg(argc, args);
  // The null test stands ahead of the room lookup, as in the sprite version.
  if (!b) return;
  float w = 0, h = 0;
  SpriteRoomArea(&w, &h);
  // Covers the whole room from 0, 0 at the picture's own size, repeated in both directions.
  b->DrawTiled(SpriteArgF(argc, args, 1), SpriteArgF(argc, args, 2), 1.0f, 1.0f, true, true, 0.0f, 0.0f, w, h, kSpriteWhite,
               Graphics_GetAlpha());
}

BUILTIN_ROUTINE(F_DrawBackgroundTiledExt) {
  CBackground* b = BackgroundArg(argc, args);
  if (!b) return;
  float w = 0, h = 0;
  SpriteRoomArea(&w, &h);
  b->DrawTiled(SpriteArgF(argc, args, 1), SpriteArgF(argc, args, 2), SpriteArgF(argc, args, 3), SpriteArgF(argc, args, 4), true, true, 0.0f, 0.0f, w, h,
               SpriteArgColour(argc, args, 5), SpriteArgF(argc, args, 6));
}

// Each count covers the arguments its routine reads, sprite and image included, so draw_sprite has
// 4 for two coordinates. A sprite row is one higher than its background twin.
const BuiltinEntry kSpriteDrawRows[] = {
    {"draw_self", F_DrawSelfRoutine, 0},
    {"draw_sprite", F_DrawSprite, 4},
    {"draw_sprite_ext", F_DrawSpriteExtRoutine, 9},
    {"draw_sprite_pos", F_DrawSpritePos, 11},
    {"draw_sprite_stretched", F_DrawSpriteStretched, 6},
    {"draw_sprite_stretched_ext", F_DrawSpriteStretchedExt, 8},
    {"draw_sprite_part", F_DrawSpritePart, 8},
    {"draw_sprite_part_ext", F_DrawSpritePartExt, 12},
    {"draw_sprite_general", F_DrawSpriteGeneral, 16},
    {"draw_sprite_tiled", F_DrawSpriteTiled, 4},
    {"draw_sprite_tiled_ext", F_DrawSpriteTiledExt, 8},
    {"draw_background", F_DrawBackground, 3},
    {"draw_background_ext", F_DrawBackgroundExt, 8},
    {"draw_background_stretched", F_DrawBackgroundStretched, 5},
    {"draw_background_stretched_ext", F_DrawBackgroundStretchedExt, 7},
    {"draw_background_part", F_DrawBackgroundPart, 7},
    {"draw_background_part_ext", F_DrawBackgroundPartExt, 11},
    {"draw_background_general", F_DrawBackgroundGeneral, 15},
    {"draw_background_tiled", F_DrawBackgroundTiled, 3},
    {"draw_background_tiled_ext", F_DrawBackgroundTiledExt, 7},
};

}  // namespace

// Both outputs are written before the sprite is checked, so they hold the requested values even
// when the answer is false. An image of 3.7 becomes 3. An image of -1 becomes 2 for a calling
// instance whose image_index is 2.9.
bool DrawSprite_ReadArgs(const Instance* self, int argc, const GameValue* args, int32_t* sprite, int32_t* image) {
  *image = SpriteFloorToInt32(Builtin_ArgSingle(argc, args, 1));
  // Without a calling instance a negative image stays as it is (counted back
  // from the last frame).
  if (*image < 0 && self) *image = SpriteFloorToInt32(self->image_index);
  *sprite = Builtin_ArgTruncated(argc, args, 0);
  // On false the caller must not draw; the message has been reported here.
  if (!Sprite_Exists(*sprite)) {
    Builtin_ReportError(kSpriteDrawNoSprite);
    return false;
  }
  return true;
}

// Draws the instance with its own position, scale, angle, blend and alpha, and so ignores the
// current draw colour and alpha. A null instance is skipped silently, but a sprite_index that
// names no sprite is reported as an error.
void F_DrawSelf(Instance* self) {
  if (!self) return;
  if (!Sprite_Exists(self->sprite_index)) return Builtin_ReportError(kSpriteDrawNoSprite);
  Sprite_Data(self->sprite_index)
      ->DrawExt(SpriteFloorToInt32(self->image_index), self->x, self->y, self->image_xscale, self->image_yscale,
                self->image_angle, self->image_blend, self->image_alpha);
}

void F_DrawSpriteExt(Instance* self, int32_t sprite, int32_t image, float x, float y, float xscale, float yscale,
                     float angle, int32_t colour, float alpha) {
  // A negative image falls back to the instance's own one, as on the script route, but without the
  // floor step. With no instance the negative number is passed on as it is.
  if (image < 0 && self) image = Real_ToInt32(static_cast<double>(self->image_index));
  // Compiled code passes only sprites that exist; a missing one draws nothing.
  if (CSprite* s = Sprite_Data(sprite))
    s->DrawExt(image, x, y, xscale, yscale, angle, static_cast<uint32_t>(colour), alpha);
}

// The one registration for both sprites and backgrounds, since they share a table.
void RegisterSpriteDrawFunctions() { Builtin_RegisterTable(kSpriteDrawRows); }
