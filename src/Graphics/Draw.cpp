/*
 * Turns shape, colour and user primitive calls into vertices written straight into the batch
 * memory that Graphics_AllocVerts hands out, and also reads pixels back, copies surfaces and
 * writes PNG files. The calls share the draw state behind DrawSt(): the current colour and alpha,
 * the circle table, the draw region and the user primitive being collected. Script colours come in
 * as 0xBBGGRR and are packed to 0xAARRGGBB before they reach a vertex. Draw_Init must have filled
 * the circle table before ellipses and round rectangles show, and a user primitive goes through
 * begin, vertices and end in that order. Screen and texture reads flush the batches first, so the
 * pixels include what was drawn before them.
 */
#include "Graphics/Draw.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Base/WholeFile.h"
#include "Base/Console.h"
#include "Core/ScriptError.h"
#include "Core/Value.h"
#include "Graphics/Batcher.h"
#include "Graphics/D3DTexture.h"
#include "Graphics/Display.h"
#include "Graphics/GraphicsState.h"
#include "Graphics/RenderState.h"
#include "Graphics/TextureTable.h"
#include "File/FileLocations.h"

namespace {

// The primitive pixel offset: the half-pixel correction always leaves it at 1.
constexpr float kOffset = 1.0f;
constexpr float kPi = 3.1415927f;

DrawState& DrawSt() { return Graphics_State().draw; }

// Joins a script colour with the current alpha; whatever the caller left in the top byte is
// dropped.
uint32_t Packed(uint32_t colour) { return Colour_BGRToARGB(colour, DrawSt().alpha); }

// The stride of 16 has to match the size of VertexColour, since the raw memory is cast to it. A
// null result means there is nothing to write to, so callers test it and leave the shape out.
VertexColour* Colour16(int32_t primitive, int32_t n) {
  return static_cast<VertexColour*>(Graphics_AllocVerts(primitive, nullptr, 16, n));
}
// The same for the 24-byte layout that also carries u and v. No texture is passed, so shapes made
// this way are coloured by their vertices alone.
VertexTextured* Colour24(int32_t primitive, int32_t n) {
  return static_cast<VertexTextured*>(Graphics_AllocVerts(primitive, nullptr, 24, n));
}

// The depth is read at the moment the vertex is built, so a later depth change does not move
// shapes already queued.
VertexTextured V24(float x, float y, uint32_t colour) { return {x, y, Graphics_GetDepth(), colour, 0.0f, 0.0f}; }
VertexColour V16(float x, float y, uint32_t colour) { return {x, y, Graphics_GetDepth(), colour}; }

// True for negative whole numbers as well; false for NaN, which is not equal to itself.
bool Whole(float v) { return std::floor(v) == v; }

// Builds the thick line as a quad: (t, u) is the line's normal scaled to half the width. From
// (0,0) to (10,0) with width 4, t is 0 and u is 2, so after the offset of 1 the corners are (1,3),
// (11,3), (11,-1) and (1,-1). c1 colours the two corners at the first end, c2 the two at the
// second.
void LineWidth(float x1, float y1, float x2, float y2, float w, uint32_t c1, uint32_t c2) {
  const double dx = static_cast<double>(x2) - x1, dy = static_cast<double>(y2) - y1;
  const double length = std::sqrt(dx * dx + dy * dy);
  // A line of no length has no direction, and the division below would make NaN corners.
  if (length == 0) return;
  const float t = static_cast<float>(dy * w / 2 / length), u = static_cast<float>(dx * w / 2 / length);
  const float ax = x1 + kOffset, ay = y1 + kOffset, bx = x2 + kOffset, by = y2 + kOffset;
  VertexColour* v = Colour16(kPrimTriangleFan, 4);
  if (!v) return;
  v[0] = V16(ax - t, ay + u, c1);
  v[1] = V16(bx - t, by + u, c2);
  v[2] = V16(bx + t, by - u, c2);
  v[3] = V16(ax + t, ay - u, c1);
}

void Triangle(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2, uint32_t c3,
              bool outline) {
  // A line strip does not close itself, so the outline takes a fourth vertex that repeats the
  // first.
  VertexTextured* v = Colour24(outline ? kPrimLineStrip : kPrimTriangleList, outline ? 4 : 3);
  if (!v) return;
  v[0] = V24(x1, y1, c1);
  v[1] = V24(x2, y2, c2);
  v[2] = V24(x3, y3, c3);
  if (outline) v[3] = V24(x1, y1, c1);
}

// The colours run top left, top right, bottom right, bottom left. The swaps below move the sides
// but not the colours, so c[0] stays at the top left even when the corners come in reversed.
void RectangleColours(float x1, float y1, float x2, float y2, const uint32_t (&c)[4], bool outline) {
  float left = x1, right = x2 + kOffset, top = y1, bottom = y2 + kOffset;
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  // An edge exactly on a whole coordinate is pushed slightly past it, 11 becoming 11.01, so that
  // it does not lie on the boundary itself.
  if (Whole(right)) right += 0.01f;
  if (Whole(bottom)) bottom += 0.01f;
  // Five vertices serve both modes: the last one closes the strip, and in the fan it only adds a
  // triangle with no area.
  VertexTextured* v = Colour24(outline ? kPrimLineStrip : kPrimTriangleFan, 5);
  if (!v) return;
  v[0] = V24(left, top, c[0]);
  v[1] = V24(right, top, c[1]);
  v[2] = V24(right, bottom, c[2]);
  v[3] = V24(left, bottom, c[3]);
  v[4] = V24(left, top, c[0]);
}

// T(scaled + 0.5), limited to 0..255.
uint8_t ScaledToByte(double scaled) {
  const double b = std::trunc(scaled + 0.5);
  // The limits are applied before the cast, because converting an out-of-range double to a byte is
  // undefined.
  return static_cast<uint8_t>(b >= 255 ? 255 : b < 0 ? 0 : b);
}
uint8_t ToByte(double v) { return ScaledToByte(v * 255); }

// Reads a w by h block and returns it inside an out_w by out_h block of four-byte pixels. The
// caller must keep w <= out_w and h <= out_h, or the copies would run past the rows. An empty
// vector means the device could not read.
std::vector<uint8_t> ReadSurface(DeviceHandle surface, int32_t x, int32_t y, int32_t w, int32_t h, int32_t out_w,
                                 int32_t out_h) {
  std::vector<uint8_t> rows;
  if (HostDevice().ReadPixels(surface, x, y, w, h, &rows) != kDeviceOk) return {};
  // Rows beyond what could be read stay zero.
  std::vector<uint8_t> out(static_cast<size_t>(out_w) * out_h * 4, 0);
  // The rows are moved from the tight pitch of the read to the pitch of the result: with w 2 and
  // out_w 4, row 1 goes from byte 8 to byte 16.
  for (int32_t row = 0; row < h; ++row)
    std::memcpy(&out[static_cast<size_t>(row) * out_w * 4], &rows[static_cast<size_t>(row) * w * 4],
                static_cast<size_t>(w) * 4);
  return out;
}

// The text is an argument, not the format, so a percent sign in a path is printed as it stands.
void PngLog(const char* text) { RunnerConsole().Output("%s", text); }

}  // namespace

// ---- Colours ----

int32_t Colour_AlphaToByte(float alpha) {
  if (alpha > 1.0f) return 255;
  if (!(alpha >= 0.0f)) return 0;  // below 0, or NaN
  // Cut, not rounded: 0.5 gives 127. The tests above keep the cast within 0..255.
  return static_cast<int32_t>(alpha * 255.0f);
}

// Swaps red and blue, keeps green in place and puts the alpha on top: 0x112233 with alpha 255
// becomes 0xFF332211.
uint32_t Colour_BGRToARGB(uint32_t colour, int32_t alpha_byte) {
  return (static_cast<uint32_t>(alpha_byte & 0xFF) << 24) | ((colour & 0xFF) << 16) | (colour & 0xFF00) |
         ((colour >> 16) & 0xFF);
}

uint32_t Colour_ReplaceAlpha(uint32_t argb, int32_t alpha_byte) {
  return (argb & 0xFFFFFFu) | (static_cast<uint32_t>(alpha_byte & 0xFF) << 24);
}

// The stored colour already contains the alpha byte, so both setters have to keep it in step: this
// one packs the new colour with the current alpha, Graphics_SetAlpha replaces just the top byte.
// They can be called in either order.
void Graphics_SetColour(uint32_t colour) { DrawSt().colour = Colour_BGRToARGB(colour, DrawSt().alpha); }
void Graphics_SetAlpha(float alpha) {
  DrawSt().alpha = Colour_AlphaToByte(alpha);
  DrawSt().colour = Colour_ReplaceAlpha(DrawSt().colour, DrawSt().alpha);
}
// Swaps red and blue back to script order but leaves the alpha in the top byte; callers that want
// the bare colour mask it with 0xFFFFFF.
uint32_t Graphics_GetColour() {
  return (DrawSt().colour & 0xFF00FF00u) | ((DrawSt().colour & 0xFF) << 16) | ((DrawSt().colour >> 16) & 0xFF);
}
// The alpha is kept as a byte, so the value set does not come back exactly: 0.5 is stored as 127
// and read as about 0.498.
float Graphics_GetAlpha() { return static_cast<float>(DrawSt().alpha) / 255.0f; }
uint32_t Graphics_GetDrawColourARGB() { return DrawSt().colour; }

// Channels wrap to their low byte instead of being limited: 256 becomes 0 and -1 becomes 255.
uint32_t Colour_MakeRGB(int32_t r, int32_t g, int32_t b) {
  return (static_cast<uint32_t>(b & 255) << 16) | (static_cast<uint32_t>(g & 255) << 8) | static_cast<uint32_t>(r & 255);
}

// Blends channel by channel, t = 0 giving a and t = 1 giving b; channels 0 and 255 at 0.25 make
// 63.75, rounded to 64. The loop stops at bit 24, so the result has a zero top byte.
uint32_t Colour_Merge(uint32_t a, uint32_t b, float t) {
  const float rest = 1.0f - t;
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const double v = ((a >> shift) & 0xFF) * static_cast<double>(rest) + ((b >> shift) & 0xFF) * static_cast<double>(t);
    // An amount outside 0..1 may go negative or far out: x86's conversion, low byte kept.
    out |= (static_cast<uint32_t>(Real_ToInt32(std::nearbyint(v))) & 0xFF) << shift;
  }
  return out;
}

// The same blend with a double amount and a plain cast, so t has to lie within 0..1;
// Draw_Healthbar keeps to that by limiting its amount first.
uint32_t Colour_Lerp(uint32_t a, uint32_t b, double t) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const double v = ((b >> shift) & 0xFF) * t + ((a >> shift) & 0xFF) * (1.0 - t);
    out |= (static_cast<uint32_t>(std::nearbyint(v)) & 0xFF) << shift;
  }
  return out;
}

// An RGB triple is stored blue first, while an HSV triple is stored hue first. The type does not
// record which it holds, so a triple must go to the conversion that matches its maker.
void ColourRGB_Make(ColourTriple* triple, int32_t r, int32_t g, int32_t b) {
  triple->c[0] = static_cast<uint8_t>(b);
  triple->c[1] = static_cast<uint8_t>(g);
  triple->c[2] = static_cast<uint8_t>(r);
}

uint32_t ColourRGB_ToColour(const ColourTriple& t) { return Colour_MakeRGB(t.c[2], t.c[1], t.c[0]); }

// All three parts are bytes, the hue too: 0..255 covers the full 360 degrees.
void ColourHSV_Make(ColourTriple* triple, int32_t h, int32_t s, int32_t v) {
  triple->c[0] = static_cast<uint8_t>(h);
  triple->c[1] = static_cast<uint8_t>(s);
  triple->c[2] = static_cast<uint8_t>(v);
}

// Every step is held in single precision, as the scripts that compare these
// bytes expect; each operation is formed in double from the stored floats.
ColourTriple Colour_GetHSV(uint32_t colour) {
  const float r = static_cast<float>((colour & 0xFF) / 255.0);
  const float g = static_cast<float>(((colour >> 8) & 0xFF) / 255.0);
  const float b = static_cast<float>(((colour >> 16) & 0xFF) / 255.0);
  const float max = std::max({r, g, b}), min = std::min({r, g, b});
  const float d = static_cast<float>(static_cast<double>(max) - min);
  float s = 0.0f, hue = 0.0f;
  // Black would divide by a zero max, and a grey has d = 0, which would divide by zero in the hue.
  // Both keep hue 0, and black keeps saturation 0 as well.
  if (max != 0.0f) {
    s = static_cast<float>(static_cast<double>(d) / max);
    if (s != 0.0f) {
      // The largest channel picks the base angle of 0, 120 or 240, and the other two move it by up
      // to 60 degrees either way. Pure green gives 120 degrees, stored as 120 * 255 / 360 = 85.
      if (r == max) hue = static_cast<float>((static_cast<double>(g) - b) * 60 / d);
      else if (g == max) hue = static_cast<float>((static_cast<double>(b) - r) * 60 / d + 120);
      else hue = static_cast<float>((static_cast<double>(r) - g) * 60 / d + 240);
      // Happens when red is largest and blue exceeds green: red and blue both full give -60, which
      // becomes 300.
      if (hue < 0.0f) hue = static_cast<float>(static_cast<double>(hue) + 360);
    }
  }
  ColourTriple out;
  out.c[0] = ScaledToByte(static_cast<double>(hue) * 255 / 360);
  out.c[1] = ToByte(s);
  out.c[2] = ToByte(max);
  return out;
}

uint32_t ColourHSV_ToColour(const ColourTriple& hsv) {
  float h = static_cast<float>(hsv.c[0] * 360.0 / 255.0);
  // Hue byte 255 gives exactly 360. Without the wrap i would be 6 and land in the last sector,
  // with blue as strong as red; with it, 255 and 0 are the same red.
  if (h == 360.0f) h = 0.0f;
  const float s = static_cast<float>(hsv.c[1] / 255.0), v = static_cast<float>(hsv.c[2] / 255.0);
  float r = v, g = v, b = v;
  if (s != 0.0f) {
    const float hs = static_cast<float>(static_cast<double>(h) / 60);
    const int32_t i = static_cast<int32_t>(hs);  // 0 to 5: h is below 360
    const float f = static_cast<float>(static_cast<double>(hs) - i);
    // Within a sector p is the lowest channel, q the falling one and t the rising one. Hue byte 85
    // at full saturation and value gives h = 120, i = 2, f = 0, so p and t are 0 and the result is
    // pure green again.
    const float p = static_cast<float>((1 - static_cast<double>(s)) * v);
    const float q = static_cast<float>((1 - static_cast<double>(f) * s) * v);
    const float t = static_cast<float>((1 - (1 - static_cast<double>(f)) * s) * v);
    switch (i) {
      case 0: r = v, g = t, b = p; break;
      case 1: r = q, g = v, b = p; break;
      case 2: r = p, g = v, b = t; break;
      case 3: r = p, g = q, b = v; break;
      case 4: r = t, g = p, b = v; break;
      default: r = v, g = p, b = q; break;
    }
  }
  return Colour_MakeRGB(ToByte(r), ToByte(g), ToByte(b));
}

// ---- Shapes ----

void Draw_Clear(uint32_t colour) { Graphics_Clear(colour, 1.0f, 0, 7); }
void Draw_ClearAlpha(uint32_t colour, float alpha) {
  Graphics_Clear((colour & 0xFFFFFFu) | (static_cast<uint32_t>(Colour_AlphaToByte(alpha)) << 24), 1.0f, 0, 7);
}

// The alpha is masked off here because Draw_PointColour packs the current one in again.
void Draw_Point(float x, float y) { Draw_PointColour(x, y, Graphics_GetColour() & 0xFFFFFF); }
void Draw_PointColour(float x, float y, uint32_t colour) {
  VertexColour* v = Colour16(kPrimPointList, 1);
  if (v) v[0] = V16(x + kOffset, y + kOffset, Packed(colour));
}

void Draw_Line(float x1, float y1, float x2, float y2) {
  const uint32_t c = Graphics_GetColour() & 0xFFFFFF;
  Draw_LineColour(x1, y1, x2, y2, c, c);
}
// Each end has its own colour, and the device blends between them along the line.
void Draw_LineColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2) {
  VertexColour* v = Colour16(kPrimLineList, 2);
  if (!v) return;
  v[0] = V16(x1 + kOffset, y1 + kOffset, Packed(c1));
  v[1] = V16(x2 + kOffset, y2 + kOffset, Packed(c2));
}

// The stored colour is already packed, so it goes straight to the vertices; running it through
// Packed would swap red and blue a second time.
void Draw_LineWidth(float x1, float y1, float x2, float y2, float w) {
  LineWidth(x1, y1, x2, y2, w, DrawSt().colour, DrawSt().colour);
}
void Draw_LineWidthColour(float x1, float y1, float x2, float y2, float w, uint32_t c1, uint32_t c2) {
  LineWidth(x1, y1, x2, y2, w, Packed(c1), Packed(c2));
}

void Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline) {
  Triangle(x1, y1, x2, y2, x3, y3, DrawSt().colour, DrawSt().colour, DrawSt().colour, outline);
}
void Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2,
                         uint32_t c3, bool outline) {
  Triangle(x1, y1, x2, y2, x3, y3, Packed(c1), Packed(c2), Packed(c3), outline);
}

void Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline) {
  // Sorted before the offset is added, so the extra pixel falls on the far side whichever corner
  // came first: 5 and 2 fill from 2 to 6, the columns 2 to 5 inclusive.
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const uint32_t c = DrawSt().colour;
  if (outline) {
    const VertexTextured corners[4] = {V24(x1 + kOffset, y1 + kOffset, c), V24(x2 + kOffset, y1 + kOffset, c),
                                       V24(x2 + kOffset, y2 + kOffset, c), V24(x1 + kOffset, y2 + kOffset, c)};
    VertexTextured* v = Colour24(kPrimLineStrip, 5);
    if (!v) return;
    std::copy(corners, corners + 4, v);
    v[4] = corners[0];
    // The corners are drawn once more as points, so they are lit whatever the line rule does with
    // the end pixel of a segment.
    VertexTextured* p = Colour24(kPrimPointList, 4);
    if (!p) return;
    std::copy(corners, corners + 4, p);
    return;
  }
  // Two triangles that share the diagonal from top left to bottom right, hence the two copied
  // vertices.
  VertexTextured* v = Colour24(kPrimTriangleList, 6);
  if (!v) return;
  v[0] = V24(x1, y1, c);
  v[1] = V24(x2 + kOffset, y1, c);
  v[2] = V24(x2 + kOffset, y2 + kOffset, c);
  v[3] = v[2];
  v[4] = V24(x1, y2 + kOffset, c);
  v[5] = v[0];
}

void Draw_RectangleColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                          bool outline) {
  RectangleColours(x1, y1, x2, y2, {Packed(c1), Packed(c2), Packed(c3), Packed(c4)}, outline);
}

// Until a precision is set, a segment count of 0 makes the ellipse and round rectangle code draw
// nothing.
void Draw_Init() { Draw_SetCirclePrecision(24); }

void Draw_SetCirclePrecision(int32_t n) {
  // Limited first, then rounded down to a multiple of four: 30 becomes 28, 3 becomes 4, 100
  // becomes 64. Draw_RoundRectCore depends on the multiple of four, as it gives a quarter of the
  // table to each corner.
  n = std::clamp(n, 4, 64);
  n -= n % 4;
  DrawSt().segments = n;
  // Fills n + 1 entries, the last one full circle on from the first, so a reader may use i + 1
  // without wrapping. At 64 segments that takes 65 places in each table.
  for (int32_t i = 0; i <= n; ++i) {
    const float angle = 2 * kPi * static_cast<float>(i) / static_cast<float>(n);
    DrawSt().cos[i] = std::cos(angle);
    DrawSt().sin[i] = std::sin(angle);
  }
}
int32_t Draw_CirclePrecision() { return DrawSt().segments; }

void Draw_Circle(float x, float y, float r, bool outline) {
  Draw_EllipseCore(x - r, y - r, x + r, y + r, DrawSt().colour, DrawSt().colour, outline);
}
void Draw_CircleColour(float x, float y, float r, uint32_t c1, uint32_t c2, bool outline) {
  Draw_EllipseCore(x - r, y - r, x + r, y + r, Packed(c1), Packed(c2), outline);
}
void Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline) {
  Draw_EllipseCore(x1, y1, x2, y2, DrawSt().colour, DrawSt().colour, outline);
}
void Draw_EllipseColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, bool outline) {
  Draw_EllipseCore(x1, y1, x2, y2, Packed(c1), Packed(c2), outline);
}

// Works from the bounding box, whose corners may come in either order since the radii use absolute
// differences. The filled form runs from the centre colour to the edge colour; an outline uses
// just the edge colour.
void Draw_EllipseCore(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline) {
  const int32_t n = DrawSt().segments;
  if (n == 0) return;
  const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
  const float rx = std::fabs(x1 - x2) / 2, ry = std::fabs(y1 - y2) / 2;
  auto point = [&](int32_t i) { return V24(cx + DrawSt().cos[i] * rx, cy + DrawSt().sin[i] * ry, edge); };
  if (outline) {
    VertexTextured* v = Colour24(kPrimLineStrip, n + 1);
    if (!v) return;
    for (int32_t i = 0; i <= n; ++i) v[i] = point(i);
    return;
  }
  // One separate triangle per segment, each with its own copy of the centre: 24 segments take 72
  // vertices.
  VertexTextured* v = Colour24(kPrimTriangleList, 3 * n);
  if (!v) return;
  for (int32_t i = 0; i < n; ++i) {
    v[3 * i] = V24(cx, cy, centre);
    v[3 * i + 1] = point(i);
    v[3 * i + 2] = point(i + 1);
  }
}

void Draw_RoundRect(float x1, float y1, float x2, float y2, float rx, float ry, bool outline) {
  Draw_RoundRectColour(x1, y1, x2, y2, rx, ry, Graphics_GetColour() & 0xFFFFFF, Graphics_GetColour() & 0xFFFFFF,
                       outline);
}

// c1 is the colour at the centre and c2 the one along the edge.
void Draw_RoundRectColour(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t c1, uint32_t c2,
                          bool outline) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if (Whole(x2)) x2 += 0.01f;
  if (Whole(y2)) y2 += 0.01f;
  Draw_RoundRectCore(x1, y1, x2, y2, rx, ry, Packed(c1), Packed(c2), outline);
}

// rx and ry are the full width and height of the corner ellipse, not its radii. With a width of
// 100 and rx 20, dx is 40, so the arc centres sit 10 in from the sides and the arcs have radius
// 10.
void Draw_RoundRectCore(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t centre, uint32_t edge,
                        bool outline) {
  const int32_t n = DrawSt().segments;
  if (n == 0) return;
  const float w = std::fabs(x2 - x1), h = std::fabs(y2 - y1);
  // Capped at the size of the box, where dx reaches 0 and the shape becomes a plain ellipse.
  rx = std::min(rx, w);
  ry = std::min(ry, h);
  const float dx = w / 2 - rx / 2, dy = h / 2 - ry / 2;
  const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
  // One centre, four arcs of n / 4 + 1 points and one closing point make n + 6: with 24 segments,
  // 1 + 28 + 1 = 30.
  VertexTextured* v = Colour24(outline ? kPrimLineStrip : kPrimTriangleFan, n + 6);
  if (!v) return;
  v[0] = V24(cx, cy, centre);
  int32_t k = 1;
  // The arc centres follow the quarters of the table: the first quarter has positive cosine and
  // sine, so it belongs to the corner at +x, +y. Neighbouring arcs both use the entry on their
  // border, and the step between those two points draws the straight side.
  const float ax[4] = {cx + dx, cx - dx, cx - dx, cx + dx}, ay[4] = {cy + dy, cy + dy, cy - dy, cy - dy};
  for (int32_t q = 0; q < 4; ++q)
    for (int32_t i = q * n / 4; i <= (q + 1) * n / 4; ++i)
      v[k++] = V24(ax[q] + DrawSt().cos[i] * rx / 2, ay[q] + DrawSt().sin[i] * ry / 2, edge);
  v[k] = v[1];
  // An outline must not start from the centre, so that slot becomes a copy of the first arc point
  // and the strip opens with a line of no length.
  if (outline) v[0] = v[1];
}

void Draw_Arrow(float x1, float y1, float x2, float y2, float size) {
  const double dx = static_cast<double>(x2) - x1, dy = static_cast<double>(y2) - y1;
  const double length = std::sqrt(dx * dx + dy * dy);
  if (length == 0) return;
  // The head is never longer than the line, so its base cannot fall behind the tail.
  size = static_cast<float>(std::min<double>(size, length));
  VertexColour* l = Colour16(kPrimLineList, 2);
  if (!l) return;
  l[0] = V16(x1 + kOffset, y1 + kOffset, DrawSt().colour);
  l[1] = V16(x2 + kOffset, y2 + kOffset, DrawSt().colour);
  // (a, b) is the line's direction scaled to the head's length, and the base reaches a third of
  // that to each side. From (0,0) to (30,0) with size 9, the base corners are (21,3) and (21,-3)
  // and the tip is (30,0).
  const float a = static_cast<float>(size * dx / length), b = static_cast<float>(size * dy / length);
  VertexTextured* t = Colour24(kPrimTriangleList, 3);
  if (!t) return;
  t[0] = V24(x2 - a - b / 3, y2 - b + a / 3, DrawSt().colour);
  t[1] = V24(x2, y2, DrawSt().colour);
  t[2] = V24(x2 - a + b / 3, y2 - b - a / 3, DrawSt().colour);
}

// The bevel is two triangles split from bottom left to top right, the upper left one light when up
// and grey when pressed. The face in the current colour is queued last, to cover all but a rim.
void Draw_Button(float x1, float y1, float x2, float y2, bool up) {
  const uint32_t white = Packed(0xFFFFFF), grey = Packed(0x808080);
  const uint32_t first = up ? white : grey, second = up ? grey : white;
  VertexTextured* a = Colour24(kPrimTriangleList, 3);
  if (!a) return;
  a[0] = V24(x1, y1, first);
  a[1] = V24(x2, y1, first);
  a[2] = V24(x1, y2, first);
  VertexTextured* b = Colour24(kPrimTriangleList, 3);
  if (!b) return;
  b[0] = V24(x1, y2, second);
  b[1] = V24(x2, y1, second);
  b[2] = V24(x2, y2, second);
  float left = x1 + 2, right = x2 - 2, top = y1 + 2, bottom = y2 - 2;
  // A button narrower than 4 turns its inset sides round: from 0 to 3 they are 2 and 1.
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  VertexTextured* v = Colour24(kPrimTriangleList, 6);
  if (!v) return;
  v[0] = V24(left, top, DrawSt().colour);
  v[1] = V24(right + kOffset, top, DrawSt().colour);
  v[2] = V24(right + kOffset, bottom + kOffset, DrawSt().colour);
  v[3] = v[2];
  v[4] = V24(left, bottom + kOffset, DrawSt().colour);
  v[5] = v[0];
}

void Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t min_colour,
                    uint32_t mid_colour, uint32_t max_colour, int32_t direction, bool show_back, bool show_border) {
  // The border round the full bar depends on the background being shown; the filled part gets its
  // own border further down.
  if (show_back) {
    Draw_RectangleColour(x1, y1, x2, y2, back, back, back, back, false);
    if (show_border) Draw_RectangleColour(x1, y1, x2, y2, 0, 0, 0, 0, true);
  }
  amount = std::clamp(amount, 0.0f, 100.0f);
  if (!(amount > 0)) return;  // also a NaN amount, whose colour would be undefined
  const float f = amount / 100;
  // The direction tells which side stays fixed: right for 1, top for 2, bottom for 3, otherwise
  // left. A bar from 0 to 200 at amount 25 fills 0 to 50 by default and 150 to 200 for direction
  // 1.
  switch (direction) {
    case 1: x1 = x2 - (x2 - x1) * f; break;
    case 2: y2 = y1 + (y2 - y1) * f; break;
    case 3: y1 = y2 - (y2 - y1) * f; break;
    default: x2 = x1 + (x2 - x1) * f; break;
  }
  // Two blends meet at 50: amount 25 is halfway from min to mid, amount 75 halfway from mid to
  // max.
  const uint32_t colour = amount <= 50 ? Colour_Lerp(min_colour, mid_colour, amount / 50.0)
                                       : Colour_Lerp(mid_colour, max_colour, (amount - 50) / 50.0);
  Draw_RectangleColour(x1, y1, x2, y2, colour, colour, colour, colour, false);
  if (show_border) Draw_RectangleColour(x1, y1, x2, y2, 0, 0, 0, 0, true);
}

// ---- User primitives ----

bool Draw_PrimitiveBegin(int32_t kind, int64_t texture) {
  // The previous primitive is dropped first and the new one starts untextured, so a refused
  // texture leaves no old one behind.
  DrawSt().user.count = 0;
  DrawSt().user.kind = kind;
  DrawSt().user.item = nullptr;
  DrawSt().user.texture = -1;
  if (texture == -1) return true;
  if (texture >= 0 && texture < 16385 && Texture_Exists(static_cast<int32_t>(texture))) {
    DrawSt().user.texture = static_cast<int32_t>(texture);
    return true;
  }
  // Numbers from 16385 up are looked up as page items, smaller ones as textures. The item and its
  // page size are kept for Append, which needs them to place the coordinates on the page.
  const TexturePageEntry* item = texture >= 16385 ? Texture_PageItem(texture) : nullptr;
  const D3DTexture* record = item ? Texture_Get(item->page) : nullptr;
  if (!item || !record) {
    Error_Show("Illegal texture supplied.", true);
    return false;
  }
  DrawSt().user.item = item;
  DrawSt().user.texture = item->page;
  DrawSt().user.page_w = static_cast<float>(record->Width());
  DrawSt().user.page_h = static_cast<float>(record->Height());
  return true;
}

namespace {
void Append(float x, float y, uint32_t colour, float u, float v) {
  // The vertex array has a fixed size; vertices past the limit are dropped without an error.
  if (DrawSt().user.count >= kPrimitiveVertexLimit) return;
  // Coordinates given as 0..1 across the item become coordinates on its page: with crop_w 64, x
  // 128 and a page 512 wide, u = 0.5 gives (32 + 128) / 512 = 0.3125. For a plain texture they
  // pass unchanged.
  if (DrawSt().user.item) {
    u = (DrawSt().user.item->crop_w * u + DrawSt().user.item->x) / DrawSt().user.page_w;
    v = (DrawSt().user.item->crop_h * v + DrawSt().user.item->y) / DrawSt().user.page_h;
  }
  DrawSt().user.vertices[DrawSt().user.count++] = {x, y, Graphics_GetDepth(), colour, u, v};
}
// The vertex's own alpha takes the place of the current drawing alpha.
uint32_t VertexColourOf(uint32_t colour, float alpha) { return Colour_BGRToARGB(colour, Colour_AlphaToByte(alpha)); }
}  // namespace

void Draw_Vertex(float x, float y) { Append(x, y, DrawSt().colour, 0, 0); }
void Draw_VertexColour(float x, float y, uint32_t colour, float alpha) {
  Append(x, y, VertexColourOf(colour, alpha), 0, 0);
}
void Draw_VertexTexture(float x, float y, float u, float v) { Append(x, y, DrawSt().colour, u, v); }
void Draw_VertexTextureColour(float x, float y, float u, float v, uint32_t colour, float alpha) {
  Append(x, y, VertexColourOf(colour, alpha), u, v);
}

// Sends the collected vertices in one copy, since they are already stored in the 24-byte layout.
// The count is left as it is and starts again at the next Draw_PrimitiveBegin.
void Draw_PrimitiveEnd() {
  const DrawState::UserPrimitive& user = DrawSt().user;
  if (user.kind < 1 || user.kind > 6) return;  // the pr_* kinds
  void* out = Graphics_AllocVerts(user.kind, Texture_Get(user.texture), 24, user.count);
  if (out && user.count > 0) std::memcpy(out, user.vertices, sizeof(VertexTextured) * user.count);
}

int32_t Draw_PrimitiveCount() { return DrawSt().user.count; }

// ---- Read-back and copies ----

std::vector<uint8_t> Graphics_GrabScreen(int32_t limit_w, int32_t limit_h, int32_t x, int32_t y, int32_t w,
                                         int32_t h) {
  // Batched shapes have to reach the surface before it is read.
  Graphics_Flush();
  x = std::max(x, 0);
  y = std::max(y, 0);
  w = std::min(w, limit_w - x);
  h = std::min(h, limit_h - y);
  const D3DTexture* screen = Display_State().screen;
  if (w <= 0 || h <= 0 || !screen) return {};
  // Clipped a second time, now to the texture itself, since the caller's limits may be larger. The
  // result has the clipped size and is not padded, unlike that of Graphics_GrabTexture.
  w = std::min(w, screen->Width() - x);
  h = std::min(h, screen->Height() - y);
  if (w <= 0 || h <= 0) return {};
  return ReadSurface(screen->surface, x, y, w, h, w, h);
}

std::vector<uint8_t> Graphics_GrabTexture(D3DTexture* record, int32_t x, int32_t y, int32_t w, int32_t h) {
  Graphics_Flush();
  x = std::max(x, 0);
  y = std::max(y, 0);
  if (!record || w <= 0 || h <= 0) return {};
  // The block is padded to the requested size; beyond the largest texture side
  // it could never be a texture again, only a script-sized allocation.
  if (w > D3DTexture_MaxSize() || h > D3DTexture_MaxSize()) return {};
  // Just the part inside the texture is read, while the result keeps the requested size: for a
  // texture 100 wide, x 90 and w 20 read 10 columns and leave the other 10 zero.
  const int32_t cw = std::min(w, record->Width() - x), ch = std::min(h, record->Height() - y);
  if (cw <= 0 || ch <= 0) return {};
  // Comes before the surface handle is taken from the record on the next line.
  D3DTexture_Make(record);
  return ReadSurface(record->surface, x, y, cw, ch, w, h);
}

std::vector<uint8_t> Graphics_ReadTexture(D3DTexture* record, int32_t x, int32_t y, int32_t w, int32_t h) {
  return Graphics_GrabTexture(record, x, y, w, h);
}

int32_t Graphics_CopySurface(D3DTexture* destination, int32_t x, int32_t y, D3DTexture* source, int32_t sx,
                             int32_t sy, int32_t w, int32_t h) {
  Graphics_Flush();
  // A missing texture is reported as an error, whereas an empty or fully clipped area below counts
  // as success with nothing copied.
  if (!destination || !source) return kDeviceInvalidCall;
  sx = std::max(sx, 0);
  sy = std::max(sy, 0);
  if (w <= 0 || h <= 0) return kDeviceOk;
  // One size is used for both sides, so the pixels are copied without scaling: 32 columns placed
  // at x 50 of a destination 64 wide are cut to 14.
  w = std::min({w, destination->Width() - x, source->Width() - sx});
  h = std::min({h, destination->Height() - y, source->Height() - sy});
  if (w <= 0 || h <= 0) return kDeviceOk;
  D3DTexture_Make(source);
  const int32_t hr = HostDevice().StretchRectPart(source->surface, {sx, sy, w, h}, destination->surface, {x, y, w, h});
  // The copy reaches the destination's texture at its next use.
  if (destination->render_target) destination->flags |= kTextureDirty;
  return hr;
}

void Graphics_SetDeviceViewport(int32_t x, int32_t y, int32_t w, int32_t h) {
  // Fields not set here keep the defaults of DeviceViewport.
  DeviceViewport viewport;
  viewport.x = x;
  viewport.y = y;
  viewport.width = w;
  viewport.height = h;
  HostDevice().SetViewport(viewport);
}

// Exchanges the first and third byte of each pixel in place, so a second call restores the order;
// a tail shorter than four bytes is left alone. Graphics_WritePNG wants red first.
void Graphics_SwapRedBlue(std::vector<uint8_t>* pixels) {
  for (size_t i = 0; i + 3 < pixels->size(); i += 4) std::swap((*pixels)[i], (*pixels)[i + 2]);
}

// ---- PNG ----

namespace {

// The image is made in memory and written whole (File_WriteWholeAtomic), so a
// failure at any step leaves the old file, never a partial one.
struct PngFile {
  std::vector<uint8_t> bytes;
  png_structp png = nullptr;
  png_infop info = nullptr;
  // Runs on every return from Graphics_WritePNG, so the early exits need no cleanup of their own;
  // info is still null when its creation failed.
  ~PngFile() {
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
  }
};

// libpng hands over the encoded data piece by piece. The PngFile is found through the pointer set
// in the first stage, so it has to stay at the same address until the end.
void PngAppend(png_structp png, png_bytep data, png_size_t length) {
  auto* f = static_cast<PngFile*>(png_get_io_ptr(png));
  f->bytes.insert(f->bytes.end(), data, data + length);
}

// Nothing to flush in memory, but the function is needed: given a null one, libpng uses its
// default, which treats the pointer as a FILE.
void PngFlush(png_structp) {}

// Each stage has its own return point; false after an error inside it.
bool Stage(PngFile& f, const char* message, void (*step)(PngFile&, void*), void* data) {
  // On an error libpng jumps back here with a nonzero value. The jump is valid just while this
  // call is active, which is why the step runs inside it and each stage sets the point anew.
  if (setjmp(png_jmpbuf(f.png))) {
    PngLog(message);
    return false;
  }
  step(f, data);
  return true;
}

// The steps are plain function pointers and cannot capture, so they get their input through this.
// The row vector belongs to Graphics_WritePNG, outside the reach of the jump, which would skip the
// destructor of a vector made inside a step.
struct PngImage {
  const uint8_t* pixels;
  int32_t width, height;
  std::vector<png_bytep>* rows;
};

}  // namespace

// Resolves the name through File_SavePath and makes the directory before writing; an empty path or
// one of 2048 characters or more is refused.
bool write_png_file(const char* name, const uint8_t* pixels, int32_t width, int32_t height) {
  if (!name) return false;
  const std::string path = File_SavePath(name);
  if (path.empty() || path.size() >= 2048) return false;
  File_CreateDirectoryFor(path);
  return Graphics_WritePNG(path, pixels, width, height);
}

// The pixels must be width * height * 4 bytes, red first, with no gaps between rows. False covers
// bad arguments, an encoding error and a failed file write; the last two also leave a line on the
// console.
bool Graphics_WritePNG(const std::string& path, const uint8_t* pixels, int32_t width, int32_t height) {
  if (!pixels || width <= 0 || height <= 0) return false;
  PngFile f;
  f.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!f.png) {
    PngLog("[write_png_file] png_create_write_struct failed\n");
    return false;
  }
  f.info = png_create_info_struct(f.png);
  if (!f.info) {
    PngLog("[write_png_file] png_create_info_struct failed\n");
    return false;
  }
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  PngImage image{pixels, width, height, &rows};
  if (!Stage(f, "[write_png_file] Error during init_io\n", [](PngFile& p, void*) { png_set_write_fn(p.png, &p, PngAppend, PngFlush); },
             nullptr))
    return false;
  if (!Stage(f, "[write_png_file] Error during writing header\n",
             [](PngFile& p, void* d) {
               auto* im = static_cast<PngImage*>(d);
               png_set_IHDR(p.png, p.info, static_cast<png_uint_32>(im->width), static_cast<png_uint_32>(im->height),
                            8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                            PNG_FILTER_TYPE_DEFAULT);
               png_write_info(p.png, p.info);
             },
             &image))
    return false;
  if (!Stage(f, "[write_png_file] Error during writing bytes",
             [](PngFile& p, void* d) {
               auto* im = static_cast<PngImage*>(d);
               // Points each row into the caller's pixels without copying them. The index is
               // widened to size_t first, so the offset of a large image does not overflow 32
               // bits; the cast is there because libpng's row type is not const.
               for (int32_t i = 0; i < im->height; ++i)
                 (*im->rows)[static_cast<size_t>(i)] =
                     const_cast<png_bytep>(im->pixels + static_cast<size_t>(i) * im->width * 4);
               png_write_image(p.png, im->rows->data());
             },
             &image))
    return false;
  if (!Stage(f, "[write_png_file] Error during end of write", [](PngFile& p, void*) { png_write_end(p.png, nullptr); },
             nullptr))
    return false;
  std::string why;
  // Reached once the whole image is encoded, so a failed stage above does not touch the file on
  // disk.
  if (File_WriteWholeAtomic(path, f.bytes.data(), f.bytes.size(), &why)) return true;
  PngLog(("[write_png_file] " + path + ": " + why + "\n").c_str());
  return false;
}

// The region is just stored for Graphics_DrawRegion to return; nothing is clipped here.
void Graphics_SetDrawRegion(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  DrawSt().region = {left, top, right, bottom};
}
DrawRegion Graphics_DrawRegion() { return DrawSt().region; }

