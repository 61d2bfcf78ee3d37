// The tutorial cards in a level: shown on a fresh save with the game halted,
// the two cards in order, each closed by the continue key, the level resumed,
// and never shown again once the start-up has written its flag.
#include <gtest/gtest.h>

#include <string>

#include "GameResources.h"
#include "GameWorld.h"
#include "IO/IO.h"
#include "Run/Instance.h"
#include "Runner/ProcessState.h"
#include "Services/Services.h"
#include "Services/World.h"
#include "TestUtil.h"
#include "code/GameRuntime.h"

namespace {

using gameworld::GameWorld;
using namespace tdl;
namespace obj = gameres::object;
namespace spr = gameres::sprite;
constexpr int32_t kSpace = 32;

Instance* TutFirst(int32_t object) { return tdl::FindLive(object); }

class GameTutorial : public ::testing::Test {
 protected:
  void EnterLevel(GameWorld& world) {
    GameValue off = gameworld::CallBuiltin("draw_enable_drawevent", {Value_Real(0)});
    Value_Free(&off);
    ASSERT_TRUE(world.GotoRoom(gameres::room::roomLevelStart));
    game_ = TutFirst(obj::game);
    ASSERT_NE(game_, nullptr);
    // The controller's alarm 0 brings the first card while its flag is set.
    SetB(game_, bv::alarm, 1, 0);
  }
  void Press(GameWorld& world, int32_t key) {
    IO_OnKeyDown(key, 0, false);
    world.Frames(1);
    IO_OnKeyUp(key, 0);
  }
  Instance* game_ = nullptr;
};

TEST_F(GameTutorial, BothCardsInOrderWithTheLevelHaltedThenNeverAgain) {
  GameWorld world;
  ASSERT_TRUE(world.Start()) << world.Log();
  ASSERT_EQ(G(gv::tutorial), 1) << "a fresh save";
  EnterLevel(world);
  EXPECT_EQ(R(game_, iv::tutorial), 1);
  world.Frames(1);
  Instance* card = TutFirst(obj::objTutorial);
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(G(gv::gameSpeed), 0) << "the level halts";
  EXPECT_EQ(std::string(Slot(card, iv::title)->Text()), "Attacks");
  EXPECT_EQ(B(card, bv::sprite_index), spr::sprTutorialShoot);
  Instance* prompt = TutFirst(obj::objBlinkyText);
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(std::string(Slot(prompt, iv::text)->Text()), "PRESS SPACE TO CONTINUE");
  world.Frames(9);
  EXPECT_NEAR(R(card, iv::barFactor), 1, 1e-9) << "open in 10 steps";
  EXPECT_EQ(B(prompt, bv::visible), 0);
  world.Frames(50);
  EXPECT_EQ(B(prompt, bv::visible), 1) << "the prompt shows 60 steps after it was made";

  Press(world, kSpace);
  EXPECT_EQ(TutFirst(obj::objBlinkyText), nullptr) << "the prompt goes as the card starts closing";
  world.Frames(9);
  Instance* second = TutFirst(obj::objTutorial);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(std::string(Slot(second, iv::title)->Text()), "Dodging");
  EXPECT_EQ(B(second, bv::sprite_index), spr::sprTutorialDodge);
  EXPECT_EQ(std::string(Slot(second, iv::text)->Text()).substr(0, 31), "Use arrow-keys or A and D keys ");
  EXPECT_EQ(G(gv::gameSpeed), 0) << "still halted";
  world.Frames(5);

  Press(world, kSpace);
  world.Frames(9);
  EXPECT_EQ(TutFirst(obj::objTutorial), nullptr);
  EXPECT_EQ(G(gv::gameSpeed), 1) << "the level resumes";
  EXPECT_EQ(G(gv::tutorial), 0);
  EXPECT_EQ(R(game_, iv::tutorial), 0);
  EXPECT_GT(B(game_, bv::alarm, 0), 100) << "the controller's alarm 0 again in 120 steps";

  // The next start finds the flag written and shows no card.
  const std::string saved = testutil::ReadFile(world.SaveFile("score.ini"));
  EXPECT_NE(saved.find("tutorial=1"), std::string::npos) << saved;
  Runner_ResetProcessState();
  GameWorld next;
  next.WriteSaveFile("score.ini", saved);
  ASSERT_TRUE(next.Start()) << next.Log();
  EXPECT_EQ(G(gv::tutorial), 0);
  EnterLevel(next);
  next.Frames(3);
  EXPECT_EQ(TutFirst(obj::objTutorial), nullptr);
  EXPECT_EQ(G(gv::gameSpeed), 1);
}

// A continue on the very step a card appears leaves nothing to close: the card
// ends at once instead of leaving the level halted.
TEST_F(GameTutorial, AConfirmOnTheCardsFirstStepDoesNotHaltTheLevel) {
  GameWorld world;
  ASSERT_TRUE(world.Start()) << world.Log();
  EnterLevel(world);
  SetB(game_, bv::alarm, 2, 0);
  world.Frames(1);
  ASSERT_EQ(TutFirst(obj::objTutorial), nullptr);
  Press(world, kSpace);  // the step alarm 0 makes the first card
  Instance* second = TutFirst(obj::objTutorial);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(B(second, bv::sprite_index), spr::sprTutorialDodge) << "the first card is gone";
  Press(world, kSpace);
  world.Frames(12);
  EXPECT_EQ(TutFirst(obj::objTutorial), nullptr);
  EXPECT_EQ(G(gv::gameSpeed), 1);
}

}  // namespace
