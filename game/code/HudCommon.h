// What the HUD, the touch controls and the result screens share: view 0, the
// drawing constants, small call helpers and the album panel.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "GameResources.h"
#include "GameRuntime.h"
#include "GameScripts.h"

namespace hud {

using namespace tdl;

constexpr double kWhite = 16777215, kBlack = 0;
constexpr int32_t kFaLeft = 0, kFaCenter = 1, kFaTop = 0, kFaMiddle = 1;
constexpr int32_t kMbLeft = 1, kVkAnyKey = 1, kVkEnter = 13, kVkShift = 16, kVkSpace = 32;
constexpr int32_t kGpFace1 = 32769, kGpFace2 = 32770, kGpStart = 32778, kGpAxisLH = 32785;
constexpr int32_t kCrNone = -1, kCrDefault = 0;

inline double ViewX(Instance* self) { return B(self, bv::view_xview, 0); }
inline double ViewY(Instance* self) { return B(self, bv::view_yview, 0); }
inline double ViewW(Instance* self) { return B(self, bv::view_wview, 0); }
inline double ViewH(Instance* self) { return B(self, bv::view_hview, 0); }

inline double Make(Instance* self, Instance* other, double x, double y, int32_t object) {
  return CallR(bf::instance_create, self, other, {x, y, object});
}
inline double Tween(NativeScriptFunction script, Instance* self, Instance* other, double t) {
  return Script(script, self, other, {t}).Real();
}
inline bool ModeIs(const char* text) { return std::string_view(GSlot(gv::mode)->Text()) == text; }
inline bool Exists(Instance* self, Instance* other, double target) {
  return True(CallR(bf::instance_exists, self, other, {target}));
}
inline std::string Text(Instance* self, int32_t v) { return Slot(self, v)->Text(); }
inline std::string NumberText(Instance* self, Instance* other, double d) {
  return Call(bf::string, self, other, {d}).Text();
}
inline void Sound(Instance* self, Instance* other, int32_t sound, double pitch) {
  Script(tdl_Script_SoundPlayPitched, self, other, {sound, pitch});
}
inline bool KeyPressed(Instance* self, Instance* other, int32_t key) {
  return True(CallR(bf::keyboard_check_pressed, self, other, {key}));
}
inline bool MousePressed(Instance* self, Instance* other) {
  return True(CallR(bf::mouse_check_button_pressed, self, other, {kMbLeft}));
}
inline bool PadPressed(Instance* self, Instance* other, int32_t button) {
  return True(CallR(bf::gamepad_button_check_pressed, self, other, {G(gv::gamePad), button}));
}
inline bool NoPad() { return Eq(G(gv::gamePad), -1); }

inline Instance* Find(double target) { return FindLive(target); }

// with (target) event_user(n): every instance the target names runs it.
inline void UserEvent(double target, Instance* other, int32_t n) {
  std::vector<int32_t> ids;
  if (Int(target) >= 100000)
    ids.push_back(Int(target));
  else
    ids = LiveIds(Int(target));
  for (int32_t id : ids) {
    if (Instance* inst = FindLive(id)) Call(bf::event_user, inst, other, {n});
  }
}

// with (target) script(args): the script on every instance the target names.
inline void WithScript(double target, Instance* other, NativeScriptFunction script, std::initializer_list<Val> args) {
  std::vector<int32_t> ids;
  if (Int(target) >= 100000)
    ids.push_back(Int(target));
  else
    ids = LiveIds(Int(target));
  for (int32_t id : ids) {
    if (Instance* inst = FindLive(id)) Script(script, inst, other, args);
  }
}

// n as text with ":" marks between groups of three digits (two marks at most).
inline std::string GroupedNumber(Instance* self, Instance* other, double n) {
  Val s = Call(bf::string, self, other, {n});
  double length = CallR(bf::string_length, self, other, {s});
  if (Gt(length, 3)) s = Call(bf::string_insert, self, other, {":", s, length - 2});
  if (Gt(length, 6)) s = Call(bf::string_insert, self, other, {":", s, length - 5});
  return s.Text();
}

// The album panel of the result screen, from the drawing instance's texts and
// barFactor; the description draws it with its shadow.
void DrawAlbumPanel(Instance* self, Instance* other, bool shadow);

}  // namespace hud
