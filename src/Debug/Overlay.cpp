/*
 * Draws the frame overlay and reads the clicks that control it. DebugOverlay_Draw closes the
 * profiler's frame, handles the mouse, and then draws the timing graph, the rates and the panel as
 * the bits in debug_overlay ask. Click sequences on a ten by ten grid set those bits, first for
 * the panel and then for its frame-rate switch. Text goes through OverlayText_Draw, which turns a
 * visible character into two triangles cut from the built-in font texture, so
 * Overlay_MakeFontTexture has to run before text is drawn.
 */
#include "Debug/Overlay.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Base/Flags.h"
#include "Core/Value.h"
#include "Debug/DebugToolsState.h"
#include "Debug/Profiler.h"
#include "Font/Font.h"
#include "Graphics/Batcher.h"
#include "Graphics/D3DTexture.h"
#include "Graphics/Display.h"
#include "Graphics/Surface.h"
#include "Graphics/Window.h"
#include "Host/GraphicsDevice.h"
#include "IO/IO.h"
#include "Object/Object.h"
#include "Option/Options.h"
#include "Room/Room.h"
#include "Room/RoomLive.h"
#include "Run/GameData.h"
#include "Run/LoadGame.h"
#include "Run/RunValues.h"

namespace {

// Size of the text buffers: vsnprintf cuts longer output to 2047 characters and the closing zero.
constexpr int32_t kPrintArea = 2048;
constexpr uint32_t kWhite = 0xffffffffu;
constexpr int32_t kGrid = 10;

DebugToolsState& Tools() { return DebugTools_State(); }

// The first opens the panel: the four corners clockwise from the top left,
// the centre, then the top left and the bottom right again.
constexpr uint32_t kFirst[kOverlayFirstSteps] = {
    OverlayStep(0, 0, 1), OverlayStep(9, 0, 1), OverlayStep(9, 9, 1), OverlayStep(0, 9, 1),
    OverlayStep(5, 5, 1), OverlayStep(0, 0, 1), OverlayStep(9, 9, 1)};
// The second activates the frame-rate switch: the middles of the four edges,
// then the four corners crosswise.
constexpr uint32_t kSecond[kOverlaySecondSteps] = {
    OverlayStep(0, 5, 1), OverlayStep(9, 5, 1), OverlayStep(5, 0, 1), OverlayStep(5, 9, 1),
    OverlayStep(0, 0, 1), OverlayStep(9, 9, 1), OverlayStep(9, 0, 1), OverlayStep(0, 9, 1)};

uint8_t& Flags() { return Flags_Process().debug_overlay; }

// 0xAABBGGRR to the renderer's 0xAARRGGBB: the lowest and third bytes exchanged.
uint32_t SwapRedBlue(uint32_t c) { return (c & 0xff00ff00u) | ((c & 0xffu) << 16) | ((c >> 16) & 0xffu); }

// Four bytes per glyph: left, top, width and height in the 256 x 128 font image; the width doubles
// as the pen's advance. Codes outside the font give null, which callers skip.
const uint8_t* OverlayGlyph(int32_t code) {
  if (code < kBuiltinFontFirst || code > kBuiltinFontLast) return nullptr;
  return Font_BuiltinRectangles() + (code - kBuiltinFontFirst) * 4;
}

// Two triangles that share the diagonal from the top left to the bottom right corner, six vertices
// in all.
void Rectangle(VertexTextured* v, float x1, float y1, float x2, float y2, float z, uint32_t colour, float u1,
               float v1, float u2, float v2) {
  v[0] = {x1, y1, z, colour, u1, v1};
  v[1] = {x2, y1, z, colour, u2, v1};
  v[2] = {x2, y2, z, colour, u2, v2};
  v[3] = {x2, y2, z, colour, u2, v2};
  v[4] = {x1, y2, z, colour, u1, v2};
  v[5] = {x1, y1, z, colour, u1, v1};
}

void DrawFormatted(float x, float y, uint32_t colour, const char* format, va_list args) {
  char text[kPrintArea];
  std::vsnprintf(text, sizeof text, format, args);
  OverlayText_Draw(x, y, 1.0f, 1.0f, colour, text, kPrintArea);
}

}  // namespace

const uint32_t* Overlay_FirstSequence() { return kFirst; }
const uint32_t* Overlay_SecondSequence() { return kSecond; }

D3DTexture* Overlay_FontTexture() { return Tools().overlay_font; }

void Overlay_MakeFontTexture() {
  if (!Tools().overlay_font) Tools().overlay_font = Graphics_CreateBuiltinTexture(kBuiltinFontImage);
  Graphics_SetWindowSpaceTexture(Overlay_FontTexture);
}

// ---- Text ---------------------------------------------------------------------------

int32_t OverlayText_Width(const char* text) {
  int32_t width = 0;
  for (const char* c = text; *c; ++c)
    if (const uint8_t* g = OverlayGlyph(static_cast<uint8_t>(*c))) width += g[2];
  return width;
}

void OverlayText_Draw(float x, float y, float xscale, float yscale, uint32_t colour, const char* text,
                      int32_t maximum) {
  if (!text || maximum <= 0) return;
  const uint32_t c = SwapRedBlue(colour);
  const int32_t length = static_cast<int32_t>(strnlen(text, static_cast<size_t>(maximum)));
  if (length == 0) return;
  // Takes the worst case of six vertices per character; what spaces, tabs and unknown codes leave
  // over is returned at the end. Four characters with two visible ones take 24, use 12 and give
  // back 12.
  auto* v = static_cast<VertexTextured*>(
      Graphics_AllocVerts(kPrimTriangleList, Tools().overlay_font, 24, length * 6));
  if (!v) return;
  int32_t used = 0;
  // Cut to whole pixels so the text starts on a pixel edge.
  float pen_x = std::trunc(x);
  const float pen_y = std::trunc(y);
  for (int32_t i = 0; i < length; ++i) {
    const int32_t code = static_cast<uint8_t>(text[i]);
    if (code == '\t') {
      // Moves to the next multiple of 64: a pen at 70 goes to 128. A pen already on a multiple
      // stays, so a second tab in a row adds nothing.
      pen_x = static_cast<float>((static_cast<int32_t>(pen_x) + 63) / 64 * 64);
      continue;
    }
    const uint8_t* g = OverlayGlyph(code);
    if (!g) continue;
    const float advance = static_cast<float>(g[2]) * xscale;
    if (code > 32) {
      Rectangle(v + used, pen_x, pen_y, pen_x + advance, pen_y + static_cast<float>(g[3]) * yscale, 0.7f, c,
                g[0] / 256.0f, g[1] / 128.0f, (g[0] + g[2]) / 256.0f, (g[1] + g[3]) / 128.0f);
      used += 6;
    }
    pen_x += advance;
  }
  Graphics_ReturnVerts(length * 6 - used);
}

void OverlayText_Print(float x, float y, uint32_t colour, const char* format, ...) {
  va_list args;
  va_start(args, format);
  DrawFormatted(x, y, colour, format, args);
  va_end(args);
}

void OverlayText_PrintOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...) {
  char text[kPrintArea];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // Four copies in the outline colour, shifted left, right, up and down, come first so the text
  // itself is drawn over them.
  OverlayText_Draw(x - 1, y, 1.0f, 1.0f, outline, text, kPrintArea);
  OverlayText_Draw(x + 1, y, 1.0f, 1.0f, outline, text, kPrintArea);
  OverlayText_Draw(x, y - 1, 1.0f, 1.0f, outline, text, kPrintArea);
  OverlayText_Draw(x, y + 2, 1.0f, 1.0f, outline, text, kPrintArea);
  OverlayText_Draw(x, y, 1.0f, 1.0f, colour, text, kPrintArea);
}

void OverlayText_PrintCentred(float y, int32_t width, uint32_t colour, const char* format, ...) {
  char text[kPrintArea];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // A text 101 pixels wide in a width of 640 starts at (641 - 101) / 2 = 270; one much wider than
  // the window gets a negative x.
  const int32_t x = (width + 1 - OverlayText_Width(text)) / 2;
  OverlayText_Draw(static_cast<float>(x), y, 1.0f, 1.0f, colour, text, kPrintArea);
}

// ---- Input --------------------------------------------------------------------------

int32_t DebugOverlay_SequenceProgress() { return Tools().sequence_progress; }

bool DebugOverlay_CheckSequenceStep(int32_t px, int32_t py, const uint32_t* sequence, int32_t steps) {
  const int32_t wl = Window_GetLogicalWidth(), hl = Window_GetLogicalHeight();
  if (wl <= 0 || hl <= 0) return false;
  // Turns a position into a cell from 0 to 9: with a width of 640, x 320 gives column 5 and x 639
  // gives 9, while 640 gives 10 and falls outside.
  const double column = std::trunc(static_cast<double>(px) / wl * kGrid);
  const double row = std::trunc(static_cast<double>(py) / hl * kGrid);
  // A release outside the window neither counts nor breaks the sequence.
  if (column < 0 || column > kGrid - 1 || row < 0 || row > kGrid - 1) return false;
  int32_t& progress = Tools().sequence_progress;
  // Both sequences share this counter, so an index that does not fit the present one starts over.
  if (progress < 0 || progress >= steps) progress = 0;
  const uint32_t step = sequence[progress];
  // A step packs column, row and tolerance into its three low bytes. The second step of kFirst, 9,
  // 0, 1, accepts columns 8 and 9 in rows 0 and 1.
  const int32_t want_column = static_cast<int32_t>(step & 0xff), want_row = static_cast<int32_t>((step >> 8) & 0xff);
  const int32_t tolerance = static_cast<int32_t>((step >> 16) & 0xff);
  if (std::abs(static_cast<int32_t>(column) - want_column) <= tolerance &&
      std::abs(static_cast<int32_t>(row) - want_row) <= tolerance) {
    if (++progress == steps) {
      progress = 0;
      return true;
    }
    return false;
  }
  // A miss restarts the sequence, and the click that missed is not tried as a first step.
  progress = 0;
  return false;
}

void DebugOverlay_HandleInput() {
  const int32_t ws = Window_GetLogicalWidth(), hs = Window_GetLogicalHeight();
  int32_t wr = ws, hr = hs;
  if (const CRoom* room = Room_Current()) {
    // The mouse is scaled to the room's size, or to the port of view 0 when that view is in use.
    wr = room->width;
    hr = room->height;
    const RoomView* view0 = room->views[0];
    if (room->views_enabled && view0 && view0->visible) {
      wr = view0->wport;
      hr = view0->hport;
    }
  }
  // Held in 64 bits so the product with the width does not overflow before the division. Mouse x
  // 320 in a window 640 wide over a port 320 wide gives 160.
  const int64_t mx = Window_MouseGetX(), my = Window_MouseGetY();
  const int32_t px = ws > 0 ? static_cast<int32_t>(mx * wr / ws) : 0;
  const int32_t py = hs > 0 ? static_cast<int32_t>(my * hr / hs) : 0;
  const bool released = IO_MouseButtonReleased(1, 0);
  const int32_t wl = ws;
  uint8_t& flags = Flags();
  const uint32_t* sequence = kFirst;
  int32_t steps = kOverlayFirstSteps;
  uint8_t completes = kOverlayPanel;
  if (flags & kOverlayPanel) {
    // Closing clears the switch bit as well, so the second sequence has to be clicked again after
    // the panel is reopened; the frame-rate bit is kept.
    if (released && px > wl - 80 && px < wl - 16 && py >= 81 && py <= 95)
      flags = static_cast<uint8_t>(flags & ~(kOverlayPanel | kOverlaySwitch));
    if (flags & kOverlaySwitch) {
      if (released && px >= 11 && px <= 73 && py >= 11 && py <= 25) flags ^= kOverlayFrameRate;
      return;
    }
    sequence = kSecond;
    steps = kOverlaySecondSteps;
    completes = kOverlaySwitch;
  }
  if (released && DebugOverlay_CheckSequenceStep(px, py, sequence, steps)) flags |= completes;
}

// ---- Drawing ------------------------------------------------------------------------

void Profiler_DrawGraph() {
  if (Run_Flags().paused) return;
  const ProfilerState& p = Profiler_State();
  const float w = static_cast<float>(Window_GetLogicalWidth());
  if (p.marker_count > 0) {
    auto* v = static_cast<VertexTextured*>(Graphics_AllocVerts(kPrimTriangleList, nullptr, 24, p.marker_count * 6));
    if (v) {
      for (int32_t i = 0; i < p.marker_count; ++i) {
        const ProfileMarker& m = p.markers[i];
        // The time since the frame's start, as a share of graph_scale, becomes a share of the
        // window's width: a marker starting at half the scale begins in the middle.
        const float x1 = static_cast<float>(static_cast<double>(m.start - p.frame_start) / p.graph_scale * w);
        const float x2 = static_cast<float>(static_cast<double>(m.end - p.frame_start) / p.graph_scale * w);
        Rectangle(v + i * 6, x1, 10.0f, x2, 20.0f, 0.5f, SwapRedBlue(m.colour), 0, 0, 0, 0);
      }
    }
  }
  auto* lines = static_cast<VertexTextured*>(Graphics_AllocVerts(kPrimLineList, nullptr, 24, 10));
  if (!lines) return;
  // Five lines mark the quarters; a width of 640 puts them at 0, 160, 320, 480 and 640.
  const int32_t q = Window_GetLogicalWidth() / 4;
  for (int32_t i = 0; i < 5; ++i) {
    const float x = static_cast<float>(q * i);
    lines[i * 2] = {x, 8.0f, 0.4f, kWhite, 0, 0};
    lines[i * 2 + 1] = {x, 20.0f, 0.4f, kWhite, 0, 0};
  }
}

void DebugOverlay_DrawPanel() {
  const int32_t wl = Window_GetLogicalWidth();
  auto* band = static_cast<VertexTextured*>(Graphics_AllocVerts(kPrimTriangleStrip, nullptr, 24, 4));
  if (band) {
    const float w = static_cast<float>(wl);
    constexpr uint32_t kBand = 0xc0000000u;
    band[0] = {0, 0, 0.7f, kBand, 0, 0};
    band[1] = {w, 0, 0.7f, kBand, 0, 0};
    band[2] = {0, 100, 0.7f, kBand, 0, 0};
    band[3] = {w, 100, 0.7f, kBand, 0, 0};
  }
  OverlayText_PrintCentred(40, wl, kWhite, "Jexo Games Runner v%d.%d(%d)[%s]%c", 1, 2, 0, "r0",
                           Object_DebugMarker() != 0 ? '*' : ' ');
  if (LoadGame_Data().kind != 0)
    OverlayText_PrintCentred(54, wl, kWhite, "Game : %s v%d.%d", LoadGame_Data().general.file_name.c_str(),
                             Options_Get().version_major, Options_Get().version_minor);
  OverlayText_Print(static_cast<float>(wl - 80), 80, kWhite, "CLOSE");
  const uint8_t flags = Flags();
  if (flags & kOverlaySwitch) OverlayText_Print(10, 10, kWhite, (flags & kOverlayFrameRate) ? "FPS : ON" : "FPS : OFF");
}

void DebugOverlay_Draw() {
  ProfilerState& p = Profiler_State();
  // Read before the overlay draws, so its own batches and swaps are not in the figures shown.
  const int32_t swaps = Graphics_TextureSwapCount(), batches = Graphics_DrawCallCount();
  const float rate = Profiler_EndFrame(Display_State().present_time_us);
  p.texture_swaps = swaps;
  p.vertex_batches = batches;
  DebugOverlay_HandleInput();
  // Read after the input was handled, so a click that opens or closes the panel counts in this
  // same frame.
  const uint8_t flags = Flags();
  // Window space changes the device's state: only for a frame that draws.
  if (flags & (kOverlayPanel | kOverlayFrameRate)) {
    Graphics_PushWindowSpace();
    if (flags & kOverlayFrameRate) {
      Profiler_DrawGraph();
      OverlayText_PrintOutlined(0, 0, 0xff000000u, kWhite, "%dfps\t\t(%d)(%d)", Real_ToInt32(rate), swaps, batches);
    }
    if (flags & kOverlayPanel) DebugOverlay_DrawPanel();
    Graphics_PopWindowSpace();
  }
  p.started = false;
}
