// The shape and primitive group of the graphic family: points, lines,
// rectangles, round rectangles, triangles, circles, ellipses, arrows, buttons,
// health bars, paths, the circle precision and user-built primitives.
#include "Function/BuiltinArgs.h"
#include "Function/Function_Graphic.h"
#include "Graphics/Draw.h"
#include "Path/Path.h"

namespace {

// Positions, sizes, radii, widths, amounts and texture coordinates.
float ShapeSingle(int argc, const GameValue* args, int i) { return Builtin_ArgSingle(argc, args, i); }
// Colours, kinds, precisions and directions go through single precision
// before they are rounded to a whole number.
int32_t ShapeRounded(int argc, const GameValue* args, int i) {
  // Widening back to double is exact, so the precision is lost in the first step alone. Whole
  // numbers up to 16777216 come through unchanged, which covers the 24-bit colours; 16777217 would
  // arrive as 16777216.
  return Builtin_RoundToInt32(static_cast<double>(Builtin_ArgSingle(argc, args, i)));
}
uint32_t ShapeColour(int argc, const GameValue* args, int i) {
  // The cast keeps the bit pattern, so a script colour of -1 becomes 0xFFFFFFFF.
  return static_cast<uint32_t>(ShapeRounded(argc, args, i));
}
// Outline, up, show and absolute switches are tested on the real itself, so
// 0.49999999 stays off although it would round to 0.5 in single precision.
bool ShapeSwitch(int argc, const GameValue* args, int i) { return Builtin_ArgFlag(argc, args, i); }

// The three shorthands pick up argc and args from the routine they stand in, so they work just
// inside these routines. A reads a single, C a colour and B a switch; they are undefined again
// after the last routine to free such short names.
#define A(i) ShapeSingle(argc, args, i)
#define C(i) ShapeColour(argc, args, i)
#define B(i) ShapeSwitch(argc, args, i)

BUILTIN_ROUTINE(F_DrawPoint) { Draw_Point(A(0), A(1)); }
BUILTIN_ROUTINE(F_DrawLine) { Draw_Line(A(0), A(1), A(2), A(3)); }
BUILTIN_ROUTINE(F_DrawLineWidth) { Draw_LineWidth(A(0), A(1), A(2), A(3), A(4)); }
BUILTIN_ROUTINE(F_DrawRectangle) { Draw_Rectangle(A(0), A(1), A(2), A(3), B(4)); }
// Corner radii are always 10 by 10, whatever the rectangle's size.
BUILTIN_ROUTINE(F_DrawRoundRect) { Draw_RoundRect(A(0), A(1), A(2), A(3), 10, 10, B(4)); }
BUILTIN_ROUTINE(F_DrawTriangle) { Draw_Triangle(A(0), A(1), A(2), A(3), A(4), A(5), B(6)); }
// Argument 2 is the radius and 3 the outline switch; the ellipse takes a bounding rectangle
// instead, which is why its switch sits at 4.
BUILTIN_ROUTINE(F_DrawCircle) { Draw_Circle(A(0), A(1), A(2), B(3)); }
BUILTIN_ROUTINE(F_DrawEllipse) { Draw_Ellipse(A(0), A(1), A(2), A(3), B(4)); }
BUILTIN_ROUTINE(F_DrawArrow) { Draw_Arrow(A(0), A(1), A(2), A(3), A(4)); }
BUILTIN_ROUTINE(F_DrawButton) { Draw_Button(A(0), A(1), A(2), A(3), B(4)); }

BUILTIN_ROUTINE(F_DrawHealthbar) {
  // Both end colours are read up front because the middle one is computed from them.
  const uint32_t min_colour = C(6), max_colour = C(7);
  // The script names two end colours but the drawing call wants three, so the middle is an even
  // blend of both.
  const uint32_t mid_colour = Colour_Merge(min_colour, max_colour, 0.5f);
  // Arguments 0 to 5 pass straight through. The blended colour is slipped in between arguments 6
  // and 7, so from there on parameter positions run one ahead of the script's.
  Draw_Healthbar(A(0), A(1), A(2), A(3), A(4), C(5), min_colour, mid_colour, max_colour,
                 ShapeRounded(argc, args, 8), B(9), B(10));
}

BUILTIN_ROUTINE(F_DrawPath) {
  // The pointer is null when the index names no path, and the test below must come before the
  // first use.
  const CPath* path = Path_Data(Builtin_ArgRounded(argc, args, 0));
  if (!path) return Builtin_ReportError("Trying to drawn non-existing path.");
  // With the absolute switch on, the path is drawn at its own coordinates and arguments 1 and 2
  // are ignored. The return keeps the path from being drawn a second time by the line below.
  if (B(3)) return path->Draw(0, 0, true);
  path->Draw(A(1), A(2), false);
}

BUILTIN_ROUTINE(F_DrawPointColour) { Draw_PointColour(A(0), A(1), C(2)); }
BUILTIN_ROUTINE(F_DrawLineColour) { Draw_LineColour(A(0), A(1), A(2), A(3), C(4), C(5)); }
BUILTIN_ROUTINE(F_DrawLineWidthColour) { Draw_LineWidthColour(A(0), A(1), A(2), A(3), A(4), C(5), C(6)); }
BUILTIN_ROUTINE(F_DrawRectangleColour) {
  // Four colours, one for each corner, follow the rectangle, which moves the outline switch to
  // argument 8.
  Draw_RectangleColour(A(0), A(1), A(2), A(3), C(4), C(5), C(6), C(7), B(8));
}
// The same fixed radii as in the plain form; change both together, or the two forms will draw
// different corners.
BUILTIN_ROUTINE(F_DrawRoundRectColour) { Draw_RoundRectColour(A(0), A(1), A(2), A(3), 10, 10, C(4), C(5), B(6)); }
BUILTIN_ROUTINE(F_DrawTriangleColour) {
  Draw_TriangleColour(A(0), A(1), A(2), A(3), A(4), A(5), C(6), C(7), C(8), B(9));
}
BUILTIN_ROUTINE(F_DrawCircleColour) { Draw_CircleColour(A(0), A(1), A(2), C(3), C(4), B(5)); }
BUILTIN_ROUTINE(F_DrawEllipseColour) { Draw_EllipseColour(A(0), A(1), A(2), A(3), C(4), C(5), B(6)); }

BUILTIN_ROUTINE(F_DrawSetCirclePrecision) { Draw_SetCirclePrecision(ShapeRounded(argc, args, 0)); }

// The -1 takes the place of the texture handle and means that the primitive has none.
BUILTIN_ROUTINE(F_DrawPrimitiveBegin) { Draw_PrimitiveBegin(ShapeRounded(argc, args, 0), -1); }
// Kind and texture are rounded from the real itself: a page-item handle must
// arrive whole.
BUILTIN_ROUTINE(F_DrawPrimitiveBeginTexture) {
  // Through single precision a handle above 16777216 could lose its low bits and name a different
  // texture.
  Draw_PrimitiveBegin(Builtin_ArgRounded(argc, args, 0), Builtin_ArgRounded(argc, args, 1));
}
// The vertex calls carry nothing that names a primitive; they belong to the one begun last.
// Scripts must therefore call begin, then the vertices, then end.
BUILTIN_ROUTINE(F_DrawPrimitiveEnd) { Draw_PrimitiveEnd(); }
BUILTIN_ROUTINE(F_DrawVertex) { Draw_Vertex(A(0), A(1)); }
BUILTIN_ROUTINE(F_DrawVertexColour) { Draw_VertexColour(A(0), A(1), C(2), A(3)); }
BUILTIN_ROUTINE(F_DrawVertexTexture) { Draw_VertexTexture(A(0), A(1), A(2), A(3)); }
// Texture coordinates come before the colour, so colour and alpha sit at 4 and 5 here but at 2 and
// 3 in the untextured form.
BUILTIN_ROUTINE(F_DrawVertexTextureColour) { Draw_VertexTextureColour(A(0), A(1), A(2), A(3), C(4), A(5)); }

#undef A
#undef C
#undef B

// A count is the highest argument index its routine reads plus one: the health bar reads up to 10,
// so its row says 11. Keep them equal when a routine gains an argument.
const BuiltinEntry kShapeFunctions[] = {
    {"draw_point", F_DrawPoint, 2},
    {"draw_line", F_DrawLine, 4},
    {"draw_line_width", F_DrawLineWidth, 5},
    {"draw_rectangle", F_DrawRectangle, 5},
    {"draw_roundrect", F_DrawRoundRect, 5},
    {"draw_triangle", F_DrawTriangle, 7},
    {"draw_circle", F_DrawCircle, 4},
    {"draw_ellipse", F_DrawEllipse, 5},
    {"draw_arrow", F_DrawArrow, 5},
    {"draw_button", F_DrawButton, 5},
    {"draw_healthbar", F_DrawHealthbar, 11},
    {"draw_path", F_DrawPath, 4},
    {"draw_point_color", F_DrawPointColour, 3},
    {"draw_point_colour", F_DrawPointColour, 3},
    {"draw_line_color", F_DrawLineColour, 6},
    {"draw_line_colour", F_DrawLineColour, 6},
    {"draw_line_width_color", F_DrawLineWidthColour, 7},
    {"draw_line_width_colour", F_DrawLineWidthColour, 7},
    {"draw_rectangle_color", F_DrawRectangleColour, 9},
    {"draw_rectangle_colour", F_DrawRectangleColour, 9},
    {"draw_roundrect_color", F_DrawRoundRectColour, 7},
    {"draw_roundrect_colour", F_DrawRoundRectColour, 7},
    {"draw_triangle_color", F_DrawTriangleColour, 10},
    {"draw_triangle_colour", F_DrawTriangleColour, 10},
    {"draw_circle_color", F_DrawCircleColour, 6},
    {"draw_circle_colour", F_DrawCircleColour, 6},
    {"draw_ellipse_color", F_DrawEllipseColour, 7},
    {"draw_ellipse_colour", F_DrawEllipseColour, 7},
    {"draw_set_circle_precision", F_DrawSetCirclePrecision, 1},
    {"draw_primitive_begin", F_DrawPrimitiveBegin, 1},
    {"draw_primitive_begin_texture", F_DrawPrimitiveBeginTexture, 2},
    {"draw_primitive_end", F_DrawPrimitiveEnd, 0},
    {"draw_vertex", F_DrawVertex, 2},
    {"draw_vertex_color", F_DrawVertexColour, 4},
    {"draw_vertex_colour", F_DrawVertexColour, 4},
    {"draw_vertex_texture", F_DrawVertexTexture, 4},
    {"draw_vertex_texture_color", F_DrawVertexTextureColour, 6},
};

}  // namespace

// The routines and their table are private to this source, so this call is what makes them
// reachable from scripts.
void RegisterShapeFunctions() { Builtin_RegisterTable(kShapeFunctions); }
