// The texture table: every image the runner draws is a device texture known
// by a small id (texture pages, run-time sprites/backgrounds/fonts, surfaces,
// built-in images). Also the textured quads: every sprite frame, background,
// tile, glyph and surface reaches the batch through one of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Run/GameData.h"

struct D3DTexture;
using TexturePageEntry = TexturePageItem;

struct TextureSlot {
  D3DTexture* texture = nullptr;
  int16_t width = 0, height = 0;
  float texel_w = 0.0f, texel_h = 0.0f;
  uint8_t used = 0;
};

// Script colour 0xBBGGRR and alpha 0..1 to 0xAARRGGBB (alpha truncated).
uint32_t Colour_ToARGB(uint32_t colour, float alpha);

// The corner-id switch (shader_enable_corner_id).
void Texture_SetCornerIds(bool on);
bool Texture_CornerIds();

// ---- The table ----
int32_t Texture_AllocSlot();
int32_t Texture_Create(int32_t w, int32_t h, bool render_target);
int32_t Texture_CreateFromD3DTexture(D3DTexture* record, int32_t w, int32_t h);
int32_t Texture_CreateFromRGBA(int32_t w, int32_t h, const uint8_t* pixels, size_t size);
// A texture page: its size comes from the image's header at once, its device
// texture when the page is first drawn or read (the bytes must stay).
int32_t Texture_CreateFromPNG(const uint8_t* data, size_t size, uint32_t reserved, uint32_t flags);
// Pages are made ahead of their first draw, in the order they were created (a
// page drawn first is made then, at once). One bounded step: keeps the decoding
// workers busy with the next pages and moves up to pixel_budget pixels of a
// decoded one to the device. False once no page is left to make ahead.
bool Texture_MakeAheadStep(int64_t pixel_budget);
// These pages (texture ids) go first, in this order, among those left.
void Texture_MakeFirstAhead(const std::vector<int32_t>& ids);
// w * h alpha bytes, rows top to bottom, become white pixels with that alpha.
int32_t Texture_CreateFromAlpha(int32_t w, int32_t h, const uint8_t* alpha, size_t size);
void Texture_Free(int32_t id);
bool Texture_Exists(int32_t id);
D3DTexture* Texture_Get(int32_t id);
const TextureSlot* Texture_Slot(int32_t id);
float Texture_GetWidth(int32_t id);
float Texture_GetHeight(int32_t id);
void Texture_Preload(int32_t id);
void Texture_SetPriority(int32_t id, int32_t priority);
int32_t Texture_Count();
void Texture_ResetTable();
void Texture_Shutdown();
// The device and its textures are gone: every slot keeps its id but holds no
// texture any more, so a later free or draw touches nothing released.
void Texture_DropDeviceTextures();
// draw_texture_flush: draws the batch and forgets every surface.
int32_t Texture_Flush();

// Makes the container loader create its texture pages here.
void Texture_InstallPageCreator();

// Page-item references handed to scripts: kPageItemBase + the item's index.
constexpr int64_t kPageItemBase = 0x100000;
TexturePageEntry* Texture_PageItem(int64_t reference);

// ---- Textured quads (angles in radians; false draws nothing) ----
bool Texture_Draw(int32_t id, float x, float y);
bool Texture_DrawTPE(TexturePageEntry* item, float x, float y);
bool Texture_DrawQuad(TexturePageEntry* item, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                      float y4, uint32_t colour, float alpha);
bool Texture_DrawExt(int32_t id, float xorig, float yorig, float x, float y, float xscale, float yscale, float angle,
                     uint32_t colour, float alpha);
bool Texture_DrawExtTPE(TexturePageEntry* item, float xorig, float yorig, float x, float y, float xscale,
                        float yscale, float angle, uint32_t colour, float alpha);
bool Texture_DrawPart(int32_t id, float left, float top, float w, float h, float x, float y, float xscale,
                      float yscale, float angle, uint32_t colour, float alpha);
bool Texture_DrawPartTPE(TexturePageEntry* item, float left, float top, float w, float h, float x, float y,
                         float xscale, float yscale, float angle, uint32_t colour, float alpha);
bool Texture_DrawGeneral(int32_t id, float left, float top, float w, float h, float x, float y, float xscale,
                         float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
bool Texture_DrawGeneralTPE(TexturePageEntry* item, float left, float top, float w, float h, float x, float y,
                            float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                            uint32_t c4, float alpha);
bool Texture_DrawTiled(int32_t id, float xorig, float yorig, float x, float y, float xscale, float yscale,
                       bool htiled, bool vtiled, float area_left, float area_top, float area_width,
                       float area_height, uint32_t colour, float alpha);
bool Texture_DrawTiledTPE(TexturePageEntry* item, float xorig, float yorig, float x, float y, float xscale,
                          float yscale, bool htiled, bool vtiled, float area_left, float area_top, float area_width,
                          float area_height, uint32_t colour, float alpha);

// Back to an empty table (the process reset; device textures go with the device).
void Texture_Reset();
