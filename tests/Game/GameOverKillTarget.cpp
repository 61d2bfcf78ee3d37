// The process that tests/Game/check_gameover_kill.py kills: the game-over
// screen of a run with new album pieces, seeded from a settings file, run step
// after step while it reports every step and every piece it has shown, until
// the check kills it. Without the check's environment it is skipped.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

#include "Base/WholeFile.h"
#include "GameResources.h"
#include "GameWorld.h"
#include "Run/Instance.h"
#include "Services/Services.h"
#include "Services/World.h"
#include "TestUtil.h"
#include "code/GameRuntime.h"

namespace {

using namespace tdl;

TEST(GameOverKillTarget, RunsTheScreenUntilKilled) {
  const char* seed = std::getenv("TINDRAL_KILL_SEED");
  const char* fresh = std::getenv("TINDRAL_KILL_NEW");
  if (!seed || !fresh) GTEST_SKIP() << "run by check_gameover_kill.py";
  gameworld::GameWorld world;
  world.WriteSaveFile("score.ini", testutil::ReadFile(seed));
  std::printf("save %s\n", world.SaveFile("score.ini").c_str());
  std::fflush(stdout);
  ASSERT_TRUE(world.Start()) << world.Log();
  GameValue off = gameworld::CallBuiltin("draw_enable_drawevent", {Value_Real(0)});
  Value_Free(&off);
  // The run's new pieces ("album.piece ..."), as the level's plates set them.
  std::istringstream in(fresh);
  int album = 0, piece = 0, count = 0;
  char dot = 0;
  while (in >> album >> dot >> piece) {
    WriteGElement(gv::cdPieces, album, piece, 1);
    ++count;
  }
  SetG(gv::cdPiecesGathered, count);
  SetG(gv::currentScore, 4321);
  std::printf("room\n");
  std::fflush(stdout);
  ASSERT_TRUE(world.GotoRoom(gameres::room::roomGameOver));
  std::set<std::pair<int, int>> shown;
  for (int32_t frame = 0; frame < 100000; ++frame) {
    // A piece is handed out once it shows whole in its plate.
    Services_World().VisitObjectInstances(gameres::object::objPlateUnlockPiece, [&shown](Instance* p) {
      if (!p->IsLive() || R(p, iv::unlocked) < 0.5 || p->image_alpha < 1.0f) return true;
      Instance* plate = Services_World().FindInstance(Int(R(p, iv::plate)));
      if (!plate) return true;
      const std::pair<int, int> key{Int(R(plate, iv::cdId)), Int(p->image_index)};
      if (!shown.insert(key).second) return true;
      // At the game's speed the pieces show seconds after the room's save was
      // given; here the frames run at once, so that save is let land first, as
      // it would have (a kill before this point still finds it pending).
      File_AwaitWrites();
      std::printf("handed %d.%d\n", key.first, key.second);
      return true;
    });
    std::printf("frame %d\n", frame);
    std::fflush(stdout);
    world.Frames(1);
  }
}

}  // namespace
