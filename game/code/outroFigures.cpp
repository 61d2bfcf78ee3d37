// The figures of the ending's pages: the alchemist's shadow hopping up and to
// the left, and the sun that lights up on the Vario ending.
#include "FrontCommon.h"

using namespace tdl;

// Moves the shadow in six timed hops and lights the sun after a delay. The shadow's Create pushes
// it back by six whole steps, 480 right and 144 down, so that the sixth hop ends where the room
// placed it. Its Step starts a hop when moveTimer runs out, then blends from the last to the next
// position while moveFactor climbs to 1. The sun waits on an alarm that sets fadeIn in one room
// alone, and its Step then raises two opacities that the drawing uses.
void tdl_Object_objAlchemistShadow_Create_0(Instance* self, Instance*) {
  SetB(self, bv::image_alpha, 0.7);
  Set(self, iv::stepLengthX, 80);
  Set(self, iv::stepLengthY, 24);
  SetB(self, bv::x, B(self, bv::x) + 6 * R(self, iv::stepLengthX));
  SetB(self, bv::y, B(self, bv::y) + 6 * R(self, iv::stepLengthY));
  Set(self, iv::nextX, B(self, bv::x));
  Set(self, iv::nextY, B(self, bv::y));
  Set(self, iv::moveFactor, 1);
  Set(self, iv::moveFactorPerStep, 0.02);
  Set(self, iv::moveTimer, 1);
  Set(self, iv::currentMove, 0);
}

void tdl_Object_objAlchemistShadow_Step_0(Instance* self, Instance* other) {
  // moveTimer starts at 1, so the first hop begins on the first step. Once currentMove is 6 no
  // further hop starts, but the block below still finishes the last one.
  if (Lt(R(self, iv::currentMove), 6) && Gt(R(self, iv::moveTimer), 0)) {
    Set(self, iv::moveTimer, R(self, iv::moveTimer) - 1);
    if (Le(R(self, iv::moveTimer), 0)) {
      Set(self, iv::moveFactor, 0);
      // A hop needs about 50 steps at 0.02 each, which matches this wait. A slower
      // moveFactorPerStep would let the next hop start from a half-way position, and the shadow
      // would miss its final spot.
      Set(self, iv::moveTimer, 50);
      Set(self, iv::lastX, B(self, bv::x));
      Set(self, iv::lastY, B(self, bv::y));
      Set(self, iv::nextX, R(self, iv::lastX) - R(self, iv::stepLengthX));
      Set(self, iv::nextY, R(self, iv::lastY) - R(self, iv::stepLengthY));
      Set(self, iv::currentMove, R(self, iv::currentMove) + 1);
    }
  }
  if (Lt(R(self, iv::moveFactor), 1)) {
    Set(self, iv::moveFactor, R(self, iv::moveFactor) + R(self, iv::moveFactorPerStep));
    if (Ge(R(self, iv::moveFactor), 1)) {
      // Landing on the stored target keeps tween rounding from building up, since the next hop
      // measures from here.
      SetB(self, bv::x, R(self, iv::nextX));
      SetB(self, bv::y, R(self, iv::nextY));
    } else {
      double t = R(self, iv::moveFactor);
      double lx = R(self, iv::lastX), ly = R(self, iv::lastY);
      SetB(self, bv::x, lx + (R(self, iv::nextX) - lx) * front::Ease(self, other, t));
      SetB(self, bv::y, ly + (R(self, iv::nextY) - ly) * Script(tdl_Script_TweenPopOut, self, other, {t}).Real());
    }
  }
}

void tdl_Object_objSun_Create_0(Instance* self, Instance*) {
  Set(self, iv::fadeIn, 0);
  Set(self, iv::alpha, 0);
  SetB(self, bv::alarm, 300, 0);
}

void tdl_Object_objSun_Alarm_0(Instance* self, Instance*) {
  if (front::RoomIs(self, room::roomOutro3Vario)) Set(self, iv::fadeIn, 1);
}

void tdl_Object_objSun_Step_0(Instance* self, Instance*) {
  if (!True(R(self, iv::fadeIn))) return;
  // Background layer 1 stops brightening at about 0.75, while the overlay sprite in Draw goes on
  // to full opacity in about 100 steps.
  if (Lt(B(self, bv::background_alpha, 1), 0.75))
    SetB(self, bv::background_alpha, B(self, bv::background_alpha, 1) + 0.01, 1);
  if (Lt(R(self, iv::alpha), 1)) Set(self, iv::alpha, R(self, iv::alpha) + 0.01);
}

void tdl_Object_objSun_Draw_0(Instance* self, Instance* other) {
  Call(bf::draw_self, self, other);
  Call(bf::draw_sprite_ext, self, other,
       {spr::sprSunVario2, 0, B(self, bv::x), B(self, bv::y), 1, 1, 0, front::kWhite, R(self, iv::alpha)});
}
