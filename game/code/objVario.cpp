// The second boss: it spins out of the first boss, introduces itself, hands the
// fight back and then alternates stomps onto the player's dodge point and dashes
// across both points, each ending in a surprise block; it cannot be hurt. Also
// its death effect and its mask, which the game never creates.
#include <cmath>
#include <cstring>

#include "EnemyKit.h"

using namespace tdl;

namespace {

namespace vaobj = gameres::object;
namespace vaspr = gameres::sprite;
namespace vasnd = gameres::sound;

double VarEase(Instance* self, Instance* other, double t) {
  return Script(tdl_Script_TweenEaseOut, self, other, {t}).Real();
}
void VarAnim(Instance* self, Instance* other, double sprite, double speed) {
  Script(tdl_Script_SetAnimation, self, other, {sprite, speed});
}
void VarShake(Instance* self, Instance* other, double sx, double sy) {
  Script(tdl_Script_SetShake, self, other, {sx, sy});
}
// Each call picks a pitch from 1 up to 1.25, so repeated lines do not sound alike.
void VarVoice(Instance* self, Instance* other, double sound) {
  ekit::SoundPitched(self, other, sound, 1 + ekit::Random(self, 0.25));
}
// Fifty puffs, each within 24 pixels of the boss on both axes. They start from its current
// position, so a caller that moves the boss has to do so first.
void VarSmoke(Instance* self, Instance* other) {
  for (int32_t k = 0; k < 50; ++k) {
    double sx = ekit::X(self) + 24 - ekit::Random(self, 48);
    double sy = ekit::Y(self) + 24 - ekit::Random(self, 48);
    ekit::Make(self, other, sx, sy, vaobj::effectSmoke);
  }
}

// Entry k of the player's list of dodge spots.
double VarDodgeSpot(int32_t k) {
  // The entry is an instance, not a coordinate: VarDash reads its x and y.
  Val list = DotValue(vaobj::objP1, iv::dodgeSpotList);
  Val entry(Code_ReadElement(list.get(), 0, k));
  return entry.Real();
}

bool VarAndroid() {
  const GameValue* mode = GSlot(gv::mode);
  // The type and the pointer are checked before strcmp, which must not be given null or a value
  // that is not text.
  return mode->IsString() && mode->Text() && std::strcmp(mode->Text(), "Android") == 0;
}

// A hidden wait ends when its timer runs out, or in time attack as soon as no
// block stands.
bool VarWaitOver(Instance* self) {
  // Each call takes one step off the timer, so it must be called once per step, as both attacks do
  // in stage 0. What an early end leaves on the timer is not read in stage 1, and the end of that
  // stage sets it to 30.
  Set(self, iv::actionTimer, R(self, iv::actionTimer) - 1);
  return !Gt(R(self, iv::actionTimer), 0) ||
         (True(G(gv::timeAttack)) && !ekit::Exists(self, vaobj::objSurpriseBlock));
}

// Runs while status is 0. The boss slides 400 pixels to the right in about 100 steps, then its
// overlay fades for 90 steps, then it speaks and arms the three alarms that end the introduction.
void VarIntro(Instance* self, Instance* other) {
  if (Lt(R(self, iv::moveFactor), 1)) {
    Set(self, iv::moveFactor, R(self, iv::moveFactor) + 0.01);
    if (Ge(R(self, iv::moveFactor), 1)) {
      // Clamped before the easing below, so the last position and angle are computed from exactly
      // 1.
      Set(self, iv::moveFactor, 1);
      // An upward push that starts the visible hover.
      SetB(self, bv::vspeed, -2);
      Set(self, iv::varioTimer, 90);
    }
    double e = VarEase(self, other, R(self, iv::moveFactor));
    // Five full turns over the slide.
    SetB(self, bv::image_angle, -1800 * e);
    SetB(self, bv::x, R(self, iv::origX) + 400 * e);
  }
  // A constant pull of 0.1 towards the starting height, whichever side the boss is on. As nothing
  // damps it, the boss keeps bobbing.
  SetB(self, bv::vspeed, B(self, bv::vspeed) + (Gt(ekit::Y(self), R(self, iv::origY)) ? -0.1 : 0.1));
  if (Gt(R(self, iv::varioTimer), 0)) {
    // Falls from 90 / 90 = 1 to 1 / 90 and is set to 0 when the timer ends.
    Set(self, iv::overlayAlpha, R(self, iv::varioTimer) / 90);
    Set(self, iv::varioTimer, R(self, iv::varioTimer) - 1);
    if (Le(R(self, iv::varioTimer), 0)) {
      Set(self, iv::overlayAlpha, 0);
      ekit::Sound(self, other, True(G(gv::varioMode)) ? vasnd::varioItsYou : vasnd::varioItsMe);
      // Alarm 0 (the boss vanishes) and alarm 1 (the fight starts) come due together after 140
      // steps; alarm 2 starts the music 20 steps later.
      SetB(self, bv::alarm, 140, 0);
      SetB(self, bv::alarm, 140, 1);
      SetB(self, bv::alarm, 160, 2);
    }
  }
}

void VarAttackStartSounds(Instance* self, Instance* other) {
  ekit::Sound(self, other, vasnd::sndDodge);
  // A fade time of 0 applies the full gain at once, before the voice line starts.
  Call(bf::audio_sound_gain, self, other, {vasnd::varioAttackStart, 1, 0});
  VarVoice(self, other, vasnd::varioAttackStart);
}

void VarAttackFinishSounds(Instance* self, Instance* other) {
  Call(bf::audio_sound_gain, self, other, {vasnd::varioAttackFinish, 1, 0});
  VarVoice(self, other, vasnd::varioAttackFinish);
}

// Reads the block field, so the attack must have stored its new block there first. The arrow is
// tied to the block, not to the boss.
void VarArrowAtBlock(Instance* self, Instance* other) {
  Set(self, iv::arrow, ekit::Make(self, other, ekit::X(self), ekit::Y(self), vaobj::objEnemyArrow));
  DotSet(R(self, iv::arrow), iv::enemyId, R(self, iv::block));
}

// Runs while status is 2, in three stages: 0 waits hidden, 1 appears above the player's dodge
// point and spins, 2 pauses, drops and leaves a block. Stage 0 is also where the next attack
// begins its wait.
void VarStomp(Instance* self, Instance* other) {
  double stage = R(self, iv::stage);
  if (Eq(stage, 0)) {
    if (!VarWaitOver(self)) return;
    // The dodge point is read once, at the moment of appearing. The boss does not follow, so a
    // player who then changes place is out of its path.
    SetB(self, bv::x, DotR(vaobj::objP1, iv::dodgePosX));
    SetB(self, bv::y, DotR(vaobj::objP1, iv::dodgePosY) - 200);
    // Clears the speed left from the hover of the introduction, which would carry the boss off its
    // column.
    SetB(self, bv::vspeed, 0);
    VarAnim(self, other, vaspr::sprVarioClapFeet, 0);
    Set(self, iv::origY, ekit::Y(self));
    Set(self, iv::moveFactor, 0);
    Set(self, iv::stage, 1);
    // User event 0 makes the boss visible with smoke and a bang. It comes after the move because
    // the smoke is placed around the boss.
    Call(bf::event_user, self, other, {0});
  } else if (Eq(stage, 1)) {
    if (Lt(R(self, iv::moveFactor), 1)) {
      // At 0.03 a step the spin takes 34 steps.
      Set(self, iv::moveFactor, R(self, iv::moveFactor) + 0.03);
      if (Ge(R(self, iv::moveFactor), 1)) {
        VarAttackStartSounds(self, other);
        VarShake(self, other, 0, 5);
        Set(self, iv::stage, 2);
        Set(self, iv::actionTimer, 30);
        // The factor is reset before the angle is set below, so the last angle of the spin comes
        // from factor 0. VarDash sets its angle before the reset.
        Set(self, iv::moveFactor, 0);
        VarAnim(self, other, vaspr::sprVarioClapFeet, 0.25);
      }
      SetB(self, bv::image_angle, 1080 * VarEase(self, other, R(self, iv::moveFactor)));
    }
  } else if (Eq(stage, 2)) {
    // A pause of 30 steps between the spin and the drop warns the player.
    if (Gt(R(self, iv::actionTimer), 0)) {
      Set(self, iv::actionTimer, R(self, iv::actionTimer) - 1);
      if (Le(R(self, iv::actionTimer), 0)) {
        ekit::Sound(self, other, vasnd::sndBass);
        VarAnim(self, other, vaspr::sprVarioJumpDown, 0);
      }
    } else if (Lt(R(self, iv::moveFactor), 1)) {
      // The drop is linear and takes about 20 steps.
      Set(self, iv::moveFactor, R(self, iv::moveFactor) + 0.05);
      if (Ge(R(self, iv::moveFactor), 1)) {
        VarShake(self, other, 0, 3);
        Set(self, iv::offsetY, 5);
        VarAnim(self, other, vaspr::sprVarioStompDown, 0.2);
        // The boss's y still holds the previous step's value here, as it is updated only below.
        // With a dodge point at y = 500 the drop runs from 300 to 700; the block is made from
        // about 680, so at about 770.
        Set(self, iv::block, ekit::Make(self, other, ekit::X(self), ekit::Y(self) + 90, vaobj::objSurpriseBlock));
        // The function runs for the block, so the block shakes along with the boss.
        ekit::With(self, other, R(self, iv::block), [](Instance* s, Instance* o) { VarShake(s, o, 0, 3); });
        DotSet(R(self, iv::block), iv::offsetY, 5);
        VarAttackFinishSounds(self, other);
        VarArrowAtBlock(self, other);
      }
      // The fall covers 400 pixels from 200 above the dodge point, so it passes through the point
      // and ends 200 below it.
      SetB(self, bv::y, R(self, iv::origY) + 400 * R(self, iv::moveFactor));
    } else if (Eq(R(self, iv::shakeY), 0)) {
      // The boss stays where it landed until shakeY is back at zero. The end of this animation
      // hides it.
      VarAnim(self, other, vaspr::sprVarioStompDissapear, 0.3);
      if (VarAndroid()) {
        // On Android status stays 2, so the next attack is another stomp after a shorter wait.
        // Elsewhere status 1 hands over to the dash.
        Set(self, iv::actionTimer, 120);
      } else {
        Set(self, iv::status, 1);
        Set(self, iv::actionTimer, 180);
      }
      Set(self, iv::stage, 0);
    }
  }
}

// Runs while status is 1, with the same three stages as VarStomp. The boss crosses both dodge
// spots sideways, and a finished dash gives the turn back to the stomp.
void VarDash(Instance* self, Instance* other) {
  double stage = R(self, iv::stage);
  if (Eq(stage, 0)) {
    if (!VarWaitOver(self)) return;
    // The start side is random. With spots 0 and 1 at x = 300 and 700, side 1 starts at 900 and
    // ends at 100, while side 0 starts at 100 and ends at 900.
    double side = CallR(bf::choose, self, other, {0, 1});
    double p = VarDodgeSpot(Int(side));
    if (Eq(side, 1)) {
      SetB(self, bv::x, DotB(p, bv::x) + 200);
      Set(self, iv::stompX, DotB(VarDodgeSpot(0), bv::x) - 200);
    } else {
      SetB(self, bv::x, DotB(p, bv::x) - 200);
      Set(self, iv::stompX, DotB(VarDodgeSpot(1), bv::x) + 200);
    }
    // The height comes from the starting spot alone, so the dash is level.
    SetB(self, bv::y, DotB(p, bv::y) - 64);
    // Taken after the move, because the path in stage 2 is measured from here.
    Set(self, iv::origX, ekit::X(self));
    Set(self, iv::origY, ekit::Y(self));
    Set(self, iv::moveFactor, 0);
    Set(self, iv::stage, 1);
    VarAnim(self, other, vaspr::sprVarioClapFeet, 0);
    Call(bf::event_user, self, other, {0});
  } else if (Eq(stage, 1)) {
    if (Lt(R(self, iv::moveFactor), 1)) {
      Set(self, iv::moveFactor, R(self, iv::moveFactor) + 0.03);
      // 1170 is three turns plus 90 degrees, which lays the boss on its side for the dash. The
      // angle is set before the factor goes back to 0, so the quarter turn remains.
      SetB(self, bv::image_angle, 1170 * VarEase(self, other, R(self, iv::moveFactor)));
      if (Ge(R(self, iv::moveFactor), 1)) {
        VarAnim(self, other, vaspr::sprVarioClapFeet, 0.2);
        VarAttackStartSounds(self, other);
        VarShake(self, other, 5, 0);
        Set(self, iv::stage, 2);
        Set(self, iv::actionTimer, 30);
        Set(self, iv::moveFactor, 0);
      }
    }
  } else if (Eq(stage, 2)) {
    if (Gt(R(self, iv::actionTimer), 0)) {
      Set(self, iv::actionTimer, R(self, iv::actionTimer) - 1);
      if (Le(R(self, iv::actionTimer), 0)) {
        ekit::Sound(self, other, vasnd::sndBass);
        SetB(self, bv::sprite_index, vaspr::sprVarioJumpDown);
      }
    } else if (Ge(R(self, iv::moveFactor), 1)) {
      if (Eq(R(self, iv::shakeX), 0)) {
        VarAnim(self, other, vaspr::sprVarioStompDissapear, 0.3);
        Set(self, iv::actionTimer, 180);
        Set(self, iv::status, 2);
        Set(self, iv::stage, 0);
      }
    } else {
      Set(self, iv::moveFactor, R(self, iv::moveFactor) + 0.05);
      if (Ge(R(self, iv::moveFactor), 1)) {
        // The clamp makes the line below end exactly on stompX.
        Set(self, iv::moveFactor, 1);
        VarAnim(self, other, vaspr::sprVarioStompDown, 0.2);
        VarShake(self, other, 3, 0);
        VarAttackFinishSounds(self, other);
        Set(self, iv::block, ekit::Make(self, other, ekit::X(self), ekit::Y(self), vaobj::objSurpriseBlock));
        double block = R(self, iv::block);
        bool right = Lt(R(self, iv::origX), R(self, iv::stompX));
        // The block goes ahead of the boss in the direction of travel. The boss's x is still one
        // step behind: on a run from 100 to 900 it is about 860, so the block lands near 956, 56
        // pixels past the final position.
        DotSetB(block, bv::x, ekit::X(self) + (right ? 96 : -110));
        DotSet(block, iv::shakeX, 3);
        // Block and boss are both pushed 3 pixels in the direction of the dash.
        DotSet(block, iv::offsetX, right ? 3 : -3);
        Set(self, iv::offsetX, right ? 3 : -3);
        VarArrowAtBlock(self, other);
      }
      SetB(self, bv::x, R(self, iv::origX) + R(self, iv::moveFactor) * (R(self, iv::stompX) - R(self, iv::origX)));
    }
  }
}

void VarBoltHit(Instance* self, Instance* other) {
  // A hidden boss still has its mask in the room, so hits between attacks are ignored here.
  if (!True(B(self, bv::visible))) return;
  // The only effect on the boss is this dimming; Step restores 0.05 a step, so it lasts about ten
  // steps after the last hit.
  Set(self, iv::alpha, 0.5);
  // Contact can last many steps, and acting on every third tick limits the number of pieces.
  if (Eq(std::fmod(ekit::GameTicks(), 3), 0)) {
    double ex = ekit::X(self) - 32 + ekit::Random(self, 64);
    double ey = ekit::Y(self) - 32 + ekit::Random(self, 64);
    double e = ekit::Make(self, other, ex, ey, vaobj::objAnimationEffect);
    DotSetB(e, bv::sprite_index, vaspr::sprBlockPieceEffect);
    // Random mirroring on both axes gives four looks from one sprite.
    DotSetB(e, bv::image_xscale, CallR(bf::choose, self, other, {-1, 1}));
    DotSetB(e, bv::image_yscale, CallR(bf::choose, self, other, {-1, 1}));
  }
}

// The index passed with each background property in the death effect.
constexpr int32_t kVarFuzzLayer = 7;

}  // namespace

void tdl_Object_objVario_Create_0(Instance* self, Instance*) {
  // Status 0 is the introduction. Origin and factor have to be set here because VarIntro computes
  // the slide from them.
  Set(self, iv::status, 0);
  Set(self, iv::stage, 0);
  Set(self, iv::actionTimer, 0);
  Set(self, iv::moveFactor, 0);
  Set(self, iv::origX, ekit::X(self));
  Set(self, iv::origY, ekit::Y(self));
  Set(self, iv::stompX, ekit::X(self));
  Set(self, iv::varioTimer, 0);
  // The overlay starts opaque and stays so until the introduction fades it out.
  Set(self, iv::overlayAlpha, 1);
  Set(self, iv::alpha, 1);
  Set(self, iv::shakeX, 0);
  Set(self, iv::shakeY, 0);
  Set(self, iv::offsetX, 0);
  Set(self, iv::offsetY, 0);
  SetB(self, bv::image_xscale, -1);
  SetB(self, bv::image_speed, 0.2);
}

void tdl_Object_objVario_Step_0(Instance* self, Instance* other) {
  Script(tdl_Script_UpdateShake, self, other);
  if (Lt(R(self, iv::alpha), 1)) Set(self, iv::alpha, R(self, iv::alpha) + 0.05);
  // Read once before the choice, so an attack that changes status hands over in the next step and
  // not within the same one.
  double status = R(self, iv::status);
  if (Eq(status, 0))
    VarIntro(self, other);
  else if (Eq(status, 1))
    VarDash(self, other);
  else if (Eq(status, 2))
    VarStomp(self, other);
}

void tdl_Object_objVario_Alarm_0(Instance* self, Instance* other) {
  ekit::Sound(self, other, vasnd::sndExplosion);
  Script(tdl_Script_ScreenShake, self, other, {5, 0.25});
  // The boss becomes invisible but is not destroyed: Step goes on running, and the waits between
  // attacks depend on that.
  SetB(self, bv::visible, 0);
  VarSmoke(self, other);
  VarVoice(self, other, vasnd::varioLaugh);
}

// The fight starts: the player and the second stage are released.
void tdl_Object_objVario_Alarm_1(Instance* self, Instance* other) {
  Script(tdl_Script_SetCameraTarget, self, other, {vaobj::objP1});
  const double cam = vaobj::camera;
  // From here the camera follows the player within new borders.
  DotSet(cam, iv::newBorderMinX, 120);
  DotSet(cam, iv::newBorderMaxX, 1800);
  DotSet(cam, iv::newBorderMinY, 227);
  DotSet(cam, iv::newBorderMaxY, 1277);
  // Gives control back to the player, resets the pose and sets the second stage moving.
  DotSet(vaobj::objP1, iv::canMove, 1);
  DotSetB(vaobj::objP1, bv::sprite_index, vaspr::sprP1Idle);
  DotSet(vaobj::objP1, iv::shootAnimActive, 0);
  DotSet(vaobj::objPhilStage2, iv::moving, 1);
  DotSet(vaobj::game, iv::showHud, 1);
  // The first attack is a stomp after 60 steps. The factor still holds 1 from the introduction and
  // is cleared along with the stage.
  Set(self, iv::status, 2);
  Set(self, iv::stage, 0);
  Set(self, iv::moveFactor, 0);
  Set(self, iv::actionTimer, 60);
  // Ending the cutscene is also what lets the touch buttons slide in and accept presses again.
  DotSet(vaobj::game, iv::cutscene, 0);
}

void tdl_Object_objVario_Alarm_2(Instance* self, Instance* other) {
  Script(tdl_Script_MusicPlay, self, other, {vasnd::musicVario});
}

// User event 0, raised by both attacks on appearing. It mirrors Alarm_0: the same bang, shake and
// smoke, but the boss becomes visible.
void tdl_Object_objVario_Other_10(Instance* self, Instance* other) {
  ekit::Sound(self, other, vasnd::sndExplosion);
  Script(tdl_Script_ScreenShake, self, other, {5, 0.25});
  SetB(self, bv::visible, 1);
  VarSmoke(self, other);
}

void tdl_Object_objVario_Other_7(Instance* self, Instance* other) {
  int32_t sprite = Int(B(self, bv::sprite_index));
  // These two animations play once and are then stopped, since GameMaker would otherwise loop
  // them.
  if (sprite == vaspr::sprVarioClapFeet || sprite == vaspr::sprVarioStompDown) {
    Script(tdl_Script_AnimationEnd, self, other);
    SetB(self, bv::image_speed, 0);
  } else if (sprite == vaspr::sprVarioIdle) {
    // The result is 0, 1 or 2. The first two start a fuzz or glitch animation, and 2 lets the idle
    // animation go round again, so about one loop in three passes undisturbed.
    double r = ekit::Floor(self, ekit::Random(self, 3));
    if (Eq(r, 0)) {
      SetB(self, bv::sprite_index, vaspr::sprVarioFuzz);
      SetB(self, bv::image_index, 0);
    } else if (Eq(r, 1)) {
      SetB(self, bv::sprite_index, vaspr::sprVarioGlitch);
      SetB(self, bv::image_index, 0);
    }
  } else if (sprite == vaspr::sprVarioFuzz || sprite == vaspr::sprVarioGlitch) {
    SetB(self, bv::sprite_index, vaspr::sprVarioIdle);
  } else if (sprite == vaspr::sprVarioStompDissapear) {
    // Hidden only when the vanishing animation has played out. The wait for the next attack is
    // already running by then.
    SetB(self, bv::visible, 0);
  }
}

void tdl_Object_objVario_Collision_5(Instance* self, Instance* other) { VarBoltHit(self, other); }

void tdl_Object_objVario_Collision_19(Instance* self, Instance* other) { VarBoltHit(self, other); }

// Contact hurts the player, whether the boss shows or not.
void tdl_Object_objVario_Collision_4(Instance* self, Instance* other) {
  // The delay of 120 set below blocks further hits, so lasting contact costs one life and not one
  // per step.
  if (Gt(R(other, iv::hurtDelay), 0)) return;
  const double game = vaobj::game;
  // A red screen flash that starts at 0.75 opacity, with 0.1 as its change per step.
  DotSet(game, iv::flashColor, 255);
  DotSet(game, iv::flashAlpha, 0.75);
  DotSet(game, iv::flashAlphaPerStep, 0.1);
  DotSet(vaobj::camera, iv::rumbleAmount, 10);
  ekit::Sound(self, other, vasnd::sndHurt);
  double ex = ekit::X(other) + 16 - ekit::Random(self, 32);
  double ey = ekit::Y(other) + 16 - ekit::Random(self, 32);
  Set(self, iv::effect, ekit::Make(self, other, ex, ey, vaobj::objAnimationEffect));
  DotSetB(R(self, iv::effect), bv::sprite_index, vaspr::sprExplosionCloud);
  DotSetB(R(self, iv::effect), bv::image_speed, 0.25);
  Set(other, iv::hurtDelay, 120);
  double m = DotR(game, iv::multiplyer);
  // The multiplier is halved and rounded down, but not below 1: 5 becomes 2 and 3 becomes 1.
  // Values up to 2 go straight to 1, as halving 1 would give 0.
  DotSet(game, iv::multiplyer, Le(m, 2) ? 1 : ekit::Floor(self, m * 0.5));
  DotSet(game, iv::life, DotR(game, iv::life) - 1);
  // The two instances are swapped, so the event runs on the player and not on the boss.
  if (Le(DotR(game, iv::life), 0)) Call(bf::event_user, other, self, {0});
}

void tdl_Object_objVario_Draw_0(Instance* self, Instance* other) {
  // The shake offsets shift only the picture; position and mask stay.
  double x = ekit::X(self) + R(self, iv::offsetX), y = ekit::Y(self) + R(self, iv::offsetY);
  double xs = B(self, bv::image_xscale), ys = B(self, bv::image_yscale), angle = B(self, bv::image_angle);
  double blend = B(self, bv::image_blend), frame = B(self, bv::image_index);
  Call(bf::draw_sprite_ext, self, other,
       {B(self, bv::sprite_index), frame, x, y, xs, ys, angle, blend, R(self, iv::alpha)});
  // Drawn after the body with the same frame and pose, so the overlay covers it exactly; its
  // opacity is separate from the dimming by hits.
  Call(bf::draw_sprite_ext, self, other,
       {vaspr::sprVarioOverlay, frame, x, y, xs, ys, angle, blend, R(self, iv::overlayAlpha)});
}

// ---- The death effect (no event of the game creates it) ----------------------------

void tdl_Object_objVarioDeathEffect_Create_0(Instance* self, Instance*) {
  Set(self, iv::shakeX, 0);
  Set(self, iv::shakeY, 0);
  Set(self, iv::offsetX, 0);
  Set(self, iv::offsetY, 0);
  Set(self, iv::floatY, 0);
  Set(self, iv::floatYSpeed, 2);
  // The fuzz starts visible, since fuzzHide is 0, and stays so for the first 120 steps.
  Set(self, iv::fuzzTimer, 120);
  Set(self, iv::fuzzHide, 0);
  Set(self, iv::fuzzX, 0);
  Set(self, iv::fuzzY, 0);
  Set(self, iv::fuzzOffsetX, 0);
  Set(self, iv::fuzzOffsetY, 0);
  Set(self, iv::fuzzXScale, 1);
  Set(self, iv::fuzzYScale, 1);
  Set(self, iv::frontFuzzAlpha, -2);
  SetB(self, bv::image_speed, 0.2);
  SetB(self, bv::background_alpha, 0, kVarFuzzLayer);
  SetB(self, bv::background_visible, 1, kVarFuzzLayer);
  // Starts the closing chain: after 240 steps alarm 1 fades the screen, and it arms alarm 0, which
  // changes the room 320 steps later.
  SetB(self, bv::alarm, 240, 1);
}

void tdl_Object_objVarioDeathEffect_Step_0(Instance* self, Instance* other) {
  Script(tdl_Script_UpdateShake, self, other);
  // A constant pull towards zero height makes the body bob. The first swing starts at speed 2.1
  // and reaches about 23 pixels down before it turns.
  Set(self, iv::floatYSpeed, R(self, iv::floatYSpeed) + (Le(R(self, iv::floatY), 0) ? 0.1 : -0.1));
  Set(self, iv::floatY, R(self, iv::floatY) + R(self, iv::floatYSpeed));
  if (Gt(R(self, iv::fuzzTimer), 0)) {
    Set(self, iv::fuzzTimer, R(self, iv::fuzzTimer) - 1);
    if (Le(R(self, iv::fuzzTimer), 0)) {
      // The flag is flipped first, and its new value picks the next length: 6 steps of visible
      // fuzz, or a gap of 60 to 90 steps.
      Set(self, iv::fuzzHide, True(R(self, iv::fuzzHide)) ? 0 : 1);
      if (!True(R(self, iv::fuzzHide))) {
        Set(self, iv::fuzzTimer, 6);
        Set(self, iv::fuzzX, ekit::Random(self, 64) - 32);
        Set(self, iv::fuzzY, ekit::Random(self, 64) - 32);
        // This offset holds for a whole burst, while fuzzX and fuzzY change every second tick. The
        // fuzz therefore trembles around a new place each time, up to 64 pixels from the centre on
        // each axis.
        Set(self, iv::fuzzOffsetX, ekit::Random(self, 64) - 32);
        Set(self, iv::fuzzOffsetY, ekit::Random(self, 64) - 32);
        Set(self, iv::fuzzXScale, CallR(bf::choose, self, other, {-1, 1}));
        Set(self, iv::fuzzYScale, CallR(bf::choose, self, other, {-1, 1}));
      } else {
        Set(self, iv::fuzzTimer, 60 + ekit::Random(self, 30));
      }
    }
  }
  if (!True(R(self, iv::fuzzHide)) && Eq(std::fmod(ekit::GameTicks(), 2), 0)) {
    Set(self, iv::fuzzX, ekit::Random(self, 64) - 32);
    Set(self, iv::fuzzY, ekit::Random(self, 64) - 32);
  }
  if (Le(R(self, iv::frontFuzzAlpha), 0)) Set(self, iv::frontFuzzAlpha, R(self, iv::frontFuzzAlpha) + 0.01);
  // A new speed between 48 and 96 on both axes in every step makes the background layer flicker
  // like noise instead of scrolling evenly.
  SetB(self, bv::background_hspeed, 48 + ekit::Random(self, 48), kVarFuzzLayer);
  SetB(self, bv::background_vspeed, 48 + ekit::Random(self, 48), kVarFuzzLayer);
  SetB(self, bv::background_alpha, R(self, iv::frontFuzzAlpha), kVarFuzzLayer);
}

void tdl_Object_objVarioDeathEffect_Alarm_1(Instance* self, Instance* other) {
  Script(tdl_Script_SoundPlayPitched, self, other, {vasnd::sndSweep, 1.2});
  double fade = ekit::Make(self, other, ekit::X(self), ekit::Y(self), vaobj::effectScreenFade);
  DotSetB(fade, bv::image_blend, 16777215);
  // GameMaker draws lower depths later, so this puts the white fade on top of the scene.
  DotSetB(fade, bv::depth, -99999);
  // The alarm below leaves 320 steps before the room changes, and the fade is told not to remove
  // itself when it ends.
  DotSet(fade, iv::destroyOnEnd, 0);
  SetB(self, bv::alarm, 320, 0);
}

void tdl_Object_objVarioDeathEffect_Alarm_0(Instance* self, Instance* other) {
  Call(bf::room_goto, self, other, {gameres::room::roomOutro1});
}

// Animation end: the body alternates its fuzz and glitch animations.
void tdl_Object_objVarioDeathEffect_Other_7(Instance* self, Instance*) {
  if (Eq(B(self, bv::sprite_index), vaspr::sprVarioFuzz)) {
    SetB(self, bv::sprite_index, vaspr::sprVarioGlitch);
    // The new animation starts at its first frame rather than at the index reached in the old one.
    SetB(self, bv::image_index, 0);
  } else if (Eq(B(self, bv::sprite_index), vaspr::sprVarioGlitch)) {
    SetB(self, bv::sprite_index, vaspr::sprVarioFuzz);
    SetB(self, bv::image_index, 0);
  }
}

void tdl_Object_objVarioDeathEffect_Draw_0(Instance* self, Instance* other) {
  double x = ekit::X(self), y = ekit::Y(self);
  Call(bf::draw_sprite_ext, self, other,
       {B(self, bv::sprite_index), B(self, bv::image_index), x + R(self, iv::offsetX),
        y + R(self, iv::offsetY) + R(self, iv::floatY), B(self, bv::image_xscale), B(self, bv::image_yscale),
        B(self, bv::image_angle), B(self, bv::image_blend), B(self, bv::image_alpha)});
  // The fuzz is placed from the plain position, so it takes no part in the body's shake and
  // bobbing.
  if (!True(R(self, iv::fuzzHide))) {
    Call(bf::draw_sprite_ext, self, other,
         {vaspr::sprFuzzGlitch, 0, x + R(self, iv::fuzzX) + R(self, iv::fuzzOffsetX),
          y + R(self, iv::fuzzY) + R(self, iv::fuzzOffsetY), R(self, iv::fuzzXScale), R(self, iv::fuzzYScale), 0,
          16777215, 1});
  }
}

// ---- The mask: an entry of the object table that nothing creates -----------------

void tdl_Object_objVarioMask_Create_0(Instance*, Instance*) {}
// The bodies are empty and use neither instance, so calling these handlers changes nothing.
void tdl_Object_objVarioMask_Destroy_0(Instance*, Instance*) {}
void tdl_Object_objVarioMask_Step_0(Instance*, Instance*) {}
void tdl_Object_objVarioMask_Other_10(Instance*, Instance*) {}
void tdl_Object_objVarioMask_Draw_0(Instance*, Instance*) {}
