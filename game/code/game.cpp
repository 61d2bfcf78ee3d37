// The level controller: view and window for the chosen resolution, the level's
// state, its clock and rhythm, the level end, the overlay drawing and its keys.
#include "GameKit.h"
#include "GameResources.h"
#include "GameRuntime.h"
#include <cmath>
#include <string>
#include <vector>

#include "GameScripts.h"

using namespace tdl;

namespace {

namespace obj = gameres::object;
namespace room = gameres::room;
namespace spr = gameres::sprite;
// Runs one level through per-step updates and a draw pass, with its state held in instance
// variables. Create copies score, multiplier, charge and time from globals, which is how they
// carry over between rooms. Each step moves a clock that can run slower than the frame rate, then
// drives the beat, the shakes and the crosshair from the whole ticks it yields. Draw refreshes the
// view edges before using them, and also advances the flashes and the closing time display. With
// the debugging flag on, further keys spawn enemies, change the speed and skip rooms.
constexpr double kCtlWhite = 16777215;
// The tick count restarts at 0 here. 216000 is a multiple of 3, so the tests for every third tick
// keep their rhythm across the wrap.
constexpr double kTickWrap = 216000;
constexpr int32_t kCtlOsIos = 3, kCtlOsAndroid = 4;
constexpr int32_t kVkShift = 16, kVkCtrl = 17, kVkSpace = 32, kVkF4 = 115;
constexpr int32_t kAxisRightH = 32787, kAxisRightV = 32788;

int32_t CtlRoom(Instance* self) { return Int(B(self, bv::room)); }
bool Held(Instance* self, Instance* other, int32_t key) { return True(CallR(bf::keyboard_check, self, other, {key})); }
std::string Str(Instance* self, Instance* other, double d) { return Call(bf::string, self, other, {d}).Text(); }
// Stores exactly 0 or 1, whatever nonzero value was there before.
void Toggle(Instance* self, int32_t v) { Set(self, v, True(R(self, v)) ? 0 : 1); }

// These are copies, not live values: they go stale as soon as the view moves, which is why Draw
// calls this first.
void RefreshViewEdges(Instance* self) {
  Set(self, iv::viewRight, kit::ViewX(self) + kit::ViewW(self));
  Set(self, iv::viewBot, kit::ViewY(self) + kit::ViewH(self));
  Set(self, iv::centerX, kit::ViewX(self) + kit::ViewW(self) * 0.5);
  Set(self, iv::centerY, kit::ViewY(self) + kit::ViewH(self) * 0.5);
}

// Offsets are measured from the view's top-left corner to the pad's centre, leaving a gap of 2 to
// the right and bottom edges. With radius 200 the centre sits 202 in from each. Call it again
// after a change of radius or view size.
void PlacePad(Instance* self) {
  Set(self, iv::vPadOffsetX, kit::ViewW(self) - (R(self, iv::vPadRadius) + 2));
  Set(self, iv::vPadOffsetY, kit::ViewH(self) - (2 + R(self, iv::vPadRadius)));
}

// Two digits: a leading "0" when shorter, the last two when longer.
std::string TwoDigits(Instance* self, Instance* other, double d) {
  std::string s = Str(self, other, d);
  // Only pads, so 7 becomes "07". A longer text comes back whole, and the caller has to trim it.
  if (s.size() < 2) s = "0" + s;
  return s;
}

// Splits the milliseconds in time into minutes, seconds and remainder. For 83450 the parts are 1,
// 23 and 450, and the text is "01;23;50". Minutes wrap at 60, so a full hour shows as 00.
void BuildTimeString(Instance* self, Instance* other) {
  double t = R(self, iv::time);
  std::string minutes = TwoDigits(self, other, Floor(Mod(t / 60000, 60)));
  std::string seconds = TwoDigits(self, other, Floor(Mod(t / 1000, 60)));
  std::string millis = TwoDigits(self, other, Floor(Mod(t, 1000)));
  // A three-digit remainder loses its first digit, which keeps the text at a fixed width.
  if (millis.size() > 2) millis.erase(0, 1);
  SetText(self, iv::timeString, (minutes + ";" + seconds + ";" + millis).c_str());
}

// Every live instance of the objects, gathered before any of them runs code.
void UserEventOn(std::initializer_list<int32_t> objects, Instance* self, int32_t n) {
  std::vector<int32_t> ids;
  for (int32_t object : objects) {
    std::vector<int32_t> more = LiveIds(object);
    ids.insert(ids.end(), more.begin(), more.end());
  }
  // Each id is looked up again at its turn, because an event run for an earlier instance may have
  // removed a later one; such ids are skipped.
  for (int32_t id : ids)
    if (Instance* inst = FindLive(id)) Call(bf::event_user, inst, self, {n});
}

// The rotating rumble of a text, on every third tick.
void Rumble(Instance* self, int32_t rumble, int32_t angle) {
  if (!Gt(R(self, rumble), 0)) return;
  // Takes the opposite sign of the last swing at the current strength, and only then weakens it. A
  // rumble of 2 from angle 0 gives 2, -1.5, 1, -0.5.
  Set(self, angle, Gt(R(self, angle), 0) ? -R(self, rumble) : R(self, rumble));
  Set(self, rumble, R(self, rumble) - 0.5);
  if (Lt(R(self, rumble), 0)) Set(self, rumble, 0);
}

// Counts touches towards leaving for the intro room. iPadExitBtn is both the count so far and the
// device index that must be pressed next, so devices 0, 1, 2 and 3 have to go down in that order.
// At most one is accepted per step, and the fourth one leaves.
void IPadExit(Instance* self, Instance* other) {
  // The timer runs down before the touch is tested. Set to 20, it lets the next touch arrive up to
  // 19 steps later; on the twentieth the count falls back to 0.
  if (Gt(R(self, iv::iPadExitTimer), 0)) {
    Set(self, iv::iPadExitTimer, R(self, iv::iPadExitTimer) - 1);
    if (Le(R(self, iv::iPadExitTimer), 0)) Set(self, iv::iPadExitBtn, 0);
  }
  if (!True(CallR(bf::device_mouse_check_button_pressed, self, other, {R(self, iv::iPadExitBtn), 1}))) return;
  if (Lt(R(self, iv::iPadExitBtn), 3)) {
    Set(self, iv::iPadExitBtn, R(self, iv::iPadExitBtn) + 1);
    Set(self, iv::iPadExitTimer, 20);
  } else {
    // Create seeds a level's score and multiplier from these globals, so they are reset before
    // leaving or the next run would start with the old ones.
    SetG(gv::currentScore, 0);
    SetG(gv::currentMultiplyer, 1);
    Script(tdl_Script_SoundPlay, self, other, {gameres::sound::sndAlbumSelect});
    Call(bf::room_goto, self, other, {room::roomIntro});
  }
}

// Adds up fractions of a tick and publishes a number only on steps where a new whole tick is
// reached; on the others ticks is -1. At speed 0.4 the sum goes 0.4, 0.8, 1.2, and ticks reads -1,
// -1, 1. At speed 0 the sum stands still and ticks stays -1.
void AdvanceClock(Instance* self) {
  Set(self, iv::ticksDecimal, R(self, iv::ticksDecimal) + G(gv::gameSpeed));
  double whole = Floor(R(self, iv::ticksDecimal));
  if (Gt(whole, R(self, iv::ticksOld))) {
    Set(self, iv::ticks, whole);
    Set(self, iv::ticksOld, whole);
    if (Ge(R(self, iv::ticks), kTickWrap)) {
      Set(self, iv::ticks, 0);
      Set(self, iv::ticksOld, 0);
      // Subtracts instead of clearing, so the fraction already gathered survives the wrap:
      // 216000.4 becomes 0.4.
      Set(self, iv::ticksDecimal, R(self, iv::ticksDecimal) - kTickWrap);
    }
  } else {
    Set(self, iv::ticks, -1);
  }
}

// Slides the cutscene bars in or out by moving a factor by 0.1 per step and easing it into a
// height. Changing the cutscene flag halfway simply reverses the motion from the factor reached.
void Letterbox(Instance* self, Instance* other) {
  double f = R(self, iv::cutsceneFrameFactor);
  if (True(R(self, iv::cutscene)) && Lt(f, 1)) {
    // Steps of 0.1 do not add up to exactly 1 in floating point. The clamp makes the factor end
    // exactly on its limit, so the tests around it stop the work.
    f = CallR(bf::clamp, self, other, {f + 0.1, 0, 1});
    Set(self, iv::cutsceneFrameFactor, f);
    Set(self, iv::cutsceneFrameOffset, kit::Tween(tdl_Script_TweenEaseOut, self, other, f) * 100);
  } else if (!True(R(self, iv::cutscene)) && Gt(f, 0)) {
    f = CallR(bf::clamp, self, other, {f - 0.1, 0, 1});
    Set(self, iv::cutsceneFrameFactor, f);
    Set(self, iv::cutsceneFrameOffset, kit::Tween(tdl_Script_TweenEaseIn, self, other, f) * 100);
  }
}

// A timer of 0 means idle. The countdown does its work once, on the step where it goes from above
// 0 to 0: the player can move again, with a hurtDelay of 120, and the camera and game speed return
// to normal play.
void RegainFocus(Instance* self, Instance* other) {
  if (!Gt(R(self, iv::regainFocusTimer), 0)) return;
  Set(self, iv::regainFocusTimer, R(self, iv::regainFocusTimer) - 1);
  if (Gt(R(self, iv::regainFocusTimer), 0)) return;
  DotSet(obj::objP1, iv::canMove, 1);
  DotSet(obj::objP1, iv::hurtDelay, 120);
  // The camera points that the elevator ending creates are removed here, and the target is then
  // moved to the focus point.
  Script(tdl_Script_Destroy, self, other, {obj::objCamPoint});
  Script(tdl_Script_ChangeGameSpeed, self, other, {1});
  Script(tdl_Script_SetCameraTarget, self, other, {obj::objFocusPoint});
}

// Must run on whole ticks only, so that beat and glow slow down together with the game speed.
void BeatAndGlow(Instance* self) {
  Set(self, iv::beatFactorTimer, R(self, iv::beatFactorTimer) - 1);
  if (Le(R(self, iv::beatFactorTimer), 0)) {
    // Every 43 ticks the direction of beatFactor flips and the bar gets a fresh shake. The factor
    // needs about ten ticks to cross from 0 to 1 or back, then rests at that end until the next
    // flip.
    Toggle(self, iv::fadeBeatFactor);
    Set(self, iv::beatFactorTimer, 43);
    Set(self, iv::barShake, 3);
  }
  double beat = R(self, iv::beatFactor) + (True(R(self, iv::fadeBeatFactor)) ? -0.1 : 0.1);
  Set(self, iv::beatFactor, CallR(bf::clamp, self, nullptr, {beat, 0, 1}));
  // The glow swings like a spring around 0.75: the speed, not the alpha, changes by 0.01 each
  // tick, pulling back towards the middle. Starting at 0.75 with speed 0.05, the first swing peaks
  // near 0.96.
  Set(self, iv::alphaPerStep, R(self, iv::alphaPerStep) + (Gt(R(self, iv::barGlowAlpha), 0.75) ? -0.01 : 0.01));
  Set(self, iv::barGlowAlpha, R(self, iv::barGlowAlpha) + R(self, iv::alphaPerStep));
}

void BarAndCrosshair(Instance* self) {
  if (Eq(Mod(R(self, iv::ticks), 3), 0)) {
    if (Gt(R(self, iv::barShake), 0)) {
      Set(self, iv::barShake, R(self, iv::barShake) - 0.5);
      if (Lt(R(self, iv::barShake), 0)) Set(self, iv::barShake, 0);
    }
    // Unlike Rumble, this still runs once the shake has reached 0, which brings the bar back to
    // rest. From a shake of 3 the offsets are 2.5, -2, 1.5, -1, 0.5 and 0.
    Set(self, iv::barOffsetY, Gt(R(self, iv::barOffsetY), 0) ? -R(self, iv::barShake) : R(self, iv::barShake));
  }
  // Cross-fades between the aim cursor and the crosshair, so for a few ticks both can be partly
  // visible.
  if (True(R(self, iv::enableCrosshair))) {
    if (Gt(R(self, iv::aimAlpha), 0)) Set(self, iv::aimAlpha, R(self, iv::aimAlpha) - 0.2);
    if (Lt(R(self, iv::crosshairAlpha), 1)) {
      Set(self, iv::crosshairAlpha, R(self, iv::crosshairAlpha) + 0.1);
    } else {
      // Spinning begins only once the crosshair has faded in fully, and speeds up by 1 degree per
      // tick to 15.
      if (Lt(R(self, iv::crosshairAnglePerStep), 15))
        Set(self, iv::crosshairAnglePerStep, R(self, iv::crosshairAnglePerStep) + 1);
      Set(self, iv::crosshairAngle, R(self, iv::crosshairAngle) + R(self, iv::crosshairAnglePerStep));
      if (Gt(R(self, iv::crosshairAngle), 360)) Set(self, iv::crosshairAngle, R(self, iv::crosshairAngle) - 360);
    }
  } else {
    if (Gt(R(self, iv::crosshairAlpha), 0)) Set(self, iv::crosshairAlpha, R(self, iv::crosshairAlpha) - 0.1);
    if (Lt(R(self, iv::aimAlpha), 1)) Set(self, iv::aimAlpha, R(self, iv::aimAlpha) + 0.2);
    // The next appearance starts again from a standstill.
    Set(self, iv::crosshairAnglePerStep, 0);
  }
  // A request lasts for one whole tick. Whatever wants the crosshair has to set the flag again
  // before the next one, otherwise it fades out.
  Set(self, iv::enableCrosshair, 0);
}

// Besides marking the player dead, which also stops the time-attack clock in the step event, this
// copies the score to the global and raises the high score if it was beaten. The new high score is
// changed in memory only, not written to disk.
void KillPlayer(Instance* self) {
  Set(self, iv::dead, 1);
  UserEventOn({obj::objP1}, self, 0);
  // Set after the event has run, so that the player ends up opaque and visible whatever the event
  // did to these two.
  DotSetB(obj::objP1, bv::image_alpha, 1);
  DotSetB(obj::objP1, bv::visible, 1);
  SetG(gv::currentScore, DotR(obj::game, iv::currentScore));
  if (Gt(G(gv::currentScore), G(gv::highscore))) SetG(gv::highscore, G(gv::currentScore));
}

// Ties a new marker to an enemy through enemyId. A negative blend keeps the marker's own colour; 0
// or more replaces it.
double Arrow(Instance* self, Instance* other, double enemy, double blend) {
  double arrow = kit::Make(self, other, B(self, bv::mouse_x), B(self, bv::mouse_y), obj::objEnemyArrow);
  if (Ge(blend, 0)) DotSetB(arrow, bv::image_blend, blend);
  DotSet(arrow, iv::enemyId, enemy);
  return arrow;
}

// The count is given up front, before the members exist. The caller must then create that many
// enemies and store the returned id in each one's enemyCluster.
double Cluster(Instance* self, Instance* other, double enemies) {
  double cluster = kit::Make(self, other, B(self, bv::x), B(self, bv::y), obj::objEnemyCluster);
  DotSet(cluster, iv::numberOfEnemies, enemies);
  return cluster;
}

// Element k of the player's dodge-spot list (the first live player).
double DodgeSpot(int32_t k) {
  Instance* player = FindLive(obj::objP1);
  // With no live player the answer is -1, an id that SpawnSwoopers tests for.
  return player ? Val(ReadElement(player, iv::dodgeSpotList, k)).Real() : -1;
}

bool CoinIsZero(Instance* self, Instance* other) {
  return Eq(CallR(bf::round, self, other, {CallR(bf::random, self, other, {1})}), 0);
}

// Places three enemies in a row along a circle around the point 944, 650. The radius and side come
// from values prepared by the previous ring, or by Create for the first one, and new ones are
// drawn at the end.
void SpawnFodderRing(Instance* self, Instance* other) {
  double length = R(self, iv::spawnLength);
  // The angle that spans 65 units of arc at this radius, so neighbours keep the same spacing on
  // any circle. At radius 500 it is about 7.45 degrees.
  double d = 65 / (length * 2 * M_PI) * 360;
  double cluster = Cluster(self, other, 3);
  double a = 0;
  Set(self, iv::i, 0);
  for (int32_t k = 0; k < 3; ++k) {
    // Advanced before use, so the first enemy stands one spacing away from angle 0. At radius 500
    // the three are at about 7.45, 14.9 and 22.35 degrees, or the same negated.
    a += True(R(self, iv::addAngle)) ? d : -d;
    double rad = CallR(bf::degtorad, self, other, {a});
    double fodder = kit::Make(self, other, 944 + length * CallR(bf::sin, self, other, {rad}),
                           650 + length * CallR(bf::cos, self, other, {rad}), obj::objEnemyFodder);
    if (k == 0) Arrow(self, other, fodder, -1);
    DotSet(fodder, iv::posOffset, length);
    DotSet(fodder, iv::posAngle, a);
    DotSet(fodder, iv::origX, 944);
    DotSet(fodder, iv::origY, 650);
    // Staggers the three by 0, 5 and 10.
    DotSet(fodder, iv::appearTimer, R(self, iv::i) * 5);
    DotSet(fodder, iv::posAnglePerStep,
           True(R(self, iv::addAngle)) ? -R(self, iv::enemyAngleSpeed) : R(self, iv::enemyAngleSpeed));
    DotSet(fodder, iv::beatReverse, R(self, iv::enemyBeatReverse));
    // Flipped for each enemy, so neighbours move against each other. Three flips also leave the
    // next ring starting with the opposite value.
    Toggle(self, iv::enemyBeatReverse);
    DotSet(fodder, iv::enemyCluster, cluster);
    Set(self, iv::i, R(self, iv::i) + 1);
  }
  Set(self, iv::addAngle, CoinIsZero(self, other) ? 1 : 0);
  CallR(bf::random, self, other, {360});  // the next ring's angle, drawn but not kept
  Set(self, iv::spawnLength, 500 + CallR(bf::random, self, other, {100}));
  Set(self, iv::enemyAngleSpeed, 1);
}

void SpawnSwoopers(Instance* self, Instance* other) {
  // The old value picks the spot, so it is read before the flip; successive calls alternate
  // between spots 0 and 1.
  bool was = True(R(self, iv::swoopReverse));
  Toggle(self, iv::swoopReverse);
  double spot = DodgeSpot(was ? 0 : 1);
  // Leaves before the cluster is made, so no cluster of three is left behind without members.
  if (Eq(spot, -1)) return;
  double cluster = Cluster(self, other, 3);
  double px = DotB(spot, bv::x), py = DotB(spot, bv::y);
  // Position and saw timer for each: left, middle and right, with the middle one 16 lower and the
  // starts 5 apart.
  const double places[][3] = {{px - 48, py - 48, 120}, {px, py - 32, 125}, {px + 48, py - 48, 130}};
  double first = -1;
  for (const auto& p : places) {
    double swooper = kit::Make(self, other, p[0], p[1], obj::objEnemySwooperAlone);
    DotSet(swooper, iv::startSawTimer, p[2]);
    DotSet(swooper, iv::enemyCluster, cluster);
    // -1 stands for none yet, so only the first swooper is remembered, and it alone gets the
    // arrow.
    if (Lt(first, 0)) first = swooper;
  }
  Arrow(self, other, first, 4235519);
}

// Sends in a file of heads from one side, and the next call uses the other side. They all start at
// the same place and are separated only by their timers.
void SpawnMedusas(Instance* self, Instance* other) {
  double cluster = Cluster(self, other, R(self, iv::medusaCount));
  for (Set(self, iv::i, 0); Lt(R(self, iv::i), R(self, iv::medusaCount)); Set(self, iv::i, R(self, iv::i) + 1)) {
    double head = kit::Make(self, other, True(R(self, iv::medusaReverse)) ? -2000 : 2000, 0, obj::objEnemyMedusaHead);
    // Timers run 86, 172, 258 and so on. The gap of 86 is twice the 43-tick beat period in
    // BeatAndGlow.
    DotSet(head, iv::appearTimer, (R(self, iv::i) + 1) * 86);
    DotSet(head, iv::enemyCluster, cluster);
    if (Eq(R(self, iv::i), 0)) Arrow(self, other, head, 8388736);
  }
  Toggle(self, iv::medusaReverse);
}

void SpawnWyrm(Instance* self, Instance* other) {
  // Since sine gives x and cosine gives y, an angle near 0 lies below the base point and one near
  // 180 above it. The range is -30 to 30 or 150 to 210 degrees, so the head appears 1200 away, at
  // most 600 to either side.
  double a = Script(tdl_Script_Rad, self, other, {CallR(bf::random, self, other, {60}) - 30}).Real();
  if (CoinIsZero(self, other)) a = Script(tdl_Script_Rad, self, other, {CallR(bf::random, self, other, {60}) + 150}).Real();
  Set(self, iv::wyrm, kit::Make(self, other, DotR(obj::game, iv::baseSpawnX) + CallR(bf::sin, self, other, {a}) * 1200,
                             DotR(obj::game, iv::baseSpawnY) + CallR(bf::cos, self, other, {a}) * 1200,
                             obj::objEnemyWyrmHead));
  // The player gets one kind of warning or the other, and both are tied to the wyrm by its id.
  if (True(G(gv::enemyWarningArrow))) {
    Arrow(self, other, R(self, iv::wyrm), 255);
  } else {
    double warning = kit::Make(self, other, B(self, bv::x), B(self, bv::y), obj::objEnemyWarningBig);
    DotSet(warning, iv::enemyId, R(self, iv::wyrm));
    DotSet(warning, iv::sound, gameres::sound::sndAlarm);
    DotSet(warning, iv::pitch, 1);
  }
}

// Starts 600 units from one of two dodge spots, at a random angle. Spot, angle and arrow id are
// stored on the enemy, so it can be placed relative to that spot later.
void SpawnGoldenFodder(Instance* self, Instance* other) {
  double spot = DodgeSpot(0);
  if (CoinIsZero(self, other)) spot = DodgeSpot(1);
  double a = Script(tdl_Script_Rad, self, other, {CallR(bf::random, self, other, {360})}).Real();
  double gold = kit::Make(self, other, DotB(spot, bv::x) + CallR(bf::sin, self, other, {a}) * 600,
                       DotB(spot, bv::y) + CallR(bf::cos, self, other, {a}) * 600, obj::objEnemyFodderGold);
  Set(self, iv::goldenFodder, gold);
  DotSet(gold, iv::dodgeSpot, spot);
  DotSet(gold, iv::angle, a);
  DotSet(gold, iv::arrow, Arrow(self, other, gold, -1));
}

// The debug keys that spawn enemies and tune the game.
void DebugKeys(Instance* self, Instance* other) {
  if (kit::KeyPressed(self, other, 97)) SpawnFodderRing(self, other);
  if (kit::KeyPressed(self, other, 98)) SpawnSwoopers(self, other);
  if (kit::KeyPressed(self, other, 99)) SpawnMedusas(self, other);
  if (kit::KeyPressed(self, other, 100)) SpawnWyrm(self, other);
  if (kit::KeyPressed(self, other, 101)) SpawnGoldenFodder(self, other);
  if (kit::KeyPressed(self, other, 96)) {
    SetG(gv::gameSpeed, 1);
    Script(tdl_Script_ChangeGameSpeed, self, other, {G(gv::gameSpeed)});
  }
  if (kit::KeyPressed(self, other, 109)) {
    SetG(gv::gameSpeed, G(gv::gameSpeed) - 0.2);
    // The speed wraps round instead of stopping: going below 0 jumps to 1, and in the other
    // direction going above 1 jumps to 0.
    if (Lt(G(gv::gameSpeed), 0)) SetG(gv::gameSpeed, 1);
    Script(tdl_Script_ChangeGameSpeed, self, other, {G(gv::gameSpeed)});
  }
  if (kit::KeyPressed(self, other, 107)) {
    SetG(gv::gameSpeed, G(gv::gameSpeed) + 0.2);
    if (Gt(G(gv::gameSpeed), 1)) SetG(gv::gameSpeed, 0);
    Script(tdl_Script_ChangeGameSpeed, self, other, {G(gv::gameSpeed)});
  }
  if (kit::KeyPressed(self, other, 'K')) KillPlayer(self);
  if (kit::KeyPressed(self, other, 'L')) {
    if (Eq(CallR(bf::audio_system, self, other), 1)) Call(bf::audio_stop_music, self, other);
    Call(bf::room_goto, self, other, {room::roomLogo});
  }
  // Tests the limit before changing by 4. Both starting radii, 128 and 200, are multiples of 4, so
  // the pad stops exactly at 32 or 512. The offsets depend on the radius, hence the call to
  // PlacePad.
  if (kit::KeyPressed(self, other, 'U') && Gt(R(self, iv::vPadRadius), 32)) {
    Set(self, iv::vPadRadius, R(self, iv::vPadRadius) - 4);
    PlacePad(self);
  }
  if (kit::KeyPressed(self, other, 'I') && Lt(R(self, iv::vPadRadius), 512)) {
    Set(self, iv::vPadRadius, R(self, iv::vPadRadius) + 4);
    PlacePad(self);
  }
  if (kit::KeyPressed(self, other, 'H') && Lt(R(self, iv::life), 15)) Set(self, iv::life, R(self, iv::life) + 1);
}

void ToTitle(Instance* self, Instance* other) {
  SetG(gv::currentScore, 0);
  SetG(gv::currentMultiplyer, 1);
  Call(bf::room_goto, self, other, {room::roomIntro});
}

// Fills with the draw alpha in force at the time. Callers that want transparency set it first and
// put it back to 1 afterwards.
void Rect(Instance* self, Instance* other, double x1, double y1, double x2, double y2, double colour) {
  Call(bf::draw_rectangle_colour, self, other, {x1, y1, x2, y2, colour, colour, colour, colour, 0});
}

// Draws either the pad aim or, with gamePad at -1, the crosshair and the mouse cursor, each by its
// own opacity.
void DrawAim(Instance* self, Instance* other) {
  double p1x = DotB(obj::objP1, bv::x), p1y = DotB(obj::objP1, bv::y);
  if (!Eq(G(gv::gamePad), -1)) {
    // With a pad the opacity follows the camera's factor, which overrides the fade done in
    // BarAndCrosshair.
    Set(self, iv::aimAlpha, DotR(obj::camera, iv::camFactor));
    double dir = CallR(bf::point_direction, self, other,
                       {0, 0, CallR(bf::gamepad_axis_value, self, other, {G(gv::gamePad), kAxisRightH}),
                        CallR(bf::gamepad_axis_value, self, other, {G(gv::gamePad), kAxisRightV})});
    // The extra 90 degrees suits using sine for x and cosine for y. Stick right gives direction 0,
    // then sine 1 and cosine 0, so the sprite lies to the right; stick up gives 90, then 0 and -1,
    // so it lies above.
    double r = CallR(bf::degtorad, self, other, {dir + 90});
    double dist = kit::Tween(tdl_Script_TweenEaseOut, self, other, R(self, iv::aimAlpha)) * 256;
    Call(bf::draw_sprite_ext, self, other,
         {spr::sprAimPC, 0, p1x + CallR(bf::sin, self, other, {r}) * dist, p1y + CallR(bf::cos, self, other, {r}) * dist,
          1, 1, dir, kCtlWhite, R(self, iv::aimAlpha) * 0.75});
    return;
  }
  if (Gt(R(self, iv::crosshairAlpha), 0)) {
    // Runs from -150 to 0 as the crosshair fades in, so its three parts close in on the centre
    // from 150 units away.
    double f = kit::Tween(tdl_Script_TweenEaseOut, self, other, R(self, iv::crosshairAlpha)) * 150 - 150;
    for (Set(self, iv::i, 0); Lt(R(self, iv::i), 3); Set(self, iv::i, R(self, iv::i) + 1)) {
      double a = R(self, iv::i) * 120 + R(self, iv::crosshairAngle);
      if (Gt(a, 360)) a -= 360;
      Set(self, iv::crossAngleRad, CallR(bf::degtorad, self, other, {a}));
      double rad = R(self, iv::crossAngleRad);
      Call(bf::draw_sprite_ext, self, other,
           {spr::sprAimPad, 0, R(self, iv::crossX) + CallR(bf::sin, self, other, {rad}) * f,
            R(self, iv::crossY) + CallR(bf::cos, self, other, {rad}) * f, 1, 1, a, kCtlWhite, R(self, iv::crosshairAlpha)});
    }
  }
  if (Gt(R(self, iv::aimAlpha), 0)) {
    double mx = B(self, bv::mouse_x), my = B(self, bv::mouse_y);
    Call(bf::draw_sprite_ext, self, other,
         {spr::sprAimPC, 0, mx, my, 1, 1, CallR(bf::point_direction, self, other, {p1x, p1y, mx, my}), kCtlWhite,
          R(self, iv::aimAlpha) * 0.75});
  }
}

// Shows the time near the top right during play. When the game is complete it glides to the middle
// over about 100 draws, doubling in size, and then fades out by 0.002 per draw. This motion is
// counted in draws, not ticks.
void DrawTime(Instance* self, Instance* other) {
  if (True(R(self, iv::gameComplete))) {
    if (Gt(R(self, iv::timePosFactor), 0))
      Set(self, iv::timePosFactor, R(self, iv::timePosFactor) - 0.01);
    else
      Set(self, iv::timeTextAlpha, R(self, iv::timeTextAlpha) - 0.002);
  }
  double scale = 2 - R(self, iv::timePosFactor);
  double e = kit::Tween(tdl_Script_TweenEaseIn, self, other, R(self, iv::timePosFactor));
  // With the eased value at 1 the text is 128 in from the right edge and 204 below the top; at 0
  // it is centred, 96 above the middle.
  Set(self, iv::timeX, R(self, iv::centerX) + (kit::ViewW(self) * 0.5 - 128) * e);
  Set(self, iv::timeY, R(self, iv::centerY) - 96 - (kit::ViewH(self) * 0.5 - 300) * e);
  Call(bf::draw_set_halign, self, other, {1});
  Call(bf::draw_set_valign, self, other, {1});
  Call(bf::draw_set_font, self, other, {Val(*GSlot(gv::fontTime))});
  Call(bf::draw_text_transformed_colour, self, other,
       {R(self, iv::timeX), R(self, iv::timeY), Val(*SlotRead(self, iv::timeString)), scale, scale, 0, kCtlWhite, kCtlWhite,
        kCtlWhite, kCtlWhite, R(self, iv::timeTextAlpha)});
}

void DebugLine(Instance* self, Instance* other, const std::string& text) {
  Script(tdl_Script_DrawDebugString, self, other, {text.c_str()});
}

void DrawDebugReadings(Instance* self, Instance* other) {
  const struct {
    const char* label;
    int32_t v;
  } player[] = {{"vPadDistance: ", iv::vPadDistance}, {"vPadAngle: ", iv::vPadAngle}, {"vPadDist: ", iv::vPadDist}};
  for (const auto& p : player) DebugLine(self, other, p.label + Str(self, other, DotR(obj::objP1, p.v)));
  DebugLine(self, other, "PadMidX: " + Str(self, other, R(self, iv::vPadOffsetX)));
  DebugLine(self, other, "PadMidY: " + Str(self, other, R(self, iv::vPadOffsetY)));
  // Scales raw display pixels to view units: 960 on a display 1920 wide, with a view 1280 wide,
  // gives 640.
  double mx = CallR(bf::device_mouse_raw_x, self, other, {0}) / CallR(bf::display_get_width, self, other) * kit::ViewW(self);
  double my = CallR(bf::device_mouse_raw_y, self, other, {0}) / CallR(bf::display_get_height, self, other) * kit::ViewH(self);
  DebugLine(self, other, "mX: " + Str(self, other, mx));
  DebugLine(self, other, "mY: " + Str(self, other, my));
}

}  // namespace

void tdl_Object_game_Create_0(Instance* self, Instance* other) {
  // The view has to be sized first, as the edges below and the pad position further down are
  // computed from it.
  kit::FitViewToResolution(self, other);
  RefreshViewEdges(self);
  Set(self, iv::platePieces, 0);
  Set(self, iv::regainFocusTimer, 0);
  Call(bf::draw_texture_flush, self, other);

  SetValue(self, iv::mode, *GSlot(gv::mode));
  Set(self, iv::androidMode, std::string(SlotRead(self, iv::mode)->Text()) == "Android" ? 1 : 0);
  Set(self, iv::vButtonsOffset, 0);
  if (True(R(self, iv::androidMode))) {
    if (True(G(gv::virtualPad))) {
      kit::Make(self, other, -10000, -10000, obj::objTouchBtnCD);
      kit::Make(self, other, -10000, -10000, obj::objTouchBtnBolt);
    }
    if (True(G(gv::buttonDodge))) kit::Make(self, other, -10000, -10000, obj::objTouchBtnDodge);
  }
  // Has to be set before PlacePad, which reads it.
  Set(self, iv::vPadRadius, Eq(B(self, bv::os_device), 0) ? 200 : 128);
  if (Int(B(self, bv::os_type)) == kCtlOsIos) kit::Make(self, other, 0, 0, obj::objBtnHUDBack);
  PlacePad(self);
  // Raises the pad by 64 on Android, on top of the position PlacePad has just stored.
  if (Int(B(self, bv::os_type)) == kCtlOsAndroid) Set(self, iv::vPadOffsetY, R(self, iv::vPadOffsetY) - 64);

  for (int32_t v : {iv::debugStringOffsetY, iv::ticksOld, iv::ticksDecimal, iv::ticks, iv::timeX, iv::timeY}) Set(self, v, 0);
  Set(self, iv::timePosFactor, 1);
  for (int32_t v : {iv::iPadExitBtn, iv::iPadExitTimer, iv::levelStarted, iv::gameComplete}) Set(self, v, 0);
  Set(self, iv::timeTextAlpha, 1);
  Set(self, iv::pause, 0);
  if (True(G(gv::timeAttack))) {
    SetValue(self, iv::time, *GSlot(gv::time));
    double t = R(self, iv::time);
    std::string text = Str(self, other, Floor(Mod(t / 60000, 60))) + ";" +
                       Str(self, other, Floor(Mod(t / 1000, 60))) + ";" +
                       Str(self, other, Floor(Mod(t, 1000)));
    SetText(self, iv::timeString, text.c_str());
  }
  Script(tdl_Script_ChangeGameSpeed, self, other, {1});
  for (int32_t v : {iv::cutscene, iv::cutsceneFrameOffset, iv::cutsceneFrameFactor}) Set(self, v, 0);
  SetValue(self, iv::tutorial, *GSlot(gv::tutorial));
  Script(tdl_Script_CheckForGamePads, self, other);

  Set(self, iv::life, 3);
  Set(self, iv::dead, 0);
  Set(self, iv::levelComplete, 0);
  Set(self, iv::currentElevator, -1);
  Set(self, iv::lastElevator, -1);
  Set(self, iv::charges, 0);
  SetValue(self, iv::barUnlocked, Val(ReadGElement(gv::cdUnlocked, 0, 0)).value());
  SetValue(self, iv::barUpgrade, Val(ReadGElement(gv::cdUnlocked, 0, 3)).value());
  Set(self, iv::nextCharge, True(R(self, iv::barUpgrade)) ? 20 : 33);

  Set(self, iv::showHud, 1);
  // The stored charge was saved by the level-end event of an earlier room. Without the unlock the
  // bar starts empty.
  if (True(R(self, iv::barUnlocked)))
    SetValue(self, iv::charge, *GSlot(gv::storedCharge));
  else
    Set(self, iv::charge, 0);
  Set(self, iv::deathFlashAlpha, 0);
  Set(self, iv::deathFlashY, 0);
  Set(self, iv::flashColor, kCtlWhite);
  Set(self, iv::flashAlpha, 0);
  Set(self, iv::flashAlphaPerStep, 0.1);
  SetValue(self, iv::currentScore, *GSlot(gv::currentScore));
  SetText(self, iv::scoreString, "0");
  Set(self, iv::scoreAngle, 0);
  Set(self, iv::scoreRumble, 0);
  SetValue(self, iv::multiplyer, *GSlot(gv::currentMultiplyer));
  Set(self, iv::multiplyerAngle, 0);
  Set(self, iv::multiplyerRumble, 0);
  Set(self, iv::chargeBlend, kCtlWhite);
  Set(self, iv::sprPwrFragLit, spr::sprPwrFragLitYellow);
  Set(self, iv::sprPwrFragDark, spr::sprPwrFragDarkYellow);
  Set(self, iv::sprPwrBarGlow, spr::sprPwrBarGlowYellow);
  Set(self, iv::sprPwrBarFullGlow, spr::sprPwrBarGlowYellow);
  Set(self, iv::barGlowAlpha, 0.75);
  Set(self, iv::alphaPerStep, 0.05);
  Set(self, iv::enableCrosshair, 0);
  Set(self, iv::crosshairAngle, 0);
  Set(self, iv::crosshairAnglePerStep, 0);
  Set(self, iv::aimAlpha, 1);
  Set(self, iv::crosshairAlpha, 0);
  Set(self, iv::fadeBeatFactor, 1);
  Set(self, iv::beatFactor, 0);
  // The first beat comes after 40 ticks and later ones every 43. Until then beatFactor stays at 0,
  // because the fade direction starts downwards.
  Set(self, iv::beatFactorTimer, 40);
  Set(self, iv::enemyBeatReverse, 0);
  Set(self, iv::barShake, 0);
  Set(self, iv::barOffsetY, 0);
  Set(self, iv::frontPillarCooldown, 180);
  Set(self, iv::targetEnemyId, -1);
  Set(self, iv::enemiesLeft, 3);
  Set(self, iv::addAngle, 1);
  Set(self, iv::enemyAngleSpeed, 1);
  Set(self, iv::baseSpawnX, 944);
  Set(self, iv::baseSpawnY, 650);
  Set(self, iv::crossX, B(self, bv::mouse_x));
  Set(self, iv::crossY, B(self, bv::mouse_y));
  for (int32_t v : {iv::ctrlHeld, iv::shiftHeld, iv::spaceHeld}) Set(self, v, 0);
  // Delays the spawner until the alarm fires, when Create has finished and its values are in
  // place.
  SetB(self, bv::alarm, 1, 1);

  switch (CtlRoom(self)) {
    case room::roomLevelOptions:
      Set(self, iv::baseSpawnX, 880);
      Set(self, iv::baseSpawnY, 1080);
      break;
    // In this room the level counts as started from the outset, so the time-attack clock can run
    // at once.
    case room::roomLevelElevator:
      Set(self, iv::levelStarted, 1);
      Set(self, iv::baseSpawnX, 944);
      Set(self, iv::baseSpawnY, 650);
      break;
    case room::roomLevelStart:
      // This room begins a new run, so the totals carried between rooms are cleared.
      SetG(gv::time, 0);
      SetG(gv::currentScore, 0);
      SetG(gv::currentMultiplyer, 1);
      Set(self, iv::baseSpawnX, 880);
      Set(self, iv::baseSpawnY, 1080);
      break;
    default: break;
  }
  Set(self, iv::spawnLength, 500 + CallR(bf::random, self, other, {600 - 500}));
  Script(tdl_Script_UpdateScore, self, other);
}

// The darkening goes behind a card only: the ring after the last card closes
// finds the flag cleared, and an overlay then would hold over the level, as no
// card is left to fade it.
void tdl_Object_game_Alarm_0(Instance* self, Instance* other) {
  if (True(R(self, iv::tutorial))) {
    kit::Make(self, other, kit::ViewX(self) + kit::ViewW(self) * 0.5, kit::ViewY(self) + kit::ViewH(self) * 0.5, obj::objTutorial);
    // The id is kept because the flash stays dark until its fade flag is set.
    Set(self, iv::flash, kit::Make(self, other, B(self, bv::x), B(self, bv::y), obj::effectScreenFlash));
    DotSetB(R(self, iv::flash), bv::depth, -9999999);
  }
}

void tdl_Object_game_Alarm_1(Instance* self, Instance* other) {
  Set(self, iv::spawner, kit::Make(self, other, B(self, bv::x), B(self, bv::y), obj::managerSpawner));
}

void tdl_Object_game_Step_1(Instance* self, Instance* other) {
  // Cleared at the start of each step, so a target holds only if it is chosen again during that
  // step.
  Set(self, iv::targetEnemyId, -1);
  if (True(G(gv::debugging))) Script(tdl_Script_ResetDebugString, self, other);
}

void tdl_Object_game_Step_0(Instance* self, Instance* other) {
  if (kit::KeyPressed(self, other, kVkF4))
    Call(bf::window_set_fullscreen, self, other, {True(CallR(bf::window_get_fullscreen, self, other)) ? 0 : 1});
  Set(self, iv::ctrlHeld, Held(self, other, kVkCtrl) ? 1 : 0);
  Set(self, iv::shiftHeld, Held(self, other, kVkShift) ? 1 : 0);
  Set(self, iv::spaceHeld, Held(self, other, kVkSpace) ? 1 : 0);
  if (True(G(gv::IPadControls))) IPadExit(self, other);
  // Runs ahead of the beat and crosshair code below, which reads the tick it sets. While paused
  // the clock does not move.
  if (!True(R(self, iv::pause))) AdvanceClock(self);
  if (CtlRoom(self) == room::roomLevelElevator && !True(R(self, iv::levelComplete)) && !True(R(self, iv::cutscene))) {
    Set(self, iv::frontPillarCooldown, R(self, iv::frontPillarCooldown) - G(gv::gameSpeed));
    if (Le(R(self, iv::frontPillarCooldown), 0)) {
      // Draws a wait of 120 to 180. It is counted down by the game speed, so at half speed the
      // pillars come half as often.
      Set(self, iv::frontPillarCooldown, (CallR(bf::random, self, other, {1}) + 2) * 60);
      kit::Make(self, other, kit::ViewX(self) + kit::ViewW(self) * 0.5, -2000, obj::objFrontPillar);
    }
  }
  Letterbox(self, other);
  RegainFocus(self, other);
  if (True(R(self, iv::levelStarted)) && !True(R(self, iv::cutscene)) && !True(R(self, iv::dead)) &&
      True(G(gv::timeAttack))) {
    // Adds a sixtieth of a second in milliseconds per step, without scaling by game speed: slow
    // motion does not slow the timed run. The global is the master value, and the instance copy
    // feeds the display.
    SetG(gv::time, G(gv::time) + 16.666);
    SetValue(self, iv::time, *GSlot(gv::time));
    BuildTimeString(self, other);
  }
  bool whole_tick = !Eq(R(self, iv::ticks), -1);
  if (whole_tick) BeatAndGlow(self);
  // No separate test for a whole tick is needed, since the -1 of the steps between is not a
  // multiple of 3.
  if (Eq(Mod(DotR(obj::game, iv::ticks), 3), 0)) {
    Rumble(self, iv::scoreRumble, iv::scoreAngle);
    Rumble(self, iv::multiplyerRumble, iv::multiplyerAngle);
  }
  if (whole_tick) BarAndCrosshair(self);
  if (True(G(gv::debugging))) DebugKeys(self, other);
}

void tdl_Object_game_Other_10(Instance*, Instance*) {}

void tdl_Object_game_Other_11(Instance* self, Instance* other) {
  // One charge for each full 20, so 45 gives 2.
  Set(self, iv::charges, Floor(R(self, iv::charge) / 20));
  Set(self, iv::chargeBlend, CallR(bf::make_colour_rgb, self, other, {128, 255, 128}));
}

// Ends the level. The charge is saved first so that the next room can pick it up. In the elevator
// room the player is frozen, the bars slide in and the camera goes to a point 64 above the current
// elevator. That path needs both elevator ids filled in, as Create leaves them at -1.
void tdl_Object_game_Other_12(Instance* self, Instance* other) {
  SetGValue(gv::storedCharge, *SlotRead(self, iv::charge));
  int32_t r = CtlRoom(self);
  if (r == room::roomLevelElevator) {
    DotSet(obj::objP1, iv::canMove, 0);
    DotSetB(obj::objP1, bv::sprite_index, spr::sprP1Idle);
    Set(self, iv::cutscene, 1);
    DotSet(R(self, iv::currentElevator), iv::goingUp, 1);
    DotSet(R(self, iv::lastElevator), iv::goingDown, 1);
    double point = kit::Make(self, other, 944, DotB(R(self, iv::currentElevator), bv::y) - 64, obj::objCamPoint);
    Script(tdl_Script_SetCameraTarget, self, other, {point});
  } else if (r == room::roomLevelStart) {
    UserEventOn({obj::levelManager, obj::levelManager1}, self, 0);
  }
}

void tdl_Object_game_Other_3(Instance* self, Instance* other) { Script(tdl_Script_UnloadFonts, self, other); }

void tdl_Object_game_Draw_0(Instance* self, Instance* other) {
  // Later parts of this event use these edges, so they must match the view's position in this
  // frame.
  RefreshViewEdges(self);
  // Drawing order decides what covers what: the flashes lie under the HUD and the aim, the
  // cutscene bars cover those, and the time goes on top of the bars.
  if (Gt(R(self, iv::flashAlpha), 0)) {
    Call(bf::draw_set_alpha, self, other, {R(self, iv::flashAlpha)});
    Rect(self, other, kit::ViewX(self), kit::ViewY(self), R(self, iv::viewRight), R(self, iv::viewBot), R(self, iv::flashColor));
    Call(bf::draw_set_alpha, self, other, {1});
    Set(self, iv::flashAlpha, R(self, iv::flashAlpha) - R(self, iv::flashAlphaPerStep));
  }
  if (Gt(R(self, iv::deathFlashAlpha), 0)) {
    Call(bf::draw_set_alpha, self, other, {R(self, iv::deathFlashAlpha)});
    // A white band 16 high across the whole view, centred on deathFlashY; from full opacity it is
    // gone in about ten draws.
    Rect(self, other, kit::ViewX(self), R(self, iv::deathFlashY) - 8, R(self, iv::viewRight), R(self, iv::deathFlashY) + 8,
         kCtlWhite);
    Call(bf::draw_set_alpha, self, other, {1});
    Set(self, iv::deathFlashAlpha, R(self, iv::deathFlashAlpha) - 0.1);
  }
  if (True(R(self, iv::showHud))) {
    if (True(G(gv::mobileLayout)))
      Script(tdl_Script_DrawHudMobile, self, other);
    else
      Script(tdl_Script_DrawHudPC, self, other);
    // The aim is hidden whenever the player cannot use it: in a cutscene, while movement is
    // locked, or in Android mode.
    if (!True(R(self, iv::cutscene)) && !Eq(DotR(obj::objP1, iv::canMove), 0) && !True(R(self, iv::androidMode)))
      DrawAim(self, other);
  }
  if (Gt(R(self, iv::cutsceneFrameFactor), 0)) {
    double offset = R(self, iv::cutsceneFrameOffset);
    Rect(self, other, kit::ViewX(self), kit::ViewY(self), R(self, iv::viewRight), kit::ViewY(self) + offset, 0);
    Rect(self, other, kit::ViewX(self), R(self, iv::viewBot) - offset, R(self, iv::viewRight), R(self, iv::viewBot), 0);
  }
  if (True(G(gv::timeAttack))) DrawTime(self, other);
  if (True(G(gv::debugging)) && True(CallR(bf::instance_exists, self, other, {obj::objP1}))) DrawDebugReadings(self, other);
}

void tdl_Object_game_KeyPress_120(Instance* self, Instance* other) { Call(bf::screen_save, self, other, {"screen.png"}); }
void tdl_Object_game_KeyPress_27(Instance* self, Instance* other) { ToTitle(self, other); }
void tdl_Object_game_KeyPress_8(Instance* self, Instance* other) { ToTitle(self, other); }
void tdl_Object_game_KeyPress_72(Instance* self, Instance*) { Toggle(self, iv::showHud); }

void tdl_Object_game_KeyPress_78(Instance* self, Instance* other) {
  if (!True(G(gv::debugging))) return;
  // Refreshes the global before the references below are compared, so they see the current score.
  SetGValue(gv::currentScore, DotValue(obj::game, iv::currentScore).value());
  const GameValue& score = *GSlot(gv::currentScore);
  const GameValue& best = *GSlot(gv::highscore);
  // The stored values may be text or numbers. Two texts are compared character by character, any
  // other pairing by numeric value.
  bool better = (score.IsString() && best.IsString()) ? std::string(score.Text()) > best.Text()
                                                      : Gt(score.Real(), best.Real());
  if (better) {
    SetGValue(gv::highscore, score);
    std::string path = std::string(BValue(self, bv::working_directory).Text()) + "\\score.ini";
    Call(bf::ini_open, self, other, {path.c_str()});
    Call(bf::ini_write_real, self, other, {"save1", "score", Val(*GSlot(gv::highscore))});
    Call(bf::ini_close, self, other);
  }
  // Goes round the levels in order: start, elevator, boss, and back to start. In other rooms the
  // key changes no room.
  switch (CtlRoom(self)) {
    case room::roomBoss: Call(bf::room_goto, self, other, {room::roomLevelStart}); break;
    case room::roomLevelElevator: Call(bf::room_goto, self, other, {room::roomBoss}); break;
    case room::roomLevelStart: Call(bf::room_goto, self, other, {room::roomLevelElevator}); break;
    default: break;
  }
}

void tdl_Object_game_KeyPress_67(Instance* self, Instance*) {
  if (True(G(gv::debugging))) Toggle(self, iv::cutscene);
}

void tdl_Object_game_KeyPress_16(Instance* self, Instance*) {
  if (!True(G(gv::debugging))) return;
  // Any speed other than 60 goes back to 60, so a second press always restores normal running.
  SetB(self, bv::room_speed, Eq(B(self, bv::room_speed), 60) ? 5 : 60);
}
