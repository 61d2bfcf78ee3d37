// The on-screen debug overlay, drawn at the end of every frame over the
// finished image: the frame-rate line ("%dfps", texture swaps, vertex batches)
// with a bar graph of the frame's profiler markers, and a hidden panel across
// the top with the runner's version and the game's name. The panel opens after
// a sequence of clicks on a 10 x 10 grid over the window; a second sequence
// activates its frame-rate switch. Text is drawn with the overlay's own bitmap
// font (the built-in image 15 and the built-in font's glyph table).
//
// The flags are the one byte of Flags_Process().debug_overlay (kOverlay...).
#pragma once

#include <cstdint>

struct D3DTexture;

// Steps of the opening sequences: column in bits 0-7, row in bits 8-15,
// tolerance in cells in bits 16-23.
constexpr uint32_t OverlayStep(uint32_t column, uint32_t row, uint32_t tolerance) {
  return column | (row << 8) | (tolerance << 16);
}
constexpr int32_t kOverlayFirstSteps = 7;
constexpr int32_t kOverlaySecondSteps = 8;
const uint32_t* Overlay_FirstSequence();
const uint32_t* Overlay_SecondSequence();

// The overlay's font texture, made once (Profiler_Init); null without a device.
D3DTexture* Overlay_FontTexture();
void Overlay_MakeFontTexture();

// Text in the overlay font; colours are 0xAABBGGRR. Tabs move the pen to the
// next multiple of 64; codes 33 to 136 draw, 32 advances.
void OverlayText_Draw(float x, float y, float xscale, float yscale, uint32_t colour, const char* text,
                      int32_t maximum);
void OverlayText_Print(float x, float y, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void OverlayText_PrintOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
void OverlayText_PrintCentred(float y, int32_t width, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// The sum of the glyph widths.
int32_t OverlayText_Width(const char* text);

// Once per frame at the end of the scene, before the present.
void DebugOverlay_Draw();
void DebugOverlay_HandleInput();
// One release against the active sequence at overlay position (px, py); true
// when it completes the sequence.
bool DebugOverlay_CheckSequenceStep(int32_t px, int32_t py, const uint32_t* sequence, int32_t steps);
int32_t DebugOverlay_SequenceProgress();
void Profiler_DrawGraph();
void DebugOverlay_DrawPanel();
