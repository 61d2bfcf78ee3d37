// Flat-colour flashes: the view darkened (or lit) up to three-quarters until told
// to fade, the white disc that bursts out and fades, and the small shrinking disc.
#include "GameResources.h"
#include "GameRuntime.h"

#include "GameScripts.h"

using namespace tdl;

namespace {

// Paints three short-lived overlays whose state lives on the instance. Each Create sets the
// starting values, each Step advances them and each Draw paints the result, two of them through
// one shared disc routine. The two disc effects run to their end by themselves, while the
// full-view flash holds its opacity until its fade flag is set from outside.
constexpr double kFlashWhite = 16777215;

// Passes one colour for both centre and rim, which gives a flat disc. The draw alpha is a shared
// setting, so it goes back to 1 for whatever draws next.
void FlashDisc(Instance* self, Instance* other, double alpha) {
  Call(bf::draw_set_alpha, self, other, {alpha});
  double c = B(self, bv::image_blend);
  Call(bf::draw_circle_colour, self, other, {B(self, bv::x), B(self, bv::y), R(self, iv::circleRadius), c, c, 0});
  Call(bf::draw_set_alpha, self, other, {1});
}

}  // namespace

void tdl_Object_effectScreenFlash_Create_0(Instance* self, Instance*) {
  SetB(self, bv::image_alpha, 0);
  SetB(self, bv::image_blend, 0);
  Set(self, iv::fade, 0);
  Set(self, iv::fadePerStep, 0.05);
}

void tdl_Object_effectScreenFlash_Step_0(Instance* self, Instance* other) {
  if (True(R(self, iv::fade))) {
    if (Gt(B(self, bv::image_alpha), 0)) {
      SetB(self, bv::image_alpha, B(self, bv::image_alpha) - R(self, iv::fadePerStep));
      if (Le(B(self, bv::image_alpha), 0)) Script(tdl_Script_Destroy, self, other, {-1});
    }
  } else if (Lt(B(self, bv::image_alpha), 0.75)) {
    // About fifteen steps of 0.05 lift the opacity from 0 to the 0.75 ceiling, where it waits.
    SetB(self, bv::image_alpha, B(self, bv::image_alpha) + 0.05);
  }
}

void tdl_Object_effectScreenFlash_Draw_0(Instance* self, Instance* other) {
  Call(bf::draw_set_alpha, self, other, {B(self, bv::image_alpha)});
  // The rectangle is in room coordinates, so view 0 is read again at each draw to follow the
  // camera.
  double x = B(self, bv::view_xview, 0), y = B(self, bv::view_yview, 0);
  double c = B(self, bv::image_blend);
  Call(bf::draw_rectangle_colour, self, other,
       {x, y, x + B(self, bv::view_wview, 0), y + B(self, bv::view_hview, 0), c, c, c, c, 0});
  Call(bf::draw_set_alpha, self, other, {1});
}

void tdl_Object_effectCircleFlash_Create_0(Instance* self, Instance*) {
  // Growth multiplies the radius, so a start at 0 would never grow.
  Set(self, iv::circleRadius, 1);
  Set(self, iv::circleAlpha, 1);
  SetB(self, bv::image_blend, kFlashWhite);
}

void tdl_Object_effectCircleFlash_Step_0(Instance* self, Instance* other) {
  if (Lt(R(self, iv::circleRadius), 4000)) {
    // Each step makes the radius 2.5 times as large: 1, 2.5, 6.25, and about 9537 after ten steps,
    // past the limit.
    Set(self, iv::circleRadius, R(self, iv::circleRadius) + R(self, iv::circleRadius) * 1.5);
  } else {
    Set(self, iv::circleAlpha, R(self, iv::circleAlpha) - 0.05);
    if (Le(R(self, iv::circleAlpha), 0)) Script(tdl_Script_Destroy, self, other, {-1});
  }
}

void tdl_Object_effectCircleFlash_Draw_0(Instance* self, Instance* other) {
  FlashDisc(self, other, R(self, iv::circleAlpha));
}

void tdl_Object_effectCircleFlashSmall_Create_0(Instance* self, Instance*) {
  Set(self, iv::circleRadius, 0);
  Set(self, iv::circleFactor, 0);
  SetB(self, bv::image_blend, kFlashWhite);
  SetB(self, bv::image_alpha, 0.75);
}

void tdl_Object_effectCircleFlashSmall_Step_0(Instance* self, Instance* other) {
  if (Lt(R(self, iv::circleFactor), 1)) {
    Set(self, iv::circleFactor, R(self, iv::circleFactor) + 0.1);
    double ease = Script(tdl_Script_TweenEaseIn, self, other, {R(self, iv::circleFactor)}).Real();
    // As the eased value goes from 0 to 1 the radius shrinks from 128 to 0.
    Set(self, iv::circleRadius, 128 - 128 * ease);
  } else {
    Script(tdl_Script_Destroy, self, other, {-1});
  }
}

void tdl_Object_effectCircleFlashSmall_Draw_0(Instance* self, Instance* other) {
  FlashDisc(self, other, B(self, bv::image_alpha));
}
