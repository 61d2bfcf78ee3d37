// The continue prompt at the foot of the game-over screen: it blinks once the
// album sequence is over, and on a touch device it is the button that goes on.
#include "HudCommon.h"

namespace hud {
namespace prompt {

void Create(Instance* self, Instance*) {
  Set(self, iv::pressToStartTimer, -1);
  SetB(self, bv::visible, 0);
  SetB(self, bv::image_speed, 0);
  if (Lt(ViewH(self), 768)) SetB(self, bv::y, ViewH(self) - 11);
  if (ModeIs("Android")) {
    SetB(self, bv::sprite_index, gameres::sprite::sprTouch);
    SetB(self, bv::y, 528);
  }
  SetB(self, bv::image_index, True(G(gv::completedGame)) ? 1 : 0);
  Set(self, iv::canTouch, 0);
}

void Step(Instance* self, Instance* other) {
  if (Gt(R(self, iv::pressToStartTimer), 0)) {
    Set(self, iv::pressToStartTimer, R(self, iv::pressToStartTimer) - 1);
    if (Le(R(self, iv::pressToStartTimer), 0)) {
      Set(self, iv::canTouch, 1);
      Set(self, iv::pressToStartTimer, 30);
      SetB(self, bv::visible, True(B(self, bv::visible)) ? 0 : 1);
    }
  }
  if (!True(R(self, iv::canTouch)) || Int(B(self, bv::sprite_index)) != gameres::sprite::sprTouch) return;
  if (!True(CallR(bf::position_meeting, self, other, {B(self, bv::mouse_x), B(self, bv::mouse_y), B(self, bv::id)})) ||
      !MousePressed(self, other))
    return;
  LeaveResults(self, other);
}

}  // namespace prompt
}  // namespace hud

void tdl_Object_objPressAnyGameOver_Create_0(Instance* self, Instance* other) { hud::prompt::Create(self, other); }
void tdl_Object_objPressAnyGameOver_Step_0(Instance* self, Instance* other) { hud::prompt::Step(self, other); }
