/*
 * Keeps a table of off-screen textures under small integer ids, moves rendering between them and
 * the screen, and draws them or reads them back. A record holds a texture-table id, not a device
 * texture, so a draw goes from surface id through Find to the matching Texture_Draw function. The
 * shared state in Graphics_State().surface holds the records, the surface bound at each of four
 * target indices and the one port and view area to return to. Window space has a single save slot
 * too, so Graphics_PushWindowSpace and Graphics_PopWindowSpace must come in pairs and cannot nest.
 */
#include "Graphics/Surface.h"

#include <cmath>

#include "Graphics/Batcher.h"
#include "Graphics/D3DState.h"
#include "Graphics/D3DTexture.h"
#include "Graphics/Display.h"
#include "Graphics/Draw.h"
#include "Graphics/GraphicsState.h"
#include "Graphics/RenderState.h"
#include "Graphics/TextureTable.h"
#include "Graphics/Window.h"

namespace {

constexpr float kSurfaceDegToRad = 0.01745329238474369f;

SurfaceTableState& SurfSt() { return Graphics_State().surface; }

// Null for a negative id, one past the table or a freed surface. The pointer goes into the vector,
// so it must not be kept across Surface_Create, which may grow it.
SurfaceRecord* Find(int32_t id) {
  std::vector<SurfaceRecord>& surfaces = SurfSt().surfaces;
  if (id < 0 || id >= static_cast<int32_t>(surfaces.size()) || surfaces[id].exists != 1) return nullptr;
  return &surfaces[id];
}

bool IsTarget(int32_t id) {
  for (int32_t t : SurfSt().targets)
    if (t == id) return true;
  return false;
}

}  // namespace

// Takes the lowest free id: with 0, 1 and 2 made and 1 freed, the next surface is 1 again. The
// texture is made before the table grows, so a failure returns -1 and leaves the table as it was.
int32_t Surface_Create(int32_t w, int32_t h) {
  int32_t id = 0;
  while (id < static_cast<int32_t>(SurfSt().surfaces.size()) && SurfSt().surfaces[id].exists == 1) ++id;
  const int32_t texture = Texture_Create(w, h, true);
  if (texture < 0) return -1;
  if (id == static_cast<int32_t>(SurfSt().surfaces.size())) SurfSt().surfaces.emplace_back();
  SurfSt().surfaces[id] = SurfaceRecord{texture, w, h, 1};
  return id;
}

bool Surface_Exists(int32_t id) { return Find(id) != nullptr; }
int32_t Surface_GetWidth(int32_t id) {
  SurfaceRecord* s = Find(id);
  return s ? s->width : -1;
}
int32_t Surface_GetHeight(int32_t id) {
  SurfaceRecord* s = Find(id);
  return s ? s->height : -1;
}
int32_t Surface_GetTexture(int32_t id) {
  SurfaceRecord* s = Find(id);
  return s ? s->texture : -1;
}
// The table's length, freed records included, so it bounds the ids rather than counting live
// surfaces.
int32_t Surface_Count() { return static_cast<int32_t>(SurfSt().surfaces.size()); }

bool Surface_SetTarget(int32_t id) { return Surface_SetTargetExt(0, id); }

bool Surface_SetTargetExt(int32_t index, int32_t id) {
  if (index < 0 || index > 3) return false;
  // What is batched so far belongs to the old target and has to go out before the target changes.
  Graphics_Flush();
  SurfaceRecord* s = Find(id);
  if (!s) return false;
  if (SurfSt().targets[index] == id) return true;
  D3DTexture* record = Texture_Get(s->texture);
  if (!record) return false;
  // Going straight from one surface to another returns to the screen first, so the port and view
  // area saved next are the screen's and not the old surface's.
  if (index == 0 && SurfSt().targets[0] != -1) Surface_ResetTarget();
  SurfSt().saved_port = Graphics_GetPort();
  SurfSt().saved_view = Graphics_GetViewArea();
  // Pairs with RenderTarget_Pop in Surface_ResetTarget. With index 0 already bound, adding a
  // surface at index 1 to 3 pushes nothing more.
  if (SurfSt().targets[0] == -1 && !RenderTarget_Push()) return false;
  if (!RenderTarget_Set(index, record)) return false;
  // Index 0 alone decides the drawing area: a 100 x 50 surface gets a view and port of 100 x 50 at
  // (0, 0).
  if (index == 0) {
    Graphics_SetViewArea(0, 0, static_cast<float>(s->width), static_cast<float>(s->height), 0);
    Graphics_SetPort(0, 0, s->width, s->height);
  }
  SurfSt().targets[index] = id;
  SurfSt().to_surface = true;
  return true;
}

// Leaves all four indices at once, not just index 0. When the pop fails, the port, view area and
// target ids stay as they are.
bool Surface_ResetTarget() {
  Graphics_Flush();
  if (!RenderTarget_Pop()) return false;
  const Port& port = SurfSt().saved_port;
  const ViewArea& view = SurfSt().saved_view;
  Graphics_SetPort(port.x, port.y, port.w, port.h);
  Graphics_SetViewArea(view.x, view.y, view.w, view.h, view.angle);
  for (int32_t& t : SurfSt().targets) t = -1;
  SurfSt().to_surface = false;
  return true;
}

int32_t Surface_CurrentTarget(int32_t index) { return index >= 0 && index < 4 ? SurfSt().targets[index] : -1; }
bool Surface_DrawingToSurface() { return SurfSt().to_surface; }

void Surface_Free(int32_t id) {
  SurfaceRecord* s = Find(id);
  if (!s) return;
  Graphics_Flush();
  // A bound surface is unbound before its texture goes. The record stays in the table with exists
  // at 0, so other ids do not shift and Surface_Create can reuse this one.
  if (IsTarget(id)) Surface_ResetTarget();
  Texture_Free(s->texture);
  s->texture = -1;
  s->exists = 0;
}

void Surface_FreeAll() {
  for (int32_t id = 0; id < static_cast<int32_t>(SurfSt().surfaces.size()); ++id) Surface_Free(id);
}

void Surface_ForgetAll() {
  // The record keeps its texture id, but Find now refuses the surface, and Surface_Create
  // overwrites the record when it reuses the id.
  for (SurfaceRecord& s : SurfSt().surfaces) s.exists = 0;
}

void Surface_Draw(int32_t id, float x, float y) {
  if (SurfaceRecord* s = Find(id)) Texture_Draw(s->texture, x, y);
}

// Takes the angle in degrees and passes radians, so 90 becomes about 1.5708. The origin is (0, 0),
// so the surface turns about its top-left corner.
void Surface_DrawExt(int32_t id, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                     float alpha) {
  if (SurfaceRecord* s = Find(id))
    Texture_DrawExt(s->texture, 0, 0, x, y, xscale, yscale, angle * kSurfaceDegToRad, colour, alpha);
}

void Surface_DrawStretched(int32_t id, float x, float y, float w, float h, uint32_t colour, float alpha) {
  SurfaceRecord* s = Find(id);
  // Besides skipping empty targets, this keeps the divisions below from a zero size. A 64 x 32
  // surface drawn at 128 x 16 gets the scales 2 and 0.5.
  if (!s || w <= 0 || h <= 0 || s->width <= 0 || s->height <= 0) return;
  Texture_DrawExt(s->texture, 0, 0, x, y, w / static_cast<float>(s->width), h / static_cast<float>(s->height), 0,
                  colour, alpha);
}

void Surface_DrawPart(int32_t id, float left, float top, float w, float h, float x, float y, float xscale,
                      float yscale, uint32_t colour, float alpha) {
  if (SurfaceRecord* s = Find(id)) Texture_DrawPart(s->texture, left, top, w, h, x, y, xscale, yscale, 0, colour, alpha);
}

void Surface_DrawGeneral(int32_t id, float left, float top, float w, float h, float x, float y, float xscale,
                         float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  if (SurfaceRecord* s = Find(id))
    Texture_DrawGeneral(s->texture, left, top, w, h, x, y, xscale, yscale, angle * kSurfaceDegToRad, c1, c2, c3, c4,
                        alpha);
}

void Surface_DrawTiled(int32_t id, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                       float area_left, float area_top, float area_width, float area_height, uint32_t colour,
                       float alpha) {
  if (SurfaceRecord* s = Find(id))
    Texture_DrawTiled(s->texture, 0, 0, x, y, xscale, yscale, htiled, vtiled, area_left, area_top, area_width,
                      area_height, colour, alpha);
}

bool Surface_GrabBitmap(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, std::vector<uint8_t>* pixels) {
  // Drawing still batched for this surface must reach it before its pixels are read.
  Graphics_Flush();
  SurfaceRecord* s = Find(id);
  D3DTexture* record = s ? Texture_Get(s->texture) : nullptr;
  if (!record) return false;
  *pixels = Graphics_GrabTexture(record, x, y, w, h);
  return !pixels->empty();
}

void Graphics_SetWindowSpaceTexture(D3DTexture* (*texture)()) { SurfSt().window_texture = texture; }

void Graphics_PushWindowSpace() {
  const DisplayState& display = Display_State();
  const int32_t w = display.screen_w, h = display.screen_h;
  // Taken before the calls below change the recorded states and matrices.
  SurfSt().window_save.states = D3DState_Recorded();
  Graphics_GetMatrix(1, &SurfSt().window_save.projection);
  Graphics_GetMatrix(0, &SurfSt().window_save.view);
  DeviceMatrix view;
  Matrix_Identity(&view);
  // Moves pixel (0, 0) from the centre to the corner, with a small nudge of 1/w and 1/h. For 640 x
  // 480 the shift is about -320.0016 and -239.9979; the negative height in the projection makes y
  // grow downwards.
  view.m[12] = static_cast<float>(-(w / 2) - (w ? 1.0 / w : 0.0));
  view.m[13] = static_cast<float>((h ? 1.0 / h : 0.0) - (h / 2));
  // Puts geometry at depth 0 about midway between the near and far planes, 1 and 32000.
  view.m[14] = 16000.0f;
  Graphics_SetMatrix(0, view);
  Graphics_SetProjectionRange(true, 1.0f, 32000.0f);
  DeviceMatrix projection;
  Matrix_Ortho(&projection, static_cast<float>(w), static_cast<float>(-h), 1.0f, 32000.0f);
  Graphics_SetMatrix(1, projection);
  // Kinds 8, 1, 21 and 13 are culling, depth test, lighting and fog, as the fields
  // Graphics_PopWindowSpace restores them from show.
  D3DState_SetKind(8, 0);
  D3DState_SetKind(1, 0);
  D3DState_SetKind(21, 0);
  D3DState_SetKind(13, 0);
  DeviceMatrix identity;
  Matrix_Identity(&identity);
  Graphics_SetMatrix(2, identity);
  D3DState_SetKind(12, 1);
  D3DTexture_Bind(0, SurfSt().window_texture ? SurfSt().window_texture() : nullptr);
}

void Graphics_PopWindowSpace() {
  D3DTexture_Bind(0, nullptr);
  D3DState_SetKind(12, 1);
  const D3DStateRecorded& saved = SurfSt().window_save.states;
  D3DState_SetKind(8, saved.cull);
  D3DState_SetKind(1, saved.ztest);
  D3DState_SetKind(21, saved.lighting);
  D3DState_SetKind(13, saved.fog);
  // Back as saved: the saved projection already holds its correction.
  Graphics_RestoreMatrix(1, SurfSt().window_save.projection);
  Graphics_RestoreMatrix(0, SurfSt().window_save.view);
  RenderState_ForceApply();
}

void Graphics_WindowToSurface(int32_t x, int32_t y, int32_t* out_x, int32_t* out_y) {
  const DisplayState& display = Display_State();
  int32_t bx = 0, by = 0;
  Display_GetLetterbox(&bx, &by);
  const int32_t inner_w = display.client_w - 2 * bx, inner_h = display.client_h - 2 * by;
  // A minimised window has no size to map through.
  if (inner_w <= 0 || inner_h <= 0) {
    *out_x = x;
    *out_y = y;
    return;
  }
  const float rx = static_cast<float>(display.screen_w) / static_cast<float>(inner_w);
  const float ry = static_cast<float>(display.screen_h) / static_cast<float>(inner_h);
  *out_x = static_cast<int32_t>(std::trunc(static_cast<double>(rx) * (x - bx)));
  *out_y = static_cast<int32_t>(std::trunc(static_cast<double>(y - by) * ry));
}

