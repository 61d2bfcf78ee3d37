// The story rooms: the intro pages' room sequence from their page timings,
// presses that skip into play (the first step of a page included), Escape back
// to the title, and the outro pages ending in the game-over room with the
// completion written to the settings file.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "FrontTestUtil.h"
#include "GameResources.h"
#include "GameWorld.h"
#include "code/GameRuntime.h"

namespace frontstory {

using gameworld::GameWorld;
using namespace tdl;
namespace ft = fronttest;
namespace room = gameres::room;
namespace obj = gameres::object;

constexpr int32_t kKeyA = 'A', kEscape = 27, kBackspace = 8;

// How a page ends: at `tick` (the page clock reads 1 on the room's first step)
// a fade-out of `fade` steps starts, or the page cuts (fade 0); a completed
// fade is held `hold` steps more.
struct Page {
  int32_t room;
  int32_t tick;
  int32_t fade;
  int32_t hold;
  int32_t next;
  // The page's frames: the step on which it asks for the next room.
  int32_t Frames() const { return fade == 0 ? tick : tick + fade - 1 + hold; }
};

// The page timings of the story rooms: fade lengths are 1 / fadeSpeed
// (0.025: 40 steps, 0.05: 20, 0.01: 100, 0.015: 67, 0.02: 50).
const Page kIntroPages[] = {
    {room::roomIntro2, 460, 40, 0, room::roomIntro3},   {room::roomIntro3, 320, 0, 0, room::roomIntro4},
    {room::roomIntro4, 160, 0, 0, room::roomIntro5},    {room::roomIntro5, 120, 20, 30, room::roomIntro6},
    {room::roomIntro6, 180, 0, 0, room::roomIntro7},    {room::roomIntro7, 180, 100, 0, room::roomIntro8},
    {room::roomIntro8, 120, 100, 0, room::roomIntro9},  {room::roomIntro9, 140, 100, 0, room::roomIntro10},
    {room::roomIntro10, 240, 67, 0, room::roomIntro11}, {room::roomIntro11, 480, 50, 0, room::roomLevelStart},
};

TEST(GameFrontStory, TheIntroPagesRunIntoTheFirstLevelOnTheirTimings) {
  GameWorld world;
  ASSERT_TRUE(world.Start()) << world.Log();
  ft::StepsOnly();
  ASSERT_TRUE(world.GotoRoom(room::roomIntro2));
  for (const Page& page : kIntroPages) {
    ASSERT_EQ(world.CurrentRoom(), page.room);
    EXPECT_EQ(ft::FramesUntilRoomChange(world, page.Frames() + 5), page.Frames()) << "page " << page.room;
    ASSERT_EQ(world.CurrentRoom(), page.next) << "after page " << page.room;
  }
}

struct PressCase {
  const char* name;
  int32_t room;
  int32_t press_tick;
  int32_t next;
  int32_t frames;  // the step on which the page leaves, -1 when it stays
};

// A start press sets a fade of 0.1 per step (10 steps) into play; the fifth
// page holds its completed fade 30 steps and cuts to the sixth; a press on a
// page's first step, with the overlay still opaque, leads into play at once.
const PressCase kPresses[] = {
    {"Intro4", room::roomIntro4, 10, room::roomLevelStart, 10 + 10 - 1},
    {"Intro5", room::roomIntro5, 10, room::roomIntro6, 10 + 10 - 1 + 30},
    {"Intro2FirstStep", room::roomIntro2, 1, room::roomLevelStart, 1},
    {"Intro9FirstStep", room::roomIntro9, 1, room::roomLevelStart, 1},
    {"Outro1", room::roomOutro1, 10, room::roomOutro1, -1},
};

TEST(GameFrontStory, PressesOnThePagesLeadWhereThePagesSay) {
  GameWorld world;
  ASSERT_TRUE(world.Start()) << world.Log();
  ft::StepsOnly();
  world.Frames(1);  // input has been read once, as after the logo room
  for (const PressCase& c : kPresses) {
    SetG(gv::endless, 1);  // every page's controller clears it: play starts in the first level
    ASSERT_TRUE(world.GotoRoom(c.room)) << c.name;
    world.Frames(c.press_tick - 1);
    ft::PressKey(world, kKeyA);
    int32_t step = c.press_tick;
    if (world.CurrentRoom() == c.room) {
      int32_t more = ft::FramesUntilRoomChange(world, 60);
      step = more < 0 ? -1 : step + more;
    }
    EXPECT_EQ(step, c.frames) << c.name;
    EXPECT_EQ(world.CurrentRoom(), c.next) << c.name;
    EXPECT_EQ(G(gv::endless), 0) << c.name;
  }
}

TEST(GameFrontStory, EscapeAndBackspaceOnAPageReturnToTheTitleWithTheScoreCleared) {
  GameWorld world;
  ASSERT_TRUE(world.Start()) << world.Log();
  ft::StepsOnly();
  for (int32_t key : {kEscape, kBackspace}) {
    ASSERT_TRUE(world.GotoRoom(room::roomIntro3));
    world.Frames(3);
    SetG(gv::currentScore, 1234);
    SetG(gv::currentMultiplyer, 3);
    ft::PressKey(world, key);
    EXPECT_EQ(world.CurrentRoom(), room::roomIntro) << key;
    EXPECT_EQ(G(gv::currentScore), 0) << key;
    EXPECT_EQ(G(gv::currentMultiplyer), 1) << key;
  }
}

// The outro pages: fade-outs at ticks 240 and 380 of 100 steps, then the last
// page's at tick 600 of 50 steps; the Vario mode picks the last page.
TEST(GameFrontStory, TheOutroEndsInTheGameOverRoomWithTheCompletionWritten) {
  GameWorld world;
  ASSERT_TRUE(world.Start()) << world.Log();
  ft::StepsOnly();
  for (double vario : {0.0, 1.0}) {
    const int32_t last_page = vario > 0.5 ? room::roomOutro3Vario : room::roomOutro3;
    SetG(gv::varioMode, vario);
    SetG(gv::varioUnlocked, 0);
    ASSERT_TRUE(world.GotoRoom(room::roomOutro1));
    EXPECT_EQ(ft::IniValue(world.SaveFile("score.ini"), "cutscenes", "outroSeen"), "1.000000");
    EXPECT_EQ(ft::IniValue(world.SaveFile("score.ini"), "cutscenes", "varioDefeat"), "1.000000");
    const Page pages[] = {{room::roomOutro1, 240, 100, 0, room::roomOutro2},
                          {room::roomOutro2, 380, 100, 0, last_page},
                          {last_page, 600, 50, 0, room::roomGameOver}};
    for (const Page& page : pages) {
      ASSERT_EQ(world.CurrentRoom(), page.room);
      EXPECT_EQ(ft::FramesUntilRoomChange(world, page.Frames() + 5), page.Frames()) << "page " << page.room;
      ASSERT_EQ(world.CurrentRoom(), page.next);
    }
    EXPECT_EQ(G(gv::varioMode), 1);
    EXPECT_EQ(G(gv::varioUnlocked), 1);
  }
}

// The title without input: the logo fades in 660 steps after the room starts,
// is full 50 steps later, and brings the second word 60 steps after that.
TEST(GameFrontStory, TheTitleBringsTheSecondWordAfterTheLogo) {
  GameWorld world;
  ASSERT_TRUE(world.Start()) << world.Log();
  ft::StepsOnly();
  ASSERT_TRUE(world.GotoRoom(room::roomIntro));
  int32_t appeared = -1;
  for (int32_t f = 1; f <= 800 && appeared < 0; ++f) {
    world.Frames(1);
    if (ft::First(obj::objLogoRisova)) appeared = f;
  }
  EXPECT_NEAR(appeared, 660 + 50 + 60, 1);
  Instance* word = ft::First(obj::objLogoRisova);
  ASSERT_NE(word, nullptr);
  EXPECT_EQ(B(word, bv::x), 512);
  EXPECT_EQ(B(word, bv::y), 264);
  EXPECT_EQ(B(ft::First(obj::objPressAny), bv::visible), 0) << "the prompt waits 120 steps more";
  EXPECT_EQ(B(ft::First(obj::introManager), bv::view_yview, 0), 0) << "the pan has ended";
}

}  // namespace frontstory

namespace frontstory {

// With 1280 x 720 chosen, a page's view is that size, shifted 128 pixels left
// and 24 down; a return to the title clears its overlay at 0.1 per step.
TEST(GameFrontStory, TheViewFitsTheResolutionAndAReturnToTheTitleIsQuick) {
  GameWorld world;
  ASSERT_TRUE(world.Start()) << world.Log();
  ft::StepsOnly();
  SetG(gv::resW, 1280);
  SetG(gv::resH, 720);
  ASSERT_TRUE(world.GotoRoom(room::roomIntro4));
  Instance* manager = ft::First(obj::introManager);
  EXPECT_EQ(B(manager, bv::view_xview, 0), -128);
  EXPECT_EQ(B(manager, bv::view_yview, 0), 24);
  EXPECT_EQ(B(manager, bv::view_wview, 0), 1280);
  EXPECT_EQ(B(manager, bv::view_hport, 0), 720);

  SetG(gv::resW, 1024);
  SetG(gv::resH, 768);
  SetG(gv::returningToMenu, 1);
  ASSERT_TRUE(world.GotoRoom(room::roomIntro));
  EXPECT_EQ(G(gv::returningToMenu), 0);
  EXPECT_EQ(DotR(obj::objMalvosLogo, iv::appearDelay), 1);
  world.Frames(17);
  EXPECT_GT(DotR(obj::introManager, iv::transitionAlpha), 0.00001);
  world.Frames(1);
  EXPECT_LE(DotR(obj::introManager, iv::transitionAlpha), 0.00001) << "1.75 at 0.1 per step: 18 steps";
}

}  // namespace frontstory
