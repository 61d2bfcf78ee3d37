// The first level's clockwork: two cogs circling a common centre and a chain
// piece, ticking on the beat while the level runs and driven by the level
// manager's strikes at its close. Both act on game-clock ticks only.
#include "GameResources.h"
#include "GameRuntime.h"

#include "GameScripts.h"

using namespace tdl;

namespace {

namespace obj = gameres::object;

// Swings a cog round a fixed point and shakes a chain piece. Both step handlers stop early while
// the game's ticks is -1, then update the shake, then react to the beat. For the cog a beat also
// sets angleSpeed, which runs down to 0 and drives both its spin and its orbit. The shake offsets
// are added only when drawing, which leaves x and y to the orbit.
bool ClockTicks() { return !Eq(DotR(obj::game, iv::ticks), -1); }

// True only while beatFactorTimer is exactly 43, and no longer once levelComplete leaves 0, so the
// beat stops moving the clockwork at the level's close.
bool ClockOnBeat() {
  return Eq(DotR(obj::game, iv::levelComplete), 0) && Eq(DotR(obj::game, iv::beatFactorTimer), 43);
}

void ClockDrawShaken(Instance* self, Instance* other) {
  Call(bf::draw_sprite_ext, self, other,
       {B(self, bv::sprite_index), B(self, bv::image_index), B(self, bv::x) + R(self, iv::offsetX),
        B(self, bv::y) + R(self, iv::offsetY), B(self, bv::image_xscale), B(self, bv::image_yscale),
        B(self, bv::image_angle), B(self, bv::image_blend), B(self, bv::image_alpha)});
}

}  // namespace

void tdl_Object_objClockCog_Create_0(Instance* self, Instance*) {
  Set(self, iv::angle, 0);
  Set(self, iv::angleSpeed, 0);
  Set(self, iv::angleSpeedPerStep, 0.5);
  Set(self, iv::origX, 877);
  Set(self, iv::origY, 1268);
  Set(self, iv::shakeX, 0);
  Set(self, iv::shakeY, 0);
  Set(self, iv::offsetX, 0);
  Set(self, iv::offsetY, 0);
}

void tdl_Object_objClockCog_Step_0(Instance* self, Instance* other) {
  if (!ClockTicks()) return;
  Script(tdl_Script_UpdateShake, self, other);
  if (ClockOnBeat()) {
    // The speed is set, not added to, so beats in quick succession cannot build it up.
    Set(self, iv::angleSpeed, 5);
    Script(tdl_Script_SetShake, self, other, {2, 2});
  }
  if (Gt(R(self, iv::angleSpeed), 0)) {
    // Slowing comes before moving, so a kick of 5 moves the cog by 4.5, 4, and so on down to 0.5:
    // 22.5 degrees of orbit in all, and four times that, 90 degrees, of spin.
    Set(self, iv::angleSpeed, R(self, iv::angleSpeed) - R(self, iv::angleSpeedPerStep));
    if (Lt(R(self, iv::angleSpeed), 0)) Set(self, iv::angleSpeed, 0);
    SetB(self, bv::image_angle, B(self, bv::image_angle) + R(self, iv::angleSpeed) * 4);
    Set(self, iv::angle, R(self, iv::angle) + R(self, iv::angleSpeed));
    double rad = CallR(bf::degtorad, self, other, {R(self, iv::angle)});
    // Angle 0 puts the cog at (877, 1328), straight below the centre because y grows downwards.
    // Until angleSpeed first rises above 0, it stays where it was placed.
    SetB(self, bv::x, R(self, iv::origX) + CallR(bf::sin, self, other, {rad}) * 60);
    SetB(self, bv::y, R(self, iv::origY) + CallR(bf::cos, self, other, {rad}) * 60);
  }
}

void tdl_Object_objClockCog_Draw_0(Instance* self, Instance* other) {
  ClockDrawShaken(self, other);
  // Drawn without the offsets, so the screw holds still while the cog shakes around it.
  Call(bf::draw_sprite, self, other, {gameres::sprite::sprClockScrew, 0, B(self, bv::x), B(self, bv::y)});
}

void tdl_Object_objClockChain_Create_0(Instance* self, Instance*) {
  Set(self, iv::shakeX, 0);
  Set(self, iv::shakeY, 0);
  Set(self, iv::offsetX, 0);
  Set(self, iv::offsetY, 0);
}

void tdl_Object_objClockChain_Step_0(Instance* self, Instance* other) {
  if (!ClockTicks()) return;
  Script(tdl_Script_UpdateShake, self, other);
  if (ClockOnBeat()) Script(tdl_Script_SetShake, self, other, {0, 4});
}

void tdl_Object_objClockChain_Draw_0(Instance* self, Instance* other) { ClockDrawShaken(self, other); }
