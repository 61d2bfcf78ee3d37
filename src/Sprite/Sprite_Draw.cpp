// Drawing sprite frames: culling against the region being drawn, then one of
// the texture table's quad routines (through the frame's page item when it
// has one, else its own texture).
#include <cmath>
#include <unordered_map>

#include "Code/Console.h"
#include "Graphics/Draw.h"
#include "Graphics/RenderState.h"
#include "Graphics/Surface.h"
#include "Graphics/TextureTable.h"
#include "Run/LoadGame.h"
#include "Sprite/Sprite.h"
#include "Sprite/SpriteState.h"

namespace {

constexpr float kSpriteDegToRad = 3.1415927f / 180.0f;

SpriteState& ItemMapSt() { return Sprite_State(); }

}  // namespace

TexturePageItem* Sprite_ContainerItem(uint32_t offset) {
  GameData& data = LoadGame_Data();
  SpriteState& st = ItemMapSt();
  if (st.item_map_block != data.block.data() || st.item_map_count != data.tpag_offsets.size()) {
    st.item_by_offset.clear();
    for (size_t i = 0; i < data.tpag_offsets.size(); ++i)
      if (data.tpag_offsets[i] != 0) st.item_by_offset.emplace(data.tpag_offsets[i], static_cast<int32_t>(i));
    st.item_map_block = data.block.data();
    st.item_map_count = data.tpag_offsets.size();
  }
  const auto found = st.item_by_offset.find(offset);
  if (found == st.item_by_offset.end() || static_cast<size_t>(found->second) >= data.tpag.size()) return nullptr;
  return &data.tpag[static_cast<size_t>(found->second)];
}

namespace {

// The point is drawn when it lies within the region widened by r.
bool InRegion(float r, float x, float y) {
  const DrawRegion g = Graphics_DrawRegion();
  return r >= static_cast<float>(g.top) - y && r >= y - static_cast<float>(g.bottom) &&
         r >= static_cast<float>(g.left) - x && r >= x - static_cast<float>(g.right);
}

bool SurfaceTargetSet() { return Surface_CurrentTarget(0) >= 0 || Surface_DrawingToSurface(); }

}  // namespace

void Sprite_ForgetItemMap() {
  ItemMapSt().item_by_offset.clear();
  ItemMapSt().item_map_block = nullptr;
  ItemMapSt().item_map_count = 0;
}

TexturePageItem* CSprite::DrawEntry(int32_t frame) {
  const size_t f = static_cast<size_t>(WrapFrame(frame));
  if (local_entries) return f < local_tpe.size() ? &local_tpe[f] : nullptr;
  if (f < tpe_offsets.size() && tpe_offsets[f] != 0) return Sprite_ContainerItem(tpe_offsets[f]);
  return nullptr;
}

int32_t CSprite::FrameTexture(int32_t frame) const {
  const size_t f = static_cast<size_t>(WrapFrame(frame));
  return f < textures.size() ? textures[f] : -1;
}

void CSprite::DrawFailed() const { RunnerConsole().Output("Error attempting to draw sprite %s\n", name.c_str()); }

void CSprite::Draw(int32_t frame, float x, float y) {
  if (frame_count <= 0) return;
  if (!SurfaceTargetSet() && !InRegion(static_cast<float>(cull_radius), x, y)) return;
  const float dx = x - static_cast<float>(xorigin), dy = y - static_cast<float>(yorigin);
  const bool ok = HasEntries() ? Texture_DrawTPE(DrawEntry(frame), dx, dy) : Texture_Draw(FrameTexture(frame), dx, dy);
  if (!ok) DrawFailed();
}

void CSprite::DrawExt(int32_t frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                      float alpha) {
  if (frame_count <= 0) return;
  if (!Graphics_Get3DMode() && !Surface_DrawingToSurface()) {
    const float r = static_cast<float>(cull_radius);
    if (!InRegion(std::fmax(std::fabs(r * xscale), std::fabs(r * yscale)), x, y)) return;
  }
  const float xo = static_cast<float>(xorigin), yo = static_cast<float>(yorigin), rad = angle * kSpriteDegToRad;
  const bool ok = HasEntries()
                      ? Texture_DrawExtTPE(DrawEntry(frame), xo, yo, x, y, xscale, yscale, rad, colour, alpha)
                      : Texture_DrawExt(FrameTexture(frame), xo, yo, x, y, xscale, yscale, rad, colour, alpha);
  if (!ok) DrawFailed();
}

void CSprite::DrawGeneral(int32_t frame, float left, float top, float w, float h, float x, float y, float xscale,
                          float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                          float alpha) {
  if (frame_count <= 0) return;
  if (!SurfaceTargetSet()) {
    const float r = static_cast<float>(cull_radius);
    const DrawRegion g = Graphics_DrawRegion();
    const float rx = std::fabs(r * xscale), ry = std::fabs(r * yscale);
    if (!(rx >= static_cast<float>(g.left) - x && rx >= x - static_cast<float>(g.right) &&
          ry >= static_cast<float>(g.top) - y && ry >= y - static_cast<float>(g.bottom)))
      return;
  }
  const float rad = angle * kSpriteDegToRad;
  const bool ok = HasEntries() ? Texture_DrawGeneralTPE(DrawEntry(frame), left, top, w, h, x, y, xscale, yscale, rad,
                                                        c1, c2, c3, c4, alpha)
                               : Texture_DrawGeneral(FrameTexture(frame), left, top, w, h, x, y, xscale, yscale, rad,
                                                     c1, c2, c3, c4, alpha);
  if (!ok) DrawFailed();
}

void CSprite::DrawPart(int32_t frame, float left, float top, float w, float h, float x, float y, float xscale,
                       float yscale, uint32_t colour, float alpha) {
  if (frame_count <= 0) return;
  const bool ok = HasEntries() ? Texture_DrawPartTPE(DrawEntry(frame), left, top, w, h, x, y, xscale, yscale, 0.0f,
                                                     colour, alpha)
                               : Texture_DrawPart(FrameTexture(frame), left, top, w, h, x, y, xscale, yscale, 0.0f,
                                                  colour, alpha);
  if (!ok) DrawFailed();
}

void CSprite::DrawStretched(int32_t frame, float x, float y, float w, float h, uint32_t colour, float alpha) {
  if (frame_count <= 0 || w <= 0.0f || h <= 0.0f || width <= 0 || height <= 0) return;
  const float xs = w / static_cast<float>(width), ys = h / static_cast<float>(height);
  const bool ok = HasEntries() ? Texture_DrawExtTPE(DrawEntry(frame), 0, 0, x, y, xs, ys, 0, colour, alpha)
                               : Texture_DrawExt(FrameTexture(frame), 0, 0, x, y, xs, ys, 0, colour, alpha);
  if (!ok) DrawFailed();
}

void CSprite::DrawTiled(int32_t frame, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                        float area_left, float area_top, float area_width, float area_height, uint32_t colour,
                        float alpha) {
  if (frame_count <= 0) return;
  const float xo = static_cast<float>(xorigin), yo = static_cast<float>(yorigin);
  const bool ok = HasEntries() ? Texture_DrawTiledTPE(DrawEntry(frame), xo, yo, x, y, xscale, yscale, htiled, vtiled,
                                                      area_left, area_top, area_width, area_height, colour, alpha)
                               : Texture_DrawTiled(FrameTexture(frame), xo, yo, x, y, xscale, yscale, htiled, vtiled,
                                                   area_left, area_top, area_width, area_height, colour, alpha);
  if (!ok) DrawFailed();
}

void CSprite::DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                      uint32_t colour, float alpha) {
  if (frame_count <= 0 || !HasEntries()) return;
  if (!Texture_DrawQuad(DrawEntry(frame), x1, y1, x2, y2, x3, y3, x4, y4, colour, alpha)) DrawFailed();
}
