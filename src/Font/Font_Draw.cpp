// Drawing a line of UTF-16 units in one font: glyph quads of page and cached
// TrueType fonts straight into the batch, gradient glyphs through the general
// quad, and sprite fonts through their sprite's frames.
#include <cmath>
#include <cstring>

#include "Font/Font.h"
#include "Font/GlyphCache.h"
#include "Graphics/Batcher.h"
#include "Graphics/Draw.h"
#include "Graphics/TextureTable.h"
#include "Host/GraphicsDevice.h"
#include "Sprite/Sprite.h"

namespace {

// The public draw methods turn a pen position and a line of text into glyph rectangles, choosing
// sprite frames when the font has a sprite and texture quads otherwise. The plain quad path first
// lets the glyph cache fill, then reserves vertices for the whole line and writes them in one
// pass. The gradient and sprite paths draw glyph by glyph and may look up and cache as they go.
// All paths move the pen by each glyph's shift, along a baseline that a positive angle turns
// counterclockwise on a y-down screen.
constexpr double kFontDegToRad = 3.14159265358979323846 / 180.0;

// Packs the vertex colour: alpha is cut to a whole number, held to 0..255 and put in the top byte,
// and red and blue change places. Colour 0x0000FF (red) with alpha 0.5 gives trunc(127.5) = 127,
// so the result is 0x7FFF0000.
uint32_t GlyphVertexColour(uint32_t c, float a) {
  int32_t alpha = static_cast<int32_t>(std::trunc(a * 255.0f));
  if (!(alpha < 256)) alpha = 255;
  if (alpha < 0) alpha = 0;
  return static_cast<uint32_t>(alpha) << 24 | ((c >> 16) & 0xFF) | (c & 0xFF) << 16 | (c & 0xFF00FF00u);
}

// Corner ids in the lowest bits of red (bit 16) and blue (bit 0).
uint32_t GlyphCornerId(uint32_t colour, int corner) {
  // The two low bits number the corners, at the cost of changing red and blue by at most one step.
  // Both bits are cleared first, so the colour's own low bits cannot spoil the id.
  static constexpr uint32_t kBits[4] = {0, 0x00000001u, 0x00010000u, 0x00010001u};  // TL, TR, BR, BL
  return (colour & ~0x00010001u) | kBits[corner];
}

// The corner points may be turned freely, while the texture rectangle stays upright, so two u and
// two v values are enough.
struct GlyphQuad {
  float px[4], py[4];  // TL, TR, BR, BL
  float u0, v0, u1, v1;
};

// Writes the two triangles TL-TR-BR and BR-BL-TL, six vertices at the current depth. The left
// corners (0 and 3) take u0 and the top corners (0 and 1) take v0.
void WriteGlyph(VertexTextured* v, const GlyphQuad& q, uint32_t colour) {
  static constexpr int kOrder[6] = {0, 1, 2, 2, 3, 0};
  const bool ids = Texture_CornerIds();
  const float z = Graphics_GetDepth();
  for (int i = 0; i < 6; ++i) {
    const int c = kOrder[i];
    const float u = (c == 0 || c == 3) ? q.u0 : q.u1;
    const float vv = (c == 0 || c == 1) ? q.v0 : q.v1;
    v[i] = VertexTextured{q.px[c], q.py[c], z, ids ? GlyphCornerId(colour, c) : colour, u, vv};
  }
}

// Fills a reserved quad with six identical points, which cover no pixels. The slot must still be
// written because its vertices stay in the batch.
void WriteDegenerate(VertexTextured* v) {
  for (int i = 0; i < 6; ++i) v[i] = VertexTextured{0, 0, 0, 0, 0, 0};
}

// Gradient fraction of the pen's place along the whole text.
float GradientFraction(int32_t u, int32_t w) { return w == 0 ? 0.0f : static_cast<float>(u) / static_cast<float>(w); }

}  // namespace

// Counts units, not characters; a null text has length 0.
int32_t UTF16_Length(const char16_t* text) {
  if (!text) return 0;
  int32_t n = 0;
  while (text[n]) ++n;
  return n;
}

// Needs the table sorted by increasing code. It never touches the cache, so it may be called while
// vertices are reserved, unlike FindGlyph.
Glyph* CFontTD::GlyphRecord(uint32_t c) {
  // Signed 64-bit bounds let an empty table start with hi = -1, so the loop does not run and the
  // result is null.
  int64_t lo = 0, hi = static_cast<int64_t>(glyphs.size()) - 1;
  while (lo <= hi) {
    const int64_t mid = lo + (hi - lo) / 2;
    Glyph& g = glyphs[static_cast<size_t>(mid)];
    if (g.ch == c) return &g;
    if (c < g.ch) hi = mid - 1;
    else lo = mid + 1;
  }
  return nullptr;
}

// A page item names its texture through its page field; without one the font's own texture is
// used. The id is written even on failure, the texel sizes only on success.
bool CFontTD::QuadTexture(int32_t* id, float* texel_w, float* texel_h) {
  const TexturePageItem* page = Page();
  *id = page ? page->page : texture;
  const TextureSlot* slot = Texture_Slot(*id);
  if (!slot || !slot->texture) return false;
  *texel_w = slot->texel_w;
  *texel_h = slot->texel_h;
  return true;
}

// Returns false only when there is no texture to sample. An empty text, or a refused vertex
// reservation, counts as done and returns true.
bool CFontTD::DrawQuads(float x, float y, const char16_t* text, float sx, float sy, float angle, bool transformed,
                        uint32_t colour, float alpha) {
  int32_t id;
  float tw, th;
  if (!QuadTexture(&id, &tw, &th)) return false;
  const int32_t n = UTF16_Length(text);
  if (n == 0) return true;
  // Cached faces render their glyphs before the vertices are reserved: a cell
  // reused here flushes the batch, which must not hold half-written quads.
  if (cache)
    for (int32_t i = 0; i < n; ++i) FindGlyph(text[i]);
  // Room is reserved for one quad per unit before it is known which units have glyphs: 5 units
  // take 30 vertices.
  auto* v = static_cast<VertexTextured*>(Graphics_AllocVerts(kPrimTriangleList, Texture_Get(id), 24, 6 * n));
  if (!v) return true;
  const TexturePageItem* page = Page();
  const float h = half_texel;
  const uint32_t vc = GlyphVertexColour(colour, alpha);
  // Angles below 0.001 degrees take the upright path, with c = 1 and s = 0 so that the pen also
  // moves exactly level.
  const bool rotated = transformed && std::fabs(angle) >= 0.001f;
  const float c = rotated ? static_cast<float>(std::cos(angle * kFontDegToRad)) : 1.0f;
  const float s = rotated ? static_cast<float>(std::sin(angle * kFontDegToRad)) : 0.0f;
  // Counts quads reserved but not written in the transformed case. Written quads stay packed at
  // the front, so the unused vertices are at the end of the reservation.
  int32_t missing = 0;
  for (int32_t i = 0; i < n; ++i) {
    // The caching was done above, so this must be the lookup that cannot render a glyph or flush
    // the batch.
    const Glyph* g = GlyphRecord(text[i]);
    // A glyph pushed out of the cache by a later one of the same text draws as nothing.
    const bool drawable = g && !(cache && g->x < 0);
    if (!g || !drawable) {
      if (transformed) {
        ++missing;
      } else {
        WriteDegenerate(v);
        v += 6;
      }
      // A glyph that is known but not in the cache still takes its space. A code with no glyph at
      // all takes none, and the next glyph closes up.
      if (g) {
        x += c * sx * static_cast<float>(g->shift);
        y -= s * sx * static_cast<float>(g->shift);
      }
      continue;
    }
    GlyphQuad q;
    // On a page item the sampled area grows by half_texel on each side, as the quad below does, so
    // at scale 1 texels and pixels stay in step. Item x 100, glyph x 10, width 8 and h 0.5 sample
    // 109.5 to 118.5, nine texels for a nine-pixel quad.
    if (page) {
      q.u0 = (page->x + g->x - h) * tw;
      q.u1 = (page->x + g->x + g->w + h) * tw;
      q.v0 = (page->y + g->y - h) * th;
      q.v1 = (page->y + g->y + g->h + h) * th;
    } else {
      q.u0 = static_cast<float>(g->x) * tw;
      q.u1 = static_cast<float>(g->x + g->w) * tw;
      q.v0 = static_cast<float>(g->y) * th;
      q.v1 = static_cast<float>(g->y + g->h) * th;
    }
    if (!rotated) {
      // The scale applies to offset and width but not to the border h. Pen 100, offset 2, width 8,
      // scale 2 and h 0.5 give left = 104 and a quad from 103.5 to 120.5.
      const float left = x + static_cast<float>(g->offset) * sx;
      const float x0 = left - h, x1 = left + static_cast<float>(g->w) * sx + h;
      const float y0 = y - h, y1 = y + static_cast<float>(g->h) * sy + h;
      q.px[0] = x0, q.py[0] = y0;
      q.px[1] = x1, q.py[1] = y0;
      q.px[2] = x1, q.py[2] = y1;
      q.px[3] = x0, q.py[3] = y1;
      x += static_cast<float>(g->shift) * sx;
    } else {
      // (ax, ay) is the glyph's width and (bx, by) its height as turned vectors; the corners are
      // sums of them. At 90 degrees and scale 1, an 8 by 10 glyph has a = (0, -8) and b = (10, 0):
      // text runs up the screen and the glyph's lower side faces right.
      const float ox = x + c * sx * static_cast<float>(g->offset), oy = y - s * sx * static_cast<float>(g->offset);
      const float ax = c * sx * static_cast<float>(g->w), ay = -s * sx * static_cast<float>(g->w);
      const float bx = s * sy * static_cast<float>(g->h), by = c * sy * static_cast<float>(g->h);
      q.px[0] = ox - h, q.py[0] = oy - h;
      q.px[1] = ox + ax - h, q.py[1] = oy + ay - h;
      q.px[2] = ox + ax + bx + h, q.py[2] = oy + ay + by + h;
      q.px[3] = ox + bx + h, q.py[3] = oy + by + h;
      x += c * sx * static_cast<float>(g->shift);
      y -= s * sx * static_cast<float>(g->shift);
    }
    WriteGlyph(v, q, vc);
    v += 6;
  }
  // Gives back the tail: with 5 units of which 2 were not drawn, 18 vertices are written and 12
  // returned.
  if (missing > 0) Graphics_ReturnVerts(6 * missing);
  return true;
}

// The colours belong to the corners of the whole line, clockwise from top left, and each glyph
// gets the part of the blend it covers.
bool CFontTD::DrawGradient(float x, float y, const char16_t* text, float sx, float sy, float angle, bool transformed,
                           uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  int32_t id;
  float tw, th;
  if (!QuadTexture(&id, &tw, &th)) return false;
  TexturePageItem* page = Page();
  // The width and the running u are both unscaled, so the gradient does not depend on the scale.
  // With shifts 10 and 30 the width is 40: the first glyph covers 0 to 0.25, the second 0.25 to 1.
  const int32_t w = TextWidth(text);
  const float rad = transformed ? static_cast<float>(angle * kFontDegToRad) : 0.0f;
  const float c = static_cast<float>(std::cos(rad)), s = static_cast<float>(std::sin(rad));
  int32_t u = 0;
  for (const char16_t* p = text; p && *p; ++p) {
    const Glyph* g = FindGlyph(*p);
    if (!g) continue;
    const uint32_t tl = Colour_Merge(c1, c2, GradientFraction(u, w)), tr = Colour_Merge(c1, c2, GradientFraction(u + g->shift, w));
    const uint32_t br = Colour_Merge(c4, c3, GradientFraction(u + g->shift, w)), bl = Colour_Merge(c4, c3, GradientFraction(u, w));
    const float gx = x + c * sx * static_cast<float>(g->offset), gy = y - s * sx * static_cast<float>(g->offset);
    // A glyph without a place in the cache is not drawn, but the pen and the gradient still move
    // past it.
    if (!(cache && g->x < 0)) {
      if (page)
        Texture_DrawGeneralTPE(page, static_cast<float>(g->x), static_cast<float>(g->y), static_cast<float>(g->w),
                               static_cast<float>(g->h), gx, gy, sx, sy, rad, tl, tr, br, bl, alpha);
      else
        Texture_DrawGeneral(id, static_cast<float>(g->x), static_cast<float>(g->y), static_cast<float>(g->w),
                            static_cast<float>(g->h), gx, gy, transformed ? sx : 1.0f, transformed ? sy : 1.0f, rad,
                            tl, tr, br, bl, alpha);
    }
    u += g->shift;
    x += c * sx * static_cast<float>(g->shift);
    y -= s * sx * static_cast<float>(g->shift);
  }
  return true;
}

// The gradient pointer selects the mode: null draws with the one colour, otherwise it must point
// to four corner colours and the colour argument is not used.
void CFontTD::DrawSpriteGlyphs(float x, float y, const char16_t* text, float sx, float sy, float angle,
                               bool transformed, const uint32_t* gradient, uint32_t colour, float alpha) {
  // The sprite is looked up by number at every draw, so the font holds no pointer that could
  // outlive it.
  CSprite* spr = Sprite_Data(sprite);
  if (!spr) return;
  const float rad = transformed ? static_cast<float>(angle * kFontDegToRad) : 0.0f;
  const float c = static_cast<float>(std::cos(rad)), s = static_cast<float>(std::sin(rad));
  // The sprite calls take degrees, while the pen arithmetic here needs radians, so both are kept.
  const float deg = transformed ? angle : 0.0f;
  const int32_t w = gradient ? TextWidth(text) : 0;
  int32_t u = 0;
  for (const char16_t* p = text; p && *p; ++p) {
    const Glyph* g = FindGlyph(*p);
    if (!g) continue;
    // A space only moves the pen; no frame is drawn for it even if the sprite has one. For other
    // codes g->w is the frame number, not a width.
    if (g->ch != 32) {
      const float gx = x + c * sx * static_cast<float>(g->offset), gy = y - s * sx * static_cast<float>(g->offset);
      if (!gradient) {
        spr->DrawExt(g->w, gx, gy, sx, sy, deg, colour, alpha);
      } else {
        const uint32_t* k = gradient;
        spr->DrawGeneral(g->w, 0, 0, static_cast<float>(spr->width), static_cast<float>(spr->height), gx, gy, sx, sy,
                         deg, Colour_Merge(k[0], k[1], GradientFraction(u, w)), Colour_Merge(k[0], k[1], GradientFraction(u + g->shift, w)),
                         Colour_Merge(k[3], k[2], GradientFraction(u + g->shift, w)), Colour_Merge(k[3], k[2], GradientFraction(u, w)),
                         alpha);
      }
    }
    u += g->shift;
    x += c * sx * static_cast<float>(g->shift);
    y -= s * sx * static_cast<float>(g->shift);
  }
}

// Uses the font's own scale. The result of DrawQuads is dropped, so a font without a texture draws
// nothing.
void CFontTD::Draw(float x, float y, const char16_t* text, uint32_t colour, float alpha) {
  if (sprite >= 0) DrawSpriteGlyphs(x, y, text, xscale, yscale, 0, false, nullptr, colour, alpha);
  else DrawQuads(x, y, text, xscale, yscale, 0, false, colour, alpha);
}

// The caller's scale replaces the font's xscale and yscale; the two are not multiplied.
void CFontTD::DrawTransformed(float x, float y, const char16_t* text, float sx, float sy, float angle,
                              uint32_t colour, float alpha) {
  if (sprite >= 0) DrawSpriteGlyphs(x, y, text, sx, sy, angle, true, nullptr, colour, alpha);
  else DrawQuads(x, y, text, sx, sy, angle, true, colour, alpha);
}

void CFontTD::DrawColour(float x, float y, const char16_t* text, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                         float alpha) {
  // Clockwise from top left, the order in which DrawSpriteGlyphs reads the array.
  const uint32_t k[4] = {c1, c2, c3, c4};
  if (sprite >= 0) DrawSpriteGlyphs(x, y, text, xscale, yscale, 0, false, k, 0, alpha);
  else DrawGradient(x, y, text, xscale, yscale, 0, false, c1, c2, c3, c4, alpha);
}

void CFontTD::DrawTransformedColour(float x, float y, const char16_t* text, float sx, float sy, float angle,
                                    uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  const uint32_t k[4] = {c1, c2, c3, c4};
  if (sprite >= 0) DrawSpriteGlyphs(x, y, text, sx, sy, angle, true, k, 0, alpha);
  else DrawGradient(x, y, text, sx, sy, angle, true, c1, c2, c3, c4, alpha);
}
