// The boss room's opening: the player's double pants while the camera tilts up,
// rises, then the camera swings to the boss and back and the fight begins.
#include "GameResources.h"
#include "GameRuntime.h"

#include "GameScripts.h"

using namespace tdl;

namespace {

namespace obj = gameres::object;
namespace spr = gameres::sprite;
constexpr double kLevel3CamPoint = 100062;

}  // namespace

void tdl_Object_objP1CharLevel3_Create_0(Instance* self, Instance*) {
  SetB(self, bv::image_speed, 0.08);
  // Time attack waits longer here but less later: 240 + 60 + 120 steps against 120 + 120 + 240,
  // not counting the rise.
  SetB(self, bv::alarm, True(G(gv::timeAttack)) ? 240 : 120, 0);
  SetB(self, bv::alarm, 1, 3);
  Set(self, iv::sprRise, spr::sprP1Rise);
  Set(self, iv::sprPant, spr::sprP1Pant);
  if (True(G(gv::varioMode))) {
    Set(self, iv::sprRise, spr::sprP1VarioRise);
    Set(self, iv::sprPant, spr::sprP1VarioPant);
  }
  SetB(self, bv::sprite_index, R(self, iv::sprPant));
}

void tdl_Object_objP1CharLevel3_Alarm_3(Instance* self, Instance* other) {
  double c = DotB(kLevel3CamPoint, bv::id);
  // Half the view's size is taken off to centre it: a point at x 1000 in a view 960 wide gives a
  // left edge of 520.
  SetB(self, bv::view_xview, DotB(c, bv::x) - B(self, bv::view_wview, 0) * 0.5, 0);
  SetB(self, bv::view_yview, DotB(c, bv::y) - B(self, bv::view_hview, 0) * 0.5, 0);
  // The view has already been placed on the point's old position, so moving the point now leaves
  // the camera a distance to cover slowly. Moving it first would lose the tilt.
  DotSetB(c, bv::y, 768);
  Script(tdl_Script_SetCameraTarget, self, other, {c});
  DotSet(obj::camera, iv::camFactorPerStep, 0.006);
}

void tdl_Object_objP1CharLevel3_Alarm_0(Instance* self, Instance* other) {
  Script(tdl_Script_SetAnimation, self, other, {R(self, iv::sprRise), 0.12});
}

void tdl_Object_objP1CharLevel3_Other_7(Instance* self, Instance*) {
  // The panting loop ends here as well, and must pass without effect until Alarm_0 has changed the
  // animation.
  if (!Eq(B(self, bv::sprite_index), R(self, iv::sprRise))) return;
  DotSetB(obj::objP1, bv::visible, 1);
  DotSetB(obj::objP1, bv::sprite_index, DotR(obj::objP1, iv::sprIdle));
  DotSetB(obj::objP1, bv::image_index, 0);
  DotSetB(obj::objP1, bv::image_speed, 0.15);
  DotSet(obj::objP1, iv::idleSpeedTimer, 120);
  // The double stays alive but hidden, because alarms 1 and 2 still have to run on it. Its new
  // sprite keeps later animation ends from matching the rise and restarting alarm 1.
  SetB(self, bv::visible, 0);
  SetB(self, bv::sprite_index, DotR(obj::objP1, iv::sprIdle));
  SetB(self, bv::alarm, True(G(gv::timeAttack)) ? 60 : 120, 1);
}

void tdl_Object_objP1CharLevel3_Alarm_1(Instance* self, Instance* other) {
  Script(tdl_Script_SetCameraTarget, self, other, {obj::objPhil});
  bool fast = True(G(gv::timeAttack));
  SetB(self, bv::alarm, fast ? 120 : 240, 2);
  DotSet(obj::camera, iv::camFactorPerStep, fast ? 0.02 : 0.01);
}

void tdl_Object_objP1CharLevel3_Alarm_2(Instance* self, Instance* other) {
  // The focus point is moved onto the player before it becomes the target, so the camera swings
  // back to where the player stands.
  DotSetB(obj::objFocusPoint, bv::x, DotB(obj::objP1, bv::x));
  DotSetB(obj::objFocusPoint, bv::y, DotB(obj::objP1, bv::y));
  Script(tdl_Script_SetCameraTarget, self, other, {obj::objFocusPoint});
  DotSet(obj::camera, iv::camFactorPerStep, True(G(gv::timeAttack)) ? 0.04 : 0.02);
  DotSet(obj::objP1, iv::canMove, 1);
  DotSet(obj::game, iv::levelStarted, 1);
  DotSet(obj::game, iv::cutscene, 0);
  DotSet(obj::game, iv::showHud, 1);
  // Until this is set, the boss's Step_0 runs neither its attacks nor its break-up.
  DotSet(obj::objPhil, iv::active, 1);
  Script(tdl_Script_Destroy, self, other, {-1});
}
