// The spawn manager: writes each level's wave schedule, releases its rows as the
// level clock passes them, ends story and time-attack levels once the enemies and
// plates are gone, and keeps endless runs going wave after wave.
#include <iterator>

#include "EnemyKit.h"

using namespace tdl;

namespace {

namespace mobj = gameres::object;
namespace mroom = gameres::room;

// The intervals of the lift level's rows, by mode: fodder rings every F, swoopers
// every S (+3), medusas every M (+2), one wyrm at W; rows stop before the length.
struct WaveTimes {
  // Times are in the game's ticks, the clock Step compares them with. The first three fields serve
  // as both first time and spacing, while wyrm is a single time. The end test uses the time before
  // the +2 or +3 is added.
  double fodder, swooper, medusa, wyrm, length;
};
// Gives 39 fodder rings from 180 to 7020, swoopers at 2703 and 5403, medusas at 1802, 3602 and
// 5402, and the wyrm at 5204. A row at 7200 itself fails the below-the-end test.
constexpr WaveTimes kLiftStory{180, 2700, 1800, 5204, 7200};
// Gives 25 fodder rings from 140 to 3500, swoopers at 803, 1603, 2403 and 3203, and medusas at
// 1002, 2002 and 3002.
constexpr WaveTimes kLiftEndless{140, 800, 1000, 2404, 3600};
// Time-attack fodder rows of the lift level: 30, 210, 390 ...
constexpr double kTimeAttackFirst = 30, kTimeAttackEvery = 180;

// The fields stand in the order in which MgrGoldens hands them to AddGoldenSpawn.
struct GoldenRow {
  double cd, piece, time;
  const char* kind;
};
constexpr GoldenRow kLiftGoldens[] = {{2, 0, 1200, "normal"}, {2, 1, 2400, "normal"}, {2, 2, 3600, "normal"},
                                      {2, 3, 4800, "normal"}, {3, 0, 2000, "normal"}, {3, 1, 3000, "normal"},
                                      {3, 2, 4000, "normal"}, {3, 3, 5000, "normal"}};
constexpr GoldenRow kStartGoldens[] = {{0, 0, 900, "guarded"}, {0, 1, 1200, "guarded"}, {0, 2, 1600, "guarded"},
                                       {0, 3, 2400, "guarded"}, {1, 0, 2000, "weak"},     {1, 1, 3000, "weak"},
                                       {1, 2, 3500, "weak"},    {1, 3, 4000, "weak"}};
// The first level: the opening fodder, then rings from 600 to 5400 inclusive.
constexpr double kStartOpening = 450, kStartFirstRing = 600, kStartRingEvery = 120, kStartLastRing = 5400;
// Wave 0 gets piece 0 from MgrLiftSchedule, and waves 1 to 3 get the piece of their own number
// from MgrEndlessRestart. From wave 4 on no golden is added.
constexpr double kEndlessGoldenTime = 3200, kEndlessAlbum = 4, kEndlessGoldenWaves = 4;
// The lift level's final ring.
constexpr int32_t kFinalRingSize = 36;
constexpr double kMgrDsGrid = 5;  // ds_type_grid
constexpr double kFinalRingX = 944, kFinalRingY = 650, kFinalRingRadius = 500;

void MgrRow(Instance* self, Instance* other, double time, const char* type) {
  Script(tdl_Script_AddEnemySpawn, self, other, {time, type});
}

void MgrGoldens(Instance* self, Instance* other, const GoldenRow* rows, size_t n) {
  for (size_t k = 0; k < n; ++k)
    Script(tdl_Script_AddGoldenSpawn, self, other, {rows[k].cd, rows[k].piece, rows[k].time, rows[k].kind});
}

// Rows of one type at first, first + every ... while below the end.
void MgrEvery(Instance* self, Instance* other, double first, double every, double end, double shift,
              const char* type) {
  // The counter is the instance variable i, not a C++ local, so a script called from the loop that
  // wrote i on self would change which rows follow.
  for (Set(self, iv::i, first); Lt(R(self, iv::i), end); Set(self, iv::i, R(self, iv::i) + every))
    MgrRow(self, other, R(self, iv::i) + shift, type);
}

void MgrLiftSchedule(Instance* self, Instance* other) {
  Set(self, iv::baseSpawnX, 944);
  Set(self, iv::baseSpawnY, 650);
  Set(self, iv::levelDuration, kLiftStory.length);
  Set(self, iv::enemiesToSpawn, 3);
  Set(self, iv::oldEnemiesToSpawn, 3);
  const bool endless = True(G(gv::endless));
  const WaveTimes& t = endless ? kLiftEndless : kLiftStory;
  if (endless) {
    // Has to be set before end is read below, since that value bounds the MgrEvery calls.
    Set(self, iv::levelDuration, kLiftEndless.length);
    Script(tdl_Script_AddGoldenSpawn, self, other, {kEndlessAlbum, 0, kEndlessGoldenTime, "normal"});
  }
  double end = R(self, iv::levelDuration);
  // Without endless, time attack changes just the fodder: 30 to 7050 makes 40 rings against the
  // story's 39. The other rows and the goldens stay the same.
  if (True(G(gv::timeAttack)))
    MgrEvery(self, other, kTimeAttackFirst, kTimeAttackEvery, end, 0, "fodder");
  else
    MgrEvery(self, other, t.fodder, t.fodder, end, 0, "fodder");
  Set(self, iv::swoopReverse, 0);
  MgrEvery(self, other, t.swooper, t.swooper, end, 3, "swooper");
  Set(self, iv::medusaCount, 3);
  Set(self, iv::medusaReverse, 0);
  MgrEvery(self, other, t.medusa, t.medusa, end, 2, "medusa");
  MgrRow(self, other, t.wyrm, "wyrm");
  if (!endless) MgrGoldens(self, other, kLiftGoldens, std::size(kLiftGoldens));
  Script(tdl_Script_MusicPlay, self, other, {Val(*GSlot(gv::ost))});
}

void MgrStartSchedule(Instance* self, Instance* other) {
  Set(self, iv::enemiesToSpawn, 1);
  Set(self, iv::oldEnemiesToSpawn, 1.1);
  MgrRow(self, other, kStartOpening, "fodderStart");
  // Le keeps the last ring: 600, 720 and so on up to 5400 makes 41. MgrEvery stops below its end
  // and would drop the one at 5400.
  for (Set(self, iv::i, kStartFirstRing); Le(R(self, iv::i), kStartLastRing);
       Set(self, iv::i, R(self, iv::i) + kStartRingEvery))
    MgrRow(self, other, R(self, iv::i), "fodder");
  MgrGoldens(self, other, kStartGoldens, std::size(kStartGoldens));
}

// Sorts by column 0, the time, ascending. Rows are written type by type, so they start out of time
// order, and Step looks at one row at a time: an unsorted late row would hold back the earlier
// ones behind it. Call it after the last row is added.
void MgrSort(Instance* self, Instance* other) {
  Call(bf::ds_grid_sort, self, other, {R(self, iv::enemyGrid), 0, 1});
}

// The next endless wave: a fresh schedule with one more wyrm, and the clock back
// at 0. The used grid is freed; nothing reads it again.
void MgrEndlessRestart(Instance* self, Instance* other) {
  const double game = mobj::game;
  Set(self, iv::currentWave, R(self, iv::currentWave) + 1);
  // The position and the row count restart with the empty grid; an old currentEnemy would point
  // past the new rows.
  Set(self, iv::currentEnemy, 0);
  Set(self, iv::maxEnemies, 0);
  Call(bf::ds_grid_destroy, self, other, {R(self, iv::enemyGrid)});
  Set(self, iv::enemyGrid, CallR(bf::ds_grid_create, self, other, {2, 0}));
  Set(self, iv::levelDuration, kLiftEndless.length);
  // The new rows start at 140 again. With the clock still past 3500 they would all be due at once
  // and go out one a step, with no gaps.
  DotSet(game, iv::ticks, 0);
  DotSet(game, iv::ticksOld, 0);
  DotSet(game, iv::ticksDecimal, 0);
  const WaveTimes& t = kLiftEndless;
  double end = R(self, iv::levelDuration);
  MgrEvery(self, other, t.fodder, t.fodder, end, 0, "fodder");
  MgrEvery(self, other, t.swooper, t.swooper, end, 3, "swooper");
  MgrEvery(self, other, t.medusa, t.medusa, end, 2, "medusa");
  Set(self, iv::wyrmAngle, ekit::Random(self, 360));
  Set(self, iv::currentWyrm, 0);
  // Raised before the loop, so wave 1 has two wyrm rows, at 2404 and 2405, and wave 2 has three.
  Set(self, iv::numberOfWyrms, R(self, iv::numberOfWyrms) + 1);
  for (Set(self, iv::i, 0); Lt(R(self, iv::i), R(self, iv::numberOfWyrms)); Set(self, iv::i, R(self, iv::i) + 1))
    MgrRow(self, other, t.wyrm + R(self, iv::i), "wyrm");
  if (Lt(R(self, iv::currentWave), kEndlessGoldenWaves))
    Script(tdl_Script_AddGoldenSpawn, self, other, {kEndlessAlbum, R(self, iv::currentWave), kEndlessGoldenTime, "normal"});
  MgrSort(self, other);
}

// The lift level's last ring: 36 one-hit fodders 10 degrees apart around the
// arena's centre, counted by a cluster of the next ring's size.
void MgrFinalRing(Instance* self, Instance* other) {
  // MgrLevelEnd runs on each step after the last row, and this flag keeps it from making a second
  // ring.
  Set(self, iv::stopSpawn, 1);
  double c = ekit::Make(self, other, ekit::X(self), ekit::Y(self), mobj::objEnemyCluster);
  DotSet(c, iv::numberOfEnemies, R(self, iv::enemiesToSpawn));
  for (Set(self, iv::i, 0); Lt(R(self, iv::i), kFinalRingSize); Set(self, iv::i, R(self, iv::i) + 1)) {
    // Sine gives x and cosine gives y: i = 0 lies at (944, 1150) and i = 9 at (1444, 650).
    double a = ekit::Rad(self, 10 * R(self, iv::i));
    double e = ekit::Make(self, other, kFinalRingX + ekit::Sin(self, a) * kFinalRingRadius,
                          kFinalRingY + ekit::Cos(self, a) * kFinalRingRadius, mobj::objEnemyFodder);
    DotSet(e, iv::posOffset, kFinalRingRadius);
    DotSet(e, iv::posAngle, 10 * R(self, iv::i));
    DotSet(e, iv::attackCooldown, 500);
    DotSet(e, iv::origX, kFinalRingX);
    DotSet(e, iv::origY, kFinalRingY);
    // The delays run from 0 to 105, so the ring fills in one fodder after another.
    DotSet(e, iv::appearTimer, 3 * R(self, iv::i));
    DotSet(e, iv::posAnglePerStep, 1);
    DotSet(e, iv::beatReverse, R(self, iv::enemyBeatReverse));
    // Flipped after each fodder, so neighbours get opposite values; 36 flips leave the flag as it
    // was.
    Set(self, iv::enemyBeatReverse, True(R(self, iv::enemyBeatReverse)) ? 0 : 1);
    DotSet(e, iv::hp, 1);
    DotSet(e, iv::enemyCluster, c);
  }
}

// Story and time attack after the last row: the level ends once, when the
// enemies (and in story mode the plates) are gone.
void MgrLevelEnd(Instance* self, Instance* other) {
  // Time attack removes the plates on each step so they can't hold up the end; story mode waits
  // until none is left.
  if (True(G(gv::timeAttack))) {
    Set(self, iv::canContinue, 1);
    ekit::DestroyTarget(self, other, mobj::objPlate);
  } else {
    Set(self, iv::canContinue, Eq(CallR(bf::instance_number, self, other, {mobj::objPlate}), 0) ? 1 : 0);
  }
  // Made before the enemy count below, and without waiting for earlier enemies or plates to go.
  if (Int(B(self, bv::room)) == mroom::roomLevelElevator && !True(R(self, iv::stopSpawn))) MgrFinalRing(self, other);
  if (!Eq(R(self, iv::canContinue), 0) && !True(R(self, iv::levelComplete)) &&
      Eq(CallR(bf::instance_number, self, other, {mobj::objEnemy}), 0)) {
    // Set along with the event, so later steps don't raise user event 2 on the game object again.
    Set(self, iv::levelComplete, 1);
    ekit::UserEvent(self, other, mobj::game, 2);
  }
}

}  // namespace

void tdl_Object_managerSpawner_Create_0(Instance* self, Instance* other) {
  Set(self, iv::foddersPerSpawn, 0.1);
  Set(self, iv::stopSpawn, 0);
  Set(self, iv::levelComplete, 0);
  Set(self, iv::addAngle, 1);
  SetG(gv::enemyHpMultiplyer, 1);
  Set(self, iv::minSpawnLength, 500);
  Set(self, iv::maxSpawnLength, 600);
  Set(self, iv::spawnLength,
      R(self, iv::minSpawnLength) + ekit::Random(self, R(self, iv::maxSpawnLength) - R(self, iv::minSpawnLength)));
  Set(self, iv::enemyAngleSpeed, 1);
  // Column 0 holds the time and column 1 the type, with no rows yet. The grid must exist before a
  // schedule function adds to it.
  Set(self, iv::enemyGrid, CallR(bf::ds_grid_create, self, other, {2, 0}));
  Set(self, iv::currentEnemy, 0);
  Set(self, iv::maxEnemies, 0);
  Set(self, iv::enemyBeatReverse, 1);
  Set(self, iv::currentGolden, 0);
  Set(self, iv::numberOfGoldens, 0);
  WriteElement(self, iv::goldenCD, 0, 0, Value_Real(0));
  WriteElement(self, iv::goldenPiece, 0, 0, Value_Real(0));
  WriteElement(self, iv::goldenType, 0, 0, Val("normal").value());
  // The first level keeps this base; MgrLiftSchedule replaces it, so the defaults have to come
  // before the schedules.
  Set(self, iv::baseSpawnX, 880);
  Set(self, iv::baseSpawnY, 1080);
  Set(self, iv::numberOfWyrms, 1);
  Set(self, iv::currentWyrm, 0);
  Set(self, iv::wyrmAngle, ekit::Random(self, 360));
  Set(self, iv::currentWave, 0);
  int32_t room = Int(B(self, bv::room));
  if (room == mroom::roomLevelElevator)
    MgrLiftSchedule(self, other);
  else if (room == mroom::roomLevelStart)
    MgrStartSchedule(self, other);
  MgrSort(self, other);
}

void tdl_Object_managerSpawner_Step_0(Instance* self, Instance* other) {
  double ticks = DotR(mobj::game, iv::ticks);
  // While the clock reads -1, neither the releases nor the end checks run.
  if (Eq(ticks, -1)) return;
  // At most one row goes out per step, so rows sharing a time leave on successive steps. The
  // return below holds back the restart and the level end until the rows have run out.
  if (Lt(R(self, iv::currentEnemy), R(self, iv::maxEnemies))) {
    double grid = R(self, iv::enemyGrid);
    double time = CallR(bf::ds_grid_get, self, other, {grid, 0, R(self, iv::currentEnemy)});
    if (Ge(ticks, time)) {
      Val type = Call(bf::ds_grid_get, self, other, {grid, 1, R(self, iv::currentEnemy)});
      Script(tdl_Script_SpawnEnemy, self, other, {type});
      Set(self, iv::currentEnemy, R(self, iv::currentEnemy) + 1);
    }
    return;
  }
  // The next wave begins on the step after the last release, even if enemies are still alive.
  if (True(G(gv::endless))) {
    MgrEndlessRestart(self, other);
    return;
  }
  MgrLevelEnd(self, other);
}

// The schedule goes with the room.
void tdl_Object_managerSpawner_Other_5(Instance* self, Instance* other) {
  // A ds_grid isn't freed with its instance, so it is destroyed here at room end.
  double grid = R(self, iv::enemyGrid);
  if (True(CallR(bf::ds_exists, self, other, {grid, kMgrDsGrid}))) Call(bf::ds_grid_destroy, self, other, {grid});
  Set(self, iv::enemyGrid, -1);
}
