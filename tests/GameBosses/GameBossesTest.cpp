// The bosses in the boss room: the first boss's wyrm calls, cracks, break-up and
// hand-over; the Vario's introduction, its alternating stomp and dash and the
// surprise blocks they leave; the second stage's bob, orbit, big-bolt damage and
// defeat with its records, its outro and its white-out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "GameResources.h"
#include "GameWorld.h"
#include "Run/Instance.h"
#include "Services/Services.h"
#include "Services/World.h"
#include "TestUtil.h"
#include "code/GameRuntime.h"
#include "code/GameScripts.h"

// The tests call these collision events directly, so a hit needs neither overlapping shapes nor a
// frame. The final number is the index of the other object: 4 is objP1, 5 is objBolt and 19 is
// objBoltBig. They are declared outside the unnamed namespace so that they link to the game's own
// functions.
void tdl_Object_objVario_Collision_4(Instance* self, Instance* other);
void tdl_Object_objPhilStage2_Collision_5(Instance* self, Instance* other);
void tdl_Object_objPhilStage2_Collision_19(Instance* self, Instance* other);
void tdl_Object_objPhil_Collision_5(Instance* self, Instance* other);
void tdl_Object_objPhil_Collision_19(Instance* self, Instance* other);
void tdl_Object_objVario_Collision_5(Instance* self, Instance* other);

namespace {

using gameworld::GameWorld;
using namespace tdl;
namespace obj = gameres::object;
namespace room = gameres::room;
namespace spr = gameres::sprite;
namespace snd = gameres::sound;
// What a trace records once its instance is gone. It is negative, so a test such as v <= 0 matches
// it as well; a search of that kind needs an instance that outlives the trace.
constexpr double kBsGone = -99999;

// The first album complete (big bolts), the openings already seen.
const char kBsSettings[] =
    "[cutscenes]\ntutorial=1\nfirstCutscene=1\n[cd0]\npiece0=1\npiece1=1\npiece2=1\npiece3=1\n"
    "[save1]\nscore=5000\ntime=90000\n";

// An instance that has been destroyed counts as missing even if the world still finds it by its
// id.
Instance* BsById(double id) {
  Instance* inst = Services_World().FindInstance(Int(id));
  return inst && inst->IsLive() ? inst : nullptr;
}
Instance* BsFirst(int32_t object) {
  Instance* found = nullptr;
  Services_World().VisitObjectInstances(object, [&found, object](Instance* inst) {
    // Returning true continues the visit and false ends it. The index is compared again because
    // the visit may also bring instances of child objects.
    if (!inst->IsLive() || inst->object_index != object) return true;
    found = inst;
    return false;
  });
  return found;
}
// Instances of exactly this object (children not counted).
int BsCount(int32_t object) {
  int n = 0;
  Services_World().VisitObjectInstances(object, [&n, object](Instance* inst) {
    if (inst->IsLive() && inst->object_index == object) ++n;
    return true;
  });
  return n;
}
double BsId(Instance* inst) { return B(inst, bv::id); }
// The closure keeps the id and looks the instance up on each call, since a pointer could outlive
// its instance during a long trace.
std::function<double()> BsVar(double id, int32_t v) {
  return [id, v] {
    Instance* inst = BsById(id);
    return inst ? R(inst, v) : kBsGone;
  };
}
std::function<double()> BsBuiltin(double id, int32_t bvar) {
  return [id, bvar] {
    Instance* inst = BsById(id);
    return inst ? B(inst, bvar) : kBsGone;
  };
}
// The first 1-based frame whose traced value satisfies the test, 0 when none.
int BsFirstFrame(const std::vector<double>& values, const std::function<bool(double)>& test, int from = 1) {
  // Frame f is stored at values[f - 1], so the values 5, 3, 0 searched for v <= 0 give frame 3.
  // `from` is itself searched and must be at least 1; a start beyond the end gives 0.
  for (int f = from; f <= static_cast<int>(values.size()); ++f)
    if (test(values[f - 1])) return f;
  return 0;
}
bool BsPlaying(int32_t sound) {
  GameValue r = gameworld::CallBuiltin("audio_is_playing", {Value_Real(sound)});
  return r.Real() > 0.5;
}

class GameBosses : public ::testing::Test {
 protected:
  // The save file has to be in place before Start reads it. Audio is off by default; the wyrm test
  // passes an empty list because it traces whether a sound is playing.
  void Enter(const std::vector<std::string>& args = {"-noaudio"}) {
    world_.WriteSaveFile("score.ini", kBsSettings);
    ASSERT_TRUE(world_.Start(args)) << world_.Log();
    ASSERT_TRUE(world_.GotoRoom(room::roomBoss));
    NoDrawing();
    // Looked up after the room change, since these are the boss room's own instances. The pointers
    // serve only while the instances live, and phil_ is gone after the hand-over.
    game_ = BsFirst(obj::game);
    phil_ = BsFirst(obj::objPhil);
    ASSERT_NE(game_, nullptr);
    ASSERT_NE(phil_, nullptr);
  }
  // The timelines need no pictures: frames run faster without drawing.
  static void NoDrawing() { gameworld::CallBuiltin("draw_enable_drawevent", {Value_Real(0)}); }
  static void Drawing() { gameworld::CallBuiltin("draw_enable_drawevent", {Value_Real(1)}); }
  // The event runs within the call, so its effects can be checked before the next frame.
  static void UserEvent(Instance* inst, int32_t n) { Call(bf::event_user, inst, nullptr, {n}); }
  GameWorld world_;
  Instance* game_ = nullptr;
  Instance* phil_ = nullptr;
};

// ---- The first stage --------------------------------------------------------------------

TEST_F(GameBosses, PhilChargesAndCallsAWyrmWithItsArrowEvery700Steps) {
  Enter({});
  const double phil = BsId(phil_);
  // The boss is inert until `active` is set; his timers do not run before that.
  Set(phil_, iv::active, 1);
  world_.Trace("timer", BsVar(phil, iv::spawnWyrmTimer));
  world_.Trace("factor", BsVar(phil, iv::spawnFactor));
  world_.Trace("heads", [] { return BsCount(obj::objEnemyWyrmHead); });
  world_.Trace("arrows", [] { return BsCount(obj::objEnemyArrow); });
  world_.Trace("charge", [] { return BsPlaying(snd::sndRobotCharge) ? 1 : 0; });
  world_.Trace("aimed", [phil] {
    Instance* p = BsById(phil);
    return p && DotR(R(p, iv::arrow), iv::enemyId) == R(p, iv::wyrm) ? 1 : 0;
  });
  // The second wyrm comes in frame 180 + 100 + 600 + 100 = 980, and one more frame is run after
  // it.
  world_.Frames(981);
  const auto& timer = world_.Traced("timer");
  const auto& heads = world_.Traced("heads");
  const auto& charge = world_.Traced("charge");
  // 180 steps of waiting, the charge sound, 100 steps of charge, the wyrm; then
  // 600 and 100 again.
  EXPECT_EQ(BsFirstFrame(timer, [](double t) { return t <= 0; }), 180);
  EXPECT_EQ(BsFirstFrame(charge, [](double c) { return c > 0.5; }), 180) << "the charge sound starts with the charge";
  // The factor is still 0 in frame 180, so at 0.01 a step it reaches 0.5 in frame 230 and 1 in
  // frame 280, when the wyrm appears.
  EXPECT_EQ(world_.Traced("factor")[180 - 1], 0);
  EXPECT_NEAR(world_.Traced("factor")[230 - 1], 0.5, 1e-9) << "0.01 a step";
  EXPECT_EQ(BsFirstFrame(heads, [](double n) { return n >= 1; }), 280);
  EXPECT_EQ(world_.Traced("arrows")[280 - 1], 1) << "the wyrm comes with its arrow";
  EXPECT_EQ(timer[280 - 1], 600);
  // The search starts after frame 280, where the timer was set to 600 again; an earlier start
  // would find the first expiry once more.
  EXPECT_EQ(BsFirstFrame(timer, [](double t) { return t <= 0; }, 281), 880);
  EXPECT_EQ(BsFirstFrame(heads, [](double n) { return n >= 2; }), 980);
  EXPECT_EQ(world_.Traced("aimed")[280 - 1], 1) << "the arrow points at the new wyrm";
  EXPECT_EQ(world_.Traced("aimed")[980 - 1], 1);
  EXPECT_EQ(DotR(obj::game, iv::flashAlphaPerStep), 0.01);
  // With three heads about, a finished charge calls up nothing.
  world_.Create(obj::objEnemyWyrmHead, 400, 400);
  const int before = BsCount(obj::objEnemyWyrmHead);
  // Two heads called up by the boss and the one made here.
  ASSERT_EQ(before, 3);
  Set(phil_, iv::spawnWyrmTimer, 0);
  // 0.995 plus one step of 0.01 passes 1, so the charge finishes in the very next frame.
  Set(phil_, iv::spawnFactor, 0.995);
  world_.Frames(1);
  EXPECT_EQ(BsCount(obj::objEnemyWyrmHead), before);
  // The cycle starts again even though no wyrm came.
  EXPECT_EQ(R(phil_, iv::spawnWyrmTimer), 600);
  EXPECT_EQ(R(phil_, iv::spawnFactor), 0);
}

struct BsCrackCase {
  const char* what;
  double from, to;  // hp before and after the hit
  int32_t sprite;
  double shimmer, glow_speed;
};

TEST_F(GameBosses, PhilCracksAt150And75SlowsTheGameAndBringsItBack) {
  Enter();
  Set(phil_, iv::active, 1);
  // A timer this long cannot run out during the frames of this test.
  Set(phil_, iv::spawnWyrmTimer, 100000);  // no wyrm in the way
  const BsCrackCase cases[] = {
      {"first crack", 151, 150, spr::sprPhilStage2_1, 4, 0.3},
      {"second crack", 76, 75, spr::sprPhilStage3, 3, 0.4},
      {"both in one hit", 200, 70, spr::sprPhilStage3, 3, 0.4},
  };
  for (const BsCrackCase& c : cases) {
    // User event 0 compares hp with lastHp, so a hit is set up by writing the new value to the
    // first and the old value to the second.
    Set(phil_, iv::hp, c.to);
    Set(phil_, iv::lastHp, c.from);
    // Each case starts again from the uncracked sprite, whatever the case before left behind.
    SetB(phil_, bv::sprite_index, spr::sprPhilStage1_1);
    const int debris = BsCount(obj::objDebris);
    UserEvent(phil_, 0);
    EXPECT_EQ(B(phil_, bv::sprite_index), c.sprite) << c.what;
    EXPECT_EQ(R(phil_, iv::shimmerTimer), c.shimmer) << c.what;
    EXPECT_NEAR(DotB(R(phil_, iv::glowObject), bv::image_speed), c.glow_speed, 1e-6) << c.what;
    // A crack throws 50 pieces scaled by the particle setting and rounded up: 50 at the setting 1,
    // and 16.5 becomes 17 at 0.33. Taking off 1e-9 keeps a product that lands a hair above a whole
    // number from gaining a piece.
    const int per_crack = static_cast<int>(std::ceil(G(gv::particleOptions) * 50 - 1e-9));
    // Falling from 200 to 70 crosses 150 and 75 at once and throws the pieces of both cracks. The
    // other two cases cross one threshold each.
    const int cracks = c.from > 150 && c.to <= 75 ? 2 : 1;
    EXPECT_EQ(BsCount(obj::objDebris) - debris, per_crack * cracks) << c.what;
    EXPECT_NEAR(G(gv::gameSpeed), 0.1, 1e-9) << c.what;
    EXPECT_EQ(R(phil_, iv::lastHp), c.to) << c.what;
    // 0.01 a step brings the speed back to 1 in 90 steps.
    world_.Trace("speed", [] { return G(gv::gameSpeed); });
    // This also brings the speed back to 1, so the next case does not start in slow motion.
    world_.Frames(91);
    const auto& speed = world_.Traced("speed");
    // Index 0 is the first frame after the hit, 0.1 + 0.01. Frame 89 is at 0.99 and frame 90 at 1,
    // and frame 91 shows that the speed stops there.
    EXPECT_NEAR(speed[0], 0.11, 1e-9) << c.what;
    EXPECT_LT(speed[88], 1 - 1e-5) << c.what;
    EXPECT_NEAR(speed[89], 1, 1e-5) << c.what;
    EXPECT_NEAR(speed[90], 1, 1e-5) << c.what;
  }
  // A hit that stays above the thresholds cracks nothing.
  Set(phil_, iv::hp, 60);
  Set(phil_, iv::lastHp, 70);
  SetB(phil_, bv::sprite_index, spr::sprPhilStage1_1);
  UserEvent(phil_, 0);
  EXPECT_EQ(B(phil_, bv::sprite_index), spr::sprPhilStage1_1);
}

TEST_F(GameBosses, PhilBreaksUpOver480StepsAndHandsOverToTheSecondStageAndTheVario) {
  Enter();
  Set(phil_, iv::active, 1);
  // The id, the glow and the position are read now, because the boss no longer exists when they
  // are compared.
  const double phil = BsId(phil_);
  const double glow = R(phil_, iv::glowObject);
  const double px = B(phil_, bv::x), py = B(phil_, bv::y);
  world_.Create(obj::objEnemyWyrmHead, 400, 400);
  Set(phil_, iv::hp, 0);
  // With lastHp at 0 as well, no crack threshold is crossed, and the event deals with the defeat
  // alone.
  Set(phil_, iv::lastHp, 0);
  UserEvent(phil_, 0);
  EXPECT_EQ(BsCount(obj::objEnemyWyrmHead), 0) << "the defeat clears the wyrms";
  EXPECT_EQ(R(phil_, iv::deathTimer), 480);
  EXPECT_EQ(R(game_, iv::showHud), 0);
  EXPECT_EQ(R(game_, iv::cutscene), 1);
  EXPECT_EQ(DotR(obj::objP1, iv::canMove), 0);
  world_.Trace("sprite", BsBuiltin(phil, bv::sprite_index));
  world_.Trace("fades", [] { return BsCount(obj::effectScreenFade); });
  world_.Trace("phil", [] { return BsCount(obj::objPhil); });
  world_.Trace("varioAlpha", BsVar(phil, iv::varioAlpha));
  world_.Frames(480);
  const auto& sprite = world_.Traced("sprite");
  // The break-up changes at each quarter of its 480 steps: the second loop at 120, the fade at
  // 240, the third loop at 360 and the hand-over at 480.
  EXPECT_EQ(BsFirstFrame(sprite, [](double s) { return s == spr::sprPhilLastCrackLoop2; }), 120);
  EXPECT_EQ(BsFirstFrame(world_.Traced("fades"), [](double n) { return n >= 1; }), 240);
  EXPECT_EQ(BsFirstFrame(sprite, [](double s) { return s == spr::sprPhilLastCrackLoop3; }), 360);
  EXPECT_EQ(world_.Traced("varioAlpha")[240 - 1], 0) << "the Vario fades in over the last 240 steps";
  // The fade is complete by frame 340, 100 steps after it began.
  EXPECT_NEAR(world_.Traced("varioAlpha")[340 - 1], 1, 1e-6);
  EXPECT_EQ(BsFirstFrame(world_.Traced("phil"), [](double n) { return n == 0; }), 480);
  EXPECT_EQ(BsCount(obj::objPhil), 0);
  ASSERT_EQ(BsCount(obj::objVario), 1);
  ASSERT_EQ(BsCount(obj::objPhilStage2), 1);
  Instance* stage2 = BsFirst(obj::objPhilStage2);
  Instance* vario = BsFirst(obj::objVario);
  EXPECT_EQ(R(stage2, iv::glowObject), glow) << "the glow is handed over";
  EXPECT_EQ(R(vario, iv::origX), px);
  EXPECT_EQ(R(stage2, iv::origY), py);
  // Ids are compared to show the order of creation: the instance made first has the lower one.
  EXPECT_LT(BsId(vario), BsId(stage2)) << "the Vario first";

  // The Vario's introduction: 100 steps of spin, 90 of overlay fade, the voice,
  // then 140 steps to the release of the fight.
  const double vid = BsId(vario), sid = BsId(stage2);
  world_.Trace("status", BsVar(vid, iv::status));
  world_.Trace("vx", BsBuiltin(vid, bv::x));
  world_.Trace("overlay", BsVar(vid, iv::overlayAlpha));
  world_.Trace("moving", BsVar(sid, iv::moving));
  world_.Trace("canMove", [] { return DotR(obj::objP1, iv::canMove); });
  world_.Trace("sx", BsBuiltin(sid, bv::x));
  world_.Frames(340);
  const auto& vx = world_.Traced("vx");
  // The spin ends where the Vario stands 400 to the right of the old boss. That frame is found
  // from the trace, and the later times are measured from it.
  const int spun = BsFirstFrame(vx, [px](double x) { return std::fabs(x - (px + 400)) < 1e-3; });
  ASSERT_GT(spun, 0);
  const int released = BsFirstFrame(world_.Traced("status"), [](double s) { return s == 2; });
  ASSERT_GT(released, 0);
  EXPECT_EQ(released - spun, 89 + 140) << "the overlay counts 90 from the spin's last step, then alarm 1";
  // `spun` is a 1-based frame, so 89 frames later is index spun + 89 - 1; the line below reads the
  // frame before, where the overlay must still show.
  EXPECT_EQ(world_.Traced("overlay")[spun + 89 - 1], 0);
  EXPECT_GT(world_.Traced("overlay")[spun + 88 - 1], 0);
  EXPECT_EQ(world_.Traced("moving")[released - 1], 1) << "the second stage is released";
  EXPECT_EQ(world_.Traced("canMove")[released - 1], 1);
  EXPECT_NEAR(world_.Traced("sx")[spun - 1], px - 400, 1e-3) << "the second stage slid 400 to the left meanwhile";
  EXPECT_EQ(R(game_, iv::cutscene), 0);
  // The timer starts at 60 and has counted in each frame from the release on. With 340 frames and
  // a release in frame 329 that is 12 steps, which leaves 48.
  EXPECT_EQ(R(BsById(vid), iv::actionTimer), 60 - (static_cast<int>(vx.size()) - released + 1));
}

TEST_F(GameBosses, PhilTakesTheBoltsDamageAndFiveFromABigBoltWhetherActiveOrNot) {
  Enter();
  Instance* bolt = world_.Create(obj::objBolt, B(phil_, bv::x), B(phil_, bv::y));
  // Read before the collision, which destroys the bolt.
  const double bolt_id = BsId(bolt), dmg = R(bolt, iv::dmg);
  ASSERT_GT(dmg, 0);
  tdl_Object_objPhil_Collision_5(phil_, bolt);
  EXPECT_EQ(R(phil_, iv::hp), 200 - dmg) << "inert, it still takes damage";
  EXPECT_EQ(R(phil_, iv::flashDelay), 7);
  // lastHp has caught up with hp, so the next hit is measured from this value.
  EXPECT_EQ(R(phil_, iv::lastHp), 200 - dmg);
  EXPECT_EQ(BsById(bolt_id), nullptr) << "the bolt is used up";
  Instance* big = world_.Create(obj::objBoltBig, B(phil_, bv::x), B(phil_, bv::y));
  const double big_id = BsId(big);
  tdl_Object_objPhil_Collision_19(phil_, big);
  EXPECT_EQ(R(phil_, iv::hp), 200 - dmg - 5);
  EXPECT_EQ(R(phil_, iv::flashDelay), 15);
  EXPECT_EQ(BsById(big_id), nullptr);
  // A defeat while inert waits for `active`.
  Set(phil_, iv::hp, 0);
  UserEvent(phil_, 0);
  world_.Frames(5);
  EXPECT_EQ(R(phil_, iv::deathTimer), 480);
}

// ---- The Vario ------------------------------------------------------------------------

TEST_F(GameBosses, TheVarioAlternatesStompAndDashButOnlyStompsOnTheTouchPlatform) {
  Enter();
  Instance* p1 = BsFirst(obj::objP1);
  ASSERT_NE(p1, nullptr);
  const double pid = BsId(p1);
  // Both modes run in the same world, one after the other, so the second pass must not depend on
  // what the first left behind.
  for (bool android : {false, true}) {
    // The prefix keeps the traces of the two passes apart.
    const std::string tag = android ? "android." : "pc.";
    SetGText(gv::mode, android ? "Android" : "PC");
    Instance* vario = world_.Create(obj::objVario, 946, 204);
    const double vid = BsId(vario);
    // Status 2 is the stomp and 1 the dash. With the action timer at 1, the attack begins in the
    // first traced frame.
    Set(vario, iv::status, 2);
    Set(vario, iv::stage, 0);
    Set(vario, iv::actionTimer, 1);
    // Blocks from an earlier landing may still be about, so a landing is recognised by a rise
    // above this count.
    const int blocks = BsCount(obj::objSurpriseBlock);
    world_.Trace(tag + "status", BsVar(vid, iv::status));
    world_.Trace(tag + "stage", BsVar(vid, iv::stage));
    world_.Trace(tag + "timer", BsVar(vid, iv::actionTimer));
    world_.Trace(tag + "x", BsBuiltin(vid, bv::x));
    world_.Trace(tag + "y", BsBuiltin(vid, bv::y));
    world_.Trace(tag + "dodgeX", BsVar(pid, iv::dodgePosX));
    world_.Trace(tag + "dodgeY", BsVar(pid, iv::dodgePosY));
    world_.Trace(tag + "blocks", [] { return BsCount(obj::objSurpriseBlock); });
    world_.Trace(tag + "aimed", [vid] {
      Instance* v = BsById(vid);
      return v && DotR(R(v, iv::arrow), iv::enemyId) == R(v, iv::block) ? 1 : 0;
    });
    // One step to begin, 34 of wind-up, 30 of pause and 20 of fall put the landing in frame 85;
    // the last 60 leave time for the shake to die down.
    world_.Frames(1 + 34 + 30 + 20 + 60);
    EXPECT_EQ(world_.Traced(tag + "x")[0], world_.Traced(tag + "dodgeX")[0])
        << "the stomp comes down on the player's dodge point";
    EXPECT_EQ(world_.Traced(tag + "y")[0], world_.Traced(tag + "dodgeY")[0] - 200);
    const auto& stage = world_.Traced(tag + "stage");
    EXPECT_EQ(BsFirstFrame(stage, [](double st) { return st == 2; }), 1 + 34) << "34 steps of wind-up";
    const int landed = BsFirstFrame(world_.Traced(tag + "blocks"), [blocks](double n) { return n > blocks; });
    ASSERT_EQ(landed, 1 + 34 + 30 + 20) << "30 steps of pause and 20 of fall";
    Instance* block = BsById(R(vario, iv::block));
    ASSERT_NE(block, nullptr);
    // The landing is at index landed - 1, so landed - 2 is the step before it, from which the
    // block's place is taken.
    EXPECT_NEAR(B(block, bv::y), world_.Traced(tag + "y")[landed - 2] + 90, 1e-3) << "90 below the step before";
    EXPECT_EQ(world_.Traced(tag + "aimed")[landed - 1], 1) << "the arrow points at this landing's block";
    // The fall covers 400 in its 20 steps, from 200 above the dodge point to 200 below it.
    EXPECT_NEAR(world_.Traced(tag + "y")[landed - 1], world_.Traced(tag + "dodgeY")[0] + 200, 1e-3);
    // Stage 0 was also the starting stage, so the search begins at the landing to find the return
    // to it.
    const int next = BsFirstFrame(stage, [](double st) { return st == 0; }, landed);
    ASSERT_GT(next, 0) << "the landing shake dies down";
    EXPECT_EQ(world_.Traced(tag + "status")[next - 1], android ? 2 : 1) << (android ? "stomps again" : "dashes next");
    EXPECT_EQ(world_.Traced(tag + "timer")[next - 1], android ? 120 : 180);
    if (!android) {
      // The dash: 200 outside one dodge point, across to 200 beyond the other.
      Set(vario, iv::actionTimer, 1);
      world_.Frames(1);
      EXPECT_EQ(R(vario, iv::stage), 1);
      const double stompX = R(vario, iv::stompX), origX = R(vario, iv::origX);
      // The dash starts and ends 200 outside the two dodge points, so its length is 400 plus the
      // distance between them.
      EXPECT_GT(std::fabs(stompX - origX), 400);
      // Stops one step short of the end, so that `before` holds the position from which the block
      // is placed.
      world_.Frames(34 + 30 + 19);
      const double before = B(vario, bv::x);
      world_.Frames(1);
      EXPECT_NEAR(B(vario, bv::x), stompX, 1e-3);
      Instance* dashBlock = BsById(R(vario, iv::block));
      ASSERT_NE(dashBlock, nullptr);
      // A dash to the right puts the block 96 ahead of that position, and one to the left puts it
      // 110 ahead on the other side.
      EXPECT_NEAR(B(dashBlock, bv::x), before + (origX < stompX ? 96 : -110), 1e-3) << "beside the step before";
      // Runs until the status leaves 1, but for no more than 60 frames, so a dash that never ends
      // fails the next check instead of hanging the test.
      for (int k = 0; k < 60 && Eq(R(vario, iv::status), 1); ++k) world_.Frames(1);
      EXPECT_EQ(R(vario, iv::status), 2) << "then the stomp again";
      EXPECT_EQ(R(vario, iv::actionTimer), 180);
    }
    // Removed so that the next pass has only its own Vario in the room.
    Call(bf::instance_destroy, vario, nullptr);
  }
}

TEST_F(GameBosses, TheVarioHurtsOnContactHalvingTheMultiplierButTakesNoDamage) {
  Enter();
  Instance* p1 = BsFirst(obj::objP1);
  Instance* vario = world_.Create(obj::objVario, 100, 100);
  const struct {
    double before, after;
  } cases[] = {{2, 1}, {3, 1}, {5, 2}, {8, 4}};
  // The multiplier is halved and rounded down: 3 gives 1 and 5 gives 2. Life and hurtDelay are set
  // again for each case, since a hit leaves a delay of 120 that would block the next one.
  for (const auto& c : cases) {
    Set(game_, iv::multiplyer, c.before);
    Set(game_, iv::life, 3);
    Set(p1, iv::hurtDelay, 0);
    tdl_Object_objVario_Collision_4(vario, p1);
    EXPECT_EQ(R(game_, iv::multiplyer), c.after) << c.before;
    EXPECT_EQ(R(game_, iv::life), 2);
    EXPECT_EQ(R(p1, iv::hurtDelay), 120);
  }
  // No frame has run since the last hit, so hurtDelay is still at 120.
  tdl_Object_objVario_Collision_4(vario, p1);
  EXPECT_EQ(R(game_, iv::life), 2) << "no hurt while hurtDelay runs";
  // Bolts only make the visible boss fade to half and climb back in 10 steps.
  Instance* bolt = world_.Create(obj::objBolt, 100, 100);
  SetB(vario, bv::visible, 0);
  tdl_Object_objVario_Collision_5(vario, bolt);
  EXPECT_EQ(R(vario, iv::alpha), 1) << "the hidden boss is not touched";
  SetB(vario, bv::visible, 1);
  tdl_Object_objVario_Collision_5(vario, bolt);
  EXPECT_EQ(R(vario, iv::alpha), 0.5);
  // The bolt goes before the frames run, so it cannot touch the boss again and disturb the climb.
  Call(bf::instance_destroy, bolt, nullptr);
  world_.Trace("alpha", BsVar(BsId(vario), iv::alpha));
  world_.Frames(11);
  // From 0.5 to 1 in ten steps is 0.05 a step: 0.95 in frame 9 and 1 in frame 10.
  EXPECT_LT(world_.Traced("alpha")[8], 1 - 1e-5);
  EXPECT_NEAR(world_.Traced("alpha")[9], 1, 1e-5);
}

// ---- The surprise block ---------------------------------------------------------------

TEST_F(GameBosses, TheSurpriseBlockWakesChasesAtMost12AndBurstsForItsPayout) {
  Enter();
  Instance* p1 = BsFirst(obj::objP1);
  Instance* block = world_.Create(obj::objSurpriseBlock, B(p1, bv::x) + 300, B(p1, bv::y) - 200);
  const double id = BsId(block);
  world_.Trace("sprite", BsBuiltin(id, bv::sprite_index));
  world_.Trace("shake", BsVar(id, iv::shakeAngle));
  world_.Trace("speed", BsBuiltin(id, bv::image_speed));
  world_.Frames(300);
  // 3 frames at 0.3: the single-precision frame counter ends the animation in the
  // 10th or 11th step.
  const int closed = BsFirstFrame(world_.Traced("speed"), [](double v) { return v == 0; });
  EXPECT_NEAR(closed, 10, 1) << "it arrives in about 10 steps and stays closed";
  EXPECT_EQ(world_.Traced("sprite")[closed - 1], spr::sprSurpriseBlock);
  const auto& sprite = world_.Traced("sprite");
  EXPECT_EQ(BsFirstFrame(world_.Traced("shake"), [](double s) { return s > 0; }), 120) << "two seconds closed";
  const int wake = BsFirstFrame(sprite, [](double s) { return s == spr::sprSurpriseBlockWakeStart; });
  EXPECT_GE(wake - 120, 27);
  EXPECT_LE(wake - 120, 29);
  const int wake2 = BsFirstFrame(sprite, [](double s) { return s == spr::sprSurpriseBlockWake; });
  const int chase = BsFirstFrame(sprite, [](double s) { return s == spr::sprSurpriseBlockSpinLoop; });
  // 12 steps of waking, 60 of pause, 55 of the second stage; the alarm's step
  // and the animation's end may fall on either side of a frame.
  EXPECT_EQ(chase - wake, 12 + 60 + 55);
  EXPECT_NEAR(wake2 - wake, 12 + 60, 1);
  // The cap, whatever the distance.
  SetB(block, bv::hspeed, 11.99);
  SetB(block, bv::vspeed, -11.99);
  SetB(block, bv::x, B(p1, bv::x) - 5000);
  SetB(block, bv::y, B(p1, bv::y) + 5000);
  world_.Frames(2);
  EXPECT_EQ(B(block, bv::hspeed), 12);
  EXPECT_EQ(B(block, bv::vspeed), -12);
  // On screen it bursts into twelve pieces and pays 20 charge and no score.
  SetB(block, bv::x, B(block, bv::view_xview, 0) + B(block, bv::view_wview, 0) / 2);
  SetB(block, bv::y, B(block, bv::view_yview, 0) + B(block, bv::view_hview, 0) / 2);
  SetB(block, bv::hspeed, 0);
  SetB(block, bv::vspeed, 0);
  Set(game_, iv::barUnlocked, 1);
  Set(game_, iv::charge, 0);
  // Far above the payout of 20, so the gain cannot fill the bar and stays readable in `charge`.
  Set(game_, iv::nextCharge, 1000);
  const double charge = R(game_, iv::charge), score = R(game_, iv::currentScore);
  const int pieces = BsCount(obj::objBlockDebris);
  Call(bf::event_user, block, nullptr, {5});
  EXPECT_EQ(BsById(id), nullptr);
  EXPECT_EQ(BsCount(obj::objBlockDebris) - pieces, 12);
  EXPECT_EQ(R(game_, iv::currentScore), score);
  EXPECT_NEAR(R(game_, iv::charge) - charge, 20, 1e-9);
  // Off screen: no pieces.
  Instance* far = world_.Create(obj::objSurpriseBlock, -5000, -5000);
  const int pieces2 = BsCount(obj::objBlockDebris);
  Call(bf::instance_destroy, far, nullptr);
  EXPECT_EQ(BsCount(obj::objBlockDebris), pieces2);
}

// ---- The second stage -----------------------------------------------------------------

TEST_F(GameBosses, TheSecondStageSlidesBobsOrbitsAndOnlyBigBoltsHurtIt) {
  Enter();
  Instance* s2 = world_.Create(obj::objPhilStage2, 946, 204);
  const double id = BsId(s2);
  world_.Trace("x", BsBuiltin(id, bv::x));
  world_.Trace("floatY", BsVar(id, iv::floatY));
  world_.Trace("floatYSpeed", BsVar(id, iv::floatYSpeed));
  // 100 steps of sliding in, then 84 of bobbing. At a speed of 2 and a pull of 0.1, a quarter of
  // the swing takes about 20 steps, so these cover roughly one full swing.
  world_.Frames(100 + 84);
  const auto& x = world_.Traced("x");
  // Index 98 is frame 99, one step before the end, when more than 399 of the 400 must be done.
  EXPECT_LT(x[98], 946 - 399);
  EXPECT_NEAR(x[99], 946 - 400, 1e-3) << "400 to the left in 100 steps";
  // The bob from the slide-in's end: the speed of 2 pulled back by 0.1 a step.
  const auto& fy = world_.Traced("floatY");
  // A small model is stepped beside the trace. Each step first changes the speed towards the
  // middle and then moves by the new speed; in the other order the values would drift away from
  // the trace.
  double y = fy[99], v = world_.Traced("floatYSpeed")[99], hi = y, lo = y;
  for (size_t k = 100; k < fy.size(); ++k) {
    v += y > 1e-5 ? -0.1 : 0.1;
    y += v;
    ASSERT_NEAR(fy[k], y, 1e-6) << k;
    hi = std::max(hi, y), lo = std::min(lo, y);
  }
  EXPECT_GT(hi, 15) << "it swings about 20 up and down";
  EXPECT_LT(lo, -15);
  // The orbit: about (960, 752), the radius shrinking by 0.25 a step to 400.
  const double r0 = R(s2, iv::moveLength);
  EXPECT_GT(r0, 400);
  Set(s2, iv::moving, 1);
  world_.Frames(10);
  // Ten steps of 0.25 take 2.5 off the radius, and the distance from the centre measured below
  // must agree with it.
  EXPECT_NEAR(R(s2, iv::moveLength), r0 - 2.5, 1e-6);
  EXPECT_NEAR(std::hypot(B(s2, bv::x) - 960, B(s2, bv::y) - 752), r0 - 2.5, 0.01);
  // Ordinary bolts only flicker it.
  Instance* bolt = world_.Create(obj::objBolt, B(s2, bv::x), B(s2, bv::y));
  tdl_Object_objPhilStage2_Collision_5(s2, bolt);
  EXPECT_EQ(R(s2, iv::hp), 50);
  EXPECT_EQ(B(s2, bv::image_alpha), 0.25f);
  // Each big bolt takes 5 and is used up.
  for (int k = 1; k <= 3; ++k) {
    Instance* big = world_.Create(obj::objBoltBig, B(s2, bv::x), B(s2, bv::y));
    const double bid = BsId(big);
    tdl_Object_objPhilStage2_Collision_19(s2, big);
    EXPECT_EQ(R(s2, iv::hp), 50 - 5 * k);
    EXPECT_EQ(BsById(bid), nullptr);
  }
  EXPECT_EQ(R(s2, iv::dead), 0);
  // The defeat, and a big bolt landing later runs it again: the white-out waits
  // another 240 steps.
  Set(s2, iv::hp, 5);
  tdl_Object_objPhilStage2_Collision_19(s2, world_.Create(obj::objBoltBig, B(s2, bv::x), B(s2, bv::y)));
  EXPECT_EQ(R(s2, iv::dead), 1);
  EXPECT_EQ(B(s2, bv::alarm, 1), 240);
  world_.Frames(10);
  EXPECT_EQ(B(s2, bv::alarm, 1), 230);
  tdl_Object_objPhilStage2_Collision_19(s2, world_.Create(obj::objBoltBig, B(s2, bv::x), B(s2, bv::y)));
  // The second hit is still taken off, 0 - 5, although the boss is already dead.
  EXPECT_EQ(R(s2, iv::hp), -5);
  EXPECT_EQ(B(s2, bv::alarm, 1), 240);
  const double dead_x = B(s2, bv::x);
  world_.Frames(5);
  // `moving` was set for the orbit earlier, so it is the defeat that holds the boss still.
  EXPECT_EQ(B(s2, bv::x), dead_x) << "no motion once dead";
}

struct BsRecordCase {
  const char* name;
  bool time_attack;
  double score, time;
  const char* expect;  // the save1 keys as configparser reads them
  int32_t next_room;
};

// GameBosses already derives from ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would add a second Test base.
class GameBossesDefeat : public GameBosses, public ::testing::WithParamInterface<BsRecordCase> {};

// Values pass through float(), so 5000 as the test stored it and 5000.000000 as the game writes it
// compare equal.
std::string BsReadSave1(const GameWorld& world, int* status) {
  return testutil::RunCommand(
      "/usr/bin/python3 -c " +
          testutil::ShellQuote("import configparser\nc = configparser.ConfigParser()\nc.optionxform = str\n"
                               "c.read('" + world.SaveFile("score.ini") + "')\n"
                               "print(sorted(k + '=' + str(float(v)) for k, v in c['save1'].items()))"),
      status);
}

TEST_P(GameBossesDefeat, TheDefeatKeepsOnlyImprovedRecordsAndLeavesOnTime) {
  // Asked for before Enter, which starts the game.
  world_.UseWindow();  // the white-out is read from the saved screen
  const BsRecordCase& c = GetParam();
  Enter();
  SetG(gv::timeAttack, c.time_attack ? 1 : 0);
  SetG(gv::time, c.time);
  Set(game_, iv::currentScore, c.score);
  Instance* s2 = world_.Create(obj::objPhilStage2, 946, 204);
  Instance* vario = world_.Create(obj::objVario, 500, 500);
  Instance* block = world_.Create(obj::objSurpriseBlock, 600, 600);
  const double vid = BsId(vario), bid = BsId(block);
  Set(s2, iv::hp, 5);
  Instance* big = world_.Create(obj::objBoltBig, B(s2, bv::x), B(s2, bv::y));
  tdl_Object_objPhilStage2_Collision_19(s2, big);
  EXPECT_EQ(R(s2, iv::dead), 1);
  EXPECT_EQ(R(game_, iv::barUnlocked), 1) << "the first album's pieces make big bolts possible";
  EXPECT_EQ(BsById(vid), nullptr);
  EXPECT_EQ(BsById(bid), nullptr);
  EXPECT_EQ(G(gv::completedGame), 1);
  EXPECT_EQ(G(gv::currentScore), c.score);
  int status = -1;
  // Read straight after the hit, with no frame in between: the records are written by the defeat
  // itself, not on leaving the room.
  std::string save1 = BsReadSave1(world_, &status);
  EXPECT_EQ(status, 0) << save1;
  EXPECT_EQ(save1, std::string(c.expect) + "\n");
  world_.Trace("room", [this] { return world_.CurrentRoom(); });
  world_.Frames(500);
  // Drawing is switched on for a single frame so that there is a picture to save. That makes 501
  // frames, and the 60 below bring the trace to 561, one past the expected change of room.
  Drawing();
  world_.Frames(1);
  ASSERT_EQ(world_.CurrentRoom(), room::roomBoss);
  if (!c.time_attack) {
    // 500 steps after the defeat the screen is nearly white.
    GameValue file = Value_String("bosses-whiteout.png");
    GameValue result = gameworld::CallBuiltin("screen_save", {file});
    Value_Free(&file);
    Value_Free(&result);
    testutil::WriteFile(testutil::BuildDir() + "/bosses-whiteout.png",
                        testutil::ReadFile(world_.SaveFile("bosses-whiteout.png")));
    // The level controller's cut-scene frame (the defeat sets `cutscene`) is drawn
    // above the fade as black bars at the top and bottom; between them the
    // picture is measured.
    std::string band = testutil::RunCommand(
        "/usr/bin/python3 -c " +
            testutil::ShellQuote("from PIL import Image, ImageStat\n"
                                 "im = Image.open('" + world_.SaveFile("bosses-whiteout.png") + "').convert('L')\n"
                                 "w, h = im.size\n"
                                 "dark = lambda y: ImageStat.Stat(im.crop((0, y, w, y + 1))).mean[0] < 8\n"
                                 "top = 0\n"
                                 "while top < h and dark(top): top += 1\n"
                                 "bottom = h\n"
                                 "while bottom > top and dark(bottom - 1): bottom -= 1\n"
                                 "print((bottom - top) / h, ImageStat.Stat(im.crop((0, top, w, bottom))).mean[0] / 255)"),
        &status);
    EXPECT_EQ(status, 0) << band;
    double shown = 0, mean = 0;
    ASSERT_EQ(std::sscanf(band.c_str(), "%lf %lf", &shown, &mean), 2) << band;
    // The bright band must fill more than 0.7 of the height, so a picture that is mostly black
    // cannot pass on a thin white strip.
    EXPECT_GT(shown, 0.7) << band;
    EXPECT_GT(mean, 0.9) << band;
  }
  NoDrawing();
  world_.Frames(60);
  const auto& rooms = world_.Traced("room");
  EXPECT_EQ(BsFirstFrame(rooms, [](double r) { return r != room::roomBoss; }), 560);
  EXPECT_EQ(world_.CurrentRoom(), c.next_room);
}

// The stored records are a score of 5000 and a time of 90000. In story mode the time of 1000 is
// not kept although it is lower; in time attack a lower time is. A higher score is kept in either
// mode, as 7000 with an equal time shows, while the 4000 that comes with a better time is not.
const BsRecordCase kBsRecordCases[] = {
    {"StoryBetterScore", false, 6000, 1000, "['score=6000.0', 'time=90000.0']", room::roomOutro1},
    {"StoryEqualScore", false, 5000, 1000, "['score=5000.0', 'time=90000.0']", room::roomOutro1},
    {"TimeAttackBetterTime", true, 4000, 80000, "['score=5000.0', 'time=80000.0']", room::roomGameOver},
    {"TimeAttackEqualTime", true, 7000, 90000, "['score=7000.0', 'time=90000.0']", room::roomGameOver},
};

// These names become part of the test names, where gtest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Records, GameBossesDefeat, ::testing::ValuesIn(kBsRecordCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Objects the game never creates ------------------------------------------------------

TEST_F(GameBosses, TheVarioDeathEffectFlickersWhitensAndLeavesFor560Steps) {
  Enter();
  Instance* e = world_.Create(obj::objVarioDeathEffect, 946, 400);
  const double id = BsId(e);
  world_.Trace("hide", BsVar(id, iv::fuzzHide));
  world_.Trace("fades", [] { return BsCount(obj::effectScreenFade); });
  world_.Trace("room", [this] { return world_.CurrentRoom(); });
  world_.Trace("sprite", BsBuiltin(id, bv::sprite_index));
  world_.Trace("image", BsBuiltin(id, bv::image_index));
  world_.Frames(561);
  // The body alternates its two 8-frame animations at image speed 0.2: the index,
  // summed in single precision, first reaches 8 in the 41st step (a model of
  // the animation step: 40 single-precision additions of 0.2 stay below 8).
  const std::vector<double>& sprite = world_.Traced("sprite");
  // Builds a test for one sprite; s is captured by value, so the returned closure can outlive the
  // call.
  auto is = [](int32_t s) { return [s](double v) { return v == s; }; };
  const int glitch = BsFirstFrame(sprite, is(spr::sprVarioGlitch));
  EXPECT_EQ(glitch, 41);
  // Each search starts from the swap found before it. The swaps are 41 steps apart: 41, 82 and
  // 123.
  EXPECT_EQ(BsFirstFrame(sprite, is(spr::sprVarioFuzz), glitch), 82);
  EXPECT_EQ(BsFirstFrame(sprite, is(spr::sprVarioGlitch), 82), 123);
  // Asserted first, because index 81 is read directly below.
  ASSERT_GE(world_.Traced("image").size(), 82u);
  EXPECT_EQ(world_.Traced("image")[glitch - 1], 0) << "each swap starts the animation again";
  EXPECT_EQ(world_.Traced("image")[82 - 1], 0);
  EXPECT_EQ(BsFirstFrame(world_.Traced("hide"), [](double h) { return h > 0.5; }), 120);
  EXPECT_EQ(BsFirstFrame(world_.Traced("fades"), [](double n) { return n >= 1; }), 240);
  EXPECT_EQ(BsFirstFrame(world_.Traced("room"), [](double r) { return r != room::roomBoss; }), 560);
  EXPECT_EQ(world_.CurrentRoom(), room::roomOutro1);
}

TEST_F(GameBosses, TheVarioMaskIsInertWhenCreated) {
  Enter();
  Instance* m = world_.Create(obj::objVarioMask, 100, 100);
  // A few steps would show any motion of its own; the position must not change, and destroying it
  // must leave none behind.
  world_.Frames(3);
  EXPECT_EQ(B(m, bv::x), 100);
  Call(bf::instance_destroy, m, nullptr);
  EXPECT_EQ(BsCount(obj::objVarioMask), 0);
}

}  // namespace
