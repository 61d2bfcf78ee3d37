// The sprite and background drawing group of the graphic family: draw_self,
// the draw_sprite forms and the draw_background forms.
#pragma once

#include <cstdint>

#include "Core/Value.h"

struct Instance;

// The sprite (truncated) and image (rounded down; a negative image takes the
// instance's image_index rounded down) of a sprite built-in's first two
// arguments. Reports "Trying to draw non-existing sprite." and gives false when
// the sprite does not exist.
bool DrawSprite_ReadArgs(const Instance* self, int argc, const GameValue* args, int32_t* sprite, int32_t* image);

// Direct-call forms of compiled game code.
void F_DrawSelf(Instance* self);
// A negative image takes the instance's image_index truncated toward zero.
void F_DrawSpriteExt(Instance* self, int32_t sprite, int32_t image, float x, float y, float xscale, float yscale,
                     float angle, int32_t colour, float alpha);
