// The player in the level rooms: where it stands, its dodges and jumps with
// their spin, length and protection, the focus point's glide, the death
// sequence and how the room is left, firing with its cool-downs, bolt kinds and
// damage, the bolts and the special shots, and the gamepad's branches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "GameResources.h"
#include "GameWorld.h"
#include "IO/Gamepad.h"
#include "Host/GamepadBackend.h"
#include "IO/IO.h"
#include "Run/Instance.h"
#include "Runner/ProcessState.h"
#include "Services/Services.h"
#include "Services/World.h"
#include "TestUtil.h"
#include "code/GameRuntime.h"
#include "code/GameScripts.h"

// These two handlers are declared at global scope because their definitions are global; inside the
// namespace the same lines would name other functions. The tests call them directly to run an
// alarm at a chosen moment instead of waiting for its countdown.
void tdl_Object_objP1_Alarm_0(Instance* self, Instance* other);
void tdl_Object_objP1_Alarm_1(Instance* self, Instance* other);

namespace gameplayer {

using gameworld::GameWorld;
using namespace tdl;
namespace obj = gameres::object;
namespace room = gameres::room;
namespace spr = gameres::sprite;
// Key codes as IO_OnKeyDown takes them: the left, up and right arrows. The down arrow follows as
// 40 and is written out where a test needs it.
constexpr int32_t kLeft = 37, kUp = 38, kRight = 39;
// The two spots lie 272 pixels apart, so the point half-way between them is x = 880, the number
// the glide test expects. kStandY works out to 1062, because y grows downwards and the player
// stands 80 above its spot's 1142.
constexpr double kSpotLeft = 744, kSpotRight = 1016, kStandY = 1142 - 80;

Instance* First(int32_t object) { return tdl::FindLive(object); }

// Collects the live instances whose own object_index is exactly the one asked for; whatever else
// the visit hands over is dropped, so counts are per object. The pointers hold only while the
// instances exist, so a list must not be kept across a room change.
std::vector<Instance*> All(int32_t object) {
  std::vector<Instance*> out;
  Services_World().VisitObjectInstances(object, [&out, object](Instance* inst) {
    if (inst->IsLive() && Int(B(inst, bv::object_index)) == object) out.push_back(inst);
    return true;
  });
  return out;
}

size_t Count(int32_t object) { return All(object).size(); }

// The first frame index at or after `from` whose value satisfies the test; -1 none.
template <typename Test>
int32_t FirstFrame(const std::vector<double>& values, size_t from, Test test) {
  // The result is an index into the whole series, not a distance from `from`, and a `from` past
  // the end gives -1 as well. As -1 is no usable index, test for it before reading a series at the
  // result.
  for (size_t k = from; k < values.size(); ++k)
    if (test(values[k])) return static_cast<int32_t>(k);
  return -1;
}

// Rounds an expected value to single precision. Some engine values compared here carry only float
// accuracy, so an expectation worked out in double would differ in the last digits.
float F(double d) { return static_cast<float>(d); }

// Asks the runtime whether a list id is still in use. The answer is read out before Value_Free
// releases the returned value, so the order of these lines matters.
bool ListExists(double list) {
  GameValue v = gameworld::CallBuiltin("ds_exists", {Value_Real(list), Value_Real(2)});  // ds_type_list
  bool exists = v.Real() > 0.5;
  Value_Free(&v);
  return exists;
}

// Shared ground for the player tests: one world, the current player and a name prefix for recorded
// series. Enter starts the world and must come first; Reenter only changes rooms once the world
// runs, which lets a whole table of cases share one start-up.
class GamePlayer : public ::testing::Test {
 protected:
  // Enters the room and runs its first frame (the player's alarm 0 and step).
  void Enter(int32_t r = room::roomLevelOptions, const std::vector<std::string>& extra = {}, int32_t frames = 1) {
    started_ = true;
    ASSERT_TRUE(world_.Start(extra)) << world_.Log();
    ASSERT_TRUE(world_.GotoRoom(r));
    // The player belongs to the room, so p_ has to be looked up again after each GotoRoom; the
    // pointer from the room before no longer stands for a live player.
    p_ = First(obj::objP1);
    ASSERT_NE(p_, nullptr);
    // With frames = 0 nothing has run when this returns. The playback tests depend on that: they
    // attach their traces first, so that index k of a series is frame k of the record.
    world_.Frames(frames);
  }
  // A fresh room in the started world, for the next case of a table: the
  // room's instances are made anew and its first frames run.
  void Reenter(int32_t r = room::roomLevelOptions, int32_t frames = 1) {
    // The first case of a table comes through here and gets the full start; later cases take the
    // short way below. A test can therefore call Reenter at the top of its loop without treating
    // the first case apart.
    if (!started_) {
      started_ = true;
      Enter(r, {}, frames);
      return;
    }
    ASSERT_TRUE(world_.GotoRoom(r));
    p_ = First(obj::objP1);
    ASSERT_NE(p_, nullptr);
    world_.Frames(frames);
  }
  // Series of this case (each case of a table records under its own name).
  void Tr(const std::string& name, std::function<double()> value) { world_.Trace(prefix_ + name, std::move(value)); }
  // One key press held for a frame, then let go.
  void Tap(int32_t key) {
    // The key goes down before the frame and up after it, so exactly one step sees it held. If a
    // series was attached before the call, index 0 of that series is the step that read the press.
    IO_OnKeyDown(key, 0, false);
    world_.Frames(1);
    IO_OnKeyUp(key, 0);
  }
  // The functions read p_ at the moment of sampling, so they follow whichever player Enter or
  // Reenter set last. A test in which the room itself changes has to trace by instance id instead,
  // as the death test does.
  void TracePlayer() {
    Tr("x", [this] { return B(p_, bv::x); });
    Tr("y", [this] { return B(p_, bv::y); });
    Tr("dodging", [this] { return R(p_, iv::dodging); });
    Tr("angle", [this] { return B(p_, bv::image_angle); });
  }
  // Looks a series up under the prefix in force now, so prefix_ must be the same as when Tr
  // recorded it. A series begins with the first frame run after its own Tr call; two series
  // attached at different times therefore have different frames at the same index.
  const std::vector<double>& T(const char* name) { return world_.Traced(prefix_ + name); }

  GameWorld world_;
  Instance* p_ = nullptr;
  bool started_ = false;
  std::string prefix_;
};

// ---- Placement -----------------------------------------------------------------------------

struct PlaceCase {
  // What is expected of the player after one step in a room: its place and the index of the spot
  // it holds. Index 0 is the spot it starts on in the fixed rooms, 1 the far one.
  const char* name;
  int32_t room;
  bool lifts;  // the lift level: its lifts make the spots and the room starts on the far one
  double x, y, index;
};

const PlaceCase kPlayerPlacementCases[] = {
    {"LevelStart", room::roomLevelStart, false, 744, 1062, 0},
    {"LevelOptions", room::roomLevelOptions, false, 744, 1062, 0},
    {"Boss", room::roomBoss, false, 810, 750, 0},
    {"LevelElevator", room::roomLevelElevator, true, 1120, 576, 1}};

TEST_F(GamePlayer, StandsOnItsSpotAfterTheFirstStepInEachLevelRoom) {
  for (const PlaceCase& c : kPlayerPlacementCases) {
    SCOPED_TRACE(c.name);
    prefix_ = c.name;
    // The world is started here by hand and not through Enter, because Enter also runs a frame.
    // This test needs the player as it was placed, before its alarm and first step, to tell what
    // each of them moves.
    if (!started_) {
      started_ = true;
      ASSERT_TRUE(world_.Start()) << world_.Log();
    }
    ASSERT_TRUE(world_.GotoRoom(c.room));
    p_ = First(obj::objP1);
    ASSERT_NE(p_, nullptr);
    if (c.room == room::roomLevelStart) {
      EXPECT_EQ(DotB(R(p_, iv::focusPoint), bv::x), 880) << "the level start's camera";
    }
    // In the lift level the lifts make the two spots and the room's code for the
    // player sends it to the far one.
    double placed_y = B(p_, bv::y);
    // The alarm once, here: run again from the new place it would pick anew.
    tdl_Object_objP1_Alarm_0(p_, nullptr);
    SetB(p_, bv::alarm, -1, 0);
    EXPECT_EQ(B(p_, bv::x), c.x) << c.name;
    EXPECT_EQ(B(p_, bv::y), placed_y) << c.name << ": the alarm moves the player sideways only";
    world_.Frames(1);
    EXPECT_EQ(B(p_, bv::x), c.x) << c.name;
    EXPECT_EQ(B(p_, bv::y), c.y) << c.name << ": 80 pixels above its spot";
    EXPECT_EQ(R(p_, iv::dodgeSpotIndex), c.index) << c.name;
    EXPECT_EQ(DotB(R(p_, iv::dodgeSpotId), bv::object_index), obj::objDodgeLocation) << c.name;
    double focus = R(p_, iv::focusPoint);
    EXPECT_EQ(DotB(focus, bv::x), c.x) << c.name;
    EXPECT_EQ(DotB(focus, bv::y), c.y) << c.name << ": the end step keeps the resting point at the player's height";
    // The check follows a chain: the player's spot names its elevator, and the game object must
    // name that same elevator as the current one. A spot that belongs to no lift leaves -1 there.
    if (c.lifts) {
      const double lift = DotR(R(p_, iv::dodgeSpotId), iv::elevator);
      EXPECT_EQ(DotB(lift, bv::object_index), obj::objElevator) << c.name;
      EXPECT_EQ(DotR(obj::game, iv::currentElevator), lift) << c.name << ": the lift under its spot";
    } else {
      EXPECT_EQ(DotR(obj::game, iv::currentElevator), -1) << c.name << ": a fixed spot";
    }
    EXPECT_EQ(Count(obj::objPowerOrb), 1u);
    EXPECT_EQ(Count(obj::objP1Arm), 1u);
    EXPECT_EQ(Count(obj::objFocusPoint), 1u);
  }
}

TEST_F(GamePlayer, VarioModeTakesVariosSpritesButKeepsTheDodge) {
  ASSERT_TRUE(world_.Start()) << world_.Log();
  // The mode has to be set between the start and the room change. No frame runs before the sprites
  // are read, so they must already have been chosen while the room was entered.
  SetG(gv::varioMode, 1);
  ASSERT_TRUE(world_.GotoRoom(room::roomLevelOptions));
  p_ = First(obj::objP1);
  EXPECT_EQ(B(p_, bv::sprite_index), spr::sprP1VarioIdle);
  EXPECT_EQ(R(p_, iv::sprDodge), spr::sprP1Dodge);
  EXPECT_EQ(R(p_, iv::sprDeath2), spr::sprP1VarioDeathPart2);
  EXPECT_EQ(R(p_, iv::sprCharge), spr::sprP1VarioCharge);
}

// ---- Dodges and jumps ------------------------------------------------------------------------

struct DodgeCase {
  const char* name;
  int32_t key;
  bool from_right;     // starts on the right-hand spot
  bool ability;        // album ability 4
  double factor;       // dodgeChargeFactor a step before the key is read (standing lowers it by 0.025)
  int32_t steps;       // steps from the press to the arrival
  double spin;         // image_angle on arrival
  double protection;   // hurtDelay right after the press
};

// Moves to the right spin by -720 and moves to the left by +720, since positive angles turn
// counter-clockwise. A factor of 2.05, read as 2.025, halves the floor dodge from 20 to 10 steps
// and cuts the jump from 34 to 25; only the charged jump expects protection.
const DodgeCase kPlayerDodgeCases[] = {
    {"Right", kRight, false, false, 1, 20, -720, 0},
    {"Left", kLeft, true, false, 1, 20, 720, 0},
    {"RightCharged", kRight, false, true, 2.05, 10, -720, 0},
    {"Jump", kUp, false, false, 1, 34, -720, 0},
    {"JumpBack", kUp, true, false, 1, 34, 720, 0},
    {"ChargedJump", kUp, false, true, 2.05, 25, -720, 120}};

TEST_F(GamePlayer, EachDodgeReachesItsSpotOnTimeWithTwoTurns) {
  for (const DodgeCase& c : kPlayerDodgeCases) {
    SCOPED_TRACE(c.name);
    prefix_ = c.name;
    Reenter();
    // The cases that start on the right get there by a real dodge, and 41 frames are ample for its
    // 20 steps. That dodge leaves its turns in the angles, so all three are set to 0 and the
    // expected spin counts from there.
    if (c.from_right) {
      Tap(kRight);
      world_.Frames(40);
      ASSERT_EQ(B(p_, bv::x), kSpotRight);
      SetB(p_, bv::image_angle, 0);
      Set(p_, iv::origDodgeAngle, 0);
      Set(p_, iv::targetDodgeAngle, 0);
    }
    Set(p_, iv::dodgeChargeAbility, c.ability ? 1 : 0);
    Set(p_, iv::dodgeChargeFactor, c.factor);
    TracePlayer();
    Tr("hurt", [this] { return R(p_, iv::hurtDelay); });
    Tap(c.key);
    // Tap has already recorded index 0, so the series run up to index steps + 5. For "Right" that
    // is 26 samples with the arrival expected at index 20, leaving a margin that shows a late
    // arrival as a wrong number instead of a missing one.
    world_.Frames(c.steps + 5);
    const auto& dodging = T("dodging");
    ASSERT_EQ(dodging[0], 1) << c.name << ": the press starts the dodge in its own step";
    EXPECT_EQ(T("hurt")[0], c.protection) << c.name;
    // The press is index 0 and already counts as dodging, so the index of the first 0 equals the
    // number of steps from press to arrival.
    int32_t arrival = FirstFrame(dodging, 0, [](double d) { return d == 0; });
    EXPECT_EQ(arrival, c.steps) << c.name;
    ASSERT_GT(arrival, 0);
    double target = c.from_right ? kSpotLeft : kSpotRight;
    EXPECT_NE(T("x")[arrival - 1], target) << c.name << ": not there a step early";
    EXPECT_EQ(T("x")[arrival], target) << c.name;
    EXPECT_EQ(T("y")[arrival], kStandY) << c.name;
    EXPECT_EQ(T("angle")[arrival], c.spin) << c.name << ": two whole turns";
    for (int32_t k = 1; k < arrival; ++k)
      EXPECT_LE(std::fabs(T("angle")[k]), 720) << c.name << ": the spin eases out towards its end, step " << k;
    if (c.key == kUp) {
      // The smallest y is the highest point, because y grows downwards. Samples exist only once
      // per step and may miss the exact peak, so the top is allowed anywhere from 806 up to, but
      // not including, 812.
      double top = *std::min_element(T("y").begin(), T("y").begin() + arrival);
      EXPECT_GE(top, kStandY - 256) << c.name << ": the arc is 256 high";
      EXPECT_LT(top, kStandY - 250) << c.name;
    } else {
      for (int32_t k = 0; k <= arrival; ++k) EXPECT_EQ(T("y")[k], kStandY) << c.name << ": a floor dodge, step " << k;
    }
  }
}

TEST_F(GamePlayer, SideKeysTowardsTheSpotItStandsOnDoNothing) {
  Enter();
  TracePlayer();
  Tap(kLeft);
  world_.Frames(3);
  for (double d : T("dodging")) EXPECT_EQ(d, 0);
  EXPECT_EQ(B(p_, bv::x), kSpotLeft);
}

TEST_F(GamePlayer, AJumpDuringADodgeTurnsItBack) {
  Enter();
  TracePlayer();
  Tap(kRight);
  world_.Frames(4);
  Tap(kUp);
  EXPECT_EQ(R(p_, iv::jumpDodge), 1);
  EXPECT_EQ(R(p_, iv::dodgeSpotIndex), 0) << "back to the spot it came from";
  // Had the jump started from the old spot, the player would leap sideways in one frame; the new
  // path has to begin at the x it had reached, which is the last value recorded.
  EXPECT_EQ(R(p_, iv::origPosX), T("x").back()) << "the new move starts where the dodge was";
  // The spin turns back: the angles swapped, then the move to the left adds two turns.
  EXPECT_EQ(R(p_, iv::origDodgeAngle), -720);
  EXPECT_EQ(R(p_, iv::targetDodgeAngle), 720);
  world_.Frames(40);
  EXPECT_EQ(B(p_, bv::x), kSpotLeft);
  EXPECT_EQ(R(p_, iv::dodging), 0);
}

TEST_F(GamePlayer, AHeldKeyKeepsDodgingWithTheAbilityOnly) {
  Enter();
  TracePlayer();
  IO_OnKeyDown(kUp, 0, false);
  // 104 frames take in three jumps of 34 steps and the start of a fourth, so the trace covers
  // three landings.
  world_.Frames(34 * 3 + 2);
  IO_OnKeyUp(kUp, 0);
  // Without the ability a held up key jumps again at each arrival.
  auto arrivals = [this] {
    int32_t n = 0;
    const auto& d = T("dodging");
    // Counts samples where dodging falls from 1 to 0. A landing that starts the next jump in the
    // same step never shows a 0 at the end of a frame, so a chain of held jumps counts none.
    for (size_t k = 1; k < d.size(); ++k) n += d[k - 1] == 1 && d[k] == 0;
    return n;
  };
  EXPECT_EQ(arrivals(), 0) << "each arrival chains straight into the next jump";
  EXPECT_EQ(R(p_, iv::jumpDodge), 1);
}

TEST_F(GamePlayer, AChargedJumpLandingPaysChargeAndResetsTheFactor) {
  Enter();
  Set(First(obj::game), iv::barUnlocked, 1);
  DotSet(obj::game, iv::charge, 0);
  Set(p_, iv::dodgeChargeAbility, 1);
  // The standing step lowers the factor by 0.025 before the key is read.
  Set(p_, iv::dodgeChargeFactor, 2.05);
  Tap(kUp);
  EXPECT_EQ(DotR(obj::game, iv::charge), 5) << "a jump at factor 2.025 pays ceil(2 x 2.025)";
  EXPECT_EQ(R(p_, iv::hurtDelay), 120);
  world_.Frames(1);
  EXPECT_NE(R(p_, iv::dodgeVortex), -1) << "the vortex shows the factor from the first step";
  // The colour is packed with blue in the highest byte, so 65535 is full red and green. Blue comes
  // from 255 - 1.025 x 128 = 123.8, cut down to 123.
  EXPECT_EQ(B(p_, bv::image_blend), 65535 + 123 * 65536) << "yellowed: blue lowered by 1.025 x 128";
  // The press and the frame after it are two steps; these 23 make 25, the last of which, index 24,
  // must still be in the air. The single frame that follows is index 25, the landing.
  world_.Frames(23);
  EXPECT_EQ(R(p_, iv::dodging), 1);
  world_.Frames(1);
  EXPECT_EQ(R(p_, iv::dodging), 0) << "a charged jump lasts 25 steps";
  EXPECT_EQ(R(p_, iv::hurtDelay), 120 - 25) << "still protected on landing";
  EXPECT_EQ(DotR(obj::game, iv::charge), 25) << "the landing pays 20";
  EXPECT_EQ(R(p_, iv::dodgeChargeFactor), 1);
  EXPECT_EQ(R(p_, iv::dodgeVortex), -1);
  EXPECT_EQ(Count(obj::objVortexEffect), 0u);
  EXPECT_EQ(Count(obj::effectCircleFlashSmall), 1u);
}

// ---- The focus point ----------------------------------------------------------------------------

TEST_F(GamePlayer, TheFocusPointGlidesToTheNewSpotInAHundredSteps) {
  Enter();
  // The focus point is kept by its id and read through DotB and DotR, so the traces hold a plain
  // number and no pointer to the instance.
  double focus = R(p_, iv::focusPoint);
  Tr("fx", [focus] { return DotB(focus, bv::x); });
  Tr("move", [focus] { return DotR(focus, iv::move); });
  Tr("factor", [focus] { return DotR(focus, iv::factor); });
  Tap(kRight);
  world_.Frames(110);
  const auto& factor = T("factor");
  int32_t first = FirstFrame(factor, 0, [](double f) { return f > 0; });
  // The glide does not have to begin in the step of the press, so all later indices count from the
  // first step whose factor has moved. With 111 samples the glide may begin at index 11 at the
  // latest, or index first + 99 would lie outside the series.
  ASSERT_GE(first, 0);
  EXPECT_EQ(T("fx")[first + 49], 880) << "half-way at the 50th step";
  EXPECT_LT(T("fx")[first + 48], 880);
  EXPECT_EQ(T("move")[first + 98], 1);
  EXPECT_EQ(T("fx")[first + 99], kSpotRight) << "on the spot at the 100th step";
  EXPECT_EQ(T("move")[first + 99], 0);
  for (int32_t k = first + 1; k < first + 100; ++k) EXPECT_GE(T("fx")[k], T("fx")[k - 1]) << "step " << k;
}

TEST_F(GamePlayer, TheFocusPointsHeightFollowsThePlayerDuringAGlide) {
  Enter();
  // A second focus point, set moving by hand, leaves the player's own one at rest and gives the
  // glide round numbers: x from 100 to 300 and y from 1000 towards 1062.
  Instance* focus = world_.Create(obj::objFocusPoint, 100, 1000);
  Set(focus, iv::targetX, 300);
  Set(focus, iv::move, 1);
  Instance* only = First(obj::objFocusPoint);
  (void)only;
  // The glide reads the first player's height each step.
  SetB(p_, bv::y, 1062);
  world_.Frames(99);
  double e = 0.99975;  // the ease at the 99th step
  // The distance is 62, and 62 x 0.99975 = 61.9845, so y should be 1061.9845. The tolerance of
  // 0.001 is finer than the missing 0.0155, so a point that snapped to 1062 would fail here and
  // after the last step.
  EXPECT_NEAR(B(focus, bv::y), 1000 + (1062 - 1000) * e, 1e-3);
  world_.Frames(1);
  EXPECT_EQ(B(focus, bv::x), 300);
  EXPECT_NEAR(B(focus, bv::y), 1000 + (1062 - 1000) * e, 1e-3) << "the last step leaves y alone";
  EXPECT_EQ(R(focus, iv::origY), 1000);
}

// ---- Death ---------------------------------------------------------------------------------------

TEST_F(GamePlayer, TheDeathSequenceShakesFadesWhitensAndLeavesTheRoom) {
  ASSERT_TRUE(world_.Start()) << world_.Log();
  // A stored best of 100 lies below the 900 scored later, so the death has a new record to write.
  // It is set before the room is entered, and the file is checked afterwards as well as the
  // global.
  SetG(gv::highscore, 100);
  ASSERT_TRUE(world_.GotoRoom(room::roomLevelOptions));
  p_ = First(obj::objP1);
  world_.Frames(2);
  DotSet(obj::game, iv::currentScore, 900);
  SetG(gv::storedCharge, 50);
  // User event 0 of the player is its death. Calling it directly gives a known first step, and
  // everything checked before the next Frames call is what the event does on its own.
  Call(bf::event_user, p_, nullptr, {0});
  EXPECT_EQ(R(p_, iv::dead), 1);
  EXPECT_EQ(R(p_, iv::canMove), 0);
  EXPECT_EQ(DotR(obj::game, iv::dead), 1);
  EXPECT_EQ(DotR(obj::game, iv::showHud), 0);
  EXPECT_EQ(G(gv::gameSpeed), 0);
  EXPECT_EQ(G(gv::storedCharge), 0);
  EXPECT_EQ(B(p_, bv::sprite_index), spr::sprP1DeathPart1);
  EXPECT_EQ(B(p_, bv::vspeed), -2);
  EXPECT_EQ(R(p_, iv::shakeX), 8);
  EXPECT_EQ(Count(obj::objDeathDebris), 30u);
  ASSERT_EQ(Count(obj::effectScreenFlash), 1u);
  EXPECT_EQ(B(All(obj::effectScreenFlash)[0], bv::depth), -1500);
  EXPECT_EQ(G(gv::currentScore), 900);
  EXPECT_EQ(G(gv::highscore), 900);
  std::string ini = testutil::ReadFile(world_.SaveFile("score.ini"));
  // The comparison is with the exact text: the section name, the line ends of carriage return and
  // line feed, and the number with six decimals. A change in how the file is written shows up here
  // even if the value would still read back as 900.
  EXPECT_NE(ini.find("[save1]\r\nscore=900.000000\r\n"), std::string::npos) << ini;
  // A second death changes nothing.
  Call(bf::event_user, p_, nullptr, {0});
  EXPECT_EQ(Count(obj::objDeathDebris), 30u);

  // By id: the instance is gone once the room changes.
  double id = B(p_, bv::id);
  Tr("offset", [id] { return DotR(id, iv::offsetX); });
  Tr("alpha", [id] { return DotR(id, iv::deadAlphaFactor); });
  Tr("screen", [id] { return DotR(id, iv::deathScreenFactor); });
  Tr("sprite", [id] { return DotB(id, bv::sprite_index); });
  Tr("alarm", [id] { return DotB(id, bv::alarm, 1); });
  Tr("room", [this] { return static_cast<double>(world_.CurrentRoom()); });
  Tr("vspeed", [id] { return DotB(id, bv::vspeed); });
  // The expected course fits with little to spare: the second animation at index 146, its end
  // about 60 later, and the room change 119 after that, near index 325. A longer sequence needs
  // more frames here.
  world_.Frames(340);
  // Frame k of the trace is step k + 1 after the death.
  const auto& offset = T("offset");
  // The shake changes once every three steps, and turn n is seen at index 3n - 1. Turn 1 is index
  // 2 with 7.5, turn 15 is index 44 with 0.5, and turn 16 is index 47 with 0.
  for (int32_t turn = 1; turn <= 16; ++turn) {
    double size = 8 - 0.5 * turn;
    EXPECT_EQ(std::fabs(offset[3 * turn - 1]), size) << "turn " << turn;
    // The first turn has no earlier turn to compare with, and the last one has size 0 and so no
    // side; both are left out of the test for alternating signs.
    if (turn > 1 && size > 0) {
      EXPECT_EQ(offset[3 * turn - 1] > 0, offset[3 * turn - 4] < 0) << "alternating sides, turn " << turn;
    }
  }
  const auto& alpha = T("alpha");
  EXPECT_EQ(alpha[3 * 16 - 1], 1) << "no fade while it shakes";
  EXPECT_DOUBLE_EQ(alpha[3 * 17 - 1], 0.95) << "the fade begins at the next turn";
  EXPECT_GT(alpha[3 * 36 - 2], 0.01);
  // Turns 17 to 36 each take off 0.05, so twenty of them end at index 107. Repeated subtraction
  // need not land on exactly 0, which is why a tiny remainder is accepted.
  EXPECT_LE(alpha[3 * 36 - 1], 1e-5) << "faded after 20 turns";
  const auto& screen = T("screen");
  EXPECT_EQ(screen[3 * 36 - 2], 0);
  EXPECT_DOUBLE_EQ(screen[3 * 36 - 1], 0.025) << "the white-out starts in the step the body is gone";
  int32_t second = FirstFrame(T("sprite"), 0, [](double s) { return s == spr::sprP1DeathPart2; });
  // The white-out adds 0.025 a step and so needs 40 steps. Its first is index 107, which puts the
  // fortieth at 107 + 39 = 146.
  EXPECT_EQ(second, 3 * 36 - 1 + 39) << "the second animation starts as the white-out completes (40 steps)";
  EXPECT_EQ(screen[second], 1);
  EXPECT_EQ(T("vspeed")[0], -1.95f);
  EXPECT_NEAR(T("vspeed")[second], -0.1, 0.051) << "the hop slows to a stop";
  int32_t alarm_set = FirstFrame(T("alarm"), 0, [](double a) { return a > 0; });
  ASSERT_GT(alarm_set, second);
  EXPECT_NEAR(alarm_set - second, 60, 1) << "six images at 0.1";
  // Set by the animation end, which comes before the alarms of its frame.
  EXPECT_EQ(T("alarm")[alarm_set], 119);
  // The alarm shows 119 in the frame that sets it, one count being taken already. Another 119
  // frames bring it to its end, and in that same frame the room is no longer the one the player
  // died in.
  int32_t left = FirstFrame(T("room"), 0, [](double r) { return r != room::roomLevelOptions; });
  EXPECT_EQ(left, alarm_set + 119) << "the 120th alarm step";
  EXPECT_EQ(world_.CurrentRoom(), room::roomGameOver);
}

// The outcome of a death by mode: the room that follows and the score kept. In time attack without
// a piece the score is cleared and the level start follows; the other two rows keep 700 and go to
// the game over room.
struct LeaveCase {
  const char* name;
  double time_attack, pieces;
  int32_t room;
  double score;
};

const LeaveCase kPlayerLeavesCases[] = {
    {"Story", 0, 0, room::roomGameOver, 700},
    {"TimeAttackWithoutAPiece", 1, 0, room::roomLevelStart, 0},
    {"TimeAttackWithAPiece", 1, 2, room::roomGameOver, 700}};

TEST_F(GamePlayer, TheDeadPlayerLeavesByTheModesRule) {
  for (const LeaveCase& c : kPlayerLeavesCases) {
    SCOPED_TRACE(c.name);
    prefix_ = c.name;
    Reenter();
    SetG(gv::timeAttack, c.time_attack);
    SetG(gv::cdPiecesGathered, c.pieces);
    SetG(gv::currentScore, 700);
    SetG(gv::currentMultiplyer, 4);
    // Alarm 1 is the last step of the death sequence, run here without the shaking and fading
    // before it. The handler needs one more frame before the change of room can be seen, and after
    // that p_ is out of date until the next Reenter.
    tdl_Object_objP1_Alarm_1(p_, nullptr);
    world_.Frames(1);
    EXPECT_EQ(world_.CurrentRoom(), c.room) << c.name;
    EXPECT_EQ(G(gv::currentScore), c.score) << c.name;
  }
}

TEST_F(GamePlayer, AHitBlinksWithTheClockAndEndsVisible) {
  Enter();
  Set(p_, iv::hurtDelay, 12);
  Tr("visible", [this] { return B(p_, bv::visible); });
  Tr("ticks", [] { return DotR(obj::game, iv::ticks); });
  world_.Frames(14);
  const auto& visible = T("visible");
  const auto& ticks = T("ticks");
  // Each sample is compared with the one before, so the loop starts at 1. It stops before index
  // 11, the twelfth step, where the protection of 12 runs out and the player is made visible
  // whatever the clock says.
  for (size_t k = 1; k < 11; ++k) {
    bool toggled = visible[k] != visible[k - 1];
    EXPECT_EQ(toggled, std::fmod(ticks[k], 3) == 0) << "step " << k;
  }
  EXPECT_EQ(visible[11], 1) << "visible once the protection ends";
  EXPECT_EQ(visible[13], 1);
  // The idle loop's speed changes at random every 30 to 90 steps.
  for (int32_t k = 0; k < 20; ++k) {
    SetB(p_, bv::sprite_index, spr::sprP1Idle);
    // A timer of 1 runs out in the very next step, so each round draws a new speed and a new wait.
    // The values are random; twenty rounds check that they stay inside their ranges, lower bound
    // included and upper bound excluded.
    Set(p_, iv::idleSpeedTimer, 1);
    world_.Frames(1);
    EXPECT_GE(B(p_, bv::image_speed), 0.15f);
    EXPECT_LT(B(p_, bv::image_speed), 0.45f);
    EXPECT_GE(R(p_, iv::idleSpeedTimer), 30);
    EXPECT_LT(R(p_, iv::idleSpeedTimer), 90);
  }
  SetB(p_, bv::sprite_index, spr::sprP1RecoverFromDodge);
  SetB(p_, bv::image_speed, 0.5);
  Set(p_, iv::idleSpeedTimer, 1);
  world_.Frames(1);
  EXPECT_EQ(B(p_, bv::image_speed), 0.5) << "another pose keeps its speed";
  EXPECT_GE(R(p_, iv::idleSpeedTimer), 30) << "but the timer restarts";
}

// ---- Firing --------------------------------------------------------------------------------------

class GamePlayerFire : public GamePlayer {
 protected:
  void SetUp() override { Fresh(); }
  void Fresh() {
    Reenter();
    // Aim at the right-hand spot's height, to the right.
    IO_OnMouseMove(900, 300);
    // The aim is brought up to date in a step, so one frame runs before the test begins. Hold and
    // Let use the same point as the move above, which keeps the press from shifting the aim.
    world_.Frames(1);
  }
  void Hold() { IO_OnMouseDown(1, 900, 300); }
  void Let() { IO_OnMouseUp(1, 900, 300); }
  void TraceBolts() {
    Tr("bolts", [] { return static_cast<double>(Count(obj::objBolt)); });
    Tr("volley", [this] { return R(p_, iv::shootDelay); });
  }
  // Frames (trace indices) on which a volley fired.
  std::vector<int32_t> Volleys() {
    // Needs TraceBolts to have been called first. Firing sets shootDelay to 7 and the steps after
    // it count down, so the value 7 marks just the frames in which a volley left.
    std::vector<int32_t> out;
    const auto& d = T("volley");
    for (size_t k = 0; k < d.size(); ++k)
      if (d[k] == 7) out.push_back(static_cast<int32_t>(k));
    return out;
  }
};

TEST_F(GamePlayerFire, APressChargesThirtyStepsThenVolleysComeSevenStepsApart) {
  TraceBolts();
  Tr("sprite", [this] { return B(p_, bv::sprite_index); });
  Hold();
  // The press is index 0 and volleys are due at 30, 37, 44 and so on, so 80 frames hold eight of
  // them, the last at index 79.
  world_.Frames(80);
  std::vector<int32_t> volleys = Volleys();
  ASSERT_GE(volleys.size(), 3u);
  EXPECT_EQ(volleys[0], 30) << "the charge of 30 steps";
  for (size_t k = 1; k < volleys.size(); ++k) EXPECT_EQ(volleys[k] - volleys[k - 1], 7) << "volley " << k;
  EXPECT_EQ(T("sprite")[0], spr::sprP1StartCharge);
  EXPECT_EQ(T("sprite")[29], spr::sprP1ShootCharge) << "the start-charge animation chains into the charge";
  EXPECT_EQ(T("bolts")[30], 1) << "one bolt without split shots";
  EXPECT_EQ(R(p_, iv::shootAnimActive), 1);
  EXPECT_EQ(DotB(R(p_, iv::arm), bv::visible), 1);
  Let();
  world_.Frames(1);
  EXPECT_EQ(B(p_, bv::sprite_index), spr::sprP1Idle);
  EXPECT_EQ(DotB(R(p_, iv::arm), bv::visible), 0);
}

TEST_F(GamePlayerFire, LettingGoBeforeTheChargeEndsFiresNothing) {
  TraceBolts();
  Hold();
  world_.Frames(20);
  Let();
  world_.Frames(30);
  EXPECT_EQ(Count(obj::objBolt), 0u);
  EXPECT_EQ(B(p_, bv::sprite_index), spr::sprP1Idle);
}

TEST_F(GamePlayerFire, PressesAndHeldFireWhileDodgingAreIgnored) {
  Tap(kRight);
  world_.Frames(2);
  Hold();
  world_.Frames(1);
  EXPECT_EQ(R(p_, iv::shootCooldown), 0) << "no charge starts";
  EXPECT_EQ(B(p_, bv::sprite_index), spr::sprP1Dodge);
  world_.Frames(10);
  EXPECT_EQ(Count(obj::objBolt), 0u);
  // Of the frames run since the key press these are indices 14 to 23, and the dodge ends at index
  // 20. Only three steps follow the landing, fewer than the cool-down, so the charge pose is still
  // showing and no volley has come.
  world_.Frames(10);
  // Landing with the fire held: the charge pose, 10 steps of cool-down.
  EXPECT_EQ(R(p_, iv::dodging), 0);
  EXPECT_EQ(B(p_, bv::sprite_index), spr::sprP1ShootCharge);
  Let();
}

struct KindCase {
  const char* name;
  double charge, upgrade, split, vario;
  int32_t object;
  double sprite, tail, damage;
  size_t count;
};

// A bar is 33 of the meter, or 20 with the upgrade: 66 gives floor(66 / 33) = 2 bars and 80 with
// the upgrade gives 4. Single bolts do 1 damage, 2 with five full bars, and each of the five split
// bolts does 3.
const KindCase kPlayerBoltKindsCases[] = {
    {"Empty", 0, 0, 0, 0, obj::objBolt, spr::sprBolt, spr::sprBoltTail, 1, 1},
    {"OneBar", 33, 0, 0, 0, obj::objBolt, spr::sprBoltYellow, spr::sprBoltTailYellow, 1, 1},
    {"TwoBars", 66, 0, 0, 0, obj::objBolt, spr::sprBoltBlue, spr::sprBoltTailBlue, 1, 1},
    {"FullThreeBars", 100, 0, 0, 0, obj::objBolt, spr::sprBoltPurple, spr::sprBoltTailPurple, 1, 1},
    {"FourBars", 80, 1, 0, 0, obj::objBolt, spr::sprBoltRed, spr::sprBoltTailRed, 1, 1},
    {"FullFiveBars", 100, 1, 0, 0, obj::objBolt, spr::sprBoltSilver, spr::sprBoltTailSilver, 2, 1},
    {"SplitCharged", 0, 0, 1, 0, obj::objBolt, spr::sprBolt, spr::sprBoltTail, 3, 5},
    {"Vario", 100, 1, 0, 1, obj::objVarioBolt, 0, 0, 1, 1}};

TEST_F(GamePlayerFire, BoltKindsAndDamageFollowTheChargeAndTheAlbums) {
  for (const KindCase& c : kPlayerBoltKindsCases) {
    SCOPED_TRACE(c.name);
    prefix_ = c.name;
    // SetUp has already made the room for the first row, which is recognised by its address. Each
    // row then writes every setting it relies on, because globals such as varioMode outlast a room
    // change.
    if (&c != &kPlayerBoltKindsCases[0]) Fresh();
    SetG(gv::varioMode, c.vario);
    Set(p_, iv::splitShots, c.split);
    DotSet(obj::game, iv::charge, c.charge);
    DotSet(obj::game, iv::barUpgrade, c.upgrade);
    Hold();
    world_.Frames(31);  // the charged volley
    std::vector<Instance*> bolts = All(c.object);
    ASSERT_EQ(bolts.size(), c.count) << c.name;
    for (Instance* b : bolts) {
      if (!c.vario) {
        EXPECT_EQ(B(b, bv::sprite_index), c.sprite) << c.name;
        EXPECT_EQ(R(b, iv::tailSprite), c.tail) << c.name;
        // The image index is the number of filled bars but stops at 3: a charge of 80 with the
        // upgrade makes four bars and still shows image 3. The count in `charges`, checked further
        // down, is not capped.
        EXPECT_EQ(B(b, bv::image_index), std::min(3.0, std::floor(c.charge / (c.upgrade > 0.5 ? 20 : 33)))) << c.name;
      }
      EXPECT_EQ(R(b, iv::dmg), c.damage) << c.name;
      // The remainder folds the difference into -180 to 180, so directions on either side of 0
      // compare properly: 358 degrees against an aim of 0 counts as -2, not 358.
      double spread = std::remainder(B(b, bv::direction) - R(p_, iv::armAngle), 360);
      double limit = c.count == 5 ? 25 : (c.vario ? 15 : 5);
      EXPECT_LE(std::fabs(spread), limit + 1.5) << c.name << ": the spread, one step of bend included";
    }
    EXPECT_EQ(R(p_, iv::charges), std::floor(c.charge / (c.upgrade > 0.5 ? 20 : 33))) << c.name;
    Let();
  }
}

TEST_F(GamePlayerFire, TheSecondVolleyIsNotSplit) {
  Set(p_, iv::splitShots, 1);
  Hold();
  // Volleys leave at indices 30 and 37, and index 37 is the 38th frame. One frame fewer and the
  // second volley would be missing; seven more and a third would be counted.
  world_.Frames(38);
  std::vector<Instance*> bolts = All(obj::objBolt);
  ASSERT_EQ(bolts.size(), 6u) << "five split bolts, then one";
  int32_t damage3 = 0;
  for (Instance* b : bolts) damage3 += R(b, iv::dmg) == 3;
  EXPECT_EQ(damage3, 5);
  Let();
}

struct PoseCase {
  double angle;
  int32_t player, arm;
  double offset_x, offset_y;
};

TEST_F(GamePlayerFire, PosesFollowTheAim) {
  // The angles are picked at the borders of the poses: 44 still fires sideways while 45 takes the
  // next pose, and 90 has a pose of its own between 45 and 135. The two offsets belong to the arm
  // sprite and change together with it.
  const PoseCase cases[] = {{0, spr::sprP1ShootSide, spr::sprArmStraight, -5, -25},
                            {44, spr::sprP1ShootSide, spr::sprArmStraight, -5, -25},
                            {45, spr::sprP1ShootDown, spr::sprArmDown, -12, -10},
                            {90, spr::sprP1ShootUp, spr::sprArmUp, -8, -26},
                            {135, spr::sprP1ShootDown, spr::sprArmDown, -12, -10},
                            {180, spr::sprP1ShootSide, spr::sprArmStraight, -5, -25},
                            {270, spr::sprP1ShootDown, spr::sprArmDown, -12, -10},
                            {316, spr::sprP1ShootSide, spr::sprArmStraight, -5, -25}};
  Hold();
  // The poses belong to firing, so the charge of 30 steps has to be over first. The button stays
  // down through the whole loop, and the table is walked within one burst of fire.
  world_.Frames(31);
  for (const PoseCase& c : cases) {
    // Aim by the virtual pad's angle, which the end step takes as it stands.
    SetG(gv::virtualPad, 1);
    Set(p_, iv::vPadAngle, c.angle);
    world_.Frames(1);
    EXPECT_EQ(R(p_, iv::armAngle), c.angle);
    EXPECT_EQ(B(p_, bv::sprite_index), c.player) << c.angle;
    EXPECT_EQ(DotB(R(p_, iv::arm), bv::sprite_index), c.arm) << c.angle;
    EXPECT_EQ(R(p_, iv::armOffsetX), c.offset_x) << c.angle;
    EXPECT_EQ(R(p_, iv::armOffsetY), c.offset_y) << c.angle;
    // The player is mirrored only strictly between 90 and 270 degrees. Straight up and straight
    // down, which are exactly 90 and 270, keep it facing right.
    EXPECT_EQ(B(p_, bv::image_xscale), c.angle > 90 && c.angle < 270 ? -1 : 1) << c.angle;
  }
  Let();
}

// ---- Bolts ------------------------------------------------------------------------------------------

TEST_F(GamePlayer, ABoltAcceleratesBendsLeavesATrailAndLives61Steps) {
  Enter();
  Instance* bolt = world_.Create(obj::objBolt, 100, 500);
  double id = B(bolt, bv::id);
  SetB(bolt, bv::speed, 32);
  SetB(bolt, bv::direction, 10);
  // This is -0.4 degrees a step, so a bolt sent off 10 degrees to one side is back at 0 after 25
  // steps, which is index 24.
  Set(bolt, iv::directionPerStep, -10.0 / 25);
  SetB(bolt, bv::image_yscale, -2);
  Tr("speed", [id] { return DotB(id, bv::speed); });
  Tr("dir", [id] { return DotB(id, bv::direction); });
  Tr("tails", [] { return static_cast<double>(Count(obj::objBoltTail)); });
  // Whether the bolt still exists is traced by id. The Instance pointer must not be used for this,
  // since the bolt is removed while the frames are running.
  Tr("alive", [id] { return True(CallR(bf::instance_exists, nullptr, nullptr, {id})) ? 1.0 : 0.0; });
  world_.Frames(90);
  // The speed rises by 1 from the 32 given above: index 0 shows 33 and index 9 shows 42. Later
  // samples must stay there.
  for (int32_t k = 0; k < 10; ++k) EXPECT_EQ(T("speed")[k], 33 + k) << "step " << k + 1;
  EXPECT_EQ(T("speed")[11], 42) << "no faster than 42";
  EXPECT_NEAR(T("dir")[24], 0, 1e-4) << "back on the aim line after 25 steps";
  EXPECT_EQ(T("alive")[59], 1);
  EXPECT_EQ(T("alive")[60], 0) << "61 steps";
  // The tails overlap the bolt: it is removed at index 60 and leaves its last image in that step.
  // Twenty steps on, at index 80, that one has gone too.
  EXPECT_EQ(T("tails")[60], 20) << "a trail image lives 20 steps; the last step still leaves one";
  EXPECT_EQ(T("tails")[80], 0);
}

TEST_F(GamePlayer, AVarioBoltSlowsToAStopAndVanishes) {
  Enter();
  Instance* bolt = world_.Create(obj::objVarioBolt, 100, 500);
  double id = B(bolt, bv::id);
  // The top speed is drawn at random when the bolt is made, so the test checks its range and then
  // derives the expected speeds from the value it got.
  double top = R(bolt, iv::maxSpeed);
  EXPECT_GE(top, 16);
  EXPECT_LT(top, 24);
  EXPECT_LT(B(bolt, bv::image_index), 3);
  Tr("speed", [id] { return DotB(id, bv::speed); });
  Tr("sprite", [id] { return DotB(id, bv::sprite_index); });
  Tr("alpha", [id] { return DotB(id, bv::image_alpha); });
  world_.Frames(1);
  EXPECT_EQ(Count(obj::objAnimationEffect), 1u) << "the appear burst on the first step";
  world_.Frames(79);
  EXPECT_FLOAT_EQ(T("speed")[0], F(top * 0.98));
  EXPECT_GT(T("speed")[48], T("speed")[49]);
  // The speed falls by a fiftieth of the top speed each step. After 50 steps the factor should be
  // 0 but may keep a rounding remainder, hence a near comparison here and an exact 0 only one step
  // later.
  EXPECT_NEAR(T("speed")[49], 0, 1e-6) << "the 50th step flies at what is left of the speed";
  EXPECT_EQ(T("speed")[50], 0) << "stops on the 51st step";
  EXPECT_NE(T("sprite")[49], spr::sprVarioShotDissapear);
  EXPECT_EQ(T("sprite")[50], spr::sprVarioShotDissapear);
  EXPECT_FLOAT_EQ(T("alpha")[4], 1) << "shown after 5 steps";
  EXPECT_FALSE(True(CallR(bf::instance_exists, nullptr, nullptr, {id}))) << "gone once the vanishing ends";
}

TEST_F(GamePlayer, ObjectsNothingCreatesStillRun) {
  Enter();
  // The lightning ball turns one degree a step towards its target.
  Instance* ball = world_.Create(obj::objLightningBall, 500, 500);
  double ball_id = B(ball, bv::id);
  EXPECT_EQ(B(ball, bv::speed), 6);
  EXPECT_EQ(R(ball, iv::targetX), 500);
  Set(ball, iv::targetX, 500);
  Set(ball, iv::targetY, 0);  // straight up: 90 degrees
  Tr("dir", [ball_id] { return DotB(ball_id, bv::direction); });
  // A Vario trail image fades by 0.1 a step from 0.5.
  Instance* trail = world_.Create(obj::objVarioBoltTail, 500, 500);
  double trail_id = B(trail, bv::id);
  EXPECT_FLOAT_EQ(B(trail, bv::image_alpha), 0.5f);
  Tr("trail", [trail_id] { return True(CallR(bf::instance_exists, nullptr, nullptr, {trail_id})) ? 1.0 : 0.0; });
  // A bolt's trail image of y scale exactly 0 grows to 0.1 and goes at once.
  Instance* flat = world_.Create(obj::objBoltTail, 500, 500);
  double flat_id = B(flat, bv::id);
  SetB(flat, bv::image_yscale, 0);
  world_.Frames(6);
  EXPECT_EQ(T("dir")[0], 1);
  EXPECT_EQ(T("dir")[5], 6);
  // From 0.5 the trail needs five steps of 0.1 to disappear: after the fourth, index 3, it has 0.1
  // left, and the fifth removes it.
  EXPECT_EQ(T("trail")[3], 1);
  EXPECT_EQ(T("trail")[4], 0) << "gone after 5 steps";
  EXPECT_FALSE(True(CallR(bf::instance_exists, nullptr, nullptr, {flat_id})));
}

// ---- Special shots ----------------------------------------------------------------------------------

struct SpecialCase {
  const char* name;
  double charge, upgrade, vario;
  int32_t object;
  // Written in rising order, because the test sorts the angles it finds before comparing them; the
  // order in which the shots are visited does not matter.
  std::vector<double> angles;  // relative to the aim
  // Compared only for big bolts, as their sprite, and for Vario bolts, as their fade timer. The 0
  // in the shield row is not looked at.
  double sprite;               // big bolt sprite, or the shield's offset step / vario fade timer
};

// One shot per full bar: 65 gives floor(65 / 33) = 1 and 66 gives 2. Two or more shots start at -5
// degrees times their number and go up by 10, so three stand at -15, -5 and 5 and the fan leans to
// one side; a single shot goes straight.
const SpecialCase kPlayerSpecialCases[] = {
    {"OneOfThree", 65, 0, 0, obj::objBoltBig, {0}, spr::sprBoltBigYellow},
    {"ThreeOfThree", 100, 0, 0, obj::objBoltBig, {-15, -5, 5}, spr::sprBoltBigPurple},
    {"FourOfFive", 80, 1, 0, obj::objBoltBig, {-20, -10, 0, 10}, spr::sprBoltBigRed},
    {"FiveOfFive", 100, 1, 0, obj::objBoltBig, {-25, -15, -5, 5, 15}, spr::sprBoltBigSilver},
    {"VarioOne", 25, 1, 1, obj::objVarioBigBolt, {0}, 240},
    {"VarioTwo", 66, 0, 1, obj::objVarioBigBolt, {-10, 0}, 336},
    {"VarioFour", 80, 1, 1, obj::objVarioBigBolt, {-20, -10, 0, 10}, 432},
    {"VarioShields", 100, 1, 1, obj::objVarioBigShield, {-25, -15, -5, 5, 15}, 0}};

TEST_F(GamePlayer, TheSpecialShotFansOutOneShotPerBar) {
  for (const SpecialCase& c : kPlayerSpecialCases) {
    SCOPED_TRACE(c.name);
    prefix_ = c.name;
    Reenter();
    SetG(gv::varioMode, c.vario);
    SetG(gv::flashOptions, 1);
    DotSet(obj::game, iv::charge, c.charge);
    DotSet(obj::game, iv::barUpgrade, c.upgrade);
    // The aim is written by hand and the script is run at once, with no frame between them. A step
    // would work out the aim again from the pointer and replace the 30 degrees.
    Set(p_, iv::armAngle, 30);
    Set(p_, iv::canShootSpecial, 1);
    Script(tdl_Script_CheckShootSpecial, p_, nullptr);
    std::vector<Instance*> shots = All(c.object);
    ASSERT_EQ(shots.size(), c.angles.size()) << c.name;
    std::vector<double> got;
    for (Instance* s : shots) {
      double a = B(s, bv::direction);
      got.push_back(a - 30);
      double dx = B(s, bv::x) - B(p_, bv::x), dy = B(s, bv::y) - B(p_, bv::y);
      EXPECT_NEAR(std::hypot(dx, dy), 92, 1e-3) << c.name;
      EXPECT_NEAR(dx, 92 * std::cos(a * M_PI / 180), 1e-3) << c.name;
      // The shots start on a circle of radius 92 around the player. The sine is negated because
      // angles run counter-clockwise while y grows downwards: a shot at 90 degrees starts 92 above
      // the player.
      EXPECT_NEAR(dy, -92 * std::sin(a * M_PI / 180), 1e-3) << c.name;
      if (c.object == obj::objBoltBig) {
        EXPECT_EQ(B(s, bv::sprite_index), c.sprite) << c.name;
        EXPECT_FLOAT_EQ(B(s, bv::image_angle), F(a)) << c.name;
      } else {
        EXPECT_FLOAT_EQ(B(s, bv::image_angle), F(a - 90)) << c.name;
      }
      if (c.object == obj::objVarioBigShield) {
        EXPECT_EQ(R(s, iv::offsetAngle), 1.5 * (a - 30)) << c.name;
      }
      if (c.object == obj::objVarioBigBolt) {
        EXPECT_EQ(R(s, iv::fadeTimer), c.sprite) << c.name;
      }
    }
    std::sort(got.begin(), got.end());
    for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], c.angles[k], 1e-4) << c.name;
    // A special shot spends the whole meter, including what did not fill a bar; with 65 the odd 32
    // are lost as well. The next goal goes back to the size of one bar.
    EXPECT_EQ(DotR(obj::game, iv::charge), 0) << c.name;
    EXPECT_EQ(DotR(obj::game, iv::nextCharge), c.upgrade > 0.5 ? 20 : 33) << c.name;
    EXPECT_EQ(DotR(obj::game, iv::flashColor), 65280) << c.name;
    EXPECT_EQ(DotR(obj::camera, iv::rumbleAmount), 8) << c.name;
    EXPECT_EQ(R(p_, iv::shootDelay), 30) << c.name;
  }
}

TEST_F(GamePlayer, NoSpecialShotWithoutAFullBarOrWhileTheChargedDodgeRuns) {
  Enter();
  DotSet(obj::game, iv::charge, 10);
  Set(p_, iv::canShootSpecial, 1);
  Script(tdl_Script_CheckShootSpecial, p_, nullptr);
  EXPECT_EQ(Count(obj::objBoltBig), 0u);
  EXPECT_EQ(DotR(obj::game, iv::charge), 10) << "the meter keeps its value";
  DotSet(obj::game, iv::charge, 100);
  Set(p_, iv::canMove, 0.7);
  Script(tdl_Script_CheckShootSpecial, p_, nullptr);
  EXPECT_EQ(Count(obj::objBoltBig), 0u) << "0.7 counts as 0";
  Set(p_, iv::canMove, 1);
  // The end step forbids it during a dodge whose factor is 1.2 or more.
  Set(p_, iv::dodgeChargeAbility, 1);
  Set(p_, iv::dodgeChargeFactor, 1.2);  // 1.175 when read, 1.275 once the dodge starts
  Tap(kRight);
  // 40 is the down arrow, which asks for a special shot. It comes one step after the dodge began,
  // with the meter full, so only the running charged dodge can hold the shot back.
  IO_OnKeyDown(40, 0, false);
  world_.Frames(1);
  IO_OnKeyUp(40, 0);
  EXPECT_EQ(R(p_, iv::canShootSpecial), 0);
  EXPECT_EQ(Count(obj::objBoltBig), 0u);
  world_.Frames(15);
  IO_OnKeyDown(40, 0, false);
  world_.Frames(1);
  IO_OnKeyUp(40, 0);
  // By now the dodge is over and the key has been let go and pressed again. The meter was not
  // touched by the refused attempt: 100 still makes three bars of 33 and so three shots.
  EXPECT_EQ(Count(obj::objBoltBig), 3u) << "standing again, the down key fires";
}

TEST_F(GamePlayer, ABigBoltSlowsFadesAndEndsInThirtySteps) {
  Enter();
  Instance* shot = world_.Create(obj::objBoltBig, 100, 500);
  double id = B(shot, bv::id);
  double list = R(shot, iv::hitList);
  EXPECT_TRUE(ListExists(list));
  Tr("x", [id] { return DotB(id, bv::x); });
  Tr("alpha", [id] { return DotB(id, bv::image_alpha); });
  Tr("alive", [id] { return True(CallR(bf::instance_exists, nullptr, nullptr, {id})) ? 1.0 : 0.0; });
  world_.Frames(32);
  double x = 100;
  for (int32_t k = 0; k < 10; ++k) {
    // The speed starts from 64 and loses 3 percent of that each step, so the first step moves 0.97
    // x 64 = 62.08 and x becomes 162.08. The inner roundings follow the single precision of the
    // stored speed.
    x += F(F((1 - 0.03 * (k + 1)) * 64));
    EXPECT_NEAR(T("x")[k], x, 1e-3) << "step " << k + 1;
  }
  EXPECT_EQ(T("alpha")[15], 1);
  // From here 0.075 goes each step: thirteen fades leave 0.025 in the 29th step, and the
  // fourteenth would pass 0, which fits the shot being gone in the 30th.
  EXPECT_FLOAT_EQ(T("alpha")[16], 0.925f) << "the 17th step fades";
  EXPECT_EQ(T("alive")[28], 1);
  EXPECT_EQ(T("alive")[29], 0) << "gone in the 30th step";
  // The id was read while the shot lived, as nothing can be asked of it now. A list stays
  // allocated until it is destroyed, so a shot that left without freeing its list would add one
  // for each shot fired.
  EXPECT_FALSE(ListExists(list)) << "the shot frees its list of struck parts";
}

struct LifeCase {
  const char* name;
  int32_t object;
  double fade_timer;  // 0: the object's own
  int32_t life;
};

// The lives are counted in steps from creation. With a fade timer of 336 the Vario bolt lasts 355,
// the timer and 19 more; a 0 in that column leaves the timer the object set for itself.
const LifeCase kPlayerShotLifeCases[] = {
    {"VarioBolt", obj::objVarioBigBolt, 0, 259},
    {"VarioBoltOfTwo", obj::objVarioBigBolt, 336, 355},
    {"Shield", obj::objVarioBigShield, 0, 339}};

TEST_F(GamePlayer, TheVarioCreaturesLiveTheirSpans) {
  for (const LifeCase& c : kPlayerShotLifeCases) {
    SCOPED_TRACE(c.name);
    prefix_ = c.name;
    Reenter();
    Instance* shot = world_.Create(c.object, 900, 900);
    if (c.fade_timer > 0) Set(shot, iv::fadeTimer, c.fade_timer);
    double id = B(shot, bv::id);
    double list = R(shot, iv::hitList);
    Tr("alive", [id] { return True(CallR(bf::instance_exists, nullptr, nullptr, {id})) ? 1.0 : 0.0; });
    Tr("sprite", [id] { return DotB(id, bv::sprite_index); });
    world_.Frames(c.life + 2);
    // Index life - 2 is the last step in which the shot is there, and index life - 1 the step that
    // removes it. The two checks together pin the span to the exact step.
    EXPECT_EQ(T("alive")[c.life - 2], 1) << c.name;
    EXPECT_EQ(T("alive")[c.life - 1], 0) << c.name << ": removed in step " << c.life;
    EXPECT_FALSE(ListExists(list)) << c.name;
    int32_t wake = FirstFrame(T("sprite"), 0, [](double s) { return s == spr::sprSurpriseBlockWake; });
    int32_t spin = FirstFrame(T("sprite"), 0, [](double s) { return s == spr::sprSurpriseBlockSpinLoop; });
    EXPECT_NEAR(wake, 15, 1) << c.name;
    EXPECT_NEAR(spin, 70, 1) << c.name;
  }
}

TEST_F(GamePlayer, AVarioBoltStopsAfter34StepsAndRightsItself) {
  Enter();
  Instance* shot = world_.Create(obj::objVarioBigBolt, 900, 900);
  double id = B(shot, bv::id);
  Tr("speed", [id] { return DotB(id, bv::speed); });
  world_.Frames(34);
  EXPECT_GT(T("speed")[32], 0);
  EXPECT_EQ(T("speed")[33], 0);
  // Spinning: the righting turn grows by 0.03 a step and snaps onto 0.
  Script(tdl_Script_SetAnimation, shot, nullptr, {spr::sprSurpriseBlockSpinLoop, 0.25});
  SetB(shot, bv::image_angle, 90);
  Tr("angle", [id] { return DotB(id, bv::image_angle); });
  // The turn taken in step n is 0.01 + 0.03n, so the 90 degrees are used up after about 77 steps.
  // The remaining frames show that the angle stays on 0 and does not swing past it.
  world_.Frames(200);
  const auto& angle = T("angle");
  EXPECT_NEAR(90 - angle[0], 0.04, 1e-4);
  EXPECT_NEAR(angle[0] - angle[1], 0.07, 1e-4);
  EXPECT_NEAR(angle[1] - angle[2], 0.10, 1e-4);
  EXPECT_EQ(angle.back(), 0);
}

TEST_F(GamePlayer, ShieldsStandOnAnArcAroundTheFocusPoint) {
  Enter();
  DotSet(obj::game, iv::charge, 100);
  DotSet(obj::game, iv::barUpgrade, 1);
  SetG(gv::varioMode, 1);
  Set(p_, iv::canShootSpecial, 1);
  Script(tdl_Script_CheckShootSpecial, p_, nullptr);
  // The shields need time to reach their places on the arc, so the positions are read only after
  // 41 frames. The radius is worked out from the cursor and the focus point as they stand in that
  // same frame.
  world_.Frames(41);
  double fx = DotB(obj::objFocusPoint, bv::x), fy = DotB(obj::objFocusPoint, bv::y);
  double mx = B(p_, bv::mouse_x), my = B(p_, bv::mouse_y);
  double r = std::hypot(mx - fx, my - fy);
  for (Instance* s : All(obj::objVarioBigShield)) {
    EXPECT_NEAR(std::hypot(B(s, bv::x) - fx, B(s, bv::y) - fy), r, 0.05) << "at the cursor's distance";
    EXPECT_EQ(B(s, bv::speed), 0);
  }
}

TEST_F(GamePlayer, TheWhiteOutCoversTheView) {
  world_.UseWindow();  // the saved screen is read back
  Enter(room::roomLevelOptions, {}, 2);
  Call(bf::event_user, p_, nullptr, {0});
  // Straight to the end of the fade: the next step completes the white-out.
  Set(p_, iv::shakeX, 0);
  Set(p_, iv::deadAlphaFactor, 0);
  // A step adds 0.025, so the next one brings this to exactly 1. With the shake and the body's
  // fade set to 0 as well, the sequence has nothing left to do before the white-out ends.
  Set(p_, iv::deathScreenFactor, 0.975);
  world_.Frames(2);
  ASSERT_EQ(R(p_, iv::deathScreenFactor), 1);
  Call(bf::screen_save, nullptr, nullptr, {"whiteout.png"});
  int status = -1;
  std::string white = testutil::RunCommand(
      "/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert('RGB'); "
      "px = list(im.getdata()); print(round(sum(p == (255, 255, 255) for p in px) / len(px), 2))\" " +
          world_.SaveFile("whiteout.png"),
      &status);
  ASSERT_EQ(status, 0) << white;
  EXPECT_GE(std::stod(white), 0.9) << "the view is white but for the player and what is drawn over it";
}

TEST_F(GamePlayer, AVarioBoltChasesTheCursorUpToElevenOnEachAxis) {
  Enter();
  // The place is far below and to the right of the cursor, so both speeds must be negative and the
  // chase cannot arrive within the 30 frames. At 0.5 more each step the limit of 11 is reached in
  // the 22nd step, where the loop ends.
  Instance* shot = world_.Create(obj::objVarioBigBolt, 20000, 20000);
  double id = B(shot, bv::id);
  // Launched and stopped, then spinning.
  Set(shot, iv::factor, 0);
  SetB(shot, bv::speed, 0);
  Script(tdl_Script_SetAnimation, shot, nullptr, {spr::sprSurpriseBlockSpinLoop, 0.25});
  Tr("h", [id] { return DotB(id, bv::hspeed); });
  Tr("v", [id] { return DotB(id, bv::vspeed); });
  world_.Frames(30);
  for (int32_t k = 0; k < 22; ++k) {
    EXPECT_FLOAT_EQ(T("h")[k], F(-0.5 * (k + 1))) << "step " << k + 1;
    EXPECT_FLOAT_EQ(T("v")[k], F(-0.5 * (k + 1))) << "step " << k + 1;
  }
  EXPECT_EQ(T("h")[29], -11);
  EXPECT_EQ(T("v")[29], -11);
}

// ---- Touch schemes (the Android mode) -----------------------------------------------------------

class GamePlayerTouch : public GamePlayer {
 protected:
  // The window has to be asked for before Fresh, because the first Reenter starts the world.
  void SetUp() override {
    world_.UseWindow();  // touches reach the room through the window's size
    Fresh();
  }
  void Fresh() {
    Reenter();
    DotSetValue(obj::game, iv::mode, Val("Android").value());
    // The view maps the window one to one here.
    ASSERT_EQ(B(p_, bv::view_wview, 0), B(p_, bv::view_wport, 0));
  }
  // The camera leans towards the pointer, and the pointer's room position is
  // taken before the camera's step: puts the pointer there and lets the
  // camera come to rest.
  void PointAt(int32_t x, int32_t y) {
    IO_OnMouseMove(x, y);
    // At least one frame always runs, so the new pointer place is read. The loop ends when a frame
    // leaves the view exactly where it was, and 300 frames are the most it will wait.
    for (int32_t k = 0; k < 300; ++k) {
      double vx = B(p_, bv::view_xview, 0), vy = B(p_, bv::view_yview, 0);
      world_.Frames(1);
      if (vx == B(p_, bv::view_xview, 0) && vy == B(p_, bv::view_yview, 0)) break;
    }
  }
};

TEST_F(GamePlayerTouch, ATouchNearAViewEdgeDodgesTowardsItAndThePadAims) {
  SetG(gv::borderDodge, 1);
  int32_t w = static_cast<int32_t>(B(p_, bv::view_wview, 0));
  // 150 pixels from the right edge lies inside the 200 that count as near it. The width is taken
  // from the view, as the right-hand limit depends on it, while the left-hand cases further down
  // can use plain numbers.
  PointAt(w - 150, 300);
  IO_OnMouseDown(1, w - 150, 300);
  world_.Frames(1);
  EXPECT_EQ(R(p_, iv::dodging), 1);
  EXPECT_EQ(R(p_, iv::dodgeSpotIndex), 1);
  IO_OnMouseUp(1, w - 150, 300);
  world_.Frames(110);  // the dodge and the focus point's glide are over
  // Just beyond 200 pixels from the edge is not near it; just within is.
  PointAt(210, 300);
  IO_OnMouseDown(1, 210, 300);
  world_.Frames(1);
  EXPECT_EQ(R(p_, iv::dodging), 0);
  IO_OnMouseUp(1, 210, 300);
  PointAt(190, 300);
  IO_OnMouseDown(1, 190, 300);
  world_.Frames(1);
  EXPECT_EQ(R(p_, iv::dodging), 1);
  EXPECT_EQ(R(p_, iv::dodgeSpotIndex), 0);
  IO_OnMouseUp(1, 190, 300);

  // The virtual pad aims only: by the pointer's place around the pad's centre.
  // This platform's raw pointer reads (0, 0), so the centre is put around it.
  SetG(gv::borderDodge, 0);
  SetG(gv::virtualPad, 1);
  ASSERT_EQ(CallR(bf::device_mouse_raw_x, nullptr, nullptr, {0}), 0);
  DotSet(obj::game, iv::vPadOffsetX, -60);
  DotSet(obj::game, iv::vPadOffsetY, 80);
  DotSet(obj::game, iv::vPadRadius, 200);
  world_.Frames(1);
  // The pointer at (0, 0) lies 60 to the right of the centre and 80 above it, which is about 53.13
  // degrees at a distance of 100. Half the radius of 200 scales to half of 420, so the aim
  // distance is 210, while the camera gets the plain 100.
  EXPECT_NEAR(R(p_, iv::vPadAngle), std::atan2(80, 60) * 180 / M_PI, 1e-4);
  EXPECT_NEAR(R(p_, iv::vPadDistance), 100.0 / 200 * 420, 1e-9);
  EXPECT_NEAR(DotR(obj::camera, iv::virtualPadDist), 100, 1e-9);
  EXPECT_EQ(R(p_, iv::armAngle), R(p_, iv::vPadAngle)) << "the end step aims along the pad";
  DotSet(obj::game, iv::vPadOffsetX, -600);
  DotSet(obj::game, iv::vPadOffsetY, 0);
  // Now the pointer is 600 from the centre, three times the radius. The aim distance stops at 420
  // instead of growing to 1260.
  world_.Frames(1);
  EXPECT_NEAR(R(p_, iv::vPadDistance), 420, 1e-9) << "held at the rim";
  EXPECT_NEAR(R(p_, iv::vPadAngle), 0, 1e-4);
  EXPECT_NEAR(DotR(obj::camera, iv::virtualPadDist), 600, 1e-9) << "the camera gets the distance before the rim";
}

struct SwipeCase {
  const char* name;
  int32_t dx, dy;
  int32_t delay;  // steps between the touch and the swipe
  bool dodges, jumps;
};

// The limits are tested from both sides: exactly 200 pixels is not enough while 250 is, and a
// swipe 8 steps after the touch counts while one after 10 does not. A swipe towards the spot the
// player is already on does nothing at any length.
const SwipeCase kPlayerSwipeCases[] = {
    {"Right", 250, 0, 0, true, false},
    {"ExactlyTwoHundred", 200, 0, 0, false, false},
    {"TowardsItsOwnSpot", -250, 0, 0, false, false},
    {"Up", 0, -250, 0, true, true},
    {"LateInTheWindow", 250, 0, 8, true, false},
    {"AfterTheWindow", 250, 0, 10, false, false}};

TEST_F(GamePlayerTouch, ASwipeDodgesOnlyPast200PixelsWithinTenSteps) {
  for (const SwipeCase& c : kPlayerSwipeCases) {
    SCOPED_TRACE(c.name);
    prefix_ = c.name;
    if (&c != &kPlayerSwipeCases[0]) Fresh();
    SetG(gv::mouseDodge, 1);
    // The camera must be at rest before the touch. A view still gliding would change the pointer's
    // place in the room by itself and add to the length of the swipe.
    PointAt(400, 500);
    IO_OnMouseDown(1, 400, 500);
    // The touch is read in the first of these frames and the swipe in the frame after them. A
    // delay of 8 puts the swipe in the tenth frame counting the touch, a delay of 10 in the
    // twelfth.
    world_.Frames(1 + c.delay);
    IO_OnMouseMove(400 + c.dx, 500 + c.dy);
    world_.Frames(1);
    EXPECT_EQ(R(p_, iv::dodging), c.dodges ? 1 : 0) << c.name;
    EXPECT_EQ(R(p_, iv::jumpDodge), c.jumps ? 1 : 0) << c.name;
    IO_OnMouseUp(1, 400 + c.dx, 500 + c.dy);
  }
}

// ---- The gamepad --------------------------------------------------------------------------------

class OnePad : public IGamepadBackend {
 public:
  bool Loaded() override { return true; }
  void Refresh() override {}
  bool GetState(int32_t pad, PadReading* out) override {
    if (pad != 0 || !plugged) return false;
    *out = reading;
    return true;
  }
  bool GetSubType(int32_t, int32_t* sub_type) override {
    *sub_type = 1;
    return true;
  }
  void SetVibration(int32_t, uint16_t, uint16_t) override {}
  bool JoystickPosition(int32_t, JoystickReading*) override { return false; }
  bool JoystickCapabilities(int32_t, JoystickCaps*) override { return false; }
  bool plugged = true;
  PadReading reading;
};

class GamePlayerPad : public GamePlayer {
 protected:
  void SetUp() override {
    Enter(room::roomLevelOptions, {}, 1);
    // After the start-up, which installs the host's pads.
    Gamepad_SetBackend(&pad_);
    world_.Frames(5);  // the pad is found by the fourth poll
    // The frames above are for finding the pad; this makes slot 0 the one the player uses. The
    // frame that follows lets the player take one step with the pad at rest, so the first push of
    // a stick or trigger is a real change.
    SetG(gv::gamePad, 0);
    world_.Frames(1);
  }
  // The runtime holds a plain pointer to pad_. That member is destroyed before the world in the
  // base class, so the pointer has to be taken back here, while both still exist.
  void TearDown() override { Gamepad_SetBackend(nullptr); }
  OnePad pad_;
};

TEST_F(GamePlayerPad, TheLeftStickDodgesAndJumps) {
  ASSERT_EQ(CallR(bf::gamepad_is_connected, nullptr, nullptr, {0}), 1);
  TracePlayer();
  pad_.reading.thumb_lx = 32767;
  world_.Frames(2);
  EXPECT_EQ(R(p_, iv::joyX), F(32767.0 / 32768));
  EXPECT_EQ(R(p_, iv::dodging), 1);
  pad_.reading.thumb_lx = 0;
  world_.Frames(25);
  EXPECT_EQ(B(p_, bv::x), kSpotRight);
  pad_.reading.thumb_ly = 32767;  // up
  world_.Frames(2);
  // The stick reports up as a positive number, but the player's joyY follows the screen, where up
  // is negative; the sign is turned on the way.
  EXPECT_LT(R(p_, iv::joyY), -0.5);
  EXPECT_EQ(R(p_, iv::jumpDodge), 1);
  pad_.reading.thumb_ly = 0;
}

TEST_F(GamePlayerPad, TheRightStickAimsAndHoldsFire) {
  pad_.reading.thumb_rx = 0;
  pad_.reading.thumb_ry = 32767;  // straight up
  world_.Frames(1);
  EXPECT_EQ(R(p_, iv::joyAimPressed), 1);
  EXPECT_FLOAT_EQ(R(p_, iv::armAngle), 90) << "up on the stick is 90 degrees";
  EXPECT_EQ(R(p_, iv::shootCooldown), 30) << "pushing the stick out starts a charge";
  // The push was read in the frame before, as index 0 of the charge, so 30 more frames reach the
  // first volley and not the second. The stick does the work of the mouse button and keeps the
  // same timing.
  world_.Frames(30);
  EXPECT_EQ(Count(obj::objBolt), 1u) << "the stick held past the charge fires";
  EXPECT_EQ(B(p_, bv::sprite_index), spr::sprP1ShootUp);
  pad_.reading.thumb_ry = 0;
  world_.Frames(1);
  EXPECT_EQ(R(p_, iv::joyAimReleased), 1);
  EXPECT_EQ(B(p_, bv::sprite_index), spr::sprP1Idle);
}

TEST_F(GamePlayerPad, TheTriggersChargeAndFireTheSpecialShot) {
  pad_.reading.left_trigger = 255;
  world_.Frames(1);
  EXPECT_EQ(R(p_, iv::btnLTPressed), 1);
  EXPECT_EQ(R(p_, iv::shootCooldown), 30);
  EXPECT_EQ(B(p_, bv::sprite_index), spr::sprP1StartCharge);
  pad_.reading.left_trigger = 0;
  // 40 is one full bar of 33, so the right trigger must give exactly one big bolt. The left
  // trigger is let go first, which leaves the charge it began without a volley.
  DotSet(obj::game, iv::charge, 40);
  pad_.reading.right_trigger = 255;
  world_.Frames(1);
  EXPECT_EQ(R(p_, iv::btnRTPressed), 1);
  EXPECT_EQ(Count(obj::objBoltBig), 1u);
  pad_.reading.right_trigger = 0;
}

TEST_F(GamePlayerPad, ADisconnectedPadIsDroppedWithinSixtyTicks) {
  pad_.plugged = false;
  world_.Frames(61);
  EXPECT_EQ(G(gv::gamePad), -1);
}

// ---- Through the real playback path -------------------------------------------------------------

// A record file written by the independent python writer.
std::string WriteRecord(const std::string& path, const std::string& args) {
  int status = -1;
  std::string out = testutil::RunCommand(
      "/usr/bin/python3 " + testutil::SourceDir() + "/tests/Game/player_record.py " + path + " " + args, &status);
  EXPECT_EQ(status, 0) << out;
  return path;
}

TEST_F(GamePlayer, ARecordedRightKeyDodgesToTheFarSpotOnTheTwentiethStep) {
  // Record frame k is frame k of the level room; the key goes down in frame 5.
  std::string file = WriteRecord(world_.SaveFile("dodge.rec"), "dodge 40 5");
  // Zero frames are run on entry so that the traces are in place before the record's first frame.
  // The key goes down in frame 5, and 20 steps of dodge put the arrival at index 25.
  Enter(room::roomLevelOptions, {"-playback", file}, 0);
  TracePlayer();
  world_.Frames(40);
  EXPECT_EQ(T("dodging")[4], 0);
  EXPECT_EQ(T("dodging")[5], 1);
  EXPECT_NE(T("x")[24], kSpotRight);
  EXPECT_EQ(T("x")[25], kSpotRight) << "20 steps after the press";
  EXPECT_EQ(T("dodging")[25], 0);
  EXPECT_EQ(T("x")[39], kSpotRight);
}

TEST_F(GamePlayer, ARecordedHeldButtonFiresAVolleyEverySevenStepsAfterTheCharge) {
  // The button is down in frames 5 to 104 (100 frames).
  std::string file = WriteRecord(world_.SaveFile("fire.rec"), "fire 140 5 100");
  Enter(room::roomLevelOptions, {"-playback", file}, 0);
  Tr("delay", [this] { return R(p_, iv::shootDelay); });
  world_.Frames(140);
  std::vector<int32_t> volleys;
  for (size_t k = 0; k < T("delay").size(); ++k)
    if (T("delay")[k] == 7) volleys.push_back(static_cast<int32_t>(k));
  // A charge of 30 steps, then one volley per 7 steps while held.
  std::vector<int32_t> expected;
  // The press in frame 5 and the charge of 30 give the first volley at 35. Frame 104 is the last
  // one with the button down, so the volleys run 35, 42 and so on to 98: ten, which is what 1 + 69
  // / 7 comes to in whole numbers.
  for (int32_t f = 5 + 30; f < 5 + 100; f += 7) expected.push_back(f);
  EXPECT_EQ(volleys, expected);
  EXPECT_EQ(volleys.size(), 1u + (100 - 1 - 30) / 7);
}

// Every live instance with its built-in state and every variable slot.
std::string DumpWorld() {
  std::string out;
  char cell[64];
  for (int32_t object = 0; object < obj::kCount; ++object) {
    for (Instance* inst : All(object)) {
      out += "object " + std::to_string(object);
      for (int32_t b : {bv::id, bv::x, bv::y, bv::speed, bv::direction, bv::sprite_index, bv::image_index,
                        bv::image_angle, bv::image_alpha, bv::image_xscale, bv::image_yscale, bv::visible, bv::depth}) {
        // Seventeen significant digits are enough to tell any two different doubles apart, so a
        // difference in the last bit still shows in the text.
        std::snprintf(cell, sizeof cell, " %.17g", B(inst, b));
        out += cell;
      }
      for (int32_t v = 0; v < iv::kCount; ++v) {
        const GameValue& value = *Slot(inst, v);
        if (value.IsString()) {
          out += std::string(" \"") + value.Text() + "\"";
        } else if (value.IsReal()) {
          std::snprintf(cell, sizeof cell, " %.17g", value.Real());
          out += cell;
        } else {
          // A value that is neither a string nor a number is only marked, not compared. The mark
          // keeps the slots after it in their places.
          out += " ?";
        }
      }
      out += "\n";
    }
  }
  return out;
}

TEST(GamePlayerDeterminism, TheSameInputGivesTheSameWorldAfter3000Frames) {
  testutil::TempDir dir;
  std::string file = WriteRecord(dir.File("play.rec"), "play 3000");
  std::string dumps[2];
  double dodge_frames[2] = {0, 0}, volleys[2] = {0, 0};
  for (int32_t run = 0; run < 2; ++run) {
    // Both runs have to begin from the same process state, so what the first one left behind is
    // cleared before the second world is made. The world is local to the loop and is gone before
    // the next round begins.
    Runner_ResetProcessState();
    GameWorld world;
    ASSERT_TRUE(world.Start({"-playback", file})) << world.Log();
    ASSERT_TRUE(world.GotoRoom(room::roomLevelOptions));
    Instance* p = First(obj::objP1);
    ASSERT_NE(p, nullptr);
    world.Trace("dodging", [p] { return R(p, iv::dodging); });
    world.Trace("delay", [p] { return R(p, iv::shootDelay); });
    world.Frames(3000);
    // If the player had died or left, p would no longer be the instance being traced. Staying in
    // the room for all 3000 frames is what makes the two counts below mean something.
    ASSERT_EQ(world.CurrentRoom(), room::roomLevelOptions);
    for (double d : world.Traced("dodging")) dodge_frames[run] += d;
    for (double d : world.Traced("delay")) volleys[run] += d == 7;
    dumps[run] = DumpWorld();
  }
  // Two idle runs would agree as well. These lower limits make sure the compared runs did dodge
  // and fire, and the size check does the same for the dump.
  EXPECT_GT(dodge_frames[0], 500) << "the run dodges and jumps";
  EXPECT_GT(volleys[0], 20) << "the run fires";
  EXPECT_EQ(dodge_frames[0], dodge_frames[1]);
  EXPECT_EQ(volleys[0], volleys[1]);
  EXPECT_GT(dumps[0].size(), 1000u);
  // Compared inside EXPECT_TRUE so that a mismatch prints one short message; EXPECT_EQ would write
  // out both dumps in full.
  EXPECT_TRUE(dumps[0] == dumps[1]) << "the dumps differ";
}

}  // namespace gameplayer
