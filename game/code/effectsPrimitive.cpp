// Drawing effects made of the drawing built-ins: the player's dodge-charge
// vortex and the two textured quads that nothing creates.
#include "FrontCommon.h"

using namespace tdl;

namespace primitives {

// The factor is the id of an instance variable, not its value; R reads the current value from self
// before the tween is applied.
double Pulse(Instance* self, Instance* other, int32_t factor) {
  return Script(tdl_Script_TweenEaseOutIn, self, other, {R(self, factor)}).Real();
}

void Vertex(Instance* self, Instance* other, double x, double y, double u, double v) {
  Call(bf::draw_vertex_texture, self, other, {x, y, u, v});
}

}  // namespace primitives

void tdl_Object_objVortexEffect_Create_0(Instance* self, Instance*) {
  // The three rings run the same pulse 0.75 apart, which is 15 steps at 0.05 a step, so they don't
  // grow in unison.
  Set(self, iv::vortexFactor1, 0);
  Set(self, iv::vortexFactor2, 0.75);
  Set(self, iv::vortexFactor3, 1.5);
  Set(self, iv::radius, 32);
  // Invisible at first: nothing shows until the alpha is raised from outside these events.
  SetB(self, bv::image_alpha, 0);
}

void tdl_Object_objVortexEffect_Step_0(Instance* self, Instance*) {
  // The factors aren't wrapped here and grow for as long as the instance lives, so Pulse is also
  // called with values far above 1.
  for (int32_t f : {iv::vortexFactor1, iv::vortexFactor2, iv::vortexFactor3}) Set(self, f, R(self, f) + 0.05);
}

void tdl_Object_objVortexEffect_Draw_0(Instance* self, Instance* other) {
  // GameMaker colours are red + green * 256 + blue * 65536, so the orange below is red 255, green
  // 160 and blue 64.
  constexpr double kGrey = 128 + 128 * 256 + 128 * 65536;
  constexpr double kVortexOrange = 255 + 160 * 256 + 64 * 65536;
  constexpr double kYellow = 255 + 255 * 256;
  double x = B(self, bv::x), y = B(self, bv::y), r = R(self, iv::radius);
  Call(bf::draw_set_alpha, self, other, {B(self, bv::image_alpha) * 0.75});
  // Circles are drawn in order, so the white one lies over the orange one and that over the grey.
  // Each takes a centre colour, an edge colour and 0 for filled.
  Call(bf::draw_circle_colour, self, other,
       {x, y, r * primitives::Pulse(self, other, iv::vortexFactor1), front::kBlack, kGrey, 0});
  Call(bf::draw_circle_colour, self, other,
       {x, y, r * primitives::Pulse(self, other, iv::vortexFactor2), kVortexOrange, kYellow, 0});
  Call(bf::draw_circle_colour, self, other,
       {x, y, r * primitives::Pulse(self, other, iv::vortexFactor3), front::kWhite, front::kWhite, 0});
  // Puts the shared draw alpha back for whatever is drawn next.
  Call(bf::draw_set_alpha, self, other, {1});
}

// Nothing to set up: the tile is drawn at fixed room coordinates.
void tdl_Object_objPrimitiveText_Create_0(Instance*, Instance*) {}

void tdl_Object_objPrimitiveText_Draw_0(Instance* self, Instance* other) {
  Call(bf::draw_set_colour, self, other, {front::kWhite});
  Val tex = Call(bf::sprite_get_texture, self, other, {spr::sprWebRepeat, 0});
  // In a triangle strip each vertex after the second forms a triangle with the two before it. The
  // order top left, bottom left, top right, bottom right therefore fills the 32 pixel square with
  // two triangles; another order could leave a gap.
  Call(bf::draw_primitive_begin_texture, self, other, {front::kPrTriangleStrip, tex});
  primitives::Vertex(self, other, 32, 32, 0, 0);
  primitives::Vertex(self, other, 32, 64, 0, 1);
  primitives::Vertex(self, other, 64, 32, 1, 0);
  primitives::Vertex(self, other, 64, 64, 1, 1);
  Call(bf::draw_primitive_end, self, other);
}

void tdl_Object_objPrimitiveGlow_Create_0(Instance* self, Instance*) { Set(self, iv::angle, 0); }

void tdl_Object_objPrimitiveGlow_Draw_0(Instance* self, Instance* other) {
  Call(bf::draw_set_colour, self, other, {front::kWhite});
  Val tex = Call(bf::sprite_get_texture, self, other, {spr::sprBtnBackGlow, 0});
  // The angle advances in the draw event, one degree per draw, so a full turn takes 360 draws and
  // a hidden instance doesn't turn.
  Set(self, iv::angle, R(self, iv::angle) + 1);
  if (Ge(R(self, iv::angle), 360)) Set(self, iv::angle, 0);
  // The texture point circles the middle at radius 0.5, which keeps both coordinates between 0 and
  // 1. At angle 0 the sine of 90 degrees is 1 and the cosine 0, giving (1, 0.5).
  double r = CallR(bf::degtorad, self, other, {R(self, iv::angle) + 90});
  Set(self, iv::texX, 0.5 + 0.5 * CallR(bf::sin, self, other, {r}));
  Set(self, iv::texY, 0.5 + 0.5 * CallR(bf::cos, self, other, {r}));
  double x = B(self, bv::x), y = B(self, bv::y);
  Call(bf::draw_primitive_begin_texture, self, other, {front::kPrTriangleStrip, tex});
  // The top left corner stays on the texture's centre while the other three take the moving
  // coordinates, so the 135 pixel square itself never moves; only the part of the texture
  // stretched over it changes.
  primitives::Vertex(self, other, x, y, 0.5, 0.5);
  primitives::Vertex(self, other, x, y + 135, 0.5, R(self, iv::texY));
  primitives::Vertex(self, other, x + 135, y, R(self, iv::texX), 0.5);
  primitives::Vertex(self, other, x + 135, y + 135, R(self, iv::texX), R(self, iv::texY));
  Call(bf::draw_primitive_end, self, other);
}
