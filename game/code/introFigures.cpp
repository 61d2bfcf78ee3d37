// The acting figures of the intro pages: the rising alchemist and his hands,
// the hands round the orb that cracks, the knocked and falling alchemist with
// the window's shards, and the flickering tower glows. They follow the page
// clock, introManager.ticks.
#include <cmath>

#include "FrontCommon.h"
#include "GameKit.h"

using namespace tdl;

namespace introfigures {

// The figures compare this clock with exact values, so introManager must exist in the room and its
// ticks must go up by one a step.
double PageTick() { return DotR(obj::introManager, iv::ticks); }
// The alchemist's overlay and his hands scale their alpha by this, so they pulse together with the
// orb's glow.
double GlowAlpha() { return DotB(obj::objOrbGlow, bv::image_alpha); }
double Rad(Instance* self, Instance* other, double d) { return Script(tdl_Script_Rad, self, other, {d}).Real(); }

// Begins another rise of 64 from the present height. The caller must already have set yOrig to the
// present y, or the figure would jump back when the move starts.
void StartRise(Instance* self) {
  Set(self, iv::moveFactor, 0);
  Set(self, iv::yTarget, B(self, bv::y) - 64);
}

void RaiseHands(Instance* self, Instance* other) {
  // At 0.0075 a step the raise takes 134 steps. The code below keeps running after that, so the
  // hands' alpha goes on following the glow.
  if (Lt(R(self, iv::handFactor), 1)) {
    Set(self, iv::handFactor, R(self, iv::handFactor) + 0.0075);
    Set(self, iv::handFactor, CallR(bf::clamp, self, other, {R(self, iv::handFactor), 0, 1}));
  }
  double e = front::Ease(self, other, R(self, iv::handFactor));
  // Easing the eased value again gives the height a different curve from the sideways move, so the
  // path bends instead of being a straight line.
  double f = front::Ease(self, other, e);
  double alpha = (GlowAlpha() + 0.1) * e;
  double left = R(self, iv::handLeft), right = R(self, iv::handRight);
  // As e goes from 0 to 1 the left hand moves from x 64 to 128 and the right one mirrors it from
  // 960 to 896. Their jump from where they were created is not seen, because the alpha is 0 at e
  // 0.
  DotSetB(left, bv::x, 64 + 64 * e);
  DotSetB(left, bv::y, 700 - 60 * f);
  DotSetB(right, bv::x, 960 - 64 * e);
  DotSetB(right, bv::y, 700 - 60 * f);
  DotSetB(left, bv::image_alpha, alpha);
  DotSetB(right, bv::image_alpha, alpha);
}

void HandCreate(Instance* self, double angle) {
  Set(self, iv::angle, angle);
  // The place where the hand is created becomes the centre of its circle, and Orbit works from
  // that centre, not from the current position.
  Set(self, iv::origX, B(self, bv::x));
  Set(self, iv::origY, B(self, bv::y));
  Set(self, iv::moving, 0);
}

void Orbit(Instance* self, Instance* other, double radius) {
  // Once moving is set, Orbit must leave x and y alone, or it would undo the drift that speed and
  // direction give.
  if (True(R(self, iv::moving))) return;
  // One degree a step makes a full turn in 360 steps.
  Set(self, iv::angle, R(self, iv::angle) + 1);
  Set(self, iv::rad, Rad(self, other, R(self, iv::angle)));
  SetB(self, bv::x, R(self, iv::origX) + radius * kit::Sin(self, other, R(self, iv::rad)));
  SetB(self, bv::y, R(self, iv::origY) + radius * kit::Cos(self, other, R(self, iv::rad)));
}

// The orb cracks: the hands are thrown off, a white flash, the crack and four bits.
void CrackOrb(Instance* self, Instance* other) {
  // Stops this hand's orbit from the next step on, so that the throw is not overwritten.
  Set(self, iv::moving, 1);
  SetB(self, bv::direction, 190);
  SetB(self, bv::speed, 0.1);
  // The angle is the direction 190 plus 90, because sine for x and cosine for y give the heading
  // only after a quarter turn. The hand jumps about 148 left and 26 down, the way it then drifts.
  // The back hand uses 95 for direction 5 in the same way.
  double a = Rad(self, other, 280);
  SetB(self, bv::x, B(self, bv::x) + 150 * kit::Sin(self, other, a));
  SetB(self, bv::y, B(self, bv::y) + 150 * kit::Cos(self, other, a));
  DotSet(obj::objHandBack, iv::moving, 1);
  DotSetB(obj::objHandBack, bv::direction, 5);
  DotSetB(obj::objHandBack, bv::speed, 0.05);
  double b = Rad(self, other, 95);
  DotSetB(obj::objHandBack, bv::x, DotB(obj::objHandBack, bv::x) + 90 * kit::Sin(self, other, b));
  DotSetB(obj::objHandBack, bv::y, DotB(obj::objHandBack, bv::y) + 90 * kit::Cos(self, other, b));
  DotSet(obj::introManager, iv::flashColor, front::kWhite);
  // Starting above 1 holds the flash at full white for the first draws. At 0.05 a draw it is gone
  // after 24.
  DotSet(obj::introManager, iv::flashAlpha, 1.2);
  DotSet(obj::introManager, iv::flashAlphaPerStep, 0.05);
  front::Make(self, other, 544, 448, obj::objCrack);
  // The first bit flies at 45 degrees and each later one 10 to 17 degrees further round, so the
  // fourth lies between 75 and 96.
  double d = 45;
  for (Set(self, iv::i, 0); Lt(R(self, iv::i), 4); Set(self, iv::i, R(self, iv::i) + 1)) {
    double c = Rad(self, other, d + 90);
    // Places the bit 350 to 450 from the orb's centre, on the same line along which it then flies.
    Set(self, iv::length, kit::Random(self, other, 100) + 350);
    double len = R(self, iv::length);
    Set(self, iv::orbBit,
        front::Make(self, other, 480 + kit::Sin(self, other, c) * len, 448 + kit::Cos(self, other, c) * len, obj::objOrbBit));
    double bit = R(self, iv::orbBit);
    DotSetB(bit, bv::direction, d);
    DotSetB(bit, bv::speed, kit::Random(self, other, 0.1) + 0.1);
    DotSetB(bit, bv::image_index, R(self, iv::i));
    d += kit::Random(self, other, 7) + 10;
  }
}

void SpinCreate(Instance* self, double angle_speed) {
  // With the animation stopped, the frame that the maker picks through image_index stays on show.
  SetB(self, bv::image_speed, 0);
  Set(self, iv::angleSpeed, angle_speed);
}

void Spin(Instance* self) { SetB(self, bv::image_angle, B(self, bv::image_angle) + R(self, iv::angleSpeed)); }

}  // namespace introfigures

void tdl_Object_objAlchFront_Create_0(Instance* self, Instance* other) {
  SetB(self, bv::image_alpha, 0);
  Set(self, iv::fadeIn, 0);
  Set(self, iv::moveCycle, 0);
  // A factor of 1 means at rest, so the figure waits unseen until Step starts the first rise.
  Set(self, iv::moveFactor, 1);
  Set(self, iv::yTarget, B(self, bv::y));
  Set(self, iv::yOrig, B(self, bv::y));
  Set(self, iv::overlayAlpha, 0);
  Set(self, iv::handTimer, 0);
  Set(self, iv::handFactor, 0);
  Set(self, iv::handLeft, front::Make(self, other, 32, 650, obj::objAlchHand));
  Set(self, iv::handRight, front::Make(self, other, 992, 650, obj::objAlchHand));
  // Both hands use the same object, and the negative scale mirrors the right one.
  DotSetB(R(self, iv::handRight), bv::image_xscale, -1);
}

void tdl_Object_objAlchFront_Step_0(Instance* self, Instance* other) {
  // The clock passes 160 once, so this starts the first rise a single time, together with the
  // fade-in.
  if (Eq(introfigures::PageTick(), 160)) {
    Set(self, iv::fadeIn, 1);
    Set(self, iv::yTarget, B(self, bv::y) - 64);
    Set(self, iv::yOrig, B(self, bv::y));
    Set(self, iv::moveFactor, 0);
  }
  if (Lt(R(self, iv::moveFactor), 1)) {
    // A rise of 64 takes 67 steps at 0.015.
    Set(self, iv::moveFactor, R(self, iv::moveFactor) + 0.015);
    double from = R(self, iv::yOrig), to = R(self, iv::yTarget);
    SetB(self, bv::y, from + (to - from) * front::Ease(self, other, R(self, iv::moveFactor)));
    if (Ge(R(self, iv::moveFactor), 1)) {
      Set(self, iv::moveFactor, 1);
      SetB(self, bv::y, R(self, iv::yTarget));
      // The new origin must be stored before StartRise, which sets a target from the present y but
      // leaves yOrig as it is.
      Set(self, iv::yOrig, B(self, bv::y));
      Set(self, iv::moveCycle, R(self, iv::moveCycle) + 1);
      // The cycle count restarts the move at 1, 2 and 3 and stops at 4, so there are four rises,
      // 256 in all. The hands' delay of 30 steps begins with the fourth.
      if (Lt(R(self, iv::moveCycle), 4)) introfigures::StartRise(self);
      if (Eq(R(self, iv::moveCycle), 3)) Set(self, iv::handTimer, 30);
    }
  }
  if (True(R(self, iv::fadeIn))) SetB(self, bv::image_alpha, B(self, bv::image_alpha) + 0.01);
  // Above y 400 the overlay comes in with height: none at 400, half the glow's alpha at 332.5 and
  // all of it at 265.
  if (Lt(B(self, bv::y), 400)) Set(self, iv::overlayAlpha, (400 - B(self, bv::y)) / 135 * introfigures::GlowAlpha());
  if (Ge(R(self, iv::moveCycle), 3)) {
    if (Gt(R(self, iv::handTimer), 0))
      Set(self, iv::handTimer, R(self, iv::handTimer) - 1);
    else
      introfigures::RaiseHands(self, other);
  }
}

void tdl_Object_objAlchFront_Draw_0(Instance* self, Instance* other) {
  Call(bf::draw_self, self, other);
  Call(bf::draw_sprite_ext, self, other,
       {spr::sprAlchOverlay, 0, B(self, bv::x), B(self, bv::y), 1, 1, 0, front::kWhite, R(self, iv::overlayAlpha)});
}

void tdl_Object_objAlchHand_Create_0(Instance* self, Instance*) { SetB(self, bv::image_alpha, 0); }

void tdl_Object_objHandFront_Create_0(Instance* self, Instance*) { introfigures::HandCreate(self, 25); }
void tdl_Object_objHandBack_Create_0(Instance* self, Instance*) { introfigures::HandCreate(self, 0); }
void tdl_Object_objHandBack_Step_0(Instance* self, Instance* other) { introfigures::Orbit(self, other, 16); }

void tdl_Object_objHandFront_Step_0(Instance* self, Instance* other) {
  // The orbit runs first, so on tick 150 the crack throws the hand from its position of that same
  // step. This hand alone triggers the crack and moves the back hand along with itself.
  introfigures::Orbit(self, other, 24);
  if (Eq(introfigures::PageTick(), 150)) introfigures::CrackOrb(self, other);
}

void tdl_Object_objOrbBit_Create_0(Instance* self, Instance* other) {
  // Gives a spin between half a degree a step one way and half a degree the other.
  introfigures::SpinCreate(self, 0.5 - kit::Random(self, other, 1));
}
void tdl_Object_objOrbBit_Step_0(Instance* self, Instance*) { introfigures::Spin(self); }
void tdl_Object_objWindowBits_Create_0(Instance* self, Instance*) { introfigures::SpinCreate(self, 0); }
void tdl_Object_objWindowBits_Step_0(Instance* self, Instance*) { introfigures::Spin(self); }

void tdl_Object_objAlchKnocked_Create_0(Instance* self, Instance* other) {
  SetB(self, bv::hspeed, -0.1);
  // These 34 shards lie behind the figure through their high depth. The 14 of the second loop lie
  // in front and drift faster, 0.2 to 0.3 against 0.1 to 0.2, which gives the scene depth.
  for (Set(self, iv::i, 0); Lt(R(self, iv::i), 34); Set(self, iv::i, R(self, iv::i) + 1)) {
    double x = kit::Random(self, other, 640) + 96;
    double y = kit::Random(self, other, 768) + 32;
    Set(self, iv::bit, front::Make(self, other, x, y, obj::objWindowBits));
    double bit = R(self, iv::bit), i = R(self, iv::i);
    DotSetB(bit, bv::image_index, Le(i, 17) ? i - 17 : i);
    DotSetB(bit, bv::hspeed, -(kit::Random(self, other, 0.1) + 0.1));
    // Must follow Make, since the shard's own Create sets its spin to 0.
    DotSet(bit, iv::angleSpeed, 0.2 - kit::Random(self, other, 0.4));
    DotSetB(bit, bv::depth, 1000);
  }
  for (Set(self, iv::i, 0); Lt(R(self, iv::i), 14); Set(self, iv::i, R(self, iv::i) + 1)) {
    double x = kit::Random(self, other, 800) + 96;
    double y = kit::Random(self, other, 768) + 32;
    Set(self, iv::bit, front::Make(self, other, x, y, obj::objWindowBits));
    double bit = R(self, iv::bit), i = R(self, iv::i);
    DotSetB(bit, bv::hspeed, -(kit::Random(self, other, 0.1) + 0.2));
    DotSet(bit, iv::angleSpeed, 0.1 - kit::Random(self, other, 0.2));
    DotSetB(bit, bv::depth, -1000);
    DotSetB(bit, bv::sprite_index, spr::sprWindowBits);
    DotSetB(bit, bv::image_index, Le(i, 6) ? i - 6 : i);
  }
}

void tdl_Object_objAlchFalling_Create_0(Instance* self, Instance*) {
  SetB(self, bv::speed, 0.05);
  SetB(self, bv::direction, 260);
}

void tdl_Object_objTowerGlow_Create_0(Instance* self, Instance*) { SetB(self, bv::image_alpha, 0.5); }

void tdl_Object_objTowerGlow_Step_0(Instance* self, Instance*) {
  // On every third tick the glow swaps between 1 and 0.75. It starts at 0.5, which is not 1, so
  // the first change takes it to 1.
  if (Eq(Mod(introfigures::PageTick(), 3), 0))
    SetB(self, bv::image_alpha, Eq(B(self, bv::image_alpha), 1) ? 0.75 : 1);
}
