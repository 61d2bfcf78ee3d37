// The colour and draw-state group of the graphic family: the draw colour and
// alpha, colours from RGB and HSV and back, merging, blend modes, the colour
// write mask, the alpha test, clears, and the draw-event and corner-id switches.
#include "Function/Function_GraphicColour.h"

#include "Function/BuiltinArgs.h"
#include "Function/Function_Graphic.h"
#include "Graphics/Draw.h"
#include "Graphics/RenderState.h"
#include "Graphics/TextureTable.h"
#include "Run/RunValues.h"

// Colours and draw state reach the renderer by two routes: native callers use the functions at the
// top, and script calls go through routines that convert GameValues first and often call those
// same functions. A colour has red in its lowest byte, then green, then blue. The state itself
// lives in the graphics modules, apart from the draw-event switch, which is a field of
// Run_Values(). The conversions differ between routines (rounded, truncated, or single precision
// first), so swapping one helper for another can change results.
void F_DrawSetColour(int32_t colour) { Graphics_SetColour(static_cast<uint32_t>(colour)); }
void F_DrawSetAlpha(float alpha) { Graphics_SetAlpha(alpha); }
void F_DrawSetBlendMode(int32_t mode) { Graphics_SetBlendMode(mode); }

// Red 255, green 128, blue 0 gives (0 * 256 + 128) * 256 + 255 = 33023. Parts are not masked, so
// one above 255 carries into its neighbour: red 256 gives 256, the same colour as green 1.
int32_t F_MakeColourRGB(int32_t red, int32_t green, int32_t blue) {
  // Unsigned arithmetic wraps as the 32-bit registers did, without overflow.
  const uint32_t c = (static_cast<uint32_t>(blue) * 256u + static_cast<uint32_t>(green)) * 256u +
                     static_cast<uint32_t>(red);
  // The signed view turns large values negative: blue 32768 gives 2147483648, which comes back as
  // -2147483648.
  return static_cast<int32_t>(c);
}

namespace {

// N1: single precision first, then the nearest integer.
int32_t ColourArgN1(int argc, const GameValue* args, int i) {
  // Single precision holds whole numbers exactly up to 16777216, so ordinary 24-bit colours
  // survive, but 16777217 arrives as 16777216.
  return Builtin_RoundToInt32(Builtin_ArgSingle(argc, args, i));
}

// Going from unsigned to double keeps a value with its top bit set positive: 0xFFFFFFFF reads as
// 4294967295, not -1.
void ColourSetUnsigned(GameValue& result, uint32_t value) { Builtin_SetReal(result, static_cast<double>(value)); }

// The low 24 bits of a script colour.
uint32_t ColourArgLow24(int argc, const GameValue* args, int i) {
  // Masking after the cast makes negative input usable: -1 becomes 0xFFFFFF.
  return static_cast<uint32_t>(Builtin_ArgRounded(argc, args, i)) & 0xFFFFFFu;
}

BUILTIN_ROUTINE(F_DrawEnableDrawEvent) {
  // Count and type are tested before the switch is touched, so a bad call reports an error and
  // leaves the old setting.
  if (argc != 1) return Builtin_ReportError("Illegal argument count");
  if (!args[0].IsReal()) return Builtin_ReportError("Illegal argument type");
  Run_Values().draw_events = Builtin_ArgFlag(argc, args, 0) ? 1 : 0;
}

BUILTIN_ROUTINE(F_DrawSetColourBuiltin) { F_DrawSetColour(Builtin_ArgRounded(argc, args, 0)); }

BUILTIN_ROUTINE(F_DrawSetAlphaBuiltin) { F_DrawSetAlpha(Builtin_ArgSingle(argc, args, 0)); }

// The top byte of the stored colour is cut off, so scripts see just the blue, green and red bytes.
BUILTIN_ROUTINE(F_DrawGetColour) { ColourSetUnsigned(result, Graphics_GetColour() & 0xFFFFFFu); }

BUILTIN_ROUTINE(F_DrawGetAlpha) { Builtin_SetReal(result, Graphics_GetAlpha()); }

BUILTIN_ROUTINE(F_MakeColourRGBBuiltin) {
  // The parts are truncated here but rounded in the HSV form: 254.9 counts as 254 for red and as
  // 255 for hue. The result is stored as a signed number and can be negative.
  Builtin_SetReal(result, F_MakeColourRGB(Builtin_ArgTruncated(argc, args, 0), Builtin_ArgTruncated(argc, args, 1),
                                          Builtin_ArgTruncated(argc, args, 2)));
}

BUILTIN_ROUTINE(F_MakeColourHSV) {
  ColourTriple hsv;
  // The triple's bytes keep the low 8 bits of each part.
  ColourHSV_Make(&hsv, Builtin_ArgRounded(argc, args, 0), Builtin_ArgRounded(argc, args, 1),
                 Builtin_ArgRounded(argc, args, 2));
  ColourSetUnsigned(result, ColourHSV_ToColour(hsv));
}

// Truncating integer division and remainder: a negative colour gives negative parts.
BUILTIN_ROUTINE(F_ColourGetRed) { Builtin_SetReal(result, Builtin_ArgRounded(argc, args, 0) % 256); }
// Dividing first moves green down to the lowest byte: 33023 / 256 = 128, and 128 % 256 = 128. For
// colour -1 the division already gives 0, so green is 0 while red is -1.
BUILTIN_ROUTINE(F_ColourGetGreen) { Builtin_SetReal(result, (Builtin_ArgRounded(argc, args, 0) / 256) % 256); }
BUILTIN_ROUTINE(F_ColourGetBlue) { Builtin_SetReal(result, (Builtin_ArgRounded(argc, args, 0) / 65536) % 256); }

// Unlike the red, green and blue getters, the three HSV getters mask their input first, so -1 is
// read as white. Bytes 0, 1 and 2 of the triple are hue, saturation and value.
BUILTIN_ROUTINE(F_ColourGetHue) { ColourSetUnsigned(result, Colour_GetHSV(ColourArgLow24(argc, args, 0)).c[0]); }
BUILTIN_ROUTINE(F_ColourGetSaturation) { ColourSetUnsigned(result, Colour_GetHSV(ColourArgLow24(argc, args, 0)).c[1]); }
BUILTIN_ROUTINE(F_ColourGetValue) { ColourSetUnsigned(result, Colour_GetHSV(ColourArgLow24(argc, args, 0)).c[2]); }

BUILTIN_ROUTINE(F_MergeColour) {
  // Both colours go to Colour_Merge with their full 32 bits; no mask is applied on this side.
  const uint32_t c1 = static_cast<uint32_t>(ColourArgN1(argc, args, 0));
  const uint32_t c2 = static_cast<uint32_t>(ColourArgN1(argc, args, 1));
  ColourSetUnsigned(result, Colour_Merge(c1, c2, Builtin_ArgSingle(argc, args, 2)));
}

BUILTIN_ROUTINE(F_DrawSetBlendModeBuiltin) { F_DrawSetBlendMode(ColourArgN1(argc, args, 0)); }

BUILTIN_ROUTINE(F_DrawSetBlendModeExt) {
  Graphics_SetBlendModeExt(ColourArgN1(argc, args, 0), ColourArgN1(argc, args, 1));
}

BUILTIN_ROUTINE(F_DrawSetColourWriteEnable) {
  Graphics_SetColourWriteEnable(Builtin_ArgStrictFlag(argc, args, 0), Builtin_ArgStrictFlag(argc, args, 1),
                                Builtin_ArgStrictFlag(argc, args, 2), Builtin_ArgStrictFlag(argc, args, 3));
}

BUILTIN_ROUTINE(F_DrawSetAlphaTest) { Graphics_SetAlphaTest(Builtin_ArgStrictFlag(argc, args, 0)); }

BUILTIN_ROUTINE(F_DrawSetAlphaTestRefValue) { Graphics_SetAlphaTestRef(Builtin_ArgRounded(argc, args, 0)); }

BUILTIN_ROUTINE(F_DrawGetAlphaTest) { Builtin_SetBool(result, Graphics_GetAlphaTest()); }

BUILTIN_ROUTINE(F_DrawGetAlphaTestRefValue) {
  ColourSetUnsigned(result, static_cast<uint32_t>(Graphics_GetAlphaTestRef()));
}

BUILTIN_ROUTINE(F_DrawClear) {
  // Whatever the script put in the top byte is replaced by 0xFF, which makes the clear opaque: 255
  // becomes 0xFF0000FF.
  Draw_Clear((static_cast<uint32_t>(ColourArgN1(argc, args, 0)) & 0xFFFFFFu) | 0xFF000000u);
}

BUILTIN_ROUTINE(F_DrawClearAlpha) {
  // No mask here, as the alpha travels as a separate argument.
  Draw_ClearAlpha(static_cast<uint32_t>(ColourArgN1(argc, args, 0)), Builtin_ArgSingle(argc, args, 1));
}

BUILTIN_ROUTINE(F_ShaderEnableCornerId) {
  // Written first, so -1 is the answer after an error and after success alike.
  Builtin_SetReal(result, -1);
  if (argc != 1) return Builtin_ReportError("draw_enable_corner_id: Illegal argument count");
  if (!args[0].IsReal()) return Builtin_ReportError("draw_enable_corner_id: Illegal argument type");
  Texture_SetCornerIds(Builtin_ArgStrictFlag(argc, args, 0));
}

}  // namespace

// Separate from the colour table because InitGraphicFunctions runs it before the window group and
// the other colour rows after screen capture.
void RegisterDrawEnableDrawEvent() {
  static const BuiltinEntry kRows[] = {{"draw_enable_drawevent", F_DrawEnableDrawEvent, 1}};
  Builtin_RegisterTable(kRows);
}

void RegisterColourFunctions() {
  // Names with two spellings have two rows that share one routine, so a change of routine or count
  // must be made in both.
  static const BuiltinEntry kRows[] = {
      {"draw_set_color", F_DrawSetColourBuiltin, 1},
      {"draw_set_colour", F_DrawSetColourBuiltin, 1},
      {"draw_set_alpha", F_DrawSetAlphaBuiltin, 1},
      {"draw_get_color", F_DrawGetColour, 0},
      {"draw_get_colour", F_DrawGetColour, 0},
      {"draw_get_alpha", F_DrawGetAlpha, 0},
      {"make_color", F_MakeColourRGBBuiltin, 3},
      {"make_colour", F_MakeColourRGBBuiltin, 3},
      {"make_color_rgb", F_MakeColourRGBBuiltin, 3},
      {"make_colour_rgb", F_MakeColourRGBBuiltin, 3},
      {"make_color_hsv", F_MakeColourHSV, 3},
      {"make_colour_hsv", F_MakeColourHSV, 3},
      {"color_get_red", F_ColourGetRed, 1},
      {"colour_get_red", F_ColourGetRed, 1},
      {"color_get_green", F_ColourGetGreen, 1},
      {"colour_get_green", F_ColourGetGreen, 1},
      {"color_get_blue", F_ColourGetBlue, 1},
      {"colour_get_blue", F_ColourGetBlue, 1},
      {"color_get_hue", F_ColourGetHue, 1},
      {"colour_get_hue", F_ColourGetHue, 1},
      {"color_get_saturation", F_ColourGetSaturation, 1},
      {"colour_get_saturation", F_ColourGetSaturation, 1},
      {"color_get_value", F_ColourGetValue, 1},
      {"colour_get_value", F_ColourGetValue, 1},
      {"merge_color", F_MergeColour, 3},
      {"merge_colour", F_MergeColour, 3},
      {"draw_set_blend_mode", F_DrawSetBlendModeBuiltin, 1},
      {"draw_set_blend_mode_ext", F_DrawSetBlendModeExt, 2},
      {"draw_set_color_write_enable", F_DrawSetColourWriteEnable, 4},
      {"draw_set_alpha_test", F_DrawSetAlphaTest, 1},
      {"draw_set_alpha_test_ref_value", F_DrawSetAlphaTestRefValue, 1},
      {"draw_get_alpha_test", F_DrawGetAlphaTest, 0},
      {"draw_get_alpha_test_ref_value", F_DrawGetAlphaTestRefValue, 0},
      {"draw_clear", F_DrawClear, 1},
      {"draw_clear_alpha", F_DrawClearAlpha, 2},
  };
  Builtin_RegisterTable(kRows);
}

void RegisterCornerIdFunction() {
  static const BuiltinEntry kRows[] = {{"shader_enable_corner_id", F_ShaderEnableCornerId, 1}};
  Builtin_RegisterTable(kRows);
}
