// Small helpers every area of the game's code shares: view 0, creating
// instances, the random and trigonometry built-ins, the platform mode, sounds
// and key presses.
#pragma once

#include <cstdint>
#include <cstring>

#include "GameRuntime.h"
#include "GameScripts.h"

namespace kit {

// View 0 of the running room.
inline double ViewX(Instance* self) { return tdl::B(self, bv::view_xview, 0); }
inline double ViewY(Instance* self) { return tdl::B(self, bv::view_yview, 0); }
inline double ViewW(Instance* self) { return tdl::B(self, bv::view_wview, 0); }
inline double ViewH(Instance* self) { return tdl::B(self, bv::view_hview, 0); }

// View 0 moved by the chosen resolution's difference from the rooms' 1024x768
// and sized to it, its port and the window sized to match.
inline void FitViewToResolution(Instance* self, Instance* other) {
  using namespace tdl;
  SetB(self, bv::view_xview, ViewX(self) - (G(gv::resW) - 1024) * 0.5, 0);
  SetB(self, bv::view_yview, ViewY(self) - (G(gv::resH) - 768) * 0.5, 0);
  SetB(self, bv::view_wview, G(gv::resW), 0);
  SetB(self, bv::view_hview, G(gv::resH), 0);
  SetB(self, bv::view_wport, ViewW(self), 0);
  SetB(self, bv::view_hport, ViewH(self), 0);
  Call(bf::window_set_size, self, other, {ViewW(self), ViewH(self)});
}

inline double Make(Instance* self, Instance* other, double x, double y, int32_t object) {
  return tdl::CallR(bf::instance_create, self, other, {x, y, object});
}
inline bool Exists(Instance* self, Instance* other, double target) {
  return tdl::True(tdl::CallR(bf::instance_exists, self, other, {target}));
}

// The built-ins, so that each draw advances the one generator and each result is
// the single-precision one scripts see.
inline double Random(Instance* self, Instance* other, double n) {
  return tdl::CallR(bf::random, self, other, {n});
}
inline double Sin(Instance* self, Instance* other, double r) { return tdl::CallR(bf::sin, self, other, {r}); }
inline double Cos(Instance* self, Instance* other, double r) { return tdl::CallR(bf::cos, self, other, {r}); }

// The global platform mode ("PC" or "Android").
inline bool ModeIs(const char* text) {
  const GameValue& mode = *tdl::GSlot(gv::mode);
  return mode.IsString() && std::strcmp(mode.Text(), text) == 0;
}

// One of the tween scripts at t.
inline double Tween(NativeScriptFunction script, Instance* self, Instance* other, double t) {
  return tdl::Script(script, self, other, {t}).Real();
}

inline void Sound(Instance* self, Instance* other, double sound, double pitch) {
  tdl::Script(tdl_Script_SoundPlayPitched, self, other, {sound, pitch});
}
inline bool KeyPressed(Instance* self, Instance* other, int32_t key) {
  return tdl::True(tdl::CallR(bf::keyboard_check_pressed, self, other, {key}));
}

// A finished dodge: the figure stands on its target spot, `height` above it.
inline void LandOnDodgeSpot(Instance* self, double height) {
  tdl::SetB(self, bv::image_angle, tdl::R(self, iv::targetDodgeAngle));
  tdl::Set(self, iv::origDodgeAngle, tdl::R(self, iv::targetDodgeAngle));
  tdl::Set(self, iv::dodgeFactor, 0);
  tdl::Set(self, iv::dodging, 0);
  tdl::Set(self, iv::origPosX, tdl::R(self, iv::dodgePosX));
  tdl::Set(self, iv::origPosY, tdl::R(self, iv::dodgePosY));
  tdl::SetB(self, bv::x, tdl::R(self, iv::dodgePosX));
  tdl::SetB(self, bv::y, tdl::DotB(tdl::R(self, iv::dodgeSpotId), bv::y) - height);
}

}  // namespace kit
