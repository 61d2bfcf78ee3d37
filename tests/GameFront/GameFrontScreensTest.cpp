// The soundtrack screen, and the front's objects that no room change reaches
// (the animated logo room, the touch-to-start screen, the textured quads, the
// vortex, the soundtrack corner button, the patch notice), with the outro figures.
#include <gtest/gtest.h>

#include <string>

#include "FrontTestUtil.h"
#include "GameResources.h"
#include "GameWorld.h"
#include "Run/Instance.h"
#include "Services/Services.h"
#include "Services/World.h"
#include "code/GameRuntime.h"
#include "code/GameScripts.h"

namespace frontscreens {

using gameworld::GameWorld;
using namespace tdl;
namespace ft = fronttest;
namespace room = gameres::room;
namespace obj = gameres::object;
namespace snd = gameres::sound;

constexpr int32_t kEscape = 27, kKeypad1 = 97;

// Walks the plates and returns the first live one whose cdId is the album, or null when there is
// none. The visitor answers true to go on, so the walk stops at the match.
Instance* PlateOf(int32_t album) {
  Instance* found = nullptr;
  Services_World().VisitObjectInstances(obj::objOSTPlateUnlock, [&](Instance* inst) {
    if (inst->IsLive() && Int(R(inst, iv::cdId)) == album) found = inst;
    return found == nullptr;
  });
  return found;
}

// The plate keeps the ids of its quarters in pieceList, so the flag is read through the id found
// there. It is 1 for a quarter that still shows as a single piece and 0 for one that does not.
double PieceVisible(Instance* plate, int32_t quarter) {
  return DotB(ReadElement(plate, iv::pieceList, quarter).Real(), bv::visible);
}

TEST(GameFrontScreens, TheSoundtrackScreenSharesThePiecesOutInAlbumOrder) {
  GameWorld world;
  world.UseWindow();  // the clicks reach the room through the window's size
  ASSERT_TRUE(world.Start()) << world.Log();
  world.Frames(1);
  // All twenty entries are cleared first, so that the pieces counted by the room are just the ones
  // set below.
  for (int32_t album = 0; album < 5; ++album)
    for (int32_t piece = 0; piece < 4; ++piece) WriteGElement(gv::cdPieces, album, piece, 0);
  // Five pieces of albums 0 to 3 (album 4 is not read): album 0 complete, one quarter of album 1.
  for (int32_t piece = 0; piece < 4; ++piece) WriteGElement(gv::cdPieces, 0, piece, 1);
  // This piece belongs to album 3, yet it must not show there. The room counts 4 + 1 = 5 pieces
  // and deals them out from album 0 on, so the fifth becomes the first quarter of album 1.
  WriteGElement(gv::cdPieces, 3, 2, 1);
  // If album 4 were counted too, this would be a sixth piece and the second quarter of album 1
  // would show, which the check of quarter 1 below rules out.
  WriteGElement(gv::cdPieces, 4, 1, 1);
  // Set before the room is entered, because the score text is checked right after entry, before
  // another frame has run.
  SetG(gv::highscore, 1234567);
  ASSERT_TRUE(world.GotoRoom(room::roomOSTScreen));
  EXPECT_EQ(ft::TextOf(obj::objOSTHighscoreDrawer, iv::scoreText), "1:234:567");
  Instance* first = PlateOf(0);
  Instance* second = PlateOf(1);
  ASSERT_TRUE(first && second && PlateOf(3));
  EXPECT_EQ(R(first, iv::unlocked), 1);
  EXPECT_EQ(ft::TextOf(obj::objOSTPlateUnlock, iv::title), "Tesvar 41#Album - Orsk");
  EXPECT_EQ(R(first, iv::startCDAfterUnlock), snd::ostTesvar);
  EXPECT_EQ(PieceVisible(first, 0), 0) << "a complete album shows the whole disc";
  EXPECT_EQ(R(second, iv::unlocked), 0);
  EXPECT_EQ(PieceVisible(second, 0), 1);
  EXPECT_EQ(PieceVisible(second, 1), 0);
  // The plates stand 200 pixels apart from x 340, so the one of album 3 is at 340 + 3 * 200 = 940.
  EXPECT_EQ(B(PlateOf(3), bv::x), 940);
  // Plate i waits 5i + 1 steps and rises 200 pixels in 50.
  world.Frames(5 * 3 + 1 + 50);
  // After 66 steps the last plate has also finished: it waits 5 * 3 + 1 = 16 steps and rises for
  // 50. The resting height is 648, the y at which the clicks below are aimed.
  for (int32_t album = 0; album < 4; ++album) EXPECT_EQ(B(PlateOf(album), bv::y), 768 + 80 - 200) << album;
  // The view starts at x 128: the first plate (x 340) is at window x 212.
  ft::MoveMouse(212, 648);
  ft::Click(world);
  EXPECT_EQ(R(first, iv::selected), 1);
  EXPECT_EQ(G(gv::ost), snd::ostTesvar);
  // Window x 412 is room x 412 + 128 = 540, the second plate at 340 + 200.
  ft::MoveMouse(412, 648);
  ft::Click(world);
  EXPECT_EQ(R(second, iv::selected), 0) << "a locked album only shakes";
  EXPECT_EQ(R(second, iv::shakeX), 4);
  EXPECT_EQ(R(first, iv::selected), 1);
  ft::PressKey(world, kEscape);
  // The helper gives the number of frames it took, or a negative number when the room stays, so a
  // positive result means Escape led out within 25 frames.
  EXPECT_GT(ft::FramesUntilRoomChange(world, 25), 0);
  EXPECT_EQ(world.CurrentRoom(), room::roomIntro);
}

TEST(GameFrontScreens, TheAnimatedLogoRoomFlashesAndStreamsParticles) {
  GameWorld world;
  ASSERT_TRUE(world.Start()) << world.Log();
  ASSERT_TRUE(world.GotoRoom(room::roomMalvosLogo));
  EXPECT_EQ(ft::CountOf(obj::objMalvosLogoAnimatedBack), 1);
  // The log is searched from this offset on, so that messages from the start and the room change
  // do not count.
  const size_t log_start = world.Log().size();
  world.Frames(29);
  EXPECT_EQ(ft::CountOf(obj::objLogoParticle), 0);
  world.Frames(1);
  EXPECT_EQ(ft::CountOf(obj::objLogoParticle), 1) << "the first particle at step 30";
  // 30 steps have run so far, and 90 more reach step 120, where the flash is due.
  world.Frames(90);
  Instance* logo = ft::First(obj::objMalvosLogoAnimated);
  EXPECT_NEAR(R(logo, iv::lightRAlpha), 0.85, 1e-9) << "the right flash at step 120, lowered in the same step";
  EXPECT_EQ(R(logo, iv::lightLAlpha), 0);
  // One every 2 steps from step 30 (46 by step 120), each gone after 50 steps per unit of its scale.
  EXPECT_LE(ft::CountOf(obj::objLogoParticle), 46);
  // A particle of scale 1 lives 50 steps, and with one made every 2 steps that keeps 25 alive at a
  // time.
  EXPECT_GE(ft::CountOf(obj::objLogoParticle), 25);
  EXPECT_EQ(world.Log().find("ERROR", log_start), std::string::npos) << "the logo has no sprite of its own to draw";
}

TEST(GameFrontScreens, TheTouchToStartScreenLaysOutChainsAndStartsPlay) {
  GameWorld world;
  ASSERT_TRUE(world.Start()) << world.Log();
  ft::StepsOnly();
  world.Frames(1);
  ASSERT_TRUE(world.GotoRoom(room::roomMalvosLogo));
  ASSERT_NE(world.Create(obj::intro), nullptr);
  ft::PressKey(world, kKeypad1);
  ASSERT_EQ(ft::CountOf(obj::objChain), 4);
  int32_t masters = 0;
  Services_World().VisitObjectInstances(obj::objChain, [&](Instance* link) {
    EXPECT_EQ(B(link, bv::y), 200) << "the cosine of 90 degrees counts as 0";
    EXPECT_EQ(B(link, bv::image_angle), -90);
    // The flags are added up over the links, so a sum of 1 means that a single link of the four
    // leads.
    masters += Int(R(link, iv::master));
    return true;
  });
  EXPECT_EQ(masters, 1);
  ft::Click(world);
  EXPECT_EQ(world.CurrentRoom(), room::roomLevelElevator);
}

TEST(GameFrontScreens, TheDrawingEffectsRun) {
  GameWorld world;
  ASSERT_TRUE(world.Start()) << world.Log();
  ASSERT_TRUE(world.GotoRoom(room::roomMalvosLogo));
  Instance* glow = world.Create(obj::objPrimitiveGlow, 100, 100);
  Instance* text = world.Create(obj::objPrimitiveText);
  Instance* vortex = world.Create(obj::objVortexEffect, 300, 300);
  ASSERT_TRUE(glow && text && vortex);
  EXPECT_EQ(B(vortex, bv::image_alpha), 0) << "invisible until the player sets it";
  world.Frames(3);
  EXPECT_EQ(R(glow, iv::angle), 3) << "one degree per draw";
  // Starts the next draw one degree short of a full turn, to show that the angle wraps to 0 and
  // does not go on to 360.
  Set(glow, iv::angle, 359);
  world.Frames(1);
  EXPECT_EQ(R(glow, iv::angle), 0);
  EXPECT_NEAR(R(glow, iv::texX), 1, 1e-6);
  EXPECT_NEAR(R(glow, iv::texY), 0.5, 1e-6);
  // 3 + 1 + 16 = 20 steps in all, and 20 * 0.05 brings the first factor to 1.
  world.Frames(16);
  EXPECT_NEAR(R(vortex, iv::vortexFactor1), 1, 1e-9) << "0.05 per step";
  EXPECT_NEAR(R(vortex, iv::vortexFactor3), 2.5, 1e-9);
}

TEST(GameFrontScreens, TheSoundtrackButtonSitsInTheCornerAndLeadsToItsScreen) {
  GameWorld world;
  ASSERT_TRUE(world.Start()) << world.Log();
  ft::StepsOnly();
  ASSERT_TRUE(world.GotoRoom(room::roomIntro));
  Instance* button = world.Create(obj::objOSTButton);
  ASSERT_NE(button, nullptr);
  world.Frames(1);
  // The view is read after the frame that placed the button, so the corner is checked against the
  // view itself and not against fixed room coordinates.
  double vx = B(button, bv::view_xview, 0), vy = B(button, bv::view_yview, 0), vh = B(button, bv::view_hview, 0);
  EXPECT_EQ(B(button, bv::x), vx + 16);
  EXPECT_EQ(B(button, bv::y), vy + vh - 16);
  // Sets the leaving state directly, without a click, so the count below starts with the first
  // step of the closing cover.
  Set(button, iv::isExiting, 1);
  EXPECT_EQ(ft::FramesUntilRoomChange(world, 20), 10) << "the cover closes at 0.1 per step";
  EXPECT_EQ(world.CurrentRoom(), room::roomOSTScreen);
}

TEST(GameFrontScreens, ANewerVersionShowsThePatchNotice) {
  GameWorld world;
  ASSERT_TRUE(world.Start()) << world.Log();
  ft::StepsOnly();
  ASSERT_TRUE(world.GotoRoom(room::roomIntro4));
  Instance* manager = ft::First(obj::introManager);
  world.Frames(1);
  // Puts 1 into alarm 2, so the version check runs in the very next frame.
  SetB(manager, bv::alarm, 1, 2);
  world.Frames(1);
  EXPECT_EQ(ft::CountOf(obj::objPatch), 0) << "same version";
  Set(manager, iv::foundVersion, 2);
  // The alarm has run out in the first check and must be set again before the changed version is
  // looked at.
  SetB(manager, bv::alarm, 1, 2);
  world.Frames(1);
  ASSERT_EQ(ft::CountOf(obj::objPatch), 1);
  EXPECT_EQ(B(ft::First(obj::objPatch), bv::x), 4);
}

// The shadow hops six times in 300 steps and ends on its placed position; the
// sun of the Vario ending lights up 300 steps after the page starts.
TEST(GameFrontScreens, TheOutroFiguresActOnTheirClock) {
  GameWorld world;
  ASSERT_TRUE(world.Start()) << world.Log();
  ft::StepsOnly();
  ASSERT_TRUE(world.GotoRoom(room::roomOutro1));
  Instance* shadow = ft::First(obj::objAlchemistShadow);
  // The shadow starts 480 right of and 144 below its placed position, and each of six hops takes
  // it 480 / 6 = 80 left and 144 / 6 = 24 up.
  EXPECT_EQ(B(shadow, bv::x), 90 + 480);
  EXPECT_EQ(B(shadow, bv::y), 76 + 144);
  world.Frames(50);
  EXPECT_EQ(B(shadow, bv::x), 90 + 400) << "the first hop lands on its 50th step";
  EXPECT_EQ(B(shadow, bv::y), 76 + 120);
  // With the 50 steps above this makes 300, the end of the sixth hop.
  world.Frames(250);
  EXPECT_EQ(B(shadow, bv::x), 90);
  EXPECT_EQ(B(shadow, bv::y), 76);
  EXPECT_EQ(R(shadow, iv::currentMove), 6);

  ASSERT_TRUE(world.GotoRoom(room::roomOutro3Vario));
  Instance* sun = ft::First(obj::objSun);
  EXPECT_EQ(B(sun, bv::background_alpha, 1), -0.5);
  world.Frames(299);
  EXPECT_EQ(R(sun, iv::alpha), 0);
  world.Frames(1);
  EXPECT_NEAR(R(sun, iv::alpha), 0.01, 1e-9) << "the alarm of step 300 starts the light";
  // One step of 0.01 has been made, so 99 more bring the light to 1.
  world.Frames(99);
  EXPECT_NEAR(R(sun, iv::alpha), 1, 1e-9);
  world.Frames(50);
  EXPECT_GE(B(sun, bv::background_alpha, 1), 0.75 - 1e-5);
  EXPECT_LT(B(sun, bv::background_alpha, 1), 0.76);
}

}  // namespace frontscreens
