// The runner's built-in image table (generated at build time by
// tools/builtinimages): u32 count, then {u32 size, u32 offset} a image, as
// Graphics_SetBuiltinImages takes it. Images 1 to 14 are the particle shapes
// (64 x 64 PNG, white with the shape as alpha), image 15 the built-in font's
// glyph sheet; entries not made yet have size 0.
#pragma once

#include <cstddef>
#include <cstdint>

const uint8_t* BuiltinImages_Data();
size_t BuiltinImages_Size();
