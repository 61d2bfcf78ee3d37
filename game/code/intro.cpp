// The bare touch-to-start screen that no room places: a click starts play in
// the elevator level, keypad 1 lays out a row of chain links.
#include "FrontCommon.h"

using namespace tdl;

namespace {
constexpr int32_t kTouchStartChainKey = 97;
}

void tdl_Object_intro_Create_0(Instance* self, Instance*) {
  Set(self, iv::i, 0);
  Set(self, iv::c, front::kWhite);
}

void tdl_Object_intro_Step_0(Instance* self, Instance* other) {
  // Asking for the room does not end the step, so the key test below still runs.
  if (front::MousePressed(self, other, front::kMbLeft)) front::Goto(self, other, room::roomLevelElevator);
  if (front::KeyPressed(self, other, kTouchStartChainKey)) {
    for (Set(self, iv::i, 0); Lt(R(self, iv::i), 4); Set(self, iv::i, R(self, iv::i) + 1)) {
      // A quarter turn gives a sine of 1 and a cosine of about 0, so the links lie in a level row
      // at y 200, with x at 200, 350, 500 and 650.
      double a = Script(tdl_Script_Rad, self, other, {90}).Real();
      double step = 150 * R(self, iv::i);
      double link = front::Make(self, other, 200 + step * CallR(bf::sin, self, other, {a}),
                                200 + step * CallR(bf::cos, self, other, {a}), obj::objChain);
      DotSetB(link, bv::image_angle, -90);
      // Only the first link is marked as master.
      if (Eq(R(self, iv::i), 0)) DotSet(link, iv::master, 1);
    }
  }
}

void tdl_Object_intro_Draw_0(Instance* self, Instance* other) {
  Call(bf::draw_set_font, self, other, {gameres::font::fontScore});
  Call(bf::draw_set_halign, self, other, {front::kFaCenter});
  Call(bf::draw_set_valign, self, other, {front::kFaMiddle});
  Set(self, iv::c, front::kWhite);
  // The middle is worked out again on each draw. The centre and middle alignment set above makes
  // this point the centre of the text, not its corner.
  Set(self, iv::cX, B(self, bv::room_width) * 0.5);
  Set(self, iv::cY, B(self, bv::room_height) * 0.5);
  double c = R(self, iv::c);
  Call(bf::draw_text_transformed_colour, self, other,
       {R(self, iv::cX), R(self, iv::cY), "Touch to START", 12, 12, 0, c, c, c, c, 1});
}
