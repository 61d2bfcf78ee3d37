// The enemy waves against the python model (enemy_model.py): each level's
// schedule and the endless waves, the release of rows as the clock passes them,
// and where every wave kind puts its enemies for a fixed random seed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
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

// Drives the game's spawner inside a started GameWorld and compares what it did with text printed
// by a Python script run as a child process. The fixture's Enter starts the world once, changes
// room and looks up the game and spawner instances, so it has to run before a test touches either.
// Dump helpers turn spawner state into strings, and the Model helpers parse the script's lines
// into the same shape, so most checks are plain vector comparisons. The placement test works on
// numbers instead: both sides get the same inputs and seed, then instances are paired by creation
// order and compared field by field within a tolerance.
void tdl_Object_managerSpawner_Step_0(Instance* self, Instance* other);

namespace enemywaves {

using gameworld::GameWorld;
using namespace tdl;
namespace obj = gameres::object;
namespace room = gameres::room;

Instance* First(int32_t object) { return tdl::FindLive(object); }

std::vector<Instance*> All(int32_t object) {
  std::vector<Instance*> out;
  Services_World().VisitObjectInstances(object, [&out](Instance* inst) {
    if (inst->IsLive()) out.push_back(inst);
    return true;
  });
  return out;
}

// Counts the occupied slots among the first count entries, so a slot that was freed but still lies
// within the table is left out. Comparing this number before and after a step shows whether as
// many entries were released as were made.
template <typename T>
int32_t LiveIn(const DSTable<T>& table) {
  int32_t n = 0;
  for (int32_t k = 0; k < table.count; ++k) n += table.slots[static_cast<size_t>(k)] ? 1 : 0;
  return n;
}

// The args text is pasted into the command as it stands, so spaces in it separate the script's
// arguments. The status starts at -1, which makes a run that never reports an exit code count as
// failed.
std::string Model(const std::string& args) {
  int status = -1;
  std::string out = testutil::RunCommand(
      "/usr/bin/python3 " + testutil::SourceDir() + "/tests/Game/enemy_model.py " + args, &status);
  EXPECT_EQ(status, 0) << args;
  return out;
}

// Keeps the lines whose first word equals head, split at white space. The head itself stays at
// index 0, so callers read their values from index 1 on. Blank lines are dropped before w[0] is
// read.
std::vector<std::vector<std::string>> Lines(const std::string& text, const std::string& head) {
  std::vector<std::vector<std::string>> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    if (!w.empty() && w[0] == head) out.push_back(w);
  }
  return out;
}

// Seventeen significant digits are enough to tell any two different doubles apart, so comparing
// these texts is an exact comparison: 0.1 becomes 0.10000000000000001, while 450 stays 450.
std::string Number(double d) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", d);
  return text;
}

// The schedule grid as "time type" rows.
std::vector<std::string> DumpGrid(Instance* spawner) {
  std::vector<std::string> rows;
  double grid = R(spawner, iv::enemyGrid);
  for (int32_t k = 0; k < Int(R(spawner, iv::maxEnemies)); ++k) {
    double time = CallR(bf::ds_grid_get, nullptr, nullptr, {grid, 0, k});
    Val type = Call(bf::ds_grid_get, nullptr, nullptr, {grid, 1, k});
    // A type cell that holds no string is shown as "?", which surfaces as a readable mismatch in
    // the comparison.
    rows.push_back(Number(time) + " " + (type.IsString() ? type.Text() : "?"));
  }
  return rows;
}

std::vector<std::string> ModelRows(const std::string& text) {
  std::vector<std::string> rows;
  for (const auto& w : Lines(text, "row")) rows.push_back(Number(std::stod(w[1])) + " " + w[2]);
  return rows;
}

// Starts at index from, because the golden lists keep growing from wave to wave. The endless test
// passes the count it read before the step and so sees just the entries that step added.
std::vector<std::string> DumpGoldens(Instance* spawner, int32_t from) {
  std::vector<std::string> out;
  for (int32_t k = from; k < Int(R(spawner, iv::numberOfGoldens)); ++k) {
    Val kind(ReadElement(spawner, iv::goldenType, k));
    out.push_back(Number(Val(ReadElement(spawner, iv::goldenCD, k)).Real()) + " " +
                  Number(Val(ReadElement(spawner, iv::goldenPiece, k)).Real()) + " " + kind.Text());
  }
  return out;
}

// The words are taken over unchanged, unlike in ModelRows. The script therefore has to print its
// numbers just as Number does; "2.0" would not equal "2".
std::vector<std::string> ModelGoldens(const std::string& text) {
  std::vector<std::string> out;
  for (const auto& w : Lines(text, "golden")) out.push_back(w[1] + " " + w[2] + " " + w[3]);
  return out;
}

class EnemyWaves : public ::testing::Test {
 protected:
  // May be called several times in one test, since started_ keeps the world from being started
  // twice. It has to return void because the ASSERT macros leave the function with a plain return.
  void Enter(int32_t r, double endless = 0, double time_attack = 0) {
    if (!started_) {
      ASSERT_TRUE(world_.Start()) << world_.Log();
      started_ = true;
    }
    // Both mode globals are written before the room change, so they are in place while the new
    // room is set up.
    SetG(gv::endless, endless);
    SetG(gv::timeAttack, time_attack);
    ASSERT_TRUE(world_.GotoRoom(r));
    game_ = First(obj::game);
    ASSERT_NE(game_, nullptr);
    world_.Frames(2);  // the controller's alarm makes the spawn manager
    spawner_ = First(obj::managerSpawner);
    ASSERT_NE(spawner_, nullptr);
  }
  // The player's two dodge spots at the given places.
  void DodgeSpots(double x0, double y0, double x1, double y1) {
    Instance* p1 = First(obj::objP1);
    if (!p1) p1 = world_.Create(obj::objP1, 944, 900);
    Instance* a = world_.Create(obj::objDodgeLocation, x0, y0);
    Instance* b = world_.Create(obj::objDodgeLocation, x1, y1);
    // The list stores instance ids, not pointers. The first place goes to index 0 and the second
    // to index 1, the numbering that the spot0 and spot1 inputs of the placement test follow.
    WriteElement(p1, iv::dodgeSpotList, 0, 0, Value_Real(B(a, bv::id)));
    WriteElement(p1, iv::dodgeSpotList, 0, 1, Value_Real(B(b, bv::id)));
  }
  GameWorld world_;
  bool started_ = false;
  // Both pointers belong to the room entered last and are looked up again by each Enter.
  Instance* game_ = nullptr;
  Instance* spawner_ = nullptr;
};

// The model text is what follows "schedule" on the script's command line. The row count is written
// out by hand, so a schedule that is wrong in the same way on both sides, or empty on both, still
// fails.
struct ScheduleCase {
  const char* name;
  int32_t room;
  double endless, time_attack;
  const char* model;
  size_t rows;
};

TEST_F(EnemyWaves, SchedulesEqualTheModel) {
  const ScheduleCase cases[] = {{"start", room::roomLevelStart, 0, 0, "start story", 50},
                                {"liftStory", room::roomLevelElevator, 0, 0, "lift story", 53},
                                {"liftTimeAttack", room::roomLevelElevator, 0, 1, "lift timeattack", 54},
                                {"liftEndless", room::roomLevelElevator, 1, 0, "lift endless", 34}};
  for (const ScheduleCase& c : cases) {
    Enter(c.room, c.endless, c.time_attack);
    std::string model = Model(std::string("schedule ") + c.model);
    EXPECT_EQ(DumpGrid(spawner_), ModelRows(model)) << c.name;
    EXPECT_EQ(DumpGrid(spawner_).size(), c.rows) << c.name;
    EXPECT_EQ(DumpGoldens(spawner_, 0), ModelGoldens(model)) << c.name;
    EXPECT_EQ(G(gv::enemyHpMultiplyer), 1);
    // Leaves for another room, so that the next case really enters its own; the last three cases
    // all use the elevator room.
    ASSERT_TRUE(world_.GotoRoom(room::roomLogo));
  }
}

TEST_F(EnemyWaves, EndlessWavesGrowAndRestartTheClock) {
  Enter(room::roomLevelElevator, 1);
  // Expected rows for waves 1 to 5, read as counts[n - 1]. Waves 3 and 4 both have 37, so growth
  // is not strict.
  const size_t counts[] = {35, 36, 37, 37, 38};
  for (int32_t n = 1; n <= 5; ++n) {
    // Taken before the step, so that an equal number afterwards means the new wave's grid came
    // with the release of the old one.
    int32_t grids = LiveIn(DS_Grids());
    int32_t goldens_before = Int(R(spawner_, iv::numberOfGoldens));
    Set(spawner_, iv::currentEnemy, R(spawner_, iv::maxEnemies));  // the wave is used up
    // The clock is set away from zero so that the zeros checked below must come from the step.
    Set(game_, iv::ticks, 3599);
    Set(game_, iv::ticksDecimal, 3599.5);
    // The step is called directly instead of running a frame, so no other object's step can move
    // the clock between the reset and the checks.
    tdl_Object_managerSpawner_Step_0(spawner_, spawner_);
    std::string model = Model("schedule lift endless " + std::to_string(n));
    EXPECT_EQ(DumpGrid(spawner_), ModelRows(model)) << "wave " << n;
    EXPECT_EQ(DumpGrid(spawner_).size(), counts[n - 1]) << "wave " << n;
    EXPECT_EQ(DumpGoldens(spawner_, goldens_before), ModelGoldens(model)) << "wave " << n;
    EXPECT_EQ(R(spawner_, iv::currentWave), n);
    // One more than the wave number: 2 after the first wave, 6 after the fifth.
    EXPECT_EQ(R(spawner_, iv::numberOfWyrms), n + 1);
    EXPECT_EQ(R(game_, iv::ticks), 0);
    EXPECT_EQ(R(game_, iv::ticksOld), 0);
    EXPECT_EQ(R(game_, iv::ticksDecimal), 0);
    EXPECT_EQ(LiveIn(DS_Grids()), grids) << "the used grid is freed, wave " << n;
  }
}

TEST_F(EnemyWaves, RowsGoOutAtTheFirstTickAtOrAfterTheirTime) {
  Enter(room::roomLevelStart);
  DodgeSpots(700, 1200, 1100, 1200);
  SetG(gv::enemyWarningArrow, 1);
  SetG(gv::enemyWarningFlash, 1);
  // Input for the script: first one "row" line per scheduled time, then one "tick" line per frame.
  // The script works out from these how many rows should be out after each frame.
  std::string trace;
  double grid = R(spawner_, iv::enemyGrid);
  for (int32_t k = 0; k < Int(R(spawner_, iv::maxEnemies)); ++k)
    trace += "row " + Number(CallR(bf::ds_grid_get, nullptr, nullptr, {grid, 0, k})) + "\n";
  std::vector<double> released;
  auto run = [&](int32_t frames) {
    for (int32_t f = 0; f < frames; ++f) {
      world_.Frames(1);
      trace += "tick " + Number(R(game_, iv::ticks)) + "\n";
      // Recorded once per frame, including frames without a tick, so the two runs give 40 + 12 =
      // 52 entries and the comparison also covers when nothing may be released.
      released.push_back(R(spawner_, iv::currentEnemy));
    }
  };
  // Half speed: every other step has no tick. Rows 450 to 840 lie behind the
  // clock and come out one per tick; 901 comes on its own tick.
  SetG(gv::gameSpeed, 0.5);
  // At half speed 40 frames move the clock by about 20 ticks, from 890 to about 910. That leaves
  // room for the four late rows, one per tick, and for 901 afterwards, five in all.
  Set(game_, iv::ticksDecimal, 890);
  Set(game_, iv::ticksOld, 890);
  run(40);
  // Rows at 1200 and 1201 on consecutive ticks.
  SetG(gv::gameSpeed, 1);
  // The jump puts 960 and 1080 behind the clock. They take the first two ticks, which leaves 1200
  // and 1201 free to go out on time and brings the total from five to nine.
  Set(game_, iv::ticksDecimal, 1195);
  Set(game_, iv::ticksOld, 1195);
  run(12);
  testutil::TempDir dir;
  testutil::WriteFile(dir.File("trace.txt"), trace);
  std::vector<double> want;
  for (const auto& w : Lines(Model("release " + dir.File("trace.txt")), "released")) want.push_back(std::stod(w[1]));
  EXPECT_EQ(released, want);
  // A fixed number beside the script's answer, so the test also fails if both sides stop early
  // together.
  EXPECT_EQ(released.back(), 9) << "450, 600, 720, 840, 901, 960, 1080, 1200, 1201";
  EXPECT_EQ(CallR(bf::instance_number, nullptr, nullptr, {obj::objEnemyFodderStart}), 1);
  EXPECT_EQ(CallR(bf::instance_number, nullptr, nullptr, {obj::objEnemyFodderGold}), 2);
}

// ---- placement ------------------------------------------------------------------------

struct Placed {
  std::string what;
  std::map<std::string, double> fields;
};

// An "inst" line holds a label and then name and value pairs: "inst a x 944 y 650" gives what =
// "a", x = 944 and y = 650. Pairs on "state" lines go into *state, which must not be null. A last
// word without a partner is ignored.
std::vector<Placed> ModelPlacement(const std::string& args, std::map<std::string, double>* state) {
  std::vector<Placed> out;
  std::string text = Model("place " + args);
  for (const auto& w : Lines(text, "inst")) {
    Placed p{w[1], {}};
    for (size_t k = 2; k + 1 < w.size(); k += 2) p.fields[w[k]] = std::stod(w[k + 1]);
    out.push_back(p);
  }
  for (const auto& w : Lines(text, "state"))
    for (size_t k = 1; k + 1 < w.size(); k += 2) (*state)[w[k]] = std::stod(w[k + 1]);
  return out;
}

// The instances of the object made after `before` (ids are handed out in order).
std::vector<Instance*> NewOnes(int32_t object, double before) {
  std::vector<Instance*> out;
  for (Instance* inst : All(object))
    if (B(inst, bv::id) > before && inst->object_index == object) out.push_back(inst);
  std::sort(out.begin(), out.end(), [](Instance* a, Instance* b) { return B(a, bv::id) < B(b, bv::id); });
  return out;
}

// An unknown name gives NAN, and EXPECT_NEAR fails on NAN, so a field the script prints but this
// table lacks cannot pass unnoticed.
double FieldOf(Instance* inst, const std::string& name) {
  if (name == "x") return B(inst, bv::x);
  if (name == "y") return B(inst, bv::y);
  if (name == "xscale") return B(inst, bv::image_xscale);
  static const std::map<std::string, int32_t> vars = {
      {"posAngle", iv::posAngle},       {"spawnPitch", iv::spawnPitch}, {"appearTimer", iv::appearTimer},
      {"posAnglePerStep", iv::posAnglePerStep}, {"beatReverse", iv::beatReverse}, {"master", iv::master},
      {"startSawTimer", iv::startSawTimer}, {"reversed", iv::reversed}, {"angle", iv::angle}};
  auto it = vars.find(name);
  return it == vars.end() ? NAN : R(inst, it->second);
}

// The spawner values are written to the spawner and also sent to the script under the same names.
// CheckPlacement itself searches extra for "guarded=1" and "endless=1", so those spellings matter
// on both sides.
struct PlaceCase {
  const char* name;
  const char* kind;
  int32_t object;
  int32_t seed;
  std::map<std::string, double> spawner;
  const char* extra;  // further model inputs
};

// One wave of the case's kind after random_set_seed, against the model.
void CheckPlacement(Instance* spawner_, Instance* game_, GameWorld& world_, const PlaceCase& c) {
  // Serves both directions: the inputs set before the wave and the state read back after it.
  // Lookups use at(), so a name missing here throws instead of being skipped.
  static const std::map<std::string, int32_t> vars = {
      {"spawnLength", iv::spawnLength},     {"enemyBeatReverse", iv::enemyBeatReverse},
      {"enemiesToSpawn", iv::enemiesToSpawn}, {"addAngle", iv::addAngle},
      {"baseSpawnX", iv::baseSpawnX},       {"baseSpawnY", iv::baseSpawnY},
      {"enemyAngleSpeed", iv::enemyAngleSpeed}, {"minSpawnLength", iv::minSpawnLength},
      {"maxSpawnLength", iv::maxSpawnLength}, {"oldEnemiesToSpawn", iv::oldEnemiesToSpawn},
      {"foddersPerSpawn", iv::foddersPerSpawn}, {"medusaCount", iv::medusaCount},
      {"medusaReverse", iv::medusaReverse}, {"swoopReverse", iv::swoopReverse},
      {"wyrmAngle", iv::wyrmAngle},         {"currentWyrm", iv::currentWyrm},
      {"numberOfWyrms", iv::numberOfWyrms}, {"currentGolden", iv::currentGolden}};
  std::string args = std::string(c.kind) + " " + std::to_string(c.seed);
  for (const auto& [k, v] : c.spawner) {
    Set(spawner_, vars.at(k), v);
    args += " " + k + "=" + Number(v);
  }
  const double cam = obj::camera;
  // The spot coordinates repeat those the test passes to DodgeSpots and must be changed together
  // with them. The other values are read from the running game.
  args += " spot0X=700 spot0Y=1210 spot1X=1300 spot1Y=610 roomWidth=" + Number(B(game_, bv::room_width)) +
          " gameBaseX=" + Number(R(game_, iv::baseSpawnX)) + " gameBaseY=" + Number(R(game_, iv::baseSpawnY)) +
          " borderMinX=" + Number(DotR(cam, iv::borderMinX)) + " borderMaxX=" + Number(DotR(cam, iv::borderMaxX)) +
          " borderMinY=" + Number(DotR(cam, iv::borderMinY)) + " borderMaxY=" + Number(DotR(cam, iv::borderMaxY)) +
          " " + c.extra;
  if (std::string(c.kind) == "golden") {
    bool guarded = std::string(c.extra).find("guarded=1") != std::string::npos;
    // Fills entry 0 of the golden lists, the one the golden cases select with currentGolden = 0.
    WriteElement(spawner_, iv::goldenCD, 0, 0, Value_Real(2));
    WriteElement(spawner_, iv::goldenPiece, 0, 0, Value_Real(1));
    WriteElement(spawner_, iv::goldenType, 0, 0, Val(guarded ? "guarded" : "normal").value());
  }
  // A marker instance: what the wave creates gets a higher id, so instances left by earlier cases
  // are not counted.
  double before = B(world_.Create(obj::objSpare), bv::id);
  SetG(gv::endless, std::string(c.extra).find("endless=1") != std::string::npos ? 1 : 0);
  // Seeding comes directly before the spawn. Anything drawing a random number in between would
  // shift the sequence and move the enemies away from the expected places.
  gameworld::CallBuiltin("random_set_seed", {Value_Real(c.seed)});
  Script(tdl_Script_SpawnEnemy, spawner_, spawner_, {c.kind});
  SetG(gv::endless, 0);
  std::map<std::string, double> state;
  std::vector<Placed> want = ModelPlacement(args, &state);
  std::vector<Instance*> made = NewOnes(c.object, before);
  std::vector<Instance*> guards = NewOnes(obj::objEnemyFodderGuard, before);
  // Guards go after the main objects, so the script has to list them last for the pairing by index
  // to hold.
  made.insert(made.end(), guards.begin(), guards.end());
  // The sizes must agree before made[k] is indexed below, and the next check stops two empty lists
  // from passing without a comparison.
  ASSERT_EQ(made.size(), want.size()) << c.name;
  ASSERT_FALSE(want.empty()) << c.name;
  for (size_t k = 0; k < want.size(); ++k)
    for (const auto& [field, value] : want[k].fields) {
      // FieldOf has no entry for these two and would return NAN.
      if (field == "spotX" || field == "spotY") continue;
      EXPECT_NEAR(FieldOf(made[k], field), value, 1e-3) << c.name << " " << want[k].what << " " << k << " " << field;
    }
  for (const auto& [field, value] : state)
    EXPECT_NEAR(R(spawner_, vars.at(field)), value, 1e-9) << c.name << " spawner " << field;
}

// Shared start values for the two ring cases. The length 537.5 lies between its limits of 500 and
// 600.
const std::map<std::string, double> kRing = {{"spawnLength", 537.5},    {"enemyBeatReverse", 1},
                                             {"enemiesToSpawn", 4},     {"addAngle", 1},
                                             {"baseSpawnX", 944},       {"baseSpawnY", 650},
                                             {"enemyAngleSpeed", 1},    {"minSpawnLength", 500},
                                             {"maxSpawnLength", 600},   {"oldEnemiesToSpawn", 4.5},
                                             {"foddersPerSpawn", 0.1}};
// Takes the map by value, so kRing stays as it is and calls can be nested to change several
// entries.
std::map<std::string, double> With(std::map<std::string, double> m, const std::string& k, double v) {
  m[k] = v;
  return m;
}

TEST_F(EnemyWaves, EveryWaveKindIsPlacedAsTheRandomModelSays) {
  const PlaceCase cases[] = {
      PlaceCase{"ringIncreasing", "fodder", obj::objEnemyFodder, 7, kRing, ""},
      PlaceCase{"ringDecreasing", "fodder", obj::objEnemyFodder, 1234,
          With(With(kRing, "addAngle", 0), "enemyBeatReverse", 0), ""},
      PlaceCase{"medusaRight", "medusa", obj::objEnemyMedusaHead, 3,
          {{"medusaCount", 3.75}, {"medusaReverse", 0}}, ""},
      PlaceCase{"medusaLeft", "medusa", obj::objEnemyMedusaHead, 3,
          {{"medusaCount", 2}, {"medusaReverse", 1}}, ""},
      PlaceCase{"swooperSpot1", "swooper", obj::objEnemySwooperAlone, 9, {{"swoopReverse", 0}}, ""},
      PlaceCase{"swooperSpot0", "swooper", obj::objEnemySwooperAlone, 9, {{"swoopReverse", 1}}, ""},
      PlaceCase{"wyrmStory", "wyrm", obj::objEnemyWyrmHead, 42,
          {{"currentWyrm", 0}, {"numberOfWyrms", 1}, {"wyrmAngle", 0}}, ""},
      PlaceCase{"wyrmStoryOtherSeed", "wyrm", obj::objEnemyWyrmHead, 77,
          {{"currentWyrm", 0}, {"numberOfWyrms", 1}, {"wyrmAngle", 0}}, ""},
      PlaceCase{"wyrmEndless", "wyrm", obj::objEnemyWyrmHead, 5,
          {{"currentWyrm", 2}, {"numberOfWyrms", 3}, {"wyrmAngle", 200}}, "endless=1"},
      PlaceCase{"medusaEndless", "medusa", obj::objEnemyMedusaHead, 3,
          {{"medusaCount", 3.75}, {"medusaReverse", 1}}, "endless=1"},
      PlaceCase{"goldenNormal", "golden", obj::objEnemyFodderGold, 5, {{"currentGolden", 0}},
          "guarded=0"},
      PlaceCase{"goldenGuarded", "golden", obj::objEnemyFodderGold, 11, {{"currentGolden", 0}},
          "guarded=1"},
      PlaceCase{"goldenGuardedOtherSeed", "golden", obj::objEnemyFodderGold, 12,
          {{"currentGolden", 0}}, "guarded=1"}};
  // The room is entered once for all the cases, so spawner fields carry over from one to the next.
  // A new case should list each field its wave kind reads, since the script is told just the
  // listed ones.
  Enter(room::roomLevelElevator);
  DodgeSpots(700, 1210, 1300, 610);
  for (const PlaceCase& c : cases) CheckPlacement(spawner_, game_, world_, c);
}

}  // namespace enemywaves
