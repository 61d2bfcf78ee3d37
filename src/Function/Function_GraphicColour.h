// The colour and draw-state built-ins' direct-call forms, which compiled game
// code calls with native values instead of going through the function table.
#pragma once

#include <cstdint>

void F_DrawSetColour(int32_t colour);
void F_DrawSetAlpha(float alpha);
void F_DrawSetBlendMode(int32_t mode);
// (blue * 256 + green) * 256 + red in 32-bit arithmetic, wrapping, unmasked.
int32_t F_MakeColourRGB(int32_t red, int32_t green, int32_t blue);
