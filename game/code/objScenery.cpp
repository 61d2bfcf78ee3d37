// Scenery of the lift sequence: the foreground pillars and arches that span the
// view, and the parallax base that keeps a fixed share of the view's offset.
#include "GameKit.h"
#include "GameResources.h"
#include "GameRuntime.h"

#include "GameScripts.h"

using namespace tdl;

namespace {

// Each wide piece scales itself once at creation. The pillar and the entry arch then recentre on
// the view every step and slide down with the global gameSpeed until they pass the bottom edge and
// are destroyed. Both arches also black out the part of the view beyond them when drawn. Parallax
// objects remember where they were created and work out their position from that point each step.
constexpr double kSceneryBlack = 0;
constexpr double kSceneryArtWidth = 1280;


// A piece drawn across the whole view grows with a view wider than its art.
void SceneryFitWidth(Instance* self) {
  // A view of exactly 1280 or less keeps the scale as it is. A width of 1600 gives 1.25 on both
  // axes, so the art keeps its proportions.
  if (!Gt(kit::ViewW(self), kSceneryArtWidth)) return;
  SetB(self, bv::image_xscale, kit::ViewW(self) / kSceneryArtWidth);
  SetB(self, bv::image_yscale, B(self, bv::image_xscale));
}

// The trailing 0 turns the outline option off, which makes the rectangle filled.
void SceneryBlack(Instance* self, Instance* other, double x1, double y1, double x2, double y2) {
  Call(bf::draw_rectangle_colour, self, other,
       {x1, y1, x2, y2, kSceneryBlack, kSceneryBlack, kSceneryBlack, kSceneryBlack, 0});
}

}  // namespace

void tdl_Object_objFrontPillar_Create_0(Instance* self, Instance*) { SceneryFitWidth(self); }

void tdl_Object_objFrontPillar_Step_2(Instance* self, Instance* other) {
  SetB(self, bv::x, kit::ViewX(self) + kit::ViewW(self) * 0.5);
  SetB(self, bv::y, B(self, bv::y) + G(gv::gameSpeed) * 75);
  if (Gt(B(self, bv::y), kit::ViewY(self) + kit::ViewH(self) + 64)) Script(tdl_Script_Destroy, self, other, {-1});
  if (Eq(G(gv::gameSpeed), 0)) SetB(self, bv::image_alpha, B(self, bv::image_alpha) - 0.1);
}

void tdl_Object_objArcEnter_Create_0(Instance* self, Instance*) { SceneryFitWidth(self); }

void tdl_Object_objArcEnter_Step_2(Instance* self, Instance* other) {
  SetB(self, bv::x, kit::ViewX(self) + kit::ViewW(self) * 0.5);
  SetB(self, bv::y, B(self, bv::y) + G(gv::gameSpeed) * 64);
  if (Gt(B(self, bv::y), kit::ViewY(self) + kit::ViewH(self))) Script(tdl_Script_Destroy, self, other, {-1});
}

void tdl_Object_objArcEnter_Draw_0(Instance* self, Instance* other) {
  Call(bf::draw_self, self, other);
  double bottom = kit::ViewY(self) + kit::ViewH(self);
  // The fill starts at the arch's y, so it shrinks as the arch descends and stops once y reaches
  // the bottom edge.
  if (Lt(B(self, bv::y), bottom))
    SceneryBlack(self, other, kit::ViewX(self), B(self, bv::y), kit::ViewX(self) + kit::ViewW(self), bottom);
}

void tdl_Object_objArcExit_Create_0(Instance* self, Instance*) { SceneryFitWidth(self); }

void tdl_Object_objArcExit_Draw_0(Instance* self, Instance* other) {
  Call(bf::draw_self, self, other);
  double top = kit::ViewY(self), bottom = kit::ViewY(self) + kit::ViewH(self);
  if (!Gt(B(self, bv::y), top)) return;
  // Clamped so the fill above the arch never runs past the view when the arch is still below it.
  double b = Gt(B(self, bv::y), bottom) ? bottom : B(self, bv::y);
  SceneryBlack(self, other, kit::ViewX(self), top, kit::ViewX(self) + kit::ViewW(self), b);
}

void tdl_Object_objParallax_Create_0(Instance* self, Instance*) {
  Set(self, iv::paraX, 1);
  Set(self, iv::paraY, 1);
  // Step adds the offset to this stored start, not to the current x, so offsets don't pile up from
  // step to step.
  Set(self, iv::origX, B(self, bv::x));
  Set(self, iv::origY, B(self, bv::y));
}

void tdl_Object_objParallax_Step_2(Instance* self, Instance* other) {
  SetB(self, bv::x, R(self, iv::origX) + Script(tdl_Script_GetParallaxX, self, other, {R(self, iv::paraX)}).Real());
  SetB(self, bv::y, R(self, iv::origY) + Script(tdl_Script_GetParallaxY, self, other, {R(self, iv::paraY)}).Real());
}
