// The enemy kinds in the lift level: fodder attack timing, hurting the player,
// debris by the particle option, clusters, the golden fodder with its guards and
// plate, the medusa's dashes, the swooper's swing, the wyrm, the level's end, and
// an endless run that keeps its data structures bounded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "GameResources.h"
#include "GameWorld.h"
#include "Run/Instance.h"
#include "Services/Services.h"
#include "Services/World.h"
#include "Support/DataStructures.h"
#include "TestUtil.h"
#include "code/GameRuntime.h"
#include "code/GameScripts.h"

// The two collision handlers declared here are called directly by the tests with a chosen pair of
// instances, so a touch can be repeated at will without moving anything into overlap or running a
// frame. That is how the tests show that a second touch has no effect.
void tdl_Object_objEnemy_Collision_4(Instance* self, Instance* other);
void tdl_Object_objEnemyWyrmPart_Collision_5(Instance* self, Instance* other);
void tdl_Object_objEnemyWyrmPart_Collision_19(Instance* self, Instance* other);
void tdl_Object_managerSpawner_Step_0(Instance* self, Instance* other);

namespace enemykinds {

using gameworld::GameWorld;
using namespace tdl;
namespace obj = gameres::object;
namespace room = gameres::room;
namespace spr = gameres::sprite;
constexpr double kGame = obj::game;

Instance* First(int32_t object) { return tdl::FindLive(object); }

double Count(int32_t object) { return CallR(bf::instance_number, nullptr, nullptr, {object}); }
void UserEvent(Instance* inst, int32_t n) { Call(bf::event_user, inst, inst, {n}); }
// The argument may be an object index or one instance's id, and the tests pass both. Ids are kept
// as double and narrow to int32_t here.
void DestroyAll(int32_t object) { Script(tdl_Script_Destroy, nullptr, nullptr, {object}); }
// Instances are looked up by id: a destroyed one is freed at the end of its frame.
Instance* Find(double id) { return Services_World().FindInstance(Int(id)); }
// Two states count as gone: an id that is no longer found, because the instance was freed at a
// frame's end, and one that is found but already destroyed within the current frame.
bool Alive(double id) {
  Instance* inst = Find(id);
  return inst && inst->IsLive();
}
// Take the id while the instance is still live. After a frame in which it may have been destroyed,
// the pointer must not be read until Alive has confirmed the id.
double IdOf(Instance* inst) { return B(inst, bv::id); }

// The enemy objects one by one: a with-block on a parent reaches its own list only.
constexpr int32_t kEnemyKinds[] = {obj::objEnemyFodder,      obj::objEnemyFodderStart,  obj::objEnemyFodderGuard,
                                   obj::objEnemyFodderGold,  obj::objEnemyMedusaHead,   obj::objEnemySwooperAlone,
                                   obj::objEnemyWyrmHead,    obj::objEnemyWyrmPart};
// The ids are copied out before anything acts on them, so callers can defeat or destroy enemies
// without changing the instance lists during a visit. An id can go stale while a caller walks the
// result, if one enemy's end removes another.
std::vector<double> LiveEnemyIds() {
  std::vector<double> ids;
  for (int32_t kind : kEnemyKinds)
    Services_World().VisitObjectInstances(kind, [&ids](Instance* i) {
      if (i->IsLive()) ids.push_back(B(i, bv::id));
      return true;
    });
  return ids;
}
// Removes enemies without defeating them, which matters to the cluster, plate and score rules:
// those answer to a defeat, not to a plain removal.
void DestroyEnemies() {
  for (double id : LiveEnemyIds()) DestroyAll(id);
}

template <typename T>
int32_t LiveIn(const DSTable<T>& table) {
  // The table's count covers slots, not live structures. A freed structure leaves a null slot, so
  // occupied slots have to be counted one by one.
  int32_t n = 0;
  for (int32_t k = 0; k < table.count; ++k) n += table.slots[static_cast<size_t>(k)] ? 1 : 0;
  return n;
}
int32_t LiveStructures() {
  return LiveIn(DS_Stacks()) + LiveIn(DS_Queues()) + LiveIn(DS_Lists()) + LiveIn(DS_Maps()) +
         LiveIn(DS_Priorities()) + LiveIn(DS_Grids());
}

class EnemyKinds : public ::testing::Test {
 protected:
  // The lift level without its waves: the spawn manager goes once it is made.
  void Enter(int32_t r = room::roomLevelElevator, bool keep_spawner = false, double endless = 0,
             double time_attack = 0) {
    // The ASSERT macros return from the function they stand in, which is why Enter returns void.
    // The start must come first, since the globals and the room belong to the running world.
    ASSERT_TRUE(world_.Start()) << world_.Log();
    // The mode flags are set before the room change, so that they are in place when the room and
    // its spawn manager are made.
    SetG(gv::endless, endless);
    SetG(gv::timeAttack, time_attack);
    ASSERT_TRUE(world_.GotoRoom(r));
    game_ = First(obj::game);
    ASSERT_NE(game_, nullptr);
    world_.Frames(2);
    if (!keep_spawner) DestroyAll(obj::managerSpawner);
    SetG(gv::gameSpeed, 1);
    // Not every room has to bring its own player, so one is made when none is found.
    p1_ = First(obj::objP1);
    if (!p1_) p1_ = world_.Create(obj::objP1, 944, 900);
    spot0_ = world_.Create(obj::objDodgeLocation, 700, 1000);
    spot1_ = world_.Create(obj::objDodgeLocation, 1200, 1000);
    // The player knows its dodge spots by instance id in elements 0 and 1 of the list. The two
    // spots lie 500 pixels apart at the same height.
    WriteElement(p1_, iv::dodgeSpotList, 0, 0, Value_Real(B(spot0_, bv::id)));
    WriteElement(p1_, iv::dodgeSpotList, 0, 1, Value_Real(B(spot1_, bv::id)));
  }
  Instance* Golden(const char* kind, Instance* spot, double cd, double piece) {
    // The golden starts 300 pixels above its spot. Its fields must be filled in before user event
    // 0, which runs last: after it, the hit points, sprite and guards that belong to the kind are
    // in place.
    Instance* g = world_.Create(obj::objEnemyFodderGold, B(spot, bv::x), B(spot, bv::y) - 300);
    Set(g, iv::dodgeSpot, B(spot, bv::id));
    Set(g, iv::angle, M_PI);
    Set(g, iv::cd, cd);
    Set(g, iv::piece, piece);
    SetText(g, iv::type, kind);
    UserEvent(g, 0);
    return g;
  }
  // A wyrm head past its arrival, with the clock running.
  Instance* ActiveWyrm(double x, double y) {
    // The clock is set back to 1 after the creation, because a wyrm that is still arriving holds
    // it stopped. Setting it earlier would be undone, and nothing timed by the clock would move.
    Instance* head = world_.Create(obj::objEnemyWyrmHead, x, y);
    Set(head, iv::isActive, 1);
    Set(head, iv::camTimer, 0);
    SetG(gv::gameSpeed, 1);
    return head;
  }
  // Each test gets its own fixture and so its own world. The pointers below stay null until Enter
  // has run.
  GameWorld world_;
  Instance* game_ = nullptr;
  Instance* p1_ = nullptr;
  Instance* spot0_ = nullptr;
  Instance* spot1_ = nullptr;
};

// Follows one fodder through its whole attack: 300 ticks of cooldown, 60 of wind-up, then a speed
// that falls from 3 to -16 by 0.1 a tick. That is 19 / 0.1 = 190 ticks, so full speed comes at 360
// + 190 = 550.
TEST_F(EnemyKinds, FodderWindsUpAfter300TicksAndChargesAt16) {
  Enter();
  SetG(gv::particleOptions, 1);
  Instance* f = world_.Create(obj::objEnemyFodder, 1444, 650);
  Set(f, iv::origX, 944);
  Set(f, iv::origY, 650);
  Set(f, iv::posOffset, 500);
  Set(f, iv::posAngle, 90);
  Set(f, iv::appearTimer, 1);
  const double fid = IdOf(f);
  int32_t wound = -1, away = -1, full = -1, gone = -1;
  double last_speed = 0, debris = 0;
  for (int32_t t = 1; t <= 900; ++t) {
    // Sampled before the frame, so when the fodder goes in that frame this still holds the count
    // from just before it left, to compare with the count afterwards.
    debris = Count(obj::objDebris);
    world_.Frames(1);
    // This check comes before every read of f, which may have been freed at the end of the frame.
    if (!Alive(fid)) {
      gone = t;
      break;
    }
    if (wound < 0 && Le(R(f, iv::attackCooldown), 0)) {
      wound = t;
      EXPECT_EQ(R(f, iv::flashDelay), 7);
      EXPECT_EQ(R(f, iv::shakeX), 6);
      EXPECT_EQ(DotR(R(f, iv::arrow), iv::enemyId), B(f, bv::id)) << "the attack arrow names the fodder";
    }
    if (away < 0 && Eq(R(f, iv::attackSpeed), 3)) away = t;
    // The tick that sets the speed to 3 is left out, as nothing has been subtracted yet. On the
    // next one the speed is 2.9 against a last_speed of 3.
    if (away > 0 && t > away && full < 0) {
      EXPECT_NEAR(R(f, iv::attackSpeed), last_speed - 0.1, 1e-9) << "tick " << t;
    }
    if (full < 0 && Eq(R(f, iv::attackSpeed), -16)) full = t;
    last_speed = R(f, iv::attackSpeed);
  }
  EXPECT_EQ(wound, 300);
  EXPECT_EQ(away, 360) << "60 ticks of wind-up";
  // Out of view by then: it goes on the tick it reaches full speed.
  if (full < 0) {
    // The fodder was removed within the frame that reached -16, so the last speed seen is from one
    // tick earlier: 3 - 189 * 0.1 = -15.9. The tick it went then stands for the tick of full
    // speed.
    EXPECT_NEAR(last_speed, -15.9, 1e-9);
    full = gone;
  }
  EXPECT_EQ(full, 550) << "3 down to -16 by 0.1 a tick";
  EXPECT_GE(gone, 550) << "kept until full speed";
  EXPECT_EQ(Count(obj::objDebris), debris) << "leaving the view throws no debris";
  EXPECT_EQ(R(game_, iv::currentScore), 0);
}

// Calls the touch handler directly for several multipliers. A hit costs one life, gives 120 ticks
// of protection and throws three heart pieces.
TEST_F(EnemyKinds, TouchingThePlayerHalvesTheMultiplierAndCostsALife) {
  Enter();
  Instance* f = world_.Create(obj::objEnemyFodder, 944, 900);
  struct Case {
    double before, after;
  };
  // The multiplier is halved, rounded down and kept at 1 or more: 5 gives 2, 3 gives 1, and 1
  // stays 1 instead of falling to 0.
  for (Case c : {Case{5, 2}, Case{4, 2}, Case{3, 1}, Case{2, 1}, Case{1, 1}}) {
    Set(game_, iv::multiplyer, c.before);
    Set(game_, iv::life, 3);
    Set(game_, iv::dead, 0);
    // The previous case left the player with a hurtDelay of 120. Without this reset the next touch
    // would be ignored and the case would fail.
    Set(p1_, iv::hurtDelay, 0);
    Set(p1_, iv::canMove, 1);
    double hearts = Count(obj::objHeartPiece);
    tdl_Object_objEnemy_Collision_4(f, p1_);
    EXPECT_EQ(R(game_, iv::multiplyer), c.after) << c.before;
    EXPECT_EQ(R(game_, iv::life), 2);
    EXPECT_EQ(R(p1_, iv::hurtDelay), 120);
    EXPECT_EQ(Count(obj::objHeartPiece), hearts + 3);
    EXPECT_EQ(R(game_, iv::flashColor), 255);
    // Protected for a while: a second touch does nothing.
    tdl_Object_objEnemy_Collision_4(f, p1_);
    EXPECT_EQ(R(game_, iv::life), 2);
  }
  // The protection is cleared so that canMove alone can be what stops this touch. The life stays
  // at the 2 left by the last case.
  Set(p1_, iv::hurtDelay, 0);
  Set(p1_, iv::canMove, 0);
  tdl_Object_objEnemy_Collision_4(f, p1_);
  EXPECT_EQ(R(game_, iv::life), 2) << "a frozen player is not hurt";
  EXPECT_EQ(R(f, iv::piece), 0) << "the heart's pieces are not kept in the enemy's album piece";
}

TEST_F(EnemyKinds, DebrisFollowsTheParticleOption) {
  Enter();
  struct Case {
    const char* what;
    double option;
    double pieces;
  };
  // The expected number is the full count times the option, brought up to a whole piece: 6 * 0.33
  // = 1.98 gives 2, and 8 * 0.33 = 2.64 gives 3. An option of 0 gives none.
  const Case cases[] = {{"fodder", 1, 6},  {"fodder", 0.33, 2}, {"fodder", 0, 0},   {"golden", 1, 12},
                        {"golden", 0.33, 4}, {"medusa", 1, 8},  {"medusa", 0.33, 3}, {"swooper", 1, 9},
                        {"swooper", 0.33, 3}, {"wyrm", 1, 12},  {"wyrm", 0.33, 4},   {"wyrm", 0, 0}};
  for (const Case& c : cases) {
    SetG(gv::particleOptions, c.option);
    std::string what = c.what;
    double before = Count(obj::objDebris);
    if (what == "fodder") {
      UserEvent(world_.Create(obj::objEnemyFodder, 900, 900), 5);
    } else if (what == "golden") {
      UserEvent(Golden("normal", spot0_, 0, 0), 5);
    } else if (what == "medusa") {
      DestroyAll(obj::objEnemyMedusaHead);
      world_.Create(obj::objEnemyMedusaHead, 2000, 0);
      // Counted again here because clearing an earlier medusa two lines above can throw debris of
      // its own. Only the destruction that follows is to be measured.
      before = Count(obj::objDebris);
      DestroyAll(obj::objEnemyMedusaHead);
    } else if (what == "swooper") {
      world_.Create(obj::objEnemySwooperAlone, 1300, 900);
      // The swooper and the medusa throw their debris when destroyed, while the fodder and the
      // golden are defeated through user event 5 and the wyrm's head is sent user event 6.
      DestroyAll(obj::objEnemySwooperAlone);
    } else {
      Instance* head = ActiveWyrm(944, 500);
      UserEvent(head, 6);
      // The parts are cleared before the count below, so the 12 pieces are the total for the
      // head's event and the parts' removal together.
      DestroyAll(obj::objEnemyWyrmPart);
    }
    EXPECT_EQ(Count(obj::objDebris) - before, c.pieces) << c.what << " at " << c.option;
  }
}

// A cluster counts defeats, not missing members. When its number is reached it raises the
// multiplier by one, shows the new value and removes itself.
TEST_F(EnemyKinds, AClusterCompletesOnItsLastDefeat) {
  Enter();
  Instance* cluster = world_.Create(obj::objEnemyCluster, 0, 0);
  const double cid = IdOf(cluster);
  EXPECT_EQ(R(cluster, iv::numberOfEnemies), 3);
  Set(game_, iv::multiplyer, 3);
  std::vector<Instance*> ring;
  for (int32_t k = 0; k < 3; ++k) {
    ring.push_back(world_.Create(obj::objEnemyFodder, 800 + 100 * k, 700));
    Set(ring.back(), iv::enemyCluster, B(cluster, bv::id));
  }
  // One removed without a defeat tells nobody.
  Instance* stray = world_.Create(obj::objEnemyFodder, 500, 500);
  Set(stray, iv::enemyCluster, B(cluster, bv::id));
  // If a plain removal counted, the stray and the next two defeats would make three, and the
  // cluster would complete before ring[2]. The checks after ring[1] would then fail.
  DestroyAll(B(stray, bv::id));
  UserEvent(ring[0], 5);
  UserEvent(ring[1], 5);
  EXPECT_EQ(R(game_, iv::multiplyer), 3);
  EXPECT_TRUE(Alive(cid));
  EXPECT_EQ(Count(obj::objMultiplyerText), 0);
  UserEvent(ring[2], 5);
  EXPECT_EQ(R(game_, iv::multiplyer), 4);
  EXPECT_FALSE(Alive(cid));
  Instance* text = First(obj::objMultiplyerText);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(Slot(text, iv::text)->Text(), "+4");
  // The third member stands at 800 + 100 * 2 = 1000, so the text's x shows that it belongs to the
  // last one defeated and not to the first or to the ring's middle.
  EXPECT_EQ(B(text, bv::x), 1000);
  EXPECT_EQ(B(text, bv::y), 700 - 48) << "above the member defeated last";
}

// User event 0 of a guarded golden makes four guards. They hold back while their golden lives and
// turn to attack in the first frame after it is gone, whether it was defeated or just removed.
TEST_F(EnemyKinds, GuardsCircleTheirGoldenAndAttackWhenItIsGone) {
  Enter();
  Instance* g = Golden("guarded", spot0_, 0, 1);
  EXPECT_EQ(R(g, iv::hp), 20);
  EXPECT_EQ(R(g, iv::dissapearTimer), -1);
  EXPECT_EQ(B(g, bv::sprite_index), spr::sprFodderSilver);
  std::vector<Instance*> guards;
  Services_World().VisitObjectInstances(obj::objEnemyFodderGuard, [&](Instance* i) {
    guards.push_back(i);
    return true;
  });
  ASSERT_EQ(guards.size(), 4u);
  for (size_t k = 0; k < 4; ++k) {
    // The guards are visited in the order they were made, at 45, 135, 225 and 315 degrees.
    // Neighbours have opposite beatReverse values, starting with 1.
    EXPECT_EQ(R(guards[k], iv::posAngle), 45 + 90.0 * k);
    EXPECT_EQ(R(guards[k], iv::beatReverse), k % 2 == 0 ? 1 : 0);
    EXPECT_EQ(R(guards[k], iv::hp), 1);
    EXPECT_NEAR(std::hypot(B(guards[k], bv::x) - B(g, bv::x), B(guards[k], bv::y) - B(g, bv::y)), 96, 1e-3);
  }
  // The guards begin 96 pixels out. By 30 frames they have closed in to the band from 64 to 72
  // pixels in which they circle.
  world_.Frames(30);
  for (Instance* guard : guards) {
    double d = std::hypot(B(guard, bv::x) - B(g, bv::x), B(guard, bv::y) - B(g, bv::y));
    EXPECT_GE(d, 64 - 1e-3);
    EXPECT_LE(d, 72 + 1e-3);
    EXPECT_EQ(R(guard, iv::attack), 0);
  }
  // The guards' own pointers stay valid past the next frame, since only the golden is destroyed.
  DestroyAll(B(g, bv::id));
  EXPECT_EQ(Count(obj::objPlate), 0) << "removed, not defeated: no plate";
  world_.Frames(1);
  for (Instance* guard : guards) {
    EXPECT_EQ(R(guard, iv::attack), 1);
    EXPECT_EQ(B(guard, bv::sprite_index), spr::sprFodderStartCharge);
  }
}

// The golden grows for 20 ticks, stays for 900 and needs 20 more to vanish: 20 + 900 = 920 and 920
// + 20 = 940. The loop runs to 945, so a late exit shows as gone staying -1.
TEST_F(EnemyKinds, ANormalGoldenLeaves900TicksAfterGrowing) {
  Enter();
  Instance* g = Golden("normal", spot1_, 2, 3);
  const double gid = IdOf(g);
  int32_t grown = -1, leaving = -1, gone = -1;
  for (int32_t t = 1; t <= 945; ++t) {
    world_.Frames(1);
    if (!Alive(gid)) {
      gone = t;
      break;
    }
    if (grown < 0 && Eq(R(g, iv::spawnFactor), 1)) grown = t;
    if (leaving < 0 && True(R(g, iv::dissapear))) leaving = t;
  }
  EXPECT_EQ(grown, 20);
  EXPECT_EQ(leaving, 920);
  EXPECT_EQ(gone, 940);
  EXPECT_EQ(Count(obj::objPlate), 0);
  EXPECT_EQ(R(game_, iv::currentScore), 0);
}

// One way to catch a plate. The kind decides links and length, the values expected of the chain
// and the plate; both kinds here come to 150 pixels a link, 600 / 4 and 300 / 2.
struct PlateCase {
  const char* name;
  const char* kind;
  bool player_on_other_spot;
  double links;
  double length;
};

// Defeats a golden, catches its plate with user event 2, and follows the reel until the plate is
// gone and has paid. The cases share one world, so each starts by resetting what the last one
// changed.
TEST_F(EnemyKinds, APlateIsReeledInAndPaysOnceFromEitherSpot) {
  const PlateCase cases[] = {{"sameSpot", "normal", false, 4, 600},
                             {"otherSpot", "normal", true, 4, 600},
                             {"guardedShortThrow", "guarded", false, 2, 300}};
  Enter();
  for (const PlateCase& c : cases) {
    // Score texts left from the case before would be counted as well and break the check for
    // exactly one payout text.
    DestroyAll(obj::objScoreText);
    SetG(gv::flashOptions, 1);
    // Row 1, column 2 is the cd and piece given to the golden below. It is cleared so that the
    // piece is new in each case and raises the gathered number from 5 to 6.
    WriteGElement(gv::cdPieces, 1, 2, 0);
    SetG(gv::cdPiecesGathered, 5);
    Set(game_, iv::multiplyer, 2);
    Set(game_, iv::currentScore, 0);
    Instance* g = Golden(c.kind, spot1_, 1, 2);
    UserEvent(g, 5);
    Instance* plate = First(obj::objPlate);
    ASSERT_NE(plate, nullptr);
    const double pid = IdOf(plate);
    EXPECT_EQ(R(plate, iv::cd), 1);
    EXPECT_EQ(R(plate, iv::piece), 2);
    EXPECT_EQ(R(plate, iv::length), c.length);
    const double score = R(game_, iv::currentScore);  // the golden's own points
    // The golden hangs at spot1_, so naming spot0_ here puts the player on the far side and adds a
    // dodge before the grab.
    Set(p1_, iv::dodgeSpotId, B(c.player_on_other_spot ? spot0_ : spot1_, bv::id));
    Set(p1_, iv::dodging, 0);
    Set(p1_, iv::canMove, 1);
    UserEvent(plate, 2);
    EXPECT_EQ(G(gv::gameSpeed), 0) << "the action freezes";
    if (c.player_on_other_spot) {
      EXPECT_EQ(R(plate, iv::grabbed), 0) << "the player dodges over first";
      EXPECT_EQ(R(plate, iv::playerDodging), 1);
      // The test plays the dodge by hand. While dodging is 1 the plate waits, however many frames
      // pass; the first frame after it drops to 0 makes the grab and the chain.
      Set(p1_, iv::dodging, 1);
      world_.Frames(3);
      EXPECT_EQ(R(plate, iv::grabbed), 0);
      Set(p1_, iv::dodging, 0);
      world_.Frames(1);
    }
    EXPECT_EQ(R(plate, iv::grabbed), 1);
    EXPECT_EQ(Count(obj::objChain), c.links);
    double last_length = R(plate, iv::length);
    bool shrank = false;
    for (int32_t t = 0; t < 200 && Alive(pid); ++t) {
      world_.Frames(1);
      // The plate can go within this frame, and its length must not be read after that. The loop
      // condition alone would check too late.
      if (!Alive(pid)) break;
      if (R(plate, iv::length) < last_length - 1) shrank = true;
      last_length = R(plate, iv::length);
    }
    EXPECT_TRUE(shrank) << "reeled in";
    EXPECT_FALSE(Alive(pid));
    EXPECT_EQ(R(game_, iv::currentScore), score + 100000);
    std::string digits = std::to_string(static_cast<int64_t>(score + 100000));
    // Builds the expected score text with a colon between groups of three digits. 100500 becomes
    // 100:500; 1100000 becomes 1100:000, now 8 characters long, and then 1:100:000.
    if (digits.size() > 3) digits.insert(digits.size() - 3, ":");
    if (digits.size() > 7) digits.insert(digits.size() - 7, ":");
    EXPECT_STREQ(Slot(game_, iv::scoreString)->Text(), digits.c_str()) << c.name;
    int32_t texts = 0;
    Services_World().VisitObjectInstances(obj::objScoreText, [&texts](Instance* t) {
      const GameValue& text = *Slot(t, iv::text);
      // The text field can hold a value that is not a string, so its type is tested before its
      // characters are read. Destroyed instances can still be visited and are left out.
      texts += t->IsLive() && text.IsString() && std::string(text.Text()) == "100000" ? 1 : 0;
      return true;
    });
    EXPECT_EQ(texts, 1) << c.name << ": one score text of the payout";
    EXPECT_EQ(R(game_, iv::multiplyer), 3);
    EXPECT_EQ(Val(ReadGElement(gv::cdPieces, 1, 2)).Real(), 1);
    EXPECT_EQ(G(gv::cdPiecesGathered), 6);
    EXPECT_EQ(R(p1_, iv::hurtDelay), 300);
    EXPECT_EQ(G(gv::gameSpeed), 1);
    EXPECT_EQ(Count(obj::objChainStretched), 0);
    // The extra frames would bring out a second payout, which the checks before them could not
    // show.
    world_.Frames(5);
    EXPECT_EQ(R(game_, iv::currentScore), score + 100000) << c.name << " paid once";
    EXPECT_EQ(G(gv::cdPiecesGathered), 6);
  }
}

// The score is read after the golden's defeat, so its own points are not in question. The plate is
// then removed without user event 2, and neither score nor pieces may change.
TEST_F(EnemyKinds, AnUncaughtPlatePaysNothing) {
  Enter();
  UserEvent(Golden("weak", spot0_, 1, 1), 5);
  const double score = R(game_, iv::currentScore), pieces = G(gv::cdPiecesGathered);
  DestroyAll(obj::objPlate);
  EXPECT_EQ(R(game_, iv::currentScore), score);
  EXPECT_EQ(G(gv::cdPiecesGathered), pieces);
}

// Only the sign of start_x matters: a medusa made at -2000 is put at x -16 facing right, one made
// at 2000 at x 1904 facing left.
struct DashCase {
  const char* name;
  double speed;
  double start_x;
};

// Shows that the length of a dash does not depend on the clock. A slower clock spreads the same
// 120 pixels over more frames.
TEST_F(EnemyKinds, AMedusaDashCovers120PixelsAtAnySpeed) {
  const DashCase cases[] = {{"fromRight", 1, 2000}, {"fromLeft", 1, -2000}, {"halfSpeed", 0.5, 2000},
                            {"quarterFromLeft", 0.25, -2000}};
  Enter();
  for (const DashCase& c : cases) {
    Instance* m = world_.Create(obj::objEnemyMedusaHead, c.start_x, 0);
    const bool left = c.start_x < 0;
    EXPECT_EQ(B(m, bv::x), left ? -16 : 1904);
    EXPECT_EQ(B(m, bv::y), 608);
    EXPECT_EQ(B(m, bv::image_xscale), left ? 1 : -1);
    SetG(gv::gameSpeed, c.speed);
    // Until the first dash; it moves in the beat's own step.
    double x = B(m, bv::x), y = B(m, bv::y), moved = 0;
    // The position is saved before each frame, so when the loop ends x and y are from just before
    // the dash began. The first step of the dash is then part of the distance moved.
    for (int32_t t = 0; t < 200 && !Eq(R(m, iv::pathSpeed), 15); ++t) {
      x = B(m, bv::x), y = B(m, bv::y);
      world_.Frames(1);
    }
    ASSERT_EQ(R(m, iv::pathSpeed), 15);
    EXPECT_EQ(B(m, bv::sprite_index), spr::sprMedusaRykk);
    moved = std::hypot(B(m, bv::x) - x, B(m, bv::y) - y);
    x = B(m, bv::x), y = B(m, bv::y);
    // The dash is followed for 40 ticks, counted in frames: 40 at full speed, 80 at half and 160
    // at a quarter. By then it has ended and the next beat has passed without a new one.
    const int32_t steps = static_cast<int32_t>(std::lround(40 / c.speed));
    for (int32_t t = 0; t < steps; ++t) {
      world_.Frames(1);
      moved += std::hypot(B(m, bv::x) - x, B(m, bv::y) - y);
      x = B(m, bv::x);
      y = B(m, bv::y);
    }
    EXPECT_NEAR(moved, 120, 0.5) << c.name;
    EXPECT_EQ(R(m, iv::pathSpeed), 0);
    EXPECT_EQ(R(m, iv::move), 0) << "the next beat rests";
    if (left) {
      EXPECT_GT(B(m, bv::x), -16);
    } else {
      EXPECT_LT(B(m, bv::x), 1904);
    }
  }
}

// Records angle and position on every tick of one swing. The angle rises to about 131, falls
// through 0 and ends at -90, where the swooper has changed sides.
TEST_F(EnemyKinds, SwooperSwingsThrough0On113thTickAndEndsOn149th) {
  Enter();
  Instance* s = world_.Create(obj::objEnemySwooperAlone, 1300, 900);
  EXPECT_EQ(B(s, bv::x), 1300 + 320);
  EXPECT_EQ(B(s, bv::y), 900 - 320);
  EXPECT_EQ(R(s, iv::reversed), 0);
  // The saw timer is set far beyond the 160 ticks of the loop, so it cannot run out during the
  // swing. The value of 120 found at the end was therefore set by the swing's end. A moveTimer of
  // 1 starts the swing in the first frame.
  Set(s, iv::startSawTimer, 1000);
  Set(s, iv::moveTimer, 1);
  std::vector<double> angles, xs;
  int32_t ended = -1;
  for (int32_t t = 1; t <= 160 && ended < 0; ++t) {
    world_.Frames(1);
    angles.push_back(R(s, iv::swoopAngle));
    xs.push_back(B(s, bv::x));
    if (!True(R(s, iv::startSwoop))) ended = t;
    // Element 0 of the trail is the present x and element 3 the one from three ticks ago. That
    // takes four samples, so the check starts at tick 4, where xs[4 - 4] is the first sample.
    if (t >= 4 && ended < 0) {
      EXPECT_EQ(Val(ReadElement(s, iv::xList, 0)).Real(), B(s, bv::x));
      EXPECT_EQ(Val(ReadElement(s, iv::xList, 3)).Real(), xs[xs.size() - 4]) << "the trail lags 3 ticks";
    }
  }
  EXPECT_EQ(ended, 149);
  int32_t crossed = -1;
  for (size_t k = 0; k < angles.size() && crossed < 0; ++k)
    if (angles[k] <= 0) crossed = static_cast<int32_t>(k) + 1;
  EXPECT_EQ(crossed, 113);
  // Entry k belongs to tick k + 1, so this is the step from tick 112 to tick 113, the one that
  // crosses 0.
  EXPECT_NEAR(angles[111] - angles[112], 3.6, 0.05) << "3.6 degrees a tick through the bottom";
  double top = 0;
  for (double a : angles) top = std::max(top, a);
  EXPECT_NEAR(top, 131, 0.5);
  EXPECT_EQ(R(s, iv::swoopAngle), -90) << "snapped to the far side";
  EXPECT_EQ(R(s, iv::reversed), 1);
  EXPECT_EQ(R(s, iv::startSawTimer), 120);
  EXPECT_EQ(B(s, bv::sprite_index), spr::sprSwooperStopSaw);
}

// Measures one lunge from its first step, then checks that the parts keep their spacing behind the
// head.
TEST_F(EnemyKinds, WyrmLungesAndItsChainFollows) {
  Enter();
  Instance* head = ActiveWyrm(944, 400);
  EXPECT_EQ(G(gv::gameSpeed), 1);
  // Starting from rest makes 15.25 a sure sign that the beat has begun a new lunge.
  Set(head, iv::travelSpeed, 0);
  double x = B(head, bv::x), y = B(head, bv::y);
  // Until the beat starts a lunge; its first move comes in the same tick.
  for (int32_t t = 0; t < 60 && !Eq(R(head, iv::travelSpeed), 15.25); ++t) {
    x = B(head, bv::x), y = B(head, bv::y);
    world_.Frames(1);
  }
  ASSERT_EQ(R(head, iv::travelSpeed), 15.25);
  double moved = std::hypot(B(head, bv::x) - x, B(head, bv::y) - y);
  x = B(head, bv::x), y = B(head, bv::y);
  for (int32_t t = 0; t < 30; ++t) {
    world_.Frames(1);
    moved += std::hypot(B(head, bv::x) - x, B(head, bv::y) - y);
    x = B(head, bv::x), y = B(head, bv::y);
  }
  EXPECT_NEAR(moved, 162.75, 0.05);
  EXPECT_EQ(R(head, iv::travelSpeed), 0);
  // partList is the handle of a list of instance ids, ordered from the head to the tail. The first
  // part sits 8 pixels behind the head and each of the two checked links is rigid, 42 pixels for
  // the next.
  double list = R(head, iv::partList);
  double first = CallR(bf::ds_list_find_value, nullptr, nullptr, {list, 0});
  double second = CallR(bf::ds_list_find_value, nullptr, nullptr, {list, 1});
  EXPECT_NEAR(std::hypot(DotB(first, bv::x) - x, DotB(first, bv::y) - y), 8, 0.01);
  EXPECT_NEAR(std::hypot(DotB(second, bv::x) - DotB(first, bv::x), DotB(second, bv::y) - DotB(first, bv::y)), 42,
              0.01);
}

// The wyrm has 160 hit points and 20 parts, so a part is lost at each multiple of 8: seven hits
// leave 153 and all 20 parts, the eighth leaves 152 = 19 * 8 and tears one off.
TEST_F(EnemyKinds, WyrmTearsItsTailEvery8HitPointsAndScores) {
  Enter();
  SetG(gv::particleOptions, 1);
  Set(game_, iv::multiplyer, 1);
  Instance* head = ActiveWyrm(944, 400);
  double list = R(head, iv::partList);
  ASSERT_EQ(CallR(bf::ds_list_size, nullptr, nullptr, {list}), 20);
  // The part next to the head is the target throughout. Parts are torn from the tail end, so this
  // one lasts until the head itself is gone and the pointer stays usable.
  Instance* part = Services_World().FindInstance(Int(CallR(bf::ds_list_find_value, nullptr, nullptr, {list, 0})));
  ASSERT_NE(part, nullptr);
  auto bolt_hit = [&]() {
    // A hit spends the bolt, so each one needs a new bolt.
    Instance* bolt = world_.Create(obj::objBolt, B(part, bv::x), B(part, bv::y));
    tdl_Object_objEnemyWyrmPart_Collision_5(part, bolt);
    EXPECT_FALSE(bolt->IsLive()) << "the bolt is spent";
  };
  for (int32_t k = 0; k < 7; ++k) bolt_hit();
  EXPECT_EQ(R(head, iv::hp), 153);
  EXPECT_EQ(CallR(bf::ds_list_size, nullptr, nullptr, {list}), 20);
  double score = R(game_, iv::currentScore);
  bolt_hit();
  EXPECT_EQ(R(head, iv::hp), 152);
  EXPECT_EQ(CallR(bf::ds_list_size, nullptr, nullptr, {list}), 19) << "the tail goes at 152";
  EXPECT_EQ(R(game_, iv::currentScore), score + 1000);
  // With 19 parts left the last index is 18. That part must take over the tail's sprite.
  double tail = CallR(bf::ds_list_find_value, nullptr, nullptr, {list, 18});
  EXPECT_EQ(DotB(tail, bv::sprite_index), spr::sprWyrmTail);
  // A big shot hits each part once, whatever the overlap.
  Instance* shot = world_.Create(obj::objBoltBig, B(part, bv::x), B(part, bv::y));
  // The shot remembers in this list which parts it has hit. The test makes the list itself and
  // frees it below, after the last collision that uses it.
  Set(shot, iv::hitList, CallR(bf::ds_list_create, nullptr, nullptr));
  tdl_Object_objEnemyWyrmPart_Collision_19(part, shot);
  tdl_Object_objEnemyWyrmPart_Collision_19(part, shot);
  EXPECT_EQ(R(head, iv::hp), 151) << "one hit per shot per part";
  Instance* other_part =
      Services_World().FindInstance(Int(CallR(bf::ds_list_find_value, nullptr, nullptr, {list, 5})));
  tdl_Object_objEnemyWyrmPart_Collision_19(other_part, shot);
  EXPECT_EQ(R(head, iv::hp), 150);
  Call(bf::ds_list_destroy, nullptr, nullptr, {R(shot, iv::hitList)});
  const double hid = IdOf(head);
  // One hit point goes with each bolt, so the 150 left are just enough. The head is checked first,
  // so the part is not used once the wyrm has ended.
  for (int32_t k = 0; k < 150 && Alive(hid); ++k) bolt_hit();
  EXPECT_FALSE(Alive(hid));
  EXPECT_EQ(Count(obj::objEnemyWyrmPart), 0);
  EXPECT_EQ(Count(obj::objEnemyWyrmBackPart), 0);
  EXPECT_EQ(Count(obj::objEnemyCluster), 0) << "its own cluster completes";
  EXPECT_EQ(R(game_, iv::multiplyer), 2);
}

TEST_F(EnemyKinds, TheBossRoomsWyrmGivesNoPoints) {
  Enter(room::roomBoss);
  Set(game_, iv::currentScore, 0);
  Instance* head = world_.Create(obj::objEnemyWyrmHead, 1500, 700);
  EXPECT_EQ(R(head, iv::isActive), 1) << "active at once";
  EXPECT_EQ(R(head, iv::scoreAmount), 0);
  Set(head, iv::hp, 9);
  // User event 0 on the head takes dmg off its hit points: 9 - 1 = 8 reaches a multiple of 8 and
  // tears a part, and later 1 - 1 = 0 ends the wyrm. Neither may score in this room.
  Set(head, iv::dmg, 1);
  UserEvent(head, 0);  // 8: a tear
  EXPECT_EQ(CallR(bf::ds_list_size, nullptr, nullptr, {R(head, iv::partList)}), 19);
  Set(head, iv::hp, 1);
  const double hid = IdOf(head);
  UserEvent(head, 0);
  EXPECT_FALSE(Alive(hid));
  EXPECT_EQ(R(game_, iv::currentScore), 0);
}

TEST_F(EnemyKinds, StoryLevelEndsOnceWhenEnemiesAndPlatesAreGone) {
  Enter(room::roomLevelStart, true);
  Instance* spawner = First(obj::managerSpawner);
  ASSERT_NE(spawner, nullptr);
  // Marks every row of the level as released, which is the first condition for its end. What is
  // left is to clear the enemies and the plates.
  Set(spawner, iv::currentEnemy, R(spawner, iv::maxEnemies));
  Instance* f = world_.Create(obj::objEnemyFodder, 900, 900);
  UserEvent(Golden("weak", spot0_, 1, 0), 5);  // leaves a plate
  DestroyAll(B(f, bv::id));
  // The level's end stores the charge, so this number acts as a marker. It shows up as
  // storedCharge when the end has run, and changing it to 20 afterwards would reveal a second run.
  Set(game_, iv::charge, 10);
  world_.Frames(3);
  EXPECT_EQ(R(spawner, iv::levelComplete), 0) << "a plate is left";
  EXPECT_EQ(R(spawner, iv::canContinue), 0);
  DestroyAll(obj::objPlate);
  world_.Frames(1);
  EXPECT_EQ(R(spawner, iv::levelComplete), 1);
  EXPECT_EQ(G(gv::storedCharge), 10) << "the controller's level end ran";
  Set(game_, iv::charge, 20);
  world_.Frames(5);
  EXPECT_EQ(G(gv::storedCharge), 10) << "only once";
}

// In time attack the last row is followed by one more ring, and the level ends only when that has
// been cleared too. Plates do not hold it up, unlike in the story level.
TEST_F(EnemyKinds, TimeAttackEndsAfterTheFinalRingAndDropsPlates) {
  Enter(room::roomLevelElevator, true, 0, 1);
  Instance* spawner = First(obj::managerSpawner);
  ASSERT_NE(spawner, nullptr);
  Set(spawner, iv::currentEnemy, R(spawner, iv::maxEnemies));
  Set(spawner, iv::enemiesToSpawn, 4);
  UserEvent(Golden("normal", spot0_, 3, 3), 5);
  ASSERT_EQ(Count(obj::objPlate), 1);
  world_.Frames(1);
  EXPECT_EQ(Count(obj::objPlate), 0) << "time attack drops the plates";
  // With enemiesToSpawn at 4, the 36 fodder are nine clusters of 4.
  EXPECT_EQ(Count(obj::objEnemyFodder), 36) << "the final ring";
  EXPECT_EQ(DotR(obj::objEnemyCluster, iv::numberOfEnemies), 4);
  world_.Frames(2);
  EXPECT_EQ(Count(obj::objEnemyFodder), 36) << "made once";
  EXPECT_EQ(R(spawner, iv::levelComplete), 0);
  Set(game_, iv::charge, 30);
  DestroyEnemies();
  world_.Frames(1);
  EXPECT_EQ(R(spawner, iv::levelComplete), 1);
  EXPECT_EQ(G(gv::storedCharge), 30);
  Set(game_, iv::charge, 40);
  world_.Frames(3);
  EXPECT_EQ(G(gv::storedCharge), 30) << "only once";
}

TEST_F(EnemyKinds, TheCountdownSpawnChecksSpawnWhenTheirTimersRunOut) {
  Enter();
  SetG(gv::enemyWarningArrow, 1);
  // A spare instance plays the spawner's part: the scripts read and write their timers on self, so
  // each can be called alone, with exactly the values below and no frames between.
  Instance* s = world_.Spare(0, 0);
  const struct {
    int32_t v;
    double value;
  } start[] = {{iv::spawnLength, 520},       {iv::minSpawnLength, 500},      {iv::maxSpawnLength, 600},
               {iv::baseSpawnX, 944},        {iv::baseSpawnY, 650},          {iv::enemiesToSpawn, 3},
               {iv::oldEnemiesToSpawn, 3},   {iv::foddersPerSpawn, 0.1},     {iv::addAngle, 1},
               {iv::enemyAngleSpeed, 1},     {iv::enemyBeatReverse, 1},      {iv::stopSpawn, 0},
               {iv::enemySpawnTimer, 1},     {iv::enemySpawnTimerOld, 200},  {iv::medusaCount, 2},
               {iv::medusaReverse, 0},       {iv::medusaTimer, 1},           {iv::swoopReverse, 0},
               {iv::swoopTimer, 1},          {iv::swoopTimerLast, 600},      {iv::swoopTimeDecrease, 50},
               {iv::swoopTimeMin, 580},      {iv::wyrmTimer, 1},             {iv::wyrmAngle, 0},
               {iv::currentWyrm, 0},         {iv::numberOfWyrms, 1},         {iv::ticks, 10},
               {iv::nextFodderTick, 5},      {iv::numberOfGoldens, 2}};
  // Timers set to 1 run out on the first call. The others are chosen so that the value written
  // back can be told from the one given.
  for (const auto& v : start) Set(s, v.v, v.value);
  for (int32_t k = 0; k < 2; ++k) {
    WriteElement(s, iv::goldenTimer, 0, k, Value_Real(k == 0 ? 1 : 5));
    WriteElement(s, iv::goldenCD, 0, k, Value_Real(3));
    WriteElement(s, iv::goldenPiece, 0, k, Value_Real(k));
    WriteElement(s, iv::goldenType, 0, k, Val("weak").value());
  }
  Script(tdl_Script_CheckSpawnFodder, s, s);
  // The amount spawned is the whole 3, while the running amount grows by foddersPerSpawn to 3.1.
  // The timer is loaded again from enemySpawnTimerOld.
  EXPECT_EQ(Count(obj::objEnemyFodder), 3);
  EXPECT_EQ(R(s, iv::enemySpawnTimer), 200);
  EXPECT_NEAR(R(s, iv::oldEnemiesToSpawn), 3.1, 1e-12);
  EXPECT_EQ(Count(obj::objEnemyArrow), 1) << "one arrow, at the pointer";
  Set(s, iv::stopSpawn, 1);
  Set(s, iv::enemySpawnTimer, 1);
  Script(tdl_Script_CheckSpawnFodder, s, s);
  EXPECT_EQ(Count(obj::objEnemyFodder), 3) << "stopped";
  Set(s, iv::stopSpawn, 0);
  Script(tdl_Script_CheckSpawnFodderTimeAttack, s, s);
  EXPECT_EQ(Count(obj::objEnemyFodder), 6);
  // The time attack form compares the clock with a due tick. 10 is past 5, so it spawns, and the
  // next due tick counts from the old one and not from the clock: 5 + 200 = 205.
  EXPECT_EQ(R(s, iv::nextFodderTick), 205);
  Script(tdl_Script_CheckSpawnGoldenFodder, s, s);
  EXPECT_EQ(Count(obj::objEnemyFodderGold), 1);
  // The second golden's timer starts at 5 and every call takes one off, so it comes on the fifth
  // call. The first must not come again meanwhile.
  for (int32_t k = 0; k < 4; ++k) Script(tdl_Script_CheckSpawnGoldenFodder, s, s);
  EXPECT_EQ(Count(obj::objEnemyFodderGold), 2) << "each golden once";
  EXPECT_EQ(DotR(obj::objEnemyFodderGold, iv::hp), 20) << "weak";
  Script(tdl_Script_CheckSpawnWyrm, s, s);
  EXPECT_EQ(Count(obj::objEnemyWyrmHead), 1);
  EXPECT_EQ(Count(obj::objEnemyWarningBig), 1);
  EXPECT_EQ(R(s, iv::wyrmTimer), 3800);
  EXPECT_EQ(R(s, iv::currentWyrm), 1);
  Script(tdl_Script_CheckSpawnMedusa, s, s);
  EXPECT_EQ(Count(obj::objEnemyMedusaHead), 2);
  EXPECT_EQ(R(s, iv::medusaTimer), 500);
  EXPECT_EQ(R(s, iv::medusaReverse), 1);
  Script(tdl_Script_CheckSpawnSwoop, s, s);
  EXPECT_EQ(Count(obj::objEnemySwooperAlone), 5);
  // 600 - 50 = 550 would fall below swoopTimeMin, so the interval stops at 580, and the timer
  // starts again from that.
  EXPECT_EQ(R(s, iv::swoopTimerLast), 580) << "shortened down to the floor";
  EXPECT_EQ(R(s, iv::swoopTimer), 580);
  EXPECT_EQ(R(s, iv::swoopReverse), 1);
}

// The display removes itself after a while and takes every enemy with it. The loop is capped at 60
// frames, so a display that stays shows as a failure and not as a hang.
TEST_F(EnemyKinds, TheAlbumDisplayDefeatsEveryEnemyWhenItBursts) {
  Enter();
  Set(game_, iv::multiplyer, 1);
  world_.Create(obj::objEnemyFodder, 900, 900);
  world_.Create(obj::objEnemyFodderStart, 1000, 900);
  world_.Create(obj::objEnemyMedusaHead, 2000, 0);
  Instance* display = world_.Create(obj::objPlateDisplay, 944, 900);
  const double did = IdOf(display);
  for (int32_t t = 0; t < 60 && Alive(did); ++t) world_.Frames(1);
  EXPECT_FALSE(Alive(did));
  EXPECT_EQ(Count(obj::objEnemy), 0);
  EXPECT_EQ(R(game_, iv::regainFocusTimer), 30);
}

TEST_F(EnemyKinds, WarningsLastTheirTicksAndStepsAndNeedTheAlbum) {
  Enter();
  Instance* far = world_.Create(obj::objEnemyMedusaHead, 2000, 0);  // off the view
  // Counts frames until the warning is gone, up to 400. Each warning is tied to a live enemy
  // outside the view, so that its own timer is what ends it.
  auto lifetime = [&](int32_t object, double speed) {
    SetG(gv::gameSpeed, speed);
    Instance* w = world_.Create(object, 944, 900);
    Set(w, iv::enemyId, IdOf(far));
    const double wid = IdOf(w);
    int32_t steps = 0;
    while (Alive(wid) && steps < 400) {
      world_.Frames(1);
      ++steps;
    }
    return steps;
  };
  WriteGElement(gv::cdUnlocked, 0, 2, 0);
  Instance* w = world_.Create(obj::objEnemyWarning, 944, 900);
  // The pointer can still be read here although the warning is already destroyed, since no frame
  // has ended since it was made.
  EXPECT_FALSE(w->IsLive()) << "without album 2 the warning goes at once";
  WriteGElement(gv::cdUnlocked, 0, 2, 1);
  EXPECT_EQ(lifetime(obj::objEnemyWarning, 1), 45);
  // 45 ticks at half speed take 45 / 0.5 = 90 frames, with one frame allowed for rounding. The big
  // warning counts frames instead, so the clock does not stretch it.
  EXPECT_NEAR(lifetime(obj::objEnemyWarning, 0.5), 90, 1);
  EXPECT_EQ(lifetime(obj::objEnemyWarningBig, 0.5), 150) << "steps, whatever the clock";
}

// Everything the defeats leave behind whose own code would remove it.
void SweepStandIns() {
  for (int32_t o : {obj::objScoreText, obj::objMultiplyerText, obj::objAnimationEffect, obj::effectExplode,
                    obj::objDebris, obj::effectCircleFlash, obj::objPlate, obj::objCamPoint})
    DestroyAll(o);
}

// An endless run with every enemy defeated as soon as it comes: the live data
// structures after the last wave are those after the first. TINDRAL_LONG_RUNS=1
// runs 100,000 frames of the real clock; the short form jumps the clock so that
// every frame releases a row.
TEST_F(EnemyKinds, AnEndlessRunKeepsItsDataStructuresBounded) {
  Enter(room::roomLevelElevator, true, 1, 0);
  SetG(gv::particleOptions, 0);
  SetG(gv::enemyWarningArrow, 1);
  SetG(gv::enemyWarningFlash, 1);
  WriteGElement(gv::cdUnlocked, 0, 2, 1);
  Instance* spawner = First(obj::managerSpawner);
  ASSERT_NE(spawner, nullptr);
  // Only the presence of the variable counts, not its value.
  const bool long_run = std::getenv("TINDRAL_LONG_RUNS") != nullptr;
  const int32_t frames = long_run ? 100000 : 320;
  int32_t after_first = -1, last = -1;
  double wave = 0;
  for (int32_t f = 0; f < frames; ++f) {
    if (!long_run && Gt(R(spawner, iv::currentEnemy), -1)) {
      // Jump the clock to the next row's time.
      double grid = R(spawner, iv::enemyGrid);
      if (Lt(R(spawner, iv::currentEnemy), R(spawner, iv::maxEnemies))) {
        double due = CallR(bf::ds_grid_get, nullptr, nullptr, {grid, 0, R(spawner, iv::currentEnemy)});
        // The clock is moved forward only, to one tick before the row is due, so the next frame
        // reaches it. For a row due at 500 with the clock at 120, both values become 499; ticksOld
        // moves along so that the jump is not taken for elapsed ticks.
        if (Lt(R(game_, iv::ticksDecimal), due - 1)) {
          Set(game_, iv::ticksDecimal, due - 1);
          Set(game_, iv::ticksOld, due - 1);
        }
      }
    }
    world_.Frames(1);
    SetG(gv::gameSpeed, 1);  // a wyrm defeated in its arrival leaves the clock stopped
    Script(tdl_Script_Destroy, nullptr, nullptr, {obj::objEnemyArrowWarning});
    // The ids were taken before the first defeat, and defeating a wyrm's head removes its parts as
    // well. Each id is therefore checked again before it is looked up and used.
    for (double id : LiveEnemyIds())
      if (Alive(id)) UserEvent(Find(id), 5);
    // Whatever the defeat event left standing goes before the structures are counted, so lists
    // owned by live enemies do not blur the comparison.
    DestroyEnemies();
    SweepStandIns();
    // The count is taken only when the wave number changes, so each sample comes from the same
    // point in a wave. The first becomes the baseline and the latest is compared with it.
    if (!Eq(R(spawner, iv::currentWave), wave)) {
      wave = R(spawner, iv::currentWave);
      last = LiveStructures();
      if (after_first < 0) after_first = last;
    }
  }
  // With a single wave, last and after_first would be the same sample and the comparison below
  // would prove nothing.
  ASSERT_GE(wave, 3) << "several waves ran";
  EXPECT_EQ(last, after_first) << "after wave " << wave;
}

}  // namespace enemykinds
