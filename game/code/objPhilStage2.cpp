// The first boss's cracked second stage: it slides in, bobs, orbits the arena
// once the Vario releases it and takes damage only from big bolts; its defeat
// ends the run, keeps the best score (and in time attack the best time) and
// whites the screen out before the outro or the game-over screen.
#include <cmath>
#include <string>

#include "EnemyKit.h"

using namespace tdl;

namespace {

namespace p2obj = gameres::object;
namespace p2spr = gameres::sprite;
namespace p2snd = gameres::sound;

double P2Ease(Instance* self, Instance* other, double t) {
  return Script(tdl_Script_TweenEaseOut, self, other, {t}).Real();
}

// Runs until moveFactor reaches 1, about 100 steps, moving left by up to 400 pixels from origX;
// after that the first test turns it into a no-op and x is left to P2Orbit.
void P2SlideIn(Instance* self, Instance* other) {
  if (!Lt(R(self, iv::moveFactor), 1)) return;
  Set(self, iv::moveFactor, R(self, iv::moveFactor) + 0.01);
  if (Ge(R(self, iv::moveFactor), 1)) {
    Set(self, iv::moveFactor, 1);
    Set(self, iv::floatYSpeed, 2);
    SetB(self, bv::x, R(self, iv::origX) - 400 * P2Ease(self, other, R(self, iv::moveFactor)));
    double x = ekit::X(self), y = ekit::Y(self);
    // Distance and direction to the centre are measured after the final x is set, so the orbit
    // begins where the slide stopped and doesn't jump.
    Set(self, iv::moveLength, CallR(bf::point_distance, self, other, {x, y, R(self, iv::oX), R(self, iv::oY)}));
    Set(self, iv::moveAngle, CallR(bf::point_direction, self, other, {x, y, R(self, iv::oX), R(self, iv::oY)}));
  } else {
    SetB(self, bv::x, R(self, iv::origX) - 400 * P2Ease(self, other, R(self, iv::moveFactor)));
  }
}

void P2Orbit(Instance* self) {
  // A wide orbit tightens by 0.25 a step until it reaches 400: from 500 that takes 400 steps. A
  // smaller one keeps its radius.
  if (Gt(R(self, iv::moveLength), 400)) Set(self, iv::moveLength, R(self, iv::moveLength) - 0.25);
  Set(self, iv::moveAngle, R(self, iv::moveAngle) + 0.1);
  // moveAngle points from the boss to the centre, and taking off 90 turns it into the offset the
  // other way. With the boss 400 left of the centre the angle is 0, the sine of -90 degrees is -1,
  // and x comes out at 960 - 400 = 560. At 0.1 degrees a step, a full circle takes 3600 steps.
  double a = ekit::Rad(self, R(self, iv::moveAngle) - 90);
  SetB(self, bv::x, R(self, iv::oX) + R(self, iv::moveLength) * ekit::Sin(self, a));
  SetB(self, bv::y, R(self, iv::oY) + R(self, iv::moveLength) * ekit::Cos(self, a));
}

// Only an improvement reaches the settings file; the time only in time attack.
void P2SaveRecords(Instance* self, Instance* other) {
  std::string path = std::string(BValue(self, bv::working_directory).Text()) + "\\score.ini";
  Call(bf::ini_open, self, other, {path.c_str()});
  if (Gt(G(gv::currentScore), G(gv::highscore))) {
    // The global is raised along with the file, so a second call with the same score finds no
    // improvement and writes nothing.
    SetG(gv::highscore, G(gv::currentScore));
    Call(bf::ini_write_real, self, other, {"save1", "score", G(gv::highscore)});
  }
  // A shorter time is the better one, so this test runs the opposite way to the score's.
  if (True(G(gv::timeAttack)) && Lt(G(gv::time), G(gv::highTime))) {
    SetG(gv::highTime, G(gv::time));
    Call(bf::ini_write_real, self, other, {"save1", "time", G(gv::highTime)});
  }
  Call(bf::ini_close, self, other);
}

}  // namespace

// The glow's id is not set here: the first stage assigns it just after creating this instance.
// Create_0 must therefore not use glowObject, while Step_0 depends on it.
void tdl_Object_objPhilStage2_Create_0(Instance* self, Instance* other) {
  ekit::Scale(self, other, 1);
  Set(self, iv::dead, 0);
  Set(self, iv::moveFactor, 0);
  Set(self, iv::flashDelay, 0);
  Set(self, iv::origX, ekit::X(self));
  Set(self, iv::origY, ekit::Y(self));
  // At 5 a hit, 50 health means ten big bolts.
  Set(self, iv::maxHp, 50);
  Set(self, iv::hp, R(self, iv::maxHp));
  Set(self, iv::shakeX, 0);
  Set(self, iv::shakeY, 0);
  Set(self, iv::offsetX, 0);
  Set(self, iv::offsetY, 0);
  SetB(self, bv::image_speed, 0.2);
  // The point (960, 752) is the centre of the orbit; moveLength and moveAngle stay 0 until
  // P2SlideIn measures them against it.
  Set(self, iv::oX, 960);
  Set(self, iv::oY, 752);
  Set(self, iv::moveLength, 0);
  Set(self, iv::moveAngle, 0);
  Set(self, iv::floatY, 0);
  Set(self, iv::floatYSpeed, 0);
  Set(self, iv::moving, 0);
}

void tdl_Object_objPhilStage2_Step_0(Instance* self, Instance* other) {
  // Recovers from the dimming in Collision_5: from 0.25 back to 1 takes 15 steps.
  if (Lt(B(self, bv::image_alpha), 1)) SetB(self, bv::image_alpha, B(self, bv::image_alpha) + 0.05);
  Script(tdl_Script_UpdateShake, self, other);
  Script(tdl_Script_UpdateFlash, self, other);
  if (True(R(self, iv::dead)) && True(B(self, bv::visible))) {
    if (Eq(std::fmod(ekit::GameTicks(), 5), 0)) {
      // With the particle option at 0 the explosions and debris are left out, but the shake and
      // the sound still come every fifth tick.
      if (Gt(G(gv::particleOptions), 0)) {
        double ex = ekit::X(self) + 48 - ekit::Random(self, 96);
        double ey = ekit::Y(self) + 48 - ekit::Random(self, 96);
        ekit::Make(self, other, ex, ey, p2obj::effectExplode);
        double dx = ekit::X(self) - 16 + ekit::Random(self, 32);
        double dy = ekit::Y(self) - 16 + ekit::Random(self, 32);
        ekit::DebrisPiece(self, other, dx, dy, p2spr::sprPhilBits);
      }
      Script(tdl_Script_SetShake, self, other, {4, 4});
      ekit::Sound(self, other, p2snd::sndExplosion2);
    }
  }
  // Defeat stops the slide, the bob and the orbit together, so the body stays put for the camera
  // while the shake still moves its drawn offset.
  if (!True(R(self, iv::dead))) {
    P2SlideIn(self, other);
    // The same pull towards 0 as in the first stage, but twice as strong; P2SlideIn sets the speed
    // to 2 as the slide ends, which widens the bob.
    Set(self, iv::floatYSpeed, R(self, iv::floatYSpeed) + (Gt(R(self, iv::floatY), 0) ? -0.1 : 0.1));
    Set(self, iv::floatY, R(self, iv::floatY) + R(self, iv::floatYSpeed));
    if (True(R(self, iv::moving))) P2Orbit(self);
  }
  double glow = R(self, iv::glowObject);
  DotSetB(glow, bv::x, ekit::X(self) + R(self, iv::offsetX));
  // The glow sits 4 pixels higher than the body and is placed in defeat too, so it shares the
  // shake.
  DotSetB(glow, bv::y, ekit::Y(self) - 4 + R(self, iv::offsetY) + R(self, iv::floatY));
}

void tdl_Object_objPhilStage2_Collision_19(Instance* self, Instance* other) {
  Set(self, iv::flashDelay, 15);
  Script(tdl_Script_SetScreenFlash, self, other, {16777215, 0.75, 0.05});
  ekit::Sound(self, other, p2snd::sndExplosion);
  ekit::Sound(self, other, p2snd::sndGlassBreak);
  Script(tdl_Script_SetShake, self, other, {7, 7});
  Set(self, iv::effect, ekit::Make(self, other, ekit::X(other), ekit::Y(other), p2obj::objAnimationEffect));
  DotSetB(R(self, iv::effect), bv::sprite_index, p2spr::sprExplosionCloud);
  DotSetB(R(self, iv::effect), bv::image_speed, 0.3);
  ekit::DestroyTarget(self, other, ekit::Id(other));
  // The particle option scales the debris again: 2 gives 20 pieces.
  Set(self, iv::numP, G(gv::particleOptions) * 10);
  for (int32_t k = 0, n = Int(R(self, iv::numP)); k < n; ++k) {
    double dx = ekit::X(self) - 16 + ekit::Random(self, 32);
    double dy = ekit::Y(self) - 16 + ekit::Random(self, 32);
    ekit::DebrisPiece(self, other, dx, dy, p2spr::sprPhilBits);
  }
  // The loss must come before user event 0, since Other_10 returns early while hp is above 0.
  Set(self, iv::hp, R(self, iv::hp) - 5);
  Call(bf::event_user, self, other, {0});
}

void tdl_Object_objPhilStage2_Collision_5(Instance* self, Instance* other) {
  // No health is taken here: the hit only makes the body faint, and Step_0 brings it back.
  SetB(self, bv::image_alpha, 0.25);
  if (Eq(std::fmod(ekit::GameTicks(), 3), 0)) {
    double ex = ekit::X(self) - 32 + ekit::Random(self, 64);
    double ey = ekit::Y(self) - 32 + ekit::Random(self, 64);
    double e = ekit::Make(self, other, ex, ey, p2obj::objAnimationEffect);
    DotSetB(e, bv::sprite_index, p2spr::sprBlockPieceEffect);
    // Random signs on the two scales mirror the spark, so one sprite gives four different looks.
    DotSetB(e, bv::image_xscale, CallR(bf::choose, self, other, {-1, 1}));
    DotSetB(e, bv::image_yscale, CallR(bf::choose, self, other, {-1, 1}));
  }
}

// The defeat; a big bolt landing later runs it again (the save then writes only
// what has improved since).
void tdl_Object_objPhilStage2_Other_10(Instance* self, Instance* other) {
  if (Gt(R(self, iv::hp), 0)) return;
  const double game = p2obj::game;
  DotSet(game, iv::flashColor, 16777215);
  DotSet(game, iv::flashAlpha, 0.5);
  DotSet(game, iv::flashAlphaPerStep, 0.05);
  DotSet(p2obj::camera, iv::rumbleAmount, 8);
  DotSet(game, iv::gameComplete, 1);
  // Alarm 1 starts the white-out after 240 steps, and it sets alarm 0 for 320 more, so the room
  // changes 560 steps after this alarm was last set.
  SetB(self, bv::alarm, 240, 1);
  ekit::Sound(self, other, p2snd::sndExplosion);
  Set(self, iv::effect, ekit::Make(self, other, ekit::X(self), ekit::Y(self), p2obj::objAnimationEffect));
  DotSetB(R(self, iv::effect), bv::sprite_index, p2spr::sprExplosionCloud);
  DotSetB(R(self, iv::effect), bv::image_speed, 0.25);
  // The camera mark was left by the first stage at its own defeat; it is moved here before it
  // becomes the target.
  DotSetB(p2obj::objCamPoint, bv::x, ekit::X(self));
  DotSetB(p2obj::objCamPoint, bv::y, ekit::Y(self));
  Script(tdl_Script_SetCameraTarget, self, other, {p2obj::objCamPoint});
  DotSet(p2obj::camera, iv::camFactorPerStep, 0.05);
  DotSetB(p2obj::objP1, bv::sprite_index, p2spr::sprP1Idle);
  // From the next Step_0 on, this swaps movement for the running explosions.
  Set(self, iv::dead, 1);
  ekit::DestroyTarget(self, other, p2obj::objVario);
  ekit::DestroyTarget(self, other, p2obj::objSurpriseBlock);
  DotSet(p2obj::objP1, iv::canMove, 0);
  DotSet(game, iv::cutscene, 1);
  Script(tdl_Script_StopMusic, self, other);
  SetG(gv::completedGame, 1);
  // P2SaveRecords compares the global score, so the controller's running total has to be copied
  // into it first.
  SetG(gv::currentScore, DotR(game, iv::currentScore));
  P2SaveRecords(self, other);
}

void tdl_Object_objPhilStage2_Alarm_1(Instance* self, Instance* other) {
  Script(tdl_Script_SoundPlayPitched, self, other, {p2snd::sndSweep, 1.2});
  double fade = ekit::Make(self, other, ekit::X(self), ekit::Y(self), p2obj::effectScreenFade);
  DotSetB(fade, bv::image_blend, 16777215);
  // A very low depth draws the fade in front of instances with higher depths.
  DotSetB(fade, bv::depth, -99999);
  // Keeping the fade alive after it finishes holds the screen white until alarm 0 changes the
  // room.
  DotSet(fade, iv::destroyOnEnd, 0);
  SetB(self, bv::alarm, 320, 0);
  Call(bf::audio_sound_gain, self, other, {p2snd::sndExplosion2, 0, 5000});
}

void tdl_Object_objPhilStage2_Alarm_0(Instance* self, Instance* other) {
  Call(bf::room_goto, self, other, {True(G(gv::timeAttack)) ? gameres::room::roomGameOver : gameres::room::roomOutro1});
}

void tdl_Object_objPhilStage2_Draw_0(Instance* self, Instance* other) {
  ekit::DrawFlashed(self, other, Gt(R(self, iv::flashDelay), 0), ekit::X(self) + R(self, iv::offsetX),
                    ekit::Y(self) + R(self, iv::offsetY) + R(self, iv::floatY));
  // The view's centre is stored even after defeat, because the early return for the bar comes
  // below it.
  Set(self, iv::centerX, B(self, bv::view_xview, 0) + B(self, bv::view_wview, 0) * 0.5);
  Set(self, iv::centerY, B(self, bv::view_yview, 0) + B(self, bv::view_hview, 0) * 0.5);
  if (!Gt(R(self, iv::hp), 0)) return;
  // As in the first stage, the health fraction scales the bar: 45 of 50 gives 0.9. Reaching 0
  // hides both the bar and its frame through the return above.
  Set(self, iv::barWidth, R(self, iv::hp) / R(self, iv::maxHp));
  double low = True(G(gv::mobileLayout)) ? 64 : 0;
  double vy = B(self, bv::view_yview, 0);
  Call(bf::draw_sprite_ext, self, other,
       {gameres::sprite::sprBossBar, 0, R(self, iv::centerX), vy + 32 + low, 1, 1, 0, 16777215, 1});
  Call(bf::draw_sprite_ext, self, other,
       {gameres::sprite::sprBossHp, 0, R(self, iv::centerX) - 283, vy + 17 + low, R(self, iv::barWidth), 1, 0,
        16777215, 1});
}
