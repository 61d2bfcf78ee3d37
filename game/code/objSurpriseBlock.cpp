// The surprise block the Vario leaves behind: it sits closed for two seconds,
// shudders, wakes in two stages and then spins after the player, steering each
// axis on its own up to 12 pixels a step; on screen it bursts into twelve pieces.
#include <cmath>

#include "EnemyKit.h"

using namespace tdl;

// Declared by hand because the Destroy event below calls this handler directly as its first act.
void tdl_Object_objEnemy_Destroy_0(Instance* self, Instance* other);

namespace {

namespace sbobj = gameres::object;
namespace sbspr = gameres::sprite;

// One axis of the chase: the speed leans towards the player's side (a tie goes
// the positive way) and stays within 12.
void SbSteer(Instance* self, Instance* other, int32_t pos, int32_t speed, double target) {
  // The pull is the same at any distance and there is no braking near the player. A block at full
  // speed needs 12 / 0.025 = 480 steps to come to rest, so it overshoots and swings back.
  double v = B(self, speed) + (Gt(B(self, pos), target) ? -0.025 : 0.025);
  SetB(self, speed, CallR(bf::clamp, self, other, {v, -12, 12}));
}

}  // namespace

void tdl_Object_objSurpriseBlock_Create_0(Instance* self, Instance* other) {
  // This runs before the fields are filled, so the values below win over any the script gives to
  // the same fields.
  Script(tdl_Script_InstantiateEnemy, self, other);
  ekit::Sound(self, other, gameres::sound::sndBump);
  ekit::Scale(self, other, 1);
  SetB(self, bv::image_blend, 16777215);
  SetB(self, bv::image_speed, 0.3);
  // The shake and offset fields start at rest here. The boss writes its own shake and offset into
  // the block after making it, so those writes have to follow this event.
  Set(self, iv::shakeX, 0);
  Set(self, iv::shakeY, 0);
  Set(self, iv::offsetX, 0);
  Set(self, iv::offsetY, 0);
  Set(self, iv::hp, 30);
  Set(self, iv::offsetAngle, 0);
  // The closed time in steps. Step counts it down and starts the shudder when it reaches zero.
  Set(self, iv::angryTimer, 120);
  Set(self, iv::shakeAngle, 0);
  Set(self, iv::chargeAmount, 20);
  Set(self, iv::spawnFactor, 1);
  Set(self, iv::scoreAmount, 0);
}

void tdl_Object_objSurpriseBlock_Step_0(Instance* self, Instance* other) {
  Script(tdl_Script_UpdateShake, self, other);
  Script(tdl_Script_UpdateFlash, self, other);
  // While the pointer is over this block's own mask, the block registers itself as the game's
  // target.
  if (True(CallR(bf::position_meeting, self, other,
                 {B(self, bv::mouse_x), B(self, bv::mouse_y), ekit::Id(self)})))
    DotSet(sbobj::game, iv::targetEnemyId, ekit::Id(self));
  // The outer test makes the inner one fire once: after the timer has reached zero this part is
  // skipped for good. The shudder starts with a tilt of 12 degrees to a random side and a strength
  // of 5.
  if (Gt(R(self, iv::angryTimer), 0)) {
    Set(self, iv::angryTimer, R(self, iv::angryTimer) - 1);
    if (Le(R(self, iv::angryTimer), 0)) {
      ekit::Sound(self, other, gameres::sound::sndTurn1);
      Set(self, iv::shakeAngle, 5);
      SetValue(self, iv::offsetAngle, Call(bf::choose, self, other, {-12, 12}).value());
    }
  }
  // The sprite serves as the state: there is no separate flag, so the chase begins when the
  // animation end event switches to the spin loop. The spin enters at the 0.2 set by the alarm and
  // gains 0.001 a step, reaching 0.5 after about 300 steps.
  if (Int(B(self, bv::sprite_index)) == sbspr::sprSurpriseBlockSpinLoop) {
    SbSteer(self, other, bv::x, bv::hspeed, DotB(sbobj::objP1, bv::x));
    SbSteer(self, other, bv::y, bv::vspeed, DotB(sbobj::objP1, bv::y));
    if (Lt(B(self, bv::image_speed), 0.5)) SetB(self, bv::image_speed, B(self, bv::image_speed) + 0.001);
  }
  // Every third tick takes 0.5 off the strength, so 5 lasts ten such ticks, about 30 steps. The
  // tenth straightens the block and starts the first wake animation.
  if (Eq(std::fmod(ekit::GameTicks(), 3), 0) && Gt(R(self, iv::shakeAngle), 0)) {
    Set(self, iv::shakeAngle, R(self, iv::shakeAngle) - 0.5);
    if (Le(R(self, iv::shakeAngle), 0)) {
      Set(self, iv::shakeAngle, 0);
      Set(self, iv::offsetAngle, 0);
      SetB(self, bv::sprite_index, sbspr::sprSurpriseBlockWakeStart);
      SetB(self, bv::image_index, 0);
      SetB(self, bv::image_speed, 0.25);
    } else {
      // The tilt changes side each time and takes the current strength as its size: from 12 it
      // goes to -4.5, 4, -3.5 and on down to 0.5.
      Set(self, iv::offsetAngle, Gt(R(self, iv::offsetAngle), 0) ? -R(self, iv::shakeAngle) : R(self, iv::shakeAngle));
    }
  }
}

void tdl_Object_objSurpriseBlock_Other_7(Instance* self, Instance* other) {
  int32_t sprite = Int(B(self, bv::sprite_index));
  if (sprite == sbspr::sprSurpriseBlockWake) {
    SetB(self, bv::sprite_index, sbspr::sprSurpriseBlockSpinLoop);
    SetB(self, bv::image_index, 0);
  } else if (sprite == sbspr::sprSurpriseBlockWakeStart) {
    // The last argument of the alarm calls is the alarm's index. An alarm still running is left
    // alone, because setting it again on a repeated animation end would put off the second wake
    // stage.
    if (Le(B(self, bv::alarm, 1), 0)) {
      SetB(self, bv::alarm, 60, 1);
      SetB(self, bv::image_speed, 0);
      Script(tdl_Script_AnimationEnd, self, other);
    }
  } else if (sprite == sbspr::sprSurpriseBlock) {
    Script(tdl_Script_AnimationEnd, self, other);
    SetB(self, bv::image_speed, 0);
  }
}

void tdl_Object_objSurpriseBlock_Alarm_1(Instance* self, Instance*) {
  SetB(self, bv::sprite_index, sbspr::sprSurpriseBlockWake);
  SetB(self, bv::image_index, 0);
  SetB(self, bv::image_speed, 0.2);
}

void tdl_Object_objSurpriseBlock_Draw_0(Instance* self, Instance* other) {
  // A hit flash uses the shader where shaders are enabled. Otherwise the sprite is tinted with
  // 255, which is red in GameMaker, where the low byte holds red.
  double colour = B(self, bv::image_blend);
  bool flashing = Gt(R(self, iv::flashDelay), 0);
  bool shader = flashing && True(G(gv::shadersEnabled));
  if (flashing && !shader) colour = 255;
  if (shader) Call(bf::shader_set, self, other, {gameres::shader::shaderFlash});
  // Shake offsets and tilt are added only here, so the instance's own position and angle, and with
  // them its collisions, stay untouched.
  Call(bf::draw_sprite_ext, self, other,
       {static_cast<double>(Int(B(self, bv::sprite_index))), static_cast<double>(Int(B(self, bv::image_index))),
        ekit::X(self) + R(self, iv::offsetX), ekit::Y(self) + R(self, iv::offsetY), B(self, bv::image_xscale),
        B(self, bv::image_yscale), B(self, bv::image_angle) + R(self, iv::offsetAngle), colour,
        B(self, bv::image_alpha)});
  // The shader stays active until reset and would otherwise affect whatever is drawn next.
  if (shader) Call(bf::shader_reset, self, other);
}

void tdl_Object_objSurpriseBlock_Destroy_0(Instance* self, Instance* other) {
  tdl_Object_objEnemy_Destroy_0(self, other);
  if (True(Script(tdl_Script_ObjectOutsideView, self, other, {-1}).Real())) return;
  for (Set(self, iv::i, 0); Lt(R(self, iv::i), 12); Set(self, iv::i, R(self, iv::i) + 1)) {
    // Both coordinates fall within 16 pixels of the centre. They are drawn in separate statements
    // because C++ leaves the order of calls inside one argument list open, which could swap the
    // random numbers.
    double px = ekit::X(self) - 16 + ekit::Random(self, 32);
    double py = ekit::Y(self) - 16 + ekit::Random(self, 32);
    double piece = ekit::Make(self, other, px, py, sbobj::objBlockDebris);
    ekit::UserEvent(self, other, piece, 0);
  }
}
