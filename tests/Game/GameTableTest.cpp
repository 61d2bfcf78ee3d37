// The generated code table and resource indices agree with the manifest's code
// list and keep the indices the game's code relies on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Code/NativeCode.h"
#include "GameCode.h"
#include "GameResources.h"

namespace {

std::vector<std::string> CodeNames() {
  // The environment variable wins over the directory compiled in, so a build tree that has moved
  // can still be tested.
  const char* dir = std::getenv("TINDRAL_BUILD_DIR");
  std::ifstream in(std::string(dir ? dir : TINDRAL_BUILD_DIR) + "/game/code-names.txt");
  std::vector<std::string> names;
  // Blank lines are dropped. A file that cannot be opened yields an empty list, which the size
  // check in the first test catches.
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) names.push_back(line);
  return names;
}

TEST(GameCodeTable, HoldsEveryCodeEntryInOrder) {
  const NativeCodeTable& t = GameCode_Table();
  std::vector<std::string> names = CodeNames();
  // The game's 611 entries, then the three events added to free lists and grids
  // and the death effect's animation end.
  ASSERT_EQ(names.size(), 615u);
  // Both sizes are asserted before the loop, because it indexes the two lists with the same i.
  ASSERT_EQ(t.count, 615);
  EXPECT_TRUE(t.compiled);
  for (int32_t i = 0; i < t.count; i++) EXPECT_EQ(names[i], t.entries[i].name) << "code index " << i;
}

// An entry may be empty, but it may not hold both kinds of function, and its name decides which
// kind is allowed. The entries that hold one are counted and compared with the total the table
// reports for itself.
TEST(GameCodeTable, SlotsHoldAtMostOneFunctionOfTheRightKind) {
  const NativeCodeTable& t = GameCode_Table();
  int32_t written = 0;
  for (int32_t i = 0; i < t.count; i++) {
    const NativeCodeEntry& e = t.entries[i];
    // 11 is the length of the prefix "tdl_Script_".
    bool script = std::strncmp(e.name, "tdl_Script_", 11) == 0;
    EXPECT_FALSE(e.event && e.script) << e.name;
    if (script) EXPECT_EQ(e.event, nullptr) << e.name;
    else EXPECT_EQ(e.script, nullptr) << e.name;
    written += (e.event || e.script);
  }
  EXPECT_EQ(written, GameCode_WrittenCount());
}

TEST(GameCodeTable, BindsToTheSameNameList) {
  // The table is shared by the whole process, so the test keeps a copy and puts it back at the end
  // for the tests that follow.
  NativeCodeTable saved = NativeCode_Table();
  NativeCode_SetTable(GameCode_Table());
  std::string error;
  EXPECT_TRUE(NativeCode_CheckBinding(CodeNames(), &error)) << error;
  std::vector<std::string> shifted = CodeNames();
  // Swapping two neighbours leaves the count and the set of names unchanged, so only a comparison
  // by position can reject this list.
  std::swap(shifted[100], shifted[101]);
  EXPECT_FALSE(NativeCode_CheckBinding(shifted, &error));
  NativeCode_SetTable(saved);
}

struct Known {
  const char* what;
  int32_t value;
  int32_t expected;
};

// An entry inserted in the middle of a list shifts the indices after it, while one added at the
// end changes only the count; the table therefore holds the counts as well as chosen indices.
// objVarioMask is checked against its neighbour instead of a fixed number.
TEST(GameResources, KeepTheKnownIndices) {
  using namespace gameres;
  const Known cases[] = {
      {"rooms", room::kCount, 24},
      {"objects", object::kCount, 165},
      {"sounds", sound::kCount, 53},
      {"scripts", script::kCount, 72},
      {"fonts", font::kCount, 5},
      {"shaders", shader::kCount, 1},
      {"code", code::kCount, 615},
      {"roomLogo", room::roomLogo, 0},
      {"roomIntro", room::roomIntro, 1},
      {"roomLevelStart", room::roomLevelStart, 12},
      {"roomLevelElevator", room::roomLevelElevator, 13},
      {"roomBoss", room::roomBoss, 14},
      {"roomOptions", room::roomOptions, 19},
      {"roomLevelOptions", room::roomLevelOptions, 20},
      {"roomGameOver", room::roomGameOver, 21},
      {"roomOSTScreen", room::roomOSTScreen, 23},
      {"objVrelLogo", object::objVrelLogo, 0},
      {"game", object::game, 1},
      {"camera", object::camera, 2},
      {"objP1", object::objP1, 4},
      {"objBolt", object::objBolt, 5},
      {"objEnemyArrow", object::objEnemyArrow, 12},
      {"objBoltBig", object::objBoltBig, 19},
      {"effectScreenFadeIn", object::effectScreenFadeIn, 32},
      {"objEnemy", object::objEnemy, 35},
      {"objEnemyCluster", object::objEnemyCluster, 45},
      {"objP1CharIntro", object::objP1CharIntro, 99},
      {"objOptionFlash", object::objOptionFlash, 121},
      {"objBtnDone", object::objBtnDone, 132},
      {"objPlate", object::objPlate, 144},
      {"objPowerOrb", object::objPowerOrb, 149},
      {"objTouchBtnDodge", object::objTouchBtnDodge, 163},
      {"objVarioMask after objPhilGlow", object::objVarioMask, object::objPhilGlow + 1},
      {"sprP1Idle", sprite::sprP1Idle, 33},
      {"sprPwrFragLitYellow", sprite::sprPwrFragLitYellow, 44},
      {"sprPwrBarGlowYellow", sprite::sprPwrBarGlowYellow, 46},
      {"sprBtnBackGlow", sprite::sprBtnBackGlow, 60},
      {"sprWebRepeat", sprite::sprWebRepeat, 238},
      {"sprAimPad", sprite::sprAimPad, 242},
      {"sndExplosion", sound::sndExplosion, 2},
      {"sndAlbumSelect", sound::sndAlbumSelect, 20},
      {"musicVortanReel", sound::musicVortanReel, 21},
      {"ostTamberRevel", sound::ostTamberRevel, 26},
      {"sndAlarm", sound::sndAlarm, 34},
      {"sndCrush", sound::sndCrush, 35},
      {"fontScore", font::fontScore, 0},
      {"fontDesc", font::fontDesc, 3},
      {"shaderFlash", shader::shaderFlash, 0},
      {"InstantiateEnemy", script::InstantiateEnemy, 0},
      {"CheckSpawnSwoop", script::CheckSpawnSwoop, 12},
      {"first creation code", code::tdl_RoomCC_roomLevelStart_597_Create, 597},
      {"last creation code", code::tdl_RoomCC_roomLevelOptions_610_Create, 610},
  };
  // The loop goes on after a mismatch, so the report shows how far a shift reaches.
  for (const Known& c : cases) EXPECT_EQ(c.value, c.expected) << c.what;
}

}  // namespace
