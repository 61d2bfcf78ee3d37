// Small helpers the enemies' code shares: creating instances, the game clock's
// tick test, the single-precision trigonometry and random draws of the built-ins,
// user events on other instances and with-blocks.
#pragma once

#include <cstdint>
#include <vector>

#include "GameKit.h"
#include "GameResources.h"
#include "GameRuntime.h"
#include "GameScripts.h"

namespace ekit {

using namespace tdl;

using kit::Make;
inline double Id(Instance* self) { return B(self, bv::id); }
inline double X(Instance* self) { return B(self, bv::x); }
inline double Y(Instance* self) { return B(self, bv::y); }
inline double Sin(Instance* self, double r) { return CallR(bf::sin, self, nullptr, {r}); }
inline double Cos(Instance* self, double r) { return CallR(bf::cos, self, nullptr, {r}); }
inline double Rad(Instance* self, double d) { return CallR(bf::degtorad, self, nullptr, {d}); }
inline double Random(Instance* self, double n) { return CallR(bf::random, self, nullptr, {n}); }
inline double Floor(Instance* self, double d) { return CallR(bf::floor, self, nullptr, {d}); }
// Even odds: round(random(1)) gives 0.
inline bool CoinZero(Instance* self) {
  return Eq(CallR(bf::round, self, nullptr, {CallR(bf::random, self, nullptr, {1})}), 0);
}
inline bool Exists(Instance* self, double target) {
  return True(CallR(bf::instance_exists, self, nullptr, {target}));
}
// The game controller's clock reached a new whole tick in this step.
inline double GameTicks() { return DotR(gameres::object::game, iv::ticks); }
inline bool Ticking() { return !Eq(GameTicks(), -1); }

// Runs fn once with each instance the target names as self (a with-block); other
// is the instance that runs the block.
template <typename Fn>
void With(Instance* self, Instance* other, double target, Fn fn) {
  tdl::With(target, self, other, fn);
}

// User event n performed by every instance the target names.
inline void UserEvent(Instance* self, Instance* other, double target, int32_t n) {
  With(self, other, target, [n](Instance* s, Instance* o) { Call(bf::event_user, s, o, {n}); });
}

// Every live enemy: the instances of objEnemy and of every object descending from it.
inline std::vector<int32_t> AllEnemies() { return LiveIds(gameres::object::objEnemy); }

inline void Sound(Instance* self, Instance* other, double sound) {
  Script(tdl_Script_SoundPlay, self, other, {sound});
}
inline void SoundPitched(Instance* self, Instance* other, double sound, double pitch) {
  Script(tdl_Script_SoundPlayPitched, self, other, {sound, pitch});
}
inline void DestroyTarget(Instance* self, Instance* other, double target) {
  Script(tdl_Script_Destroy, self, other, {target});
}
inline void Scale(Instance* self, Instance* other, double s) { Script(tdl_Script_SetScale, self, other, {s}); }

// One debris piece of the sprite at (x, y), its user event run at once.
inline void DebrisPiece(Instance* self, Instance* other, double x, double y, double sprite) {
  double d = Make(self, other, x, y, gameres::object::objDebris);
  DotSetB(d, bv::sprite_index, sprite);
  UserEvent(self, other, d, 0);
}

// Draws the sprite at the shake offset: a white silhouette through the flash
// shader or a red tint while flashing, else with its blend colour.
inline void DrawFlashed(Instance* self, Instance* other, bool flashing, double x, double y) {
  auto draw = [&](double colour) {
    Call(bf::draw_sprite_ext, self, other,
         {B(self, bv::sprite_index), B(self, bv::image_index), x, y, B(self, bv::image_xscale),
          B(self, bv::image_yscale), B(self, bv::image_angle), colour, B(self, bv::image_alpha)});
  };
  if (flashing && Gt(G(gv::shadersEnabled), 0.5)) {
    Call(bf::shader_set, self, other, {gameres::shader::shaderFlash});
    draw(B(self, bv::image_blend));
    Call(bf::shader_reset, self, other);
  } else if (flashing) {
    draw(255);
  } else {
    draw(B(self, bv::image_blend));
  }
}

}  // namespace ekit
