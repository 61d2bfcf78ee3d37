// Small helpers the front's objects share (title, story pages, menus and
// screens): room tests, creation and destruction by target, input reads and
// the full-view rectangles.
#pragma once

#include <cstring>
#include <string>

#include "GameKit.h"
#include "GameResources.h"
#include "GameRuntime.h"
#include "GameScripts.h"

namespace {
namespace obj = gameres::object;
namespace spr = gameres::sprite;
namespace room = gameres::room;
namespace snd = gameres::sound;
}  // namespace

namespace front {

using namespace kit;

// Colours keep red in the lowest byte, then green, then blue: kOrange is 64 * 65536 + 160 * 256 +
// 255, so red 255, green 160, blue 64.
constexpr double kWhite = 16777215;
constexpr double kBlack = 0;
constexpr double kLime = 65280;
constexpr double kOrange = 4235519;
constexpr double kRed = 255;
constexpr int32_t kVkAnyKey = 1, kVkBackspace = 8, kVkEnter = 13, kVkEscape = 27, kVkSpace = 32;
constexpr int32_t kVkLeft = 37, kVkUp = 38, kVkRight = 39, kVkDown = 40;
constexpr int32_t kMbLeft = 1, kMbRight = 2;
constexpr int32_t kPadFace1 = 32769, kPadAxisLH = 32785, kPadAxisLV = 32786;
// Horizontal and vertical alignments share the values 0 to 2, so a swapped pair still compiles and
// only shows on screen.
constexpr int32_t kFaLeft = 0, kFaCenter = 1, kFaRight = 2, kFaTop = 0, kFaMiddle = 1, kFaBottom = 2;
constexpr int32_t kCrDefault = 0, kCrNone = -1;
constexpr int32_t kPrTriangleStrip = 5;
constexpr int32_t kOsIos = 3, kOsAndroid = 4;

inline bool RoomIs(Instance* self, int32_t r) { return tdl::Int(tdl::B(self, bv::room)) == r; }
inline void Goto(Instance* self, Instance* other, int32_t r) { tdl::Call(bf::room_goto, self, other, {r}); }
inline void Kill(Instance* self, Instance* other, double target) {
  tdl::Script(tdl_Script_Destroy, self, other, {target});
}
inline void UserEvent(Instance* self, Instance* other, int32_t n) { tdl::Call(bf::event_user, self, other, {n}); }
// with (target) event_user(n)
inline void UserEventOn(double target, Instance* self, Instance* other, int32_t n) {
  // The lambda passes s, not self, so the event runs as each instance the target names.
  tdl::With(target, self, other, [n](Instance* s, Instance* o) { UserEvent(s, o, n); });
}
inline bool MousePressed(Instance* self, Instance* other, int32_t button) {
  return tdl::True(tdl::CallR(bf::mouse_check_button_pressed, self, other, {button}));
}
inline bool DeviceMousePressed(Instance* self, Instance* other) {
  return tdl::True(tdl::CallR(bf::device_mouse_check_button_pressed, self, other, {0, kMbLeft}));
}
inline bool PadFace1(Instance* self, Instance* other) {
  // A gamePad of -1 stands for no pad, so the built-in is never asked about device -1.
  if (tdl::Eq(tdl::G(gv::gamePad), -1)) return false;
  return tdl::True(tdl::CallR(bf::gamepad_button_check_pressed, self, other, {tdl::G(gv::gamePad), kPadFace1}));
}
inline double Ease(Instance* self, Instance* other, double t) {
  return tdl::Script(tdl_Script_TweenEaseOut, self, other, {t}).Real();
}
inline double Id(Instance* self) { return tdl::B(self, bv::id); }
inline bool MouseOver(Instance* self, Instance* other) {
  // Passing the instance's own id, not its object, limits the hit to this instance; another one of
  // the same object under the mouse does not count.
  return tdl::True(
      tdl::CallR(bf::position_meeting, self, other, {tdl::B(self, bv::mouse_x), tdl::B(self, bv::mouse_y), Id(self)}));
}
inline void FilledRect(Instance* self, Instance* other, double x1, double y1, double x2, double y2, double colour) {
  // One colour at all four corners gives a flat fill, and the final 0 turns the outline mode off.
  tdl::Call(bf::draw_rectangle_colour, self, other, {x1, y1, x2, y2, colour, colour, colour, colour, 0});
}
// The text of a string slot, lower-cased as the language does.
inline std::string Lower(Instance* self, Instance* other, int32_t v) {
  // The slot's value goes to string_lower whatever its type, whereas Text below gives an empty
  // string for anything that is not a string.
  tdl::Val text(*tdl::SlotRead(self, v));
  return tdl::Call(bf::string_lower, self, other, {text}).Text();
}
inline std::string Text(Instance* self, int32_t v) {
  const GameValue* cell = tdl::SlotRead(self, v);
  // The type is tested first, so a slot holding a number yields "" and not its digits.
  return cell->IsString() ? cell->Text() : "";
}

}  // namespace front

// The option buttons' shared create and step, which every child runs first.
extern void tdl_Object_objOptionBtn_Create_0(Instance* self, Instance* other);
// These declarations stay outside front because inside it they would name different functions,
// front::tdl_..., which the global definitions would not satisfy at link time.
extern void tdl_Object_objOptionBtn_Step_0(Instance* self, Instance* other);
extern GameValue* tdl_Script_OptionToUpper(Instance* self, Instance* other, GameValue* result, int32_t argc,
                                           GameValue** args);

namespace front {
inline void DrawRoomBorders(Instance* self, Instance* other) { tdl::Script(tdl_Script_DrawRoomBorders, self, other); }
}  // namespace front
