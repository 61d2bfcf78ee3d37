// Drawing sprite frames: culling against the region being drawn, then one of
// the texture table's quad routines (through the frame's page item when it
// has one, else its own texture).
#include <algorithm>
#include <cmath>
#include <vector>

#include "Base/Console.h"
#include "Graphics/D3DTexture.h"
#include "Graphics/Display.h"
#include "Graphics/Draw.h"
#include "Graphics/RenderState.h"
#include "Graphics/Surface.h"
#include "Graphics/TextureTable.h"
#include "Run/LoadGame.h"
#include "Sprite/Sprite.h"
#include "Sprite/SpriteState.h"

namespace {

// Each draw method here maps a frame number to a page item through DrawEntry or to a texture index
// through FrameTexture, and passes it with the placement to the texture table, which reports
// success as a bool. A false result ends in one console line from DrawFailed, while a sprite
// without frames, or one culled away, returns silently. Draw, DrawExt and DrawGeneral cull by
// cull_radius, each with its own radius and its own condition for skipping the test; the others
// hand everything on. Angles arrive in degrees and are turned into radians by this factor.
// Sprite_PrefetchPages stands apart and gets a sprite's texture pages ready ahead of drawing.
constexpr float kSpriteDegToRad = 3.1415927f / 180.0f;

}  // namespace

void Sprite_PrefetchPages(int32_t index) {
  const CSprite* sprite = Sprite_Exists(index) ? Sprite_Data(index) : nullptr;
  // Only frames held as container page items have pages to fetch; a missing index ends here too.
  if (!sprite || !sprite->HasContainerEntries()) return;
  // Before the first frame is on the screen the pages only go first: fonts
  // made at the start would otherwise decode most pages before that frame,
  // drawn or not.
  const bool decode_now = Display_State().presented;
  // Holds each page once, in the order the frames first use it: items on pages 2, 2, 5 give the
  // list 2, 5.
  std::vector<int32_t> pages;
  for (int32_t item : sprite->tpe_items) {
    const TexturePageItem* entry = LoadGame_TexturePageItem(item);
    // An item that cannot be found is skipped, and so is a page already listed, which keeps the
    // prefetch below to one per page.
    if (!entry || std::find(pages.begin(), pages.end(), entry->page) != pages.end()) continue;
    pages.push_back(entry->page);
    D3DTexture* page = Texture_Get(entry->page);
    if (decode_now && page && !D3DTexture_IsMade(page)) D3DTexture_Prefetch(page);
  }
  // Runs whether or not decode_now was set, so before the first frame this ordering is the whole
  // effect of the call.
  Texture_MakeFirstAhead(pages);
}

namespace {

// The point is drawn when it lies within the region widened by r.
bool InRegion(float r, float x, float y) {
  const DrawRegion g = Graphics_DrawRegion();
  // Both edges count as inside: with left 0, right 320 and r 16, x may run from -16 to 336. A NaN
  // coordinate fails the comparisons and is culled.
  return r >= static_cast<float>(g.top) - y && r >= y - static_cast<float>(g.bottom) &&
         r >= static_cast<float>(g.left) - x && r >= x - static_cast<float>(g.right);
}

bool SurfaceTargetSet() { return Surface_CurrentTarget(0) >= 0 || Surface_DrawingToSurface(); }

}  // namespace

// The result may point into local_tpe, so it must not be kept across a call that rebuilds that
// vector, such as AddFromScreen. An index beyond the list gives null, which the callers pass on
// unchecked to the texture table.
TexturePageItem* CSprite::DrawEntry(int32_t frame) {
  const size_t f = static_cast<size_t>(WrapFrame(frame));
  if (local_entries) return f < local_tpe.size() ? &local_tpe[f] : nullptr;
  if (f < tpe_items.size()) return LoadGame_TexturePageItem(tpe_items[f]);
  return nullptr;
}

int32_t CSprite::FrameTexture(int32_t frame) const {
  // The cast turns a negative index into a huge one, so the single upper bound test covers both
  // ends; -1 then stands for no texture.
  const size_t f = static_cast<size_t>(WrapFrame(frame));
  return f < textures.size() ? textures[f] : -1;
}

void CSprite::DrawFailed() const { RunnerConsole().Output("Error attempting to draw sprite %s\n", name.c_str()); }

void CSprite::Draw(int32_t frame, float x, float y) {
  if (frame_count <= 0) return;
  // With a surface as target the region test is skipped and the frame goes straight to the texture
  // table.
  if (!SurfaceTargetSet() && !InRegion(static_cast<float>(cull_radius), x, y)) return;
  // This routine takes no origin, so the origin is subtracted first: x 100 with xorigin 16 puts
  // the left edge at 84.
  const float dx = x - static_cast<float>(xorigin), dy = y - static_cast<float>(yorigin);
  const bool ok = HasEntries() ? Texture_DrawTPE(DrawEntry(frame), dx, dy) : Texture_Draw(FrameTexture(frame), dx, dy);
  if (!ok) DrawFailed();
}

void CSprite::DrawExt(int32_t frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                      float alpha) {
  if (frame_count <= 0) return;
  // The test here is skipped in 3D mode, where x and y alone do not decide what is on the screen.
  // The condition is not the one in SurfaceTargetSet.
  if (!Graphics_Get3DMode() && !Surface_DrawingToSurface()) {
    const float r = static_cast<float>(cull_radius);
    // Rotation can swing the longer axis any way, so the larger scaled radius serves both
    // directions. Radius 20 with scales -3 and 0.5 gives 60 and 10, so 60 is used; fabs keeps a
    // mirrored sprite from getting a negative radius.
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
    // Unlike DrawExt, each axis keeps its own radius: radius 20 with scales -3 and 0.5 widens the
    // region by 60 sideways and by 10 up and down.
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
  // Besides dropping empty targets, this keeps the divisions below from dividing by a zero width
  // or height.
  if (frame_count <= 0 || w <= 0.0f || h <= 0.0f || width <= 0 || height <= 0) return;
  // A 32 x 32 sprite stretched to 128 x 48 gets scales 4 and 1.5. The origin is passed as 0, so x
  // and y place the corner of the image and not its origin.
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
  // There is no radius test before this call, because x and y place one tile and do not tell where
  // its repeats land.
  const bool ok = HasEntries() ? Texture_DrawTiledTPE(DrawEntry(frame), xo, yo, x, y, xscale, yscale, htiled, vtiled,
                                                      area_left, area_top, area_width, area_height, colour, alpha)
                               : Texture_DrawTiled(FrameTexture(frame), xo, yo, x, y, xscale, yscale, htiled, vtiled,
                                                   area_left, area_top, area_width, area_height, colour, alpha);
  if (!ok) DrawFailed();
}

void CSprite::DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                      uint32_t colour, float alpha) {
  // The quad routine takes a page item only, so a sprite with nothing but its own textures draws
  // nothing and reports no error.
  if (frame_count <= 0 || !HasEntries()) return;
  if (!Texture_DrawQuad(DrawEntry(frame), x1, y1, x2, y2, x3, y3, x4, y4, colour, alpha)) DrawFailed();
}
