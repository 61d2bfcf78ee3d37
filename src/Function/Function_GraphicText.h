// The text group of the graphic family: the text state (font, alignments),
// measuring, and the draw_text forms, with the rule that turns a number given
// as the text into the text drawn.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Core/Value.h"

// The size of the buffer a number drawn as text is written into.
constexpr size_t kDrawTextBufferSize = 1024;

// A string value's text (cut at the buffer), or a number: as an integer when
// its single-precision value is whole and fits 32 bits, else with two decimals.
void DrawText_FormatValue(const GameValue& value, size_t size, char* buffer);

// Direct-call forms of compiled game code.
void F_DrawSetFont(int32_t font);
void F_DrawSetHAlign(int32_t halign);
void F_DrawSetVAlign(int32_t valign);
