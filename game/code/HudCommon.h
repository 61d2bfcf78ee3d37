// What the HUD, the touch controls and the result screens share: view 0, the
// drawing constants, small call helpers and the album panel.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "GameKit.h"
#include "GameResources.h"
#include "GameRuntime.h"
#include "GameScripts.h"

namespace hud {

using namespace tdl;
using namespace kit;

constexpr double kWhite = 16777215, kBlack = 0;
constexpr int32_t kFaLeft = 0, kFaCenter = 1, kFaTop = 0, kFaMiddle = 1;
constexpr int32_t kMbLeft = 1, kVkAnyKey = 1, kVkEnter = 13, kVkShift = 16, kVkSpace = 32;
constexpr int32_t kGpFace1 = 32769, kGpFace2 = 32770, kGpStart = 32778, kGpAxisLH = 32785;
constexpr int32_t kCrNone = -1, kCrDefault = 0;


inline std::string Text(Instance* self, int32_t v) { return SlotRead(self, v)->Text(); }
inline std::string NumberText(Instance* self, Instance* other, double d) {
  return Call(bf::string, self, other, {d}).Text();
}
inline bool MousePressed(Instance* self, Instance* other) {
  return True(CallR(bf::mouse_check_button_pressed, self, other, {kMbLeft}));
}
inline bool PadPressed(Instance* self, Instance* other, int32_t button) {
  return True(CallR(bf::gamepad_button_check_pressed, self, other, {G(gv::gamePad), button}));
}
inline bool NoPad() { return Eq(G(gv::gamePad), -1); }

inline Instance* Find(double target) { return FindLive(target); }

// The instance ids a with-target names, gathered before any of them runs code.
inline std::vector<int32_t> Targets(double target) {
  if (Int(target) >= 100000) return {Int(target)};
  return LiveIds(Int(target));
}

// with (target) event_user(n): every instance the target names runs it.
inline void UserEvent(double target, Instance* other, int32_t n) {
  for (int32_t id : Targets(target)) {
    if (Instance* inst = FindLive(id)) Call(bf::event_user, inst, other, {n});
  }
}

// with (target) script(args): the script on every instance the target names.
inline void WithScript(double target, Instance* other, NativeScriptFunction script, std::initializer_list<Val> args) {
  for (int32_t id : Targets(target)) {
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

// Leaving the result screen: the run's score is dropped; a completed game goes
// back to the title, any other run to its level room again.
inline void LeaveResults(Instance* self, Instance* other) {
  SetG(gv::currentScore, 0);
  SetG(gv::currentMultiplyer, 1);
  if (True(G(gv::completedGame))) {
    SetG(gv::completedGame, 0);
    Call(bf::room_goto, self, other, {gameres::room::roomIntro});
  } else {
    Call(bf::room_goto, self, other, {Val(*GSlot(gv::levelRoom))});
  }
}

// The album panel of the result screen, from the drawing instance's texts and
// barFactor; the description draws it with its shadow.
void DrawAlbumPanel(Instance* self, Instance* other, bool shadow);

}  // namespace hud
