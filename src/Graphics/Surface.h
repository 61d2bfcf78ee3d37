// Surfaces: off-screen render-target textures scripts draw into and then
// draw, copy or save, reached by a surface id; making one the render target
// and returning to the screen. Also the switch into window-pixel space for
// drawing over everything, and the window-to-screen pixel mapping.
#pragma once

#include <cstdint>
#include <vector>

struct SurfaceRecord {
  int32_t texture = -1;
  int32_t width = 0, height = 0;
  uint8_t exists = 0;
};

int32_t Surface_Create(int32_t w, int32_t h);
bool Surface_Exists(int32_t id);
int32_t Surface_GetWidth(int32_t id);
int32_t Surface_GetHeight(int32_t id);
int32_t Surface_GetTexture(int32_t id);
int32_t Surface_Count();

bool Surface_SetTarget(int32_t id);
bool Surface_SetTargetExt(int32_t index, int32_t id);
bool Surface_ResetTarget();
// The surface that render-target index draws to, -1 for the screen.
int32_t Surface_CurrentTarget(int32_t index);
bool Surface_DrawingToSurface();

void Surface_Free(int32_t id);
void Surface_FreeAll();
// draw_texture_flush: every surface is forgotten, its texture kept.
void Surface_ForgetAll();

void Surface_Draw(int32_t id, float x, float y);
void Surface_DrawExt(int32_t id, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                     float alpha);
void Surface_DrawStretched(int32_t id, float x, float y, float w, float h, uint32_t colour, float alpha);
void Surface_DrawPart(int32_t id, float left, float top, float w, float h, float x, float y, float xscale,
                      float yscale, uint32_t colour, float alpha);
void Surface_DrawGeneral(int32_t id, float left, float top, float w, float h, float x, float y, float xscale,
                         float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
void Surface_DrawTiled(int32_t id, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                       float area_left, float area_top, float area_width, float area_height, uint32_t colour,
                       float alpha);

// w x h pixels (blue, green, red, alpha; rows top-down) of a surface; false
// when it cannot be read.
bool Surface_GrabBitmap(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, std::vector<uint8_t>* pixels);

void Graphics_PushWindowSpace();
void Graphics_PopWindowSpace();
// The overlay font's texture bound by window space (installed by the overlay).
void Graphics_SetWindowSpaceTexture(struct D3DTexture* (*texture)());
void Graphics_WindowToSurface(int32_t x, int32_t y, int32_t* out_x, int32_t* out_y);
