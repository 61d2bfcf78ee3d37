// Drawing backgrounds: through the container's page item when there is one,
// else the own texture.
#include "Background/Background.h"
#include "Graphics/TextureTable.h"
#include "Run/GameData.h"

namespace {

// Callers give degrees while the texture calls get radians: 90 becomes about 1.5708.
constexpr float kBackgroundDegToRad = 3.1415927f / 180.0f;

// Looked up afresh at each draw, so a background keeps only the index and no pointer into the page
// table.
TexturePageItem* BackgroundItem(int32_t item) { return LoadGame_TexturePageItem(item); }

}  // namespace

// Index 0 is a real page item, hence the test against 0 and not for non-zero. A page item wins
// over an own texture when both are set.
bool CBackground::Draw(float x, float y) {
  return tpe_item >= 0 ? Texture_DrawTPE(BackgroundItem(tpe_item), x, y) : Texture_Draw(texture, x, y);
}

// The zeros ahead of x and y are fixed because a background has no origin.
bool CBackground::DrawExt(float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha) {
  const float rad = angle * kBackgroundDegToRad;
  return tpe_item >= 0
             ? Texture_DrawExtTPE(BackgroundItem(tpe_item), 0, 0, x, y, xscale, yscale, rad, colour, alpha)
             : Texture_DrawExt(texture, 0, 0, x, y, xscale, yscale, rad, colour, alpha);
}

// The size becomes a scale: 200 wide from a width of 50 gives 4. The guard keeps the division from
// a zero width or height, and an empty or negative target draws nothing. The drawer's refusal is
// not passed on here.
void CBackground::DrawStretched(float x, float y, float w, float h, uint32_t colour, float alpha) {
  if (w <= 0.0f || h <= 0.0f || width <= 0 || height <= 0) return;
  const float xs = w / static_cast<float>(width), ys = h / static_cast<float>(height);
  if (tpe_item >= 0)
    Texture_DrawExtTPE(BackgroundItem(tpe_item), 0, 0, x, y, xs, ys, 0, colour, alpha);
  else
    Texture_DrawExt(texture, 0, 0, x, y, xs, ys, 0, colour, alpha);
}

// The part is placed unrotated, with the angle fixed at 0; DrawGeneral is the form that turns it.
bool CBackground::DrawPart(float left, float top, float w, float h, float x, float y, float xscale, float yscale,
                           uint32_t colour, float alpha) {
  return tpe_item >= 0 ? Texture_DrawPartTPE(BackgroundItem(tpe_item), left, top, w, h, x, y, xscale, yscale,
                                               0.0f, colour, alpha)
                         : Texture_DrawPart(texture, left, top, w, h, x, y, xscale, yscale, 0.0f, colour, alpha);
}

// The four colours pass through in the order given, and one alpha serves them all.
bool CBackground::DrawGeneral(float left, float top, float w, float h, float x, float y, float xscale, float yscale,
                              float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  const float rad = angle * kBackgroundDegToRad;
  return tpe_item >= 0 ? Texture_DrawGeneralTPE(BackgroundItem(tpe_item), left, top, w, h, x, y, xscale,
                                                  yscale, rad, c1, c2, c3, c4, alpha)
                         : Texture_DrawGeneral(texture, left, top, w, h, x, y, xscale, yscale, rad, c1, c2, c3,
                                               c4, alpha);
}

// The tiling over the area is left to the texture calls; this only picks the source.
bool CBackground::DrawTiled(float x, float y, float xscale, float yscale, bool htiled, bool vtiled, float area_left,
                            float area_top, float area_width, float area_height, uint32_t colour, float alpha) {
  return tpe_item >= 0 ? Texture_DrawTiledTPE(BackgroundItem(tpe_item), 0, 0, x, y, xscale, yscale, htiled,
                                                vtiled, area_left, area_top, area_width, area_height, colour, alpha)
                         : Texture_DrawTiled(texture, 0, 0, x, y, xscale, yscale, htiled, vtiled, area_left,
                                             area_top, area_width, area_height, colour, alpha);
}
