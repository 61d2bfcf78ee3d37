// The point the camera follows: a dodge sends it gliding to the new spot with
// an ease-in-out curve while its height eases towards the player's.
#include "GameResources.h"
#include "GameRuntime.h"
#include "GameScripts.h"

using namespace tdl;

void tdl_Object_objFocusPoint_Create_0(Instance* self, Instance*) {
  Set(self, iv::factor, 0);
  Set(self, iv::move, 0);
  Set(self, iv::targetX, B(self, bv::x));
  Set(self, iv::targetY, B(self, bv::y));
  Set(self, iv::origX, B(self, bv::x));
  Set(self, iv::origY, B(self, bv::y));
}

void tdl_Object_objFocusPoint_Step_0(Instance* self, Instance* other) {
  if (!True(R(self, iv::move))) return;
  Set(self, iv::factor, R(self, iv::factor) + 0.01);
  if (Ge(R(self, iv::factor), 1)) {
    Set(self, iv::move, 0);
    SetB(self, bv::x, R(self, iv::targetX));
    Set(self, iv::origX, B(self, bv::x));
    Set(self, iv::factor, 0);
    return;
  }
  double e = Script(tdl_Script_TweenEaseOutIn, self, other, {R(self, iv::factor)}).Real();
  SetB(self, bv::x, R(self, iv::origX) + (R(self, iv::targetX) - R(self, iv::origX)) * e);
  e = Script(tdl_Script_TweenEaseOutIn, self, other, {R(self, iv::factor)}).Real();
  double player_y = DotB(gameres::object::objP1, bv::y);
  SetB(self, bv::y, R(self, iv::origY) + (player_y - R(self, iv::origY)) * e);
}
