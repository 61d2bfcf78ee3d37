// The text group: font and alignment, string measuring and the draw_text forms,
// handed to the text drawer. A string argument is drawn as it stands; any other
// value goes through DrawText_FormatValue.
#include "Function/Function_GraphicText.h"

#include <cstdio>

#include "Font/Font.h"
#include "Function/BuiltinArgs.h"
#include "Function/Function_Graphic.h"

// Turns script arguments into calls on the Text_ drawer, which is given the font, alignment, text,
// layout, transform and colours. Drawing routines wrap the text argument in DrawnText, which uses
// this formatter for values that are not strings, and small structs gather runs of neighbouring
// arguments so that the variants differ only in where each run starts. The formatter narrows a
// number to single precision and prints whole values without decimals and others with two: 3 gives
// "3", 2.5 gives "2.50". Output is cut to fit size, terminator included; a null buffer or zero
// size does nothing.
void DrawText_FormatValue(const GameValue& value, size_t size, char* buffer) {
  if (!buffer || size == 0) return;
  if (value.IsString()) {
    // The text goes through "%s" so that a percent sign in it is printed rather than read as a
    // format.
    std::snprintf(buffer, size, "%s", value.Text());
    return;
  }
  const float x = static_cast<float>(value.Real());
  const int32_t n = Builtin_RoundToInt32(static_cast<double>(x));
  // The comparison is made after narrowing, so 16777217 becomes 16777216 and prints as that whole
  // number, while 0.001 is not whole and prints as "0.00".
  if (x == static_cast<float>(n))
    std::snprintf(buffer, size, "%d", n);
  else
    std::snprintf(buffer, size, "%.2f", static_cast<double>(x));
}

// The direct forms take integers as they are; the script routines further down round their
// argument first and then make the same Text_ calls.
void F_DrawSetFont(int32_t font) { Text_SetFont(font); }
void F_DrawSetHAlign(int32_t halign) { Text_SetHAlign(halign); }
void F_DrawSetVAlign(int32_t valign) { Text_SetVAlign(valign); }

namespace {

// Font and alignment arguments: single precision first, then halves to even.
int32_t TextArgSingleRounded(int argc, const GameValue* args, int i) {
  // With halves going to even, 2.5 selects 2 and 3.5 selects 4.
  return Builtin_RoundToInt32(static_cast<double>(Builtin_ArgSingle(argc, args, i)));
}

uint32_t TextArgColour(int argc, const GameValue* args, int i) {
  return static_cast<uint32_t>(Builtin_ArgRounded(argc, args, i));
}

// The text argument of a drawing built-in: a string's own text, or the number
// written into the caller's buffer.
class DrawnText {
 public:
  // The object must not outlive the argument array, since a string is used through its own
  // pointer.
  DrawnText(int argc, const GameValue* args, int i) {
    const GameValue& v = Builtin_Arg(argc, args, i);
    if (v.IsString()) {
      // Strings bypass the buffer, so kDrawTextBufferSize does not limit their length.
      text_ = v.Text();
    } else {
      DrawText_FormatValue(v, sizeof buffer_, buffer_);
      // text_ now points into this same object. Keep it as a local and do not copy it, because a
      // default copy would still point at the first object's buffer.
      text_ = buffer_;
    }
  }
  const char* c_str() const { return text_; }

 private:
  char buffer_[kDrawTextBufferSize] = {};
  const char* text_ = "";
};

// Arguments from `first` on: separation and wrapping width.
struct TextLayout {
  // The -1 defaults are the same values the forms without layout arguments pass to the drawer.
  int32_t sep = -1, width = -1;
};
// Uses two arguments, separation at `first` and width right after it.
TextLayout TextArgLayout(int argc, const GameValue* args, int first) {
  return {TextArgSingleRounded(argc, args, first), TextArgSingleRounded(argc, args, first + 1)};
}

struct TextTransform {
  // The defaults leave the text unscaled and unrotated.
  float xscale = 1, yscale = 1, angle = 0;
};
// Uses three arguments: both scales, then the angle.
TextTransform TextArgTransform(int argc, const GameValue* args, int first) {
  return {Builtin_ArgSingle(argc, args, first), Builtin_ArgSingle(argc, args, first + 1),
          Builtin_ArgSingle(argc, args, first + 2)};
}

// Four corner colours and the alpha from `first` on.
struct TextGradient {
  uint32_t c[4] = {};
  float alpha = 1;
};
// Uses five arguments. With first = 3 the colours are 3 to 6 and alpha is 7, which matches the
// eight arguments of draw_text_colour.
TextGradient TextArgGradient(int argc, const GameValue* args, int first) {
  TextGradient g;
  for (int k = 0; k < 4; ++k) g.c[k] = TextArgColour(argc, args, first + k);
  g.alpha = Builtin_ArgSingle(argc, args, first + 4);
  return g;
}

BUILTIN_ROUTINE(F_DrawSetFontRoutine) { Text_SetFont(TextArgSingleRounded(argc, args, 0)); }
BUILTIN_ROUTINE(F_DrawSetHAlignRoutine) { Text_SetHAlign(TextArgSingleRounded(argc, args, 0)); }
BUILTIN_ROUTINE(F_DrawSetVAlignRoutine) { Text_SetVAlign(TextArgSingleRounded(argc, args, 0)); }

BUILTIN_ROUTINE(F_StringWidth) {
  // Measuring reads the argument through Builtin_ArgTextOrEmpty, not through DrawnText, so
  // DrawText_FormatValue plays no part here.
  Builtin_SetReal(result, Text_StringWidth(Builtin_ArgTextOrEmpty(argc, args, 0), -1, -1));
}

BUILTIN_ROUTINE(F_StringHeight) {
  Builtin_SetReal(result, Text_StringHeight(Builtin_ArgTextOrEmpty(argc, args, 0), -1, -1));
}

BUILTIN_ROUTINE(F_StringWidthExt) {
  // The text comes first in the measuring forms, so layout starts at 1; in the drawing forms x and
  // y precede the text and layout starts at 3.
  const TextLayout l = TextArgLayout(argc, args, 1);
  Builtin_SetReal(result, Text_StringWidth(Builtin_ArgTextOrEmpty(argc, args, 0), l.sep, l.width));
}

BUILTIN_ROUTINE(F_StringHeightExt) {
  const TextLayout l = TextArgLayout(argc, args, 1);
  Builtin_SetReal(result, Text_StringHeight(Builtin_ArgTextOrEmpty(argc, args, 0), l.sep, l.width));
}

BUILTIN_ROUTINE(F_DrawText) {
  // The named local keeps a formatted number's buffer alive until Text_Draw returns.
  const DrawnText text(argc, args, 2);
  Text_Draw(Builtin_ArgSingle(argc, args, 0), Builtin_ArgSingle(argc, args, 1), text.c_str(), -1, -1);
}

BUILTIN_ROUTINE(F_DrawTextExt) {
  const DrawnText text(argc, args, 2);
  const TextLayout l = TextArgLayout(argc, args, 3);
  Text_Draw(Builtin_ArgSingle(argc, args, 0), Builtin_ArgSingle(argc, args, 1), text.c_str(), l.sep, l.width);
}

BUILTIN_ROUTINE(F_DrawTextTransformed) {
  const DrawnText text(argc, args, 2);
  const TextTransform t = TextArgTransform(argc, args, 3);
  Text_DrawTransformed(Builtin_ArgSingle(argc, args, 0), Builtin_ArgSingle(argc, args, 1), text.c_str(), -1, -1,
                       t.xscale, t.yscale, t.angle);
}

BUILTIN_ROUTINE(F_DrawTextExtTransformed) {
  const DrawnText text(argc, args, 2);
  const TextLayout l = TextArgLayout(argc, args, 3);
  // Layout fills arguments 3 and 4, which moves the transform from 3 to 5.
  const TextTransform t = TextArgTransform(argc, args, 5);
  Text_DrawTransformed(Builtin_ArgSingle(argc, args, 0), Builtin_ArgSingle(argc, args, 1), text.c_str(), l.sep,
                       l.width, t.xscale, t.yscale, t.angle);
}

BUILTIN_ROUTINE(F_DrawTextColour) {
  const DrawnText text(argc, args, 2);
  const TextGradient g = TextArgGradient(argc, args, 3);
  // Alpha comes from the script's last argument here, not from the current draw alpha.
  Text_DrawColour(Builtin_ArgSingle(argc, args, 0), Builtin_ArgSingle(argc, args, 1), text.c_str(), -1, -1, g.c[0],
                  g.c[1], g.c[2], g.c[3], g.alpha);
}

BUILTIN_ROUTINE(F_DrawTextTransformedColour) {
  const DrawnText text(argc, args, 2);
  const TextTransform t = TextArgTransform(argc, args, 3);
  // The transform occupies 3 to 5, so the colours start at 6 and alpha is argument 10.
  const TextGradient g = TextArgGradient(argc, args, 6);
  Text_DrawTransformedColour(Builtin_ArgSingle(argc, args, 0), Builtin_ArgSingle(argc, args, 1), text.c_str(), -1,
                             -1, t.xscale, t.yscale, t.angle, g.c[0], g.c[1], g.c[2], g.c[3], g.alpha);
}

BUILTIN_ROUTINE(F_DrawTextExtColour) {
  const DrawnText text(argc, args, 2);
  const TextLayout l = TextArgLayout(argc, args, 3);
  const TextGradient g = TextArgGradient(argc, args, 5);
  Text_DrawColour(Builtin_ArgSingle(argc, args, 0), Builtin_ArgSingle(argc, args, 1), text.c_str(), l.sep, l.width,
                  g.c[0], g.c[1], g.c[2], g.c[3], g.alpha);
}

BUILTIN_ROUTINE(F_DrawTextExtTransformedColour) {
  const DrawnText text(argc, args, 2);
  const TextLayout l = TextArgLayout(argc, args, 3);
  const TextTransform t = TextArgTransform(argc, args, 5);
  // The longest form: layout 3 to 4, transform 5 to 7, colours 8 to 11 and alpha 12, thirteen
  // arguments in all.
  const TextGradient g = TextArgGradient(argc, args, 8);
  Text_DrawTransformedColour(Builtin_ArgSingle(argc, args, 0), Builtin_ArgSingle(argc, args, 1), text.c_str(),
                             l.sep, l.width, t.xscale, t.yscale, t.angle, g.c[0], g.c[1], g.c[2], g.c[3], g.alpha);
}

// Each color and colour pair shares one routine, so the two rows must keep equal argument counts.
const BuiltinEntry kTextRows[] = {
    {"draw_set_font", F_DrawSetFontRoutine, 1},
    {"draw_set_halign", F_DrawSetHAlignRoutine, 1},
    {"draw_set_valign", F_DrawSetVAlignRoutine, 1},
    {"string_width", F_StringWidth, 1},
    {"string_height", F_StringHeight, 1},
    {"string_width_ext", F_StringWidthExt, 3},
    {"string_height_ext", F_StringHeightExt, 3},
    {"draw_text", F_DrawText, 3},
    {"draw_text_ext", F_DrawTextExt, 5},
    {"draw_text_transformed", F_DrawTextTransformed, 6},
    {"draw_text_ext_transformed", F_DrawTextExtTransformed, 8},
    {"draw_text_color", F_DrawTextColour, 8},
    {"draw_text_colour", F_DrawTextColour, 8},
    {"draw_text_transformed_color", F_DrawTextTransformedColour, 11},
    {"draw_text_transformed_colour", F_DrawTextTransformedColour, 11},
    {"draw_text_ext_color", F_DrawTextExtColour, 10},
    {"draw_text_ext_colour", F_DrawTextExtColour, 10},
    {"draw_text_ext_transformed_color", F_DrawTextExtTransformedColour, 13},
    {"draw_text_ext_transformed_colour", F_DrawTextExtTransformedColour, 13},
};

}  // namespace

void RegisterTextFunctions() { Builtin_RegisterTable(kTextRows); }
