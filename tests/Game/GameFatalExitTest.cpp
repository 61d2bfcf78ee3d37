// The game's own code on the executable's installation: a fatal error in one of
// its scripts (a string where the language needs a number) ends the process
// with 255 after the report, the device released before its window, as the
// runner's scripts do.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "Core/Value.h"
#include "GameWorld.h"
#include "code/GameScripts.h"

namespace {

TEST(GameFatalExit, AStringWhereTheScoreNeedsANumberEndsWith255) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto run = [] {
    static gameworld::GameWorld world;
    if (!world.Start()) std::_Exit(3);
    Instance* self = world.Spare();
    GameValue text{};
    Value_SetString(&text, "ten");
    GameValue* args[] = {&text};
    GameValue result{};
    std::fprintf(stderr, "running\n");
    tdl_Script_AddScore(self, self, &result, 1, args);
    std::_Exit(5);  // not reached: the error ends the process
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(255), "running");
}

}  // namespace
