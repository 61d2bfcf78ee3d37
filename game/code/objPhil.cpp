// The first boss: it hovers, charges and calls up a wyrm every 700 steps, cracks
// twice under the player's shots (slowing the game down for a moment), and at
// its defeat breaks up over 480 steps while the Vario fades in, then leaves the
// second stage and the Vario in its place.
#include <cmath>

#include "EnemyKit.h"

using namespace tdl;

namespace {

namespace phobj = gameres::object;
namespace phspr = gameres::sprite;
namespace phsnd = gameres::sound;

constexpr int32_t kPhlEndKey = 35;

void PhlFlashWhite(double alpha, double perStep) {
  DotSet(phobj::game, iv::flashColor, 16777215);
  DotSet(phobj::game, iv::flashAlpha, alpha);
  DotSet(phobj::game, iv::flashAlphaPerStep, perStep);
}

// The break-up's flashes are written straight into the controller, whatever the
// flash option.
void PhlFlashAndRumble() {
  PhlFlashWhite(0.5, 0.05);
  DotSet(phobj::camera, iv::rumbleAmount, 8);
}

// Each axis is drawn from the centre plus or minus spread, so a spread of 64 covers a square 128
// pixels wide around the boss.
void PhlExplosions(Instance* self, Instance* other, int32_t n, double spread) {
  for (int32_t k = 0; k < n; ++k) {
    double ex = ekit::X(self) + spread - ekit::Random(self, spread * 2);
    double ey = ekit::Y(self) + spread - ekit::Random(self, spread * 2);
    ekit::Make(self, other, ex, ey, phobj::effectExplode);
  }
}

void PhlDebris(Instance* self, Instance* other, int32_t n) {
  for (int32_t k = 0; k < n; ++k) {
    double dx = ekit::X(self) - 16 + ekit::Random(self, 32);
    double dy = ekit::Y(self) - 16 + ekit::Random(self, 32);
    ekit::DebrisPiece(self, other, dx, dy, phspr::sprPhilBits);
  }
}

void PhlShake(Instance* self, Instance* other, double a) { Script(tdl_Script_SetShake, self, other, {a, a}); }

// A crack: glass, a white flash through the option, half-size debris, the next
// body and glow speed, and the slow-down that the step brings back.
void PhlCrack(Instance* self, Instance* other, bool first, double sprite, double shimmer, double glowSpeed) {
  ekit::Sound(self, other, phsnd::sndGlassBreak);
  Script(tdl_Script_SetScreenFlash, self, other, {16777215, 1, 0.01});
  // Only the first crack puts the hover back to its midline; the second leaves the body where it
  // was in its swing.
  if (first) Set(self, iv::floatY, 0);
  // The particle option scales the debris: 0 gives none, 2 gives 100 pieces.
  Set(self, iv::numP, G(gv::particleOptions) * 50);
  for (Set(self, iv::i, 0); Lt(R(self, iv::i), R(self, iv::numP)); Set(self, iv::i, R(self, iv::i) + 1)) {
    double dx = ekit::X(self) - 8 + ekit::Random(self, 16);
    double dy = ekit::Y(self) - 8 + ekit::Random(self, 16);
    double d = ekit::Make(self, other, dx, dy, phobj::objDebris);
    // The sprite is set before the piece's user event 0 runs, and the scaling comes after it; keep
    // that order, since the event may work on what was set before.
    DotSetB(d, bv::sprite_index, phspr::sprPhilBits);
    ekit::UserEvent(self, other, d, 0);
    ekit::With(self, other, d, [](Instance* s, Instance* o) { ekit::Scale(s, o, 0.5); });
  }
  SetB(self, bv::sprite_index, sprite);
  // Step_0 uses this as the number of ticks between shimmer changes, so a smaller value flickers
  // faster. It must not be 0, as fmod by 0 never yields 0.
  Set(self, iv::shimmerTimer, shimmer);
  DotSetB(R(self, iv::glowObject), bv::image_speed, glowSpeed);
  // Step_0 adds 0.01 a step while this flag is set, so the climb from 0.1 back to 1 takes about 90
  // steps.
  Set(self, iv::fadeInSpeed, 1);
  Script(tdl_Script_ChangeGameSpeed, self, other, {0.1});
}

// Two phases alternate: spawnWyrmTimer counts the wait down, then spawnFactor climbs from 0 to 1
// as the charge. With 600 steps of waiting and 100 of charging, a full cycle is 700; the first is
// shorter, as Create_0 starts the wait at 180.
void PhlAttackCycle(Instance* self, Instance* other) {
  if (Gt(R(self, iv::spawnWyrmTimer), 0)) {
    Set(self, iv::spawnWyrmTimer, R(self, iv::spawnWyrmTimer) - 1);
    // The charge sound starts on the step that empties the timer; the charge itself begins on the
    // next one, because this branch returns.
    if (Le(R(self, iv::spawnWyrmTimer), 0)) ekit::Sound(self, other, phsnd::sndRobotCharge);
    return;
  }
  Set(self, iv::spawnFactor, R(self, iv::spawnFactor) + 0.01);
  if (!Ge(R(self, iv::spawnFactor), 1)) return;
  Set(self, iv::spawnFactor, 0);
  // With three or more heads alive the spawn is passed over, and the wait starts again all the
  // same.
  if (Le(CallR(bf::instance_number, self, other, {phobj::objEnemyWyrmHead}), 2)) {
    Call(bf::sound_stop, self, other, {phsnd::sndRobotCharge});
    ekit::Sound(self, other, phsnd::sndRobotSpawn);
    Set(self, iv::wyrm, ekit::Make(self, other, ekit::X(self), ekit::Y(self), phobj::objEnemyWyrmHead));
    if (True(R(self, iv::firstSpawn))) {
      Set(self, iv::firstSpawn, 0);
      // Music starts with the first wyrm, and only if none is playing, so a track already under
      // way is not restarted.
      if (!True(CallR(bf::audio_music_is_playing, self, other)))
        Script(tdl_Script_MusicPlay, self, other, {phsnd::musicVortanReel});
    }
    Set(self, iv::arrow, ekit::Make(self, other, ekit::X(self), ekit::Y(self), phobj::objEnemyArrow));
    // The arrow is tied to the wyrm made just above, so the wyrm has to be created first.
    DotSet(R(self, iv::arrow), iv::enemyId, R(self, iv::wyrm));
    PhlFlashWhite(1, 0.01);
  }
  Set(self, iv::spawnWyrmTimer, 600);
}

// Other_10 sets deathTimer to 480 and each step takes off 1. Because the timer holds whole
// numbers, the equality tests at 360, 240 and 120 each match on one step of the countdown; a
// fractional step could miss them.
void PhlBreakUp(Instance* self, Instance* other) {
  Set(self, iv::deathTimer, R(self, iv::deathTimer) - 1);
  double t = R(self, iv::deathTimer);
  if (Eq(t, 360)) {
    SetB(self, bv::sprite_index, phspr::sprPhilLastCrackLoop2);
    PhlFlashAndRumble();
    PhlExplosions(self, other, 10, 64);
    PhlDebris(self, other, 20);
    ekit::Sound(self, other, phsnd::sndExplosion);
    PhlShake(self, other, 5);
  }
  if (Eq(t, 240)) {
    PhlFlashAndRumble();
    PhlExplosions(self, other, 20, 128);
    PhlDebris(self, other, 25);
    ekit::Sound(self, other, phsnd::sndExplosion);
    PhlShake(self, other, 7);
    // The fade is made halfway, just before the Vario overlay starts to move and show on the next
    // step.
    ekit::Make(self, other, ekit::X(self), ekit::Y(self), phobj::effectScreenFade);
  }
  if (Eq(t, 120)) {
    SetB(self, bv::sprite_index, phspr::sprPhilLastCrackLoop3);
    PhlFlashAndRumble();
    PhlExplosions(self, other, 30, 256);
    PhlDebris(self, other, 30);
    ekit::Sound(self, other, phsnd::sndExplosion);
    PhlShake(self, other, 9);
  }
  // The end: the second stage and the Vario take the boss's place.
  if (Le(t, 0)) {
    PhlExplosions(self, other, 15, 128);
    PhlDebris(self, other, 50);
    ekit::Sound(self, other, phsnd::sndGlassBreak);
    PhlShake(self, other, 8);
    ekit::Make(self, other, ekit::X(self), ekit::Y(self), phobj::objVario);
    // The successors are created from the boss's position while it still exists, so this must come
    // before the destroy.
    Set(self, iv::phil2, ekit::Make(self, other, ekit::X(self), ekit::Y(self), phobj::objPhilStage2));
    // The glow instance passes to the second stage, which doesn't create one itself but moves it
    // in its own Step_0.
    DotSet(R(self, iv::phil2), iv::glowObject, R(self, iv::glowObject));
    ekit::DestroyTarget(self, other, -1);
  }
  if (Lt(t, 240)) {
    // From 239 down to 0 this runs 240 times, lifting the overlay 120 pixels. The alpha gains 0.01
    // a step and is full after about 100.
    Set(self, iv::varioY, R(self, iv::varioY) - 0.5);
    if (Lt(R(self, iv::varioAlpha), 1)) Set(self, iv::varioAlpha, R(self, iv::varioAlpha) + 0.01);
    // A new jitter of up to 6 pixels either way is picked on every second tick and held in
    // between.
    if (Eq(std::fmod(ekit::GameTicks(), 2), 0)) {
      Set(self, iv::varioShakeX, ekit::Random(self, 12) - 6);
      Set(self, iv::varioShakeY, ekit::Random(self, 12) - 6);
    }
  }
}

void PhlDrawBody(Instance* self, Instance* other) {
  ekit::DrawFlashed(self, other, Gt(R(self, iv::flashDelay), 0), ekit::X(self) + R(self, iv::offsetX),
                    ekit::Y(self) + R(self, iv::offsetY) + R(self, iv::floatY));
}

}  // namespace

void tdl_Object_objPhil_Create_0(Instance* self, Instance* other) {
  // The boss hovers and glows while inactive; the opening's double sets this to 1 when the fight
  // begins.
  Set(self, iv::active, 0);
  Set(self, iv::maxHp, 200);
  Set(self, iv::hp, R(self, iv::maxHp));
  // Starting lastHp level with hp keeps the crossing tests in Other_10 from firing before a real
  // loss.
  Set(self, iv::lastHp, R(self, iv::maxHp));
  Set(self, iv::flashDelay, 0);
  Set(self, iv::shakeX, 0);
  Set(self, iv::shakeY, 0);
  Set(self, iv::offsetX, 0);
  Set(self, iv::offsetY, 0);
  Set(self, iv::floatY, 0);
  Set(self, iv::floatYSpeed, 1);
  Set(self, iv::spawnWyrmTimer, 180);
  Set(self, iv::spawnFactor, 0);
  Set(self, iv::firstSpawn, 1);
  Set(self, iv::fadeInSpeed, 0);
  Set(self, iv::glowObject, ekit::Make(self, other, ekit::X(self), ekit::Y(self), phobj::objPhilGlow));
  Set(self, iv::shimmerAlpha, 0.75);
  Set(self, iv::shimmerTimer, 5);
  // A deathTimer of 0 means the boss isn't breaking up: Step_0 keeps the hover going, and Draw_0
  // leaves the Vario out.
  Set(self, iv::deathTimer, 0);
  Set(self, iv::varioY, 0);
  Set(self, iv::varioShakeX, 0);
  Set(self, iv::varioShakeY, 0);
  Set(self, iv::varioAlpha, 0);
  SetB(self, bv::image_speed, 0.25);
}

void tdl_Object_objPhil_Step_0(Instance* self, Instance* other) {
  Script(tdl_Script_UpdateFlash, self, other);
  Script(tdl_Script_UpdateShake, self, other);
  if (True(R(self, iv::active))) {
    // The slow-down after a crack isn't undone while the player is dead, so this ramp can't fight
    // the speed set for that moment.
    if (Int(R(self, iv::fadeInSpeed)) != 0 && !True(DotR(phobj::objP1, iv::dead)) && Lt(G(gv::gameSpeed), 1)) {
      SetG(gv::gameSpeed, G(gv::gameSpeed) + 0.01);
      if (Gt(G(gv::gameSpeed), 1)) {
        SetG(gv::gameSpeed, 1);
        Set(self, iv::fadeInSpeed, 0);
      }
      Script(tdl_Script_ChangeGameSpeed, self, other, {G(gv::gameSpeed)});
    }
    if (Gt(R(self, iv::hp), 0))
      PhlAttackCycle(self, other);
    else
      PhlBreakUp(self, other);
  }
  // The break-up may have destroyed the boss; its variables are still readable.
  if (Le(R(self, iv::deathTimer), 0)) {
    // The pull is towards 0 from either side, which gives a steady bob. From speed 1 the first
    // step makes 1.05, then 0.05 comes off each step, so the first swing peaks at about 11.5
    // pixels.
    Set(self, iv::floatYSpeed, R(self, iv::floatYSpeed) + (Gt(R(self, iv::floatY), 0) ? -0.05 : 0.05));
    Set(self, iv::floatY, R(self, iv::floatY) + R(self, iv::floatYSpeed));
  }
  double glow = R(self, iv::glowObject);
  // The glow is a separate instance, so it is placed by hand with the same shake and hover offsets
  // as the body, after both have been updated.
  DotSetB(glow, bv::x, ekit::X(self) + R(self, iv::offsetX));
  DotSetB(glow, bv::y, ekit::Y(self) + R(self, iv::offsetY) + R(self, iv::floatY));
  // The alpha switches between 0.75 and 1 on each tick divisible by shimmerTimer, every fifth one
  // at first.
  if (Eq(std::fmod(ekit::GameTicks(), R(self, iv::shimmerTimer)), 0))
    Set(self, iv::shimmerAlpha, Eq(R(self, iv::shimmerAlpha), 1) ? 0.75 : 1);
  if (True(G(gv::debugging)) && True(CallR(bf::keyboard_check_pressed, self, other, {kPhlEndKey}))) {
    Set(self, iv::hp, 0);
    // Clearing lastHp as well keeps both crack tests false, so the debug key goes straight to the
    // defeat.
    Set(self, iv::lastHp, 0);
    Call(bf::event_user, self, other, {0});
  }
}

void tdl_Object_objPhil_Collision_5(Instance* self, Instance* other) {
  Set(self, iv::shakeX, CallR(bf::choose, self, other, {-3, 3}));
  Set(self, iv::shakeY, CallR(bf::choose, self, other, {-3, 3}));
  Set(self, iv::flashDelay, 7);
  ekit::Sound(self, other, phsnd::sndCrush);
  ekit::Sound(self, other, phsnd::sndHit);
  // The health must drop before user event 0 is called, because Other_10 finds cracks by comparing
  // hp with lastHp. From 152, a hit of 3 gives 149 and sets off the first crack.
  Set(self, iv::hp, R(self, iv::hp) - R(other, iv::dmg));
  // The bolt's own user event 0 runs with the roles swapped, and must do so before the bolt is
  // destroyed.
  Call(bf::event_user, other, self, {0});
  ekit::DestroyTarget(self, other, -2);
  Call(bf::event_user, self, other, {0});
}

void tdl_Object_objPhil_Collision_19(Instance* self, Instance* other) {
  Set(self, iv::flashDelay, 15);
  Script(tdl_Script_SetScreenFlash, self, other, {16777215, 0.75, 0.05});
  ekit::Sound(self, other, phsnd::sndExplosion);
  ekit::Sound(self, other, phsnd::sndGlassBreak);
  PhlShake(self, other, 7);
  // The cloud takes the striking instance's position, so it is made before that instance is
  // destroyed below.
  Set(self, iv::effect, ekit::Make(self, other, ekit::X(other), ekit::Y(other), phobj::objAnimationEffect));
  DotSetB(R(self, iv::effect), bv::sprite_index, phspr::sprExplosionCloud);
  DotSetB(R(self, iv::effect), bv::image_speed, 0.3);
  ekit::DestroyTarget(self, other, -2);
  // This hit costs a fixed 5 whatever struck, unlike Collision_5, which reads dmg from the other
  // instance.
  Set(self, iv::hp, R(self, iv::hp) - 5);
  Call(bf::event_user, self, other, {0});
}

// The hit check: the two cracks, the defeat, then lastHp follows hp.
void tdl_Object_objPhil_Other_10(Instance* self, Instance* other) {
  // Each crack fires on crossing its mark, not on being below it, so it happens once. A single
  // drop from 160 to 70 crosses both marks: both cracks run in order, and the third-stage body
  // remains.
  if (Le(R(self, iv::hp), 150) && Gt(R(self, iv::lastHp), 150))
    PhlCrack(self, other, true, phspr::sprPhilStage2_1, 4, 0.3);
  if (Le(R(self, iv::hp), 75) && Gt(R(self, iv::lastHp), 75))
    PhlCrack(self, other, false, phspr::sprPhilStage3, 3, 0.4);
  if (Le(R(self, iv::hp), 0)) {
    // Heads and body parts are separate objects, so both kinds have to be cleared.
    ekit::DestroyTarget(self, other, phobj::objEnemyWyrmHead);
    ekit::DestroyTarget(self, other, phobj::objEnemyWyrmPart);
    PhlFlashWhite(1, 0.05);
    DotSet(phobj::game, iv::showHud, 0);
    DotSet(phobj::game, iv::cutscene, 1);
    DotSet(phobj::camera, iv::rumbleAmount, 4);
    DotSet(phobj::objP1, iv::canMove, 0);
    ekit::Sound(self, other, phsnd::sndExplosion);
    Script(tdl_Script_StopMusic, self, other);
    Script(tdl_Script_SoundStopAll, self, other);
    // The camera gets a mark of its own where the boss stands; the second stage later moves the
    // same kind of object to follow its own defeat.
    double mark = ekit::Make(self, other, ekit::X(self), ekit::Y(self), phobj::objCamPoint);
    Script(tdl_Script_SetCameraTarget, self, other, {mark});
    // With hp at 0 or less, Step_0 now calls PhlBreakUp and not the attack cycle, and a timer
    // above 0 stops the hover.
    Set(self, iv::deathTimer, 480);
  }
  // This comes last, since both crossing tests need the value from before the hit.
  Set(self, iv::lastHp, R(self, iv::hp));
}

// The idle animations: one loop in three shows the second idle once.
void tdl_Object_objPhil_Other_7(Instance* self, Instance* other) {
  int32_t sprite = Int(B(self, bv::sprite_index));
  auto idle = [&](double second) {
    // A random value below 3 is floored to 0, 1 or 2, and only 0 picks the second idle. The frame
    // is reset either way, so the chosen loop starts from its beginning.
    if (Eq(ekit::Floor(self, ekit::Random(self, 3)), 0)) SetB(self, bv::sprite_index, second);
    SetB(self, bv::image_index, 0);
  };
  // Sprites outside these four, such as the third stage and the break-up loops, match no branch
  // and simply keep looping.
  if (sprite == phspr::sprPhilStage1_1) {
    idle(phspr::sprPhilStage1_2);
  } else if (sprite == phspr::sprPhilStage1_2) {
    SetB(self, bv::sprite_index, phspr::sprPhilStage1_1);
    SetB(self, bv::image_index, 0);
  } else if (sprite == phspr::sprPhilStage2_1) {
    idle(phspr::sprPhilStage2_2);
  } else if (sprite == phspr::sprPhilStage2_2) {
    SetB(self, bv::sprite_index, phspr::sprPhilStage2_1);
    SetB(self, bv::image_index, 0);
  }
  (void)other;
}

void tdl_Object_objPhil_Draw_0(Instance* self, Instance* other) {
  double x = ekit::X(self), y = ekit::Y(self);
  // The overlay is drawn before the body, so the Vario appears behind the boss as it rises.
  if (Gt(R(self, iv::deathTimer), 0)) {
    Call(bf::draw_sprite_ext, self, other,
         {phspr::sprVarioOverlay, 0, x + R(self, iv::varioShakeX), y + R(self, iv::varioY) + R(self, iv::varioShakeY),
          1, 1, 0, 16777215, R(self, iv::varioAlpha)});
  }
  PhlDrawBody(self, other);
  if (True(G(gv::debugging)) && Gt(R(self, iv::hp), 0))
    Script(tdl_Script_DrawFreeDebugString, self, other, {x + 128, y, "Press END to KILL ME!"});
  if (Gt(R(self, iv::hp), 0)) {
    Set(self, iv::centerX, B(self, bv::view_xview, 0) + B(self, bv::view_wview, 0) * 0.5);
    // The fraction scales the bar horizontally: 150 of 200 gives 0.75 of its width.
    Set(self, iv::barWidth, R(self, iv::hp) / R(self, iv::maxHp));
    double low = True(G(gv::mobileLayout)) ? 64 : 0;
    double vy = B(self, bv::view_yview, 0);
    Call(bf::draw_sprite_ext, self, other,
         {phspr::sprBossBar, 0, R(self, iv::centerX), vy + 32 + low, 1, 1, 0, 16777215, 1});
    Call(bf::draw_sprite_ext, self, other,
         {phspr::sprBossHp, 0, R(self, iv::centerX) - 283, vy + 17 + low, R(self, iv::barWidth), 1, 0, 16777215, 1});
    if (Gt(R(self, iv::spawnFactor), 0)) {
      double ease = Script(tdl_Script_TweenEaseOut, self, other, {R(self, iv::spawnFactor)}).Real();
      // The charge shows as a filled circle closing in on the boss: at an ease of 0.5 the radius
      // is 512 and the alpha 0.5, and at 1 the radius is 0.
      Set(self, iv::radius, 1024 - 1024 * ease);
      Set(self, iv::alpha, ease);
      Call(bf::draw_set_alpha, self, other, {R(self, iv::alpha)});
      Call(bf::draw_circle_color, self, other, {x, y, R(self, iv::radius), 16777215, 16777215, 0});
      // The drawing alpha is shared state, so it is put back to 1; otherwise later drawing would
      // inherit the circle's fade.
      Call(bf::draw_set_alpha, self, other, {1});
    }
  }
  Call(bf::draw_sprite_ext, self, other,
       {phspr::sprPhilShimmer, 0, x + R(self, iv::offsetX), y + R(self, iv::offsetY) + R(self, iv::floatY), 1, 1, 0,
        16777215, R(self, iv::shimmerAlpha)});
}
