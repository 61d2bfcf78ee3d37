// The text drawer: current font and alignments, the built-in font, splitting a
// text into lines ("#" breaks, word wrap), measuring and drawing.
#include <algorithm>
#include <cmath>

#include "Core/DrawnText.h"
#include "Core/Value.h"
#include "Font/Font.h"
#include "Font/FontState.h"
#include "Graphics/Batcher.h"
#include "Graphics/D3DTexture.h"
#include "Graphics/Draw.h"
#include "Graphics/TextureTable.h"
#include "Services/Debugger.h"

namespace {

// Text is first split into lines held in one shared list, then measured or drawn line by line with
// the font in use. Measuring and drawing go through the same split, so they agree on where lines
// end. The list and the working copy live in the module state and are overwritten by the next
// split, so line pointers must not be kept across another measuring or drawing call. When the
// chosen font is missing, the built-in one steps in, and its texture is made as soon as that
// succeeds.
FontState& TextSt() { return Font_State(); }

// Stands for "no wrapping" inside Text_SplitLines, where negative widths are turned into it.
constexpr int32_t kNoWrap = 10000000;
constexpr double kLayoutDegToRad = 3.14159265358979323846 / 180.0;

// The built-in image becomes the built-in font's texture once a device exists.
void EnsureDefaultTexture() {
  // Called again and again: it does nothing while the texture exists, and makes a new one if the
  // old one has gone.
  if (!TextSt().default_font || Texture_Exists(TextSt().default_texture)) return;
  D3DTexture* record = Graphics_CreateBuiltinTexture(kBuiltinFontImage);
  // No image yet is not an error; the font stays without a texture and the next call tries again.
  if (!record) return;
  TextSt().default_texture = Texture_CreateFromD3DTexture(record, 256, 128);
  // The font finds its glyphs through its page item, so the item must be given the new texture's
  // id.
  TextSt().default_font->own_page_item.page = static_cast<int16_t>(TextSt().default_texture);
}

int32_t ClampToInt32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The lines of the text in the font of the operation.
CFontTD* SplitInFont(const char* text, int32_t width, TStringList* list) {
  // The same choice Text_SplitLines makes for itself, so widths are measured in the font the lines
  // were wrapped for.
  CFontTD* font = Text_Font();
  Text_SplitLines(text, width, list);
  return font;
}

// Only a negative separation means the font's own line height; 0 is kept and puts the lines on top
// of each other.
int32_t LineSeparation(const CFontTD* font, int32_t separation) {
  return separation < 0 ? font->LineHeight() : separation;
}

// Walks back from i over the spaces before it (not past start).
size_t BackOverSpaces(const std::u16string& b, size_t start, size_t i) {
  while (i > start && b[i - 1] == 32) --i;
  return i;
}

}  // namespace

// An unknown number is stored as -1, not as given, so a font added later under that number does
// not become current by itself.
void Text_SetFont(int32_t n) {
  if (Font_Exists(n)) {
    TextSt().current_font = n;
    return;
  }
  TextSt().current_font = -1;
  Text_CreateDefaultFont();
}

int32_t Text_GetFont() { return TextSt().current_font; }
// Values other than 0, 1 (centre) and 2 (right) fall back to 0 (left).
void Text_SetHAlign(int32_t a) { TextSt().halign = (a >= 0 && a <= 2) ? a : 0; }
void Text_SetVAlign(int32_t a) { TextSt().valign = (a >= 0 && a <= 2) ? a : 0; }
int32_t Text_GetHAlign() { return TextSt().halign; }
int32_t Text_GetVAlign() { return TextSt().valign; }

CFontTD* Text_CreateDefaultFont() {
  FontState& st = TextSt();
  if (!st.default_font) {
    st.default_font = std::make_unique<CFontTD>(Font_BuiltinRectangles(), kBuiltinFontFirst, kBuiltinFontLast, -1);
    // A new font has no texture yet; the id must say so before EnsureDefaultTexture checks it.
    st.default_texture = -1;
  }
  EnsureDefaultTexture();
  return st.default_font.get();
}

void Text_FreeDefaultFont() {
  TextSt().default_font.reset();
  if (TextSt().default_texture >= 0) Texture_Free(TextSt().default_texture);
  TextSt().default_texture = -1;
}

// The shared line list and split copy need no clearing here, since each split empties or
// overwrites them.
void Text_ResetState() {
  Text_FreeDefaultFont();
  TextSt().current_font = -1;
  TextSt().halign = TextSt().valign = 0;
}

// The lookup is repeated for each operation, so when the current font no longer exists, the
// built-in font is used without changing the stored number.
CFontTD* Text_Font() {
  if (CFontTD* f = Font_Data(TextSt().current_font)) return f;
  return Text_CreateDefaultFont();
}

// Lines are not copied out: a 0 is written over the character that ends each line, and the list
// records where it starts. A null or empty text gives no lines.
void Text_SplitLines(const char* text, int32_t width, TStringList* list) {
  list->buffer.clear();
  list->lines.clear();
  if (!text) return;
  if (width < 0) width = kNoWrap;
  // The "#" replacement works in place, so it must run on a copy and not on the caller's text.
  std::string& copy = TextSt().split_copy;
  copy.assign(text);
  String_HashToNewline(copy.data());
  const char* cursor = copy.c_str();
  const int32_t units = UTF8_Length(cursor);
  std::u16string& b = list->buffer;
  b.reserve(static_cast<size_t>(std::max(units, 0)) + 1);
  // Each character becomes exactly one unit holding its low 16 bits: U+1F600 is stored as 0xF600.
  for (int32_t i = 0; i < units; ++i) b.push_back(static_cast<char16_t>(UTF8_Decode(&cursor) & 0xFFFF));
  const size_t n = b.size();
  // The closing 0 ends the last line and makes b[n] a valid place for the writes below, where a
  // line may end at n.
  b.push_back(0);
  CFontTD* font = Text_Font();
  size_t start = 0;
  while (start < n) {
    // Each 13 or 10 ends a line here, so the pair 13 10 leaves an empty line between. A break at
    // the very end adds no line after it.
    if (width == kNoWrap) {
      size_t i = start;
      while (i < n && b[i] != 13 && b[i] != 10) ++i;
      b[i] = 0;
      list->lines.push_back(start);
      start = i + 1;
      continue;
    }
    size_t i = start;
    while (i < n && b[i] == 32) ++i;
    // Leading spaces stay part of the line but are not counted against the width.
    const size_t first_word = i;
    int64_t sum = 0;
    while (i < n && sum < width && b[i] != 13) sum += font->GlyphAdvance(b[i++]);
    // Steps back over the unit that went too far. With advances of 10 and width 25 the sum reaches
    // 30 after three units, so two fit; with width 20 it stops at exactly 20 and keeps both.
    if (sum > width) --i;
    size_t end;
    if (i < n && b[i] == 13) {
      end = i;
    } else if (i == start) {
      break;  // the first character alone is wider than the width
    } else if (i >= n || b[i] == 32) {
      end = BackOverSpaces(b, start, i);
    } else {
      // The limit fell inside a word, so the line ends at the space before it. "hello world" with
      // advances of 10 and width 80 stops at the "r", walks back to index 5 and gives "hello",
      // then "world".
      size_t j = i;
      while (j > start && b[j] != 32) --j;
      if (j > start) {
        end = BackOverSpaces(b, start, j);
      } else {
        // A word wider than the width stays whole.
        end = i;
        while (end < n && b[end] != 32) ++end;
      }
    }
    // An empty line made by a break character (13) is kept; one made only of spaces is not.
    if (end == start && b[start] != 13) {
      // Nothing but spaces before the break: each further start within those
      // spaces ends the same way until one space is left, so go there at once.
      start = std::max(start + 1, first_word > 0 ? first_word - 1 : 0);
      continue;
    }
    // The character at end is used up as the terminator. Further spaces after it open the next
    // line.
    b[end] = 0;
    list->lines.push_back(start);
    start = end + 1;
  }
}

// The separation has no effect on the width. The result is at least 1, also for an empty text.
int32_t Text_StringWidth(const char* text, int32_t, int32_t width) {
  TStringList& list = TextSt().lines;
  CFontTD* font = SplitInFont(text, width, &list);
  int32_t widest = 1;
  for (size_t i = 0; i < list.Count(); ++i) widest = std::max(widest, font->TextWidth(list.Line(i)));
  return widest;
}

// Separation counts only between lines: line height 16, separation 20 and three lines give 16 + 2
// * 20 = 56. The sum is made in 64 bits and then clamped, so a huge separation cannot overflow.
int32_t Text_StringHeight(const char* text, int32_t separation, int32_t width) {
  TStringList& list = TextSt().lines;
  CFontTD* font = SplitInFont(text, width, &list);
  if (list.Count() == 0) return 1;
  const int64_t s = LineSeparation(font, separation);
  return ClampToInt32(font->LineHeight() + s * static_cast<int64_t>(list.Count() - 1));
}

namespace {

// The profiler's marker "Text" around a drawn text.
struct TextMarker {
  // Begin and end are tied to the object's life, so the early return for a text without lines also
  // closes the marker.
  TextMarker() { Services_Debugger().ProfilerBegin(0xFFFF00u, "Text"); }
  ~TextMarker() { Services_Debugger().ProfilerEnd(); }
  TextMarker(const TextMarker&) = delete;
  TextMarker& operator=(const TextMarker&) = delete;
};

// Text_Draw and Text_DrawColour: lines one separation apart, aligned in whole pixels.
void DrawLines(float x, float y, const char* text, int32_t separation, int32_t width, const uint32_t* gradient,
               float alpha) {
  const TextMarker marker;
  TStringList& list = TextSt().lines;
  CFontTD* font = SplitInFont(text, width, &list);
  if (list.Count() == 0) return;
  EnsureDefaultTexture();
  const int64_t s = LineSeparation(font, separation);
  const int64_t lines = static_cast<int64_t>(list.Count());
  // The block counts one separation per line, unlike Text_StringHeight, and is halved in whole
  // numbers: three lines of 15 move up by 45 / 2 = 22.
  if (TextSt().valign == 1) y -= static_cast<float>((s * lines) / 2);
  else if (TextSt().valign == 2) y -= static_cast<float>(s * lines);
  for (size_t i = 0; i < list.Count(); ++i) {
    const char16_t* line = list.Line(i);
    // An empty line draws nothing but still moves y down below.
    if (*line) {
      const int32_t w = font->TextWidth(line);
      // Halving drops the fraction, so centred text moves by whole pixels: a width of 7 shifts
      // left by 3.
      const int32_t dx = TextSt().halign == 1 ? -(w / 2) : TextSt().halign == 2 ? -w : 0;
      // Without a gradient the current drawing colour and alpha apply and the alpha argument is
      // ignored, which is why Text_Draw can pass 0.
      if (gradient)
        font->DrawColour(x + static_cast<float>(dx), y, line, gradient[0], gradient[1], gradient[2], gradient[3],
                         alpha);
      else
        font->Draw(x + static_cast<float>(dx), y, line, Graphics_GetColour(), Graphics_GetAlpha());
    }
    y += static_cast<float>(s);
  }
}

void DrawLinesTransformed(float x, float y, const char* text, int32_t separation, int32_t width, float xscale,
                          float yscale, float angle, const uint32_t* gradient, float alpha) {
  const TextMarker marker;
  TStringList& list = TextSt().lines;
  CFontTD* font = SplitInFont(text, width, &list);
  if (list.Count() == 0) return;
  EnsureDefaultTexture();
  const double s = LineSeparation(font, separation);
  const double rad = angle * kLayoutDegToRad;
  const double c = std::cos(rad), sn = std::sin(rad);
  // The step from one line to the next is turned with the text: at 90 degrees it is (yscale * s,
  // 0), so lines follow each other to the right.
  const double step_x = sn * yscale * s, step_y = c * yscale * s;
  const double lines = static_cast<double>(list.Count());
  double px = x, py = y;
  // Vertical alignment moves back along that step, not straight up, so the block turns around the
  // given point.
  if (TextSt().valign == 1) {
    px -= lines * step_x * 0.5;
    py -= lines * step_y * 0.5;
  } else if (TextSt().valign == 2) {
    px -= lines * step_x;
    py -= lines * step_y;
  }
  for (size_t i = 0; i < list.Count(); ++i) {
    const char16_t* line = list.Line(i);
    if (*line) {
      const double w = font->TextWidth(line);
      // Unlike DrawLines, the shift is scaled and not rounded to whole pixels.
      const double d = TextSt().halign == 1 ? -(w * xscale * 0.5) : TextSt().halign == 2 ? -(w * xscale) : 0.0;
      // The shift runs along the turned baseline. At 90 degrees, a centred line of width 40 has d
      // = -20 and starts 20 pixels below py, so its middle lies on the point.
      const float lx = static_cast<float>(px + d * c), ly = static_cast<float>(py - d * sn);
      if (gradient)
        font->DrawTransformedColour(lx, ly, line, xscale, yscale, angle, gradient[0], gradient[1], gradient[2],
                                    gradient[3], alpha);
      else
        font->DrawTransformed(lx, ly, line, xscale, yscale, angle, Graphics_GetColour(), Graphics_GetAlpha());
    }
    px += step_x;
    py += step_y;
  }
}

}  // namespace

void Text_Draw(float x, float y, const char* text, int32_t separation, int32_t width) {
  DrawLines(x, y, text, separation, width, nullptr, 0);
}

void Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t width, float xscale,
                          float yscale, float angle) {
  DrawLinesTransformed(x, y, text, separation, width, xscale, yscale, angle, nullptr, 0);
}

void Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t width, uint32_t c1, uint32_t c2,
                     uint32_t c3, uint32_t c4, float alpha) {
  // Clockwise from top left. Each line is drawn by its own call, so the gradient starts afresh on
  // every line.
  const uint32_t k[4] = {c1, c2, c3, c4};
  DrawLines(x, y, text, separation, width, k, alpha);
}

void Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t width,
                                float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                                uint32_t c4, float alpha) {
  const uint32_t k[4] = {c1, c2, c3, c4};
  DrawLinesTransformed(x, y, text, separation, width, xscale, yscale, angle, k, alpha);
}
