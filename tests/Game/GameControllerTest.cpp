// The level controller in roomLevelStart: view and window for the resolution,
// the values a level start keeps and resets, the clock and the time text against
// the python model, user events, drawing, and its keys fed through playback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Font/Font.h"
#include "Graphics/Display.h"
#include "Graphics/Window.h"
#include "GameResources.h"
#include "GameWorld.h"
#include "IO/IORecord.h"
#include "Run/Instance.h"
#include "Services/Services.h"
#include "Services/World.h"
#include "TestUtil.h"
#include "code/GameRuntime.h"
#include "code/GameScripts.h"

// Runs the level controller in a real game world and reads its variables back after a few frames.
// Most tests call Enter, which starts the game, sets the resolution and only then enters the
// level, then plant values, run frames and check the result. Keys come from a record file that has
// to exist before the game starts, or from key handlers called directly. The clock and the time
// text are written out as JSON cases and checked by a Python script, so the expected values are
// not worked out in C++. The two start-up tests use worlds of their own.
void tdl_Object_game_Other_3(Instance* self, Instance* other);
void tdl_Object_objBlendManager_KeyPress_39(Instance* self, Instance* other);
void tdl_Object_objBlendManager_KeyPress_37(Instance* self, Instance* other);
void tdl_Object_objBlendManager_KeyPress_88(Instance* self, Instance* other);
void tdl_Object_objBlendManager_KeyPress_90(Instance* self, Instance* other);

namespace {

using gameworld::GameWorld;
using namespace tdl;
namespace obj = gameres::object;
namespace room = gameres::room;
constexpr double kGame = obj::game;
// Byte offsets inside one record frame. The two key tables hold one byte per key code, so H (72)
// sets bytes 2060 + 72 = 2132 for down and 2572 + 72 = 2644 for pressed.
constexpr size_t kRecCurrentKey = 2056, kRecKeyDown = 2060, kRecKeyPressed = 2572;

Instance* First(int32_t object) { return tdl::FindLive(object); }

// `frames` record frames, the key pressed and down in frame `at`.
std::string PlaybackWithKey(int32_t frames, int32_t at, int32_t key) {
  std::string bytes;
  for (int32_t f = 0; f < frames; ++f) {
    // An all-zero frame means no input, so the frame after `at` also lets the key go. If `at` is
    // not below `frames`, the key is never pressed.
    std::string frame(kIORecordFrameBytes, '\0');
    if (f == at) {
      frame[kRecKeyDown + key] = 1;
      frame[kRecKeyPressed + key] = 1;
      // Only the first byte of the current key is written, which is enough for key codes up to
      // 255.
      frame[kRecCurrentKey] = static_cast<char>(key);
    }
    bytes += frame;
  }
  return bytes;
}

// 17 significant digits carry a double through text unchanged, so the model starts from exactly
// the values the game had. std::to_string would cut them to six decimals.
std::string Number(double d) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", d);
  return text;
}

// Writes one JSON case per line to a temporary file and returns the model's output, with its exit
// code in *status. The directory lives until the command has finished, since the return value is
// built before `dir` is destroyed.
std::string RunModel(const std::string& records, int* status) {
  testutil::TempDir dir;
  testutil::WriteFile(dir.File("cases.jsonl"), records);
  return testutil::RunCommand(
      "/usr/bin/python3 " + testutil::SourceDir() + "/tests/Game/script_model.py " + dir.File("cases.jsonl"), status);
}

class GameController : public ::testing::Test {
 protected:
  // Starts the game and enters the first level with the given resolution.
  void Enter(double res_w = 1024, double res_h = 768, const std::vector<std::string>& extra = {}) {
    ASSERT_TRUE(world_.Start(extra)) << world_.Log();
    // The resolution must be set between the start and the room change, because the controller
    // fits its view to it on entering the level.
    SetG(gv::resW, res_w);
    SetG(gv::resH, res_h);
    ASSERT_TRUE(world_.GotoRoom(room::roomLevelStart));
    game_ = First(obj::game);
    ASSERT_NE(game_, nullptr);
  }
  GameWorld world_;
  // Null until a level has been entered; a test that skips Enter has to look the controller up
  // itself.
  Instance* game_ = nullptr;
};

TEST_F(GameController, ViewAndWindowFitTheResolution) {
  // The room's own view 0 (the camera moves it only in its step).
  const double base_x = 368, base_y = 528;
  Enter(1280, 720);
  // The view grows or shrinks around its centre, measured against 1024 by 768. At 1280 by 720 the
  // left edge moves out by (1280 - 1024) / 2 = 128 and the top moves down by (768 - 720) / 2 = 24,
  // so the centre stays at 880, 912.
  EXPECT_EQ(B(game_, bv::view_xview, 0), base_x - 128);
  EXPECT_EQ(B(game_, bv::view_yview, 0), base_y + 24);
  EXPECT_EQ(B(game_, bv::view_wview, 0), 1280);
  EXPECT_EQ(B(game_, bv::view_hview, 0), 720);
  EXPECT_EQ(B(game_, bv::view_wport, 0), 1280);
  EXPECT_EQ(B(game_, bv::view_hport, 0), 720);
  // The window takes the requested size when the main loop resets the device.
  EXPECT_EQ(Display_State().request_w, 1280);
  EXPECT_EQ(Display_State().request_h, 720);
  EXPECT_TRUE(Window_ResetPending());
  EXPECT_EQ(R(game_, iv::viewRight), B(game_, bv::view_xview, 0) + 1280);
  EXPECT_EQ(R(game_, iv::centerY), B(game_, bv::view_yview, 0) + 360);
  // The pad's radius depends on the device, so the test picks it by the same value the game
  // reports. With 200 the offsets are 1280 - 202 = 1078 and 720 - 202 = 518.
  const double radius = Eq(B(game_, bv::os_device), 0) ? 200 : 128;
  EXPECT_EQ(R(game_, iv::vPadRadius), radius);
  EXPECT_EQ(R(game_, iv::vPadOffsetX), 1280 - (radius + 2));
  EXPECT_EQ(R(game_, iv::vPadOffsetY), 720 - (radius + 2)) << "not a phone: no extra lift";
}

TEST_F(GameController, LevelStartKeepsTheRunsValuesAndResetsTheGlobals) {
  ASSERT_TRUE(world_.Start()) << world_.Log();
  // Enter is not used here: these globals must be in place after the start but before the room
  // change, when the controller takes them over.
  SetG(gv::currentScore, 4200);
  SetG(gv::currentMultiplyer, 3);
  SetG(gv::time, 5000);
  SetG(gv::storedCharge, 17);
  WriteGElement(gv::cdUnlocked, 0, 0, 1);
  WriteGElement(gv::cdUnlocked, 0, 3, 0);
  ASSERT_TRUE(world_.GotoRoom(room::roomLevelStart));
  game_ = First(obj::game);
  ASSERT_NE(game_, nullptr);
  EXPECT_EQ(R(game_, iv::currentScore), 4200);
  EXPECT_EQ(R(game_, iv::multiplyer), 3);
  EXPECT_STREQ(Slot(game_, iv::scoreString)->Text(), "4:200") << "UpdateScore rebuilt it";
  // The controller now holds the run's values itself, and the globals are back at their starting
  // values: 0, 1 and 0.
  EXPECT_EQ(G(gv::currentScore), 0);
  EXPECT_EQ(G(gv::currentMultiplyer), 1);
  EXPECT_EQ(G(gv::time), 0);
  EXPECT_EQ(R(game_, iv::charge), 17) << "the bar is unlocked";
  EXPECT_EQ(R(game_, iv::nextCharge), 33) << "without the upgrade";
  EXPECT_EQ(R(game_, iv::baseSpawnX), 880);
  EXPECT_EQ(R(game_, iv::baseSpawnY), 1080);
  EXPECT_EQ(R(game_, iv::life), 3);
  EXPECT_EQ(R(game_, iv::targetEnemyId), -1);
  // The length varies within a range, so only its bounds are checked, with 600 itself excluded.
  EXPECT_GE(R(game_, iv::spawnLength), 500);
  EXPECT_LT(R(game_, iv::spawnLength), 600);
  world_.Frames(2);
  EXPECT_TRUE(True(CallR(bf::instance_exists, nullptr, nullptr, {obj::managerSpawner}))) << "alarm 1 rang";
}

TEST_F(GameController, TheClockAtSeveralSpeedsMatchesTheModel) {
  Enter();
  world_.Trace("ticks", [this] { return R(game_, iv::ticks); });
  struct Run {
    double speed, decimal, old;
    int32_t frames;
  };
  // Each run gives the speed, the two starting values and the number of frames. The runs cover
  // full speed, fractions, a stopped clock and a start just below the wrap.
  const Run runs[] = {{1, 0, 0, 12},   {0.5, 0, 0, 12},         {0.2, 3, 3, 16},        {0.7, 10, 10, 20},
                      {0, 5, 5, 6},    {0.5, 215999.6, 215999, 3}};
  std::string records;
  // The trace keeps growing from run to run, so `seen` marks where the current run's frames begin.
  size_t seen = 0;
  for (const Run& r : runs) {
    if (r.frames == 0) continue;
    SetG(gv::gameSpeed, r.speed);
    Set(game_, iv::ticksDecimal, r.decimal);
    Set(game_, iv::ticksOld, r.old);
    world_.Frames(r.frames);
    const auto& ticks = world_.Traced("ticks");
    std::string got;
    for (size_t k = seen; k < ticks.size(); ++k) got += (got.empty() ? "" : ", ") + Number(ticks[k]);
    // The result handed to the model is the tick value of each frame, followed by the two carried
    // values as they stand at the end of the run.
    got += ", " + Number(R(game_, iv::ticksDecimal)) + ", " + Number(R(game_, iv::ticksOld));
    seen = ticks.size();
    records += "{\"script\": \"Clock\", \"args\": [" + Number(r.speed) + ", " + Number(r.decimal) + ", " +
               Number(r.old) + ", " + std::to_string(r.frames) + "], \"result\": [" + got + "]}\n";
  }
  int status = -1;
  std::string report = RunModel(records, &status);
  EXPECT_EQ(status, 0) << report;
  // The exit code alone would not show that all the cases were read, so the count is checked as
  // well.
  EXPECT_NE(report.find("checked 6"), std::string::npos) << report;
  // The wrap: 216000 less 0.4 plus 0.5.
  const auto& ticks = world_.Traced("ticks");
  // The last run has three frames, so this is its first one, index 66 of the 69 traced. 215999.6 +
  // 0.5 passes 216000 there, leaving about 0.1.
  EXPECT_EQ(ticks[ticks.size() - 3], 0);
}

TEST_F(GameController, TheTimeAttackTextMatchesTheModel) {
  Enter();
  SetG(gv::timeAttack, 1);
  Set(game_, iv::levelStarted, 1);
  std::string records;
  // The frame adds 16.666 before the text is built, so several starts are chosen to land on a
  // boundary: 59983.334 becomes 60000, a full minute, and 3599983.334 becomes 3600000, a full
  // hour.
  for (double start : {0.0, 61217.334, 61200.0, -11.666, 3723439.334, 59983.334, 3599983.334, 999.0}) {
    SetG(gv::time, start);
    world_.Frames(1);
    records += "{\"script\": \"TimeText\", \"args\": [" + Number(start) + "], \"result\": \"" +
               std::string(Slot(game_, iv::timeString)->Text()) + "\"}\n";
  }
  int status = -1;
  std::string report = RunModel(records, &status);
  EXPECT_EQ(status, 0) << report;
  EXPECT_NE(report.find("checked 8"), std::string::npos) << report;
  SetG(gv::time, 61200);
  world_.Frames(1);
  EXPECT_STREQ(Slot(game_, iv::timeString)->Text(), "01;01;16");
  // Stopped by a cut-scene, at any game speed otherwise.
  Set(game_, iv::cutscene, 1);
  // Three frames at full speed would have added another 49.998; the time must still be the one
  // from the frame before the cut-scene.
  world_.Frames(3);
  EXPECT_EQ(G(gv::time), 61200 + 16.666);
}

TEST_F(GameController, TheLetterboxOpensInTenSteps) {
  Enter();
  world_.Trace("factor", [this] { return R(game_, iv::cutsceneFrameFactor); });
  Set(game_, iv::cutscene, 1);
  world_.Frames(11);
  const auto& factor = world_.Traced("factor");
  // Frame 9 must still be short of open and frame 10 fully open. The tolerance on the open value
  // allows for rounding in the repeated steps.
  EXPECT_LT(factor[8], 0.95);
  EXPECT_NEAR(factor[9], 1, 1e-9) << "open after ten steps";
  EXPECT_NEAR(R(game_, iv::cutsceneFrameOffset), 100, 1e-4);
  Set(game_, iv::cutscene, 0);
  // Closing takes ten steps as well, counted from fully open. The eleventh opening frame above
  // must therefore leave the factor at 1.
  world_.Frames(10);
  EXPECT_NEAR(R(game_, iv::cutsceneFrameFactor), 0, 1e-9);
  EXPECT_NEAR(R(game_, iv::cutsceneFrameOffset), 0, 1e-9);
}

TEST_F(GameController, AFlashLastsTenDrawsAndTheClockSitsRightOfCentre) {
  Enter();
  world_.Trace("flash", [this] { return R(game_, iv::flashAlpha); });
  world_.Trace("band", [this] { return R(game_, iv::deathFlashAlpha); });
  SetG(gv::timeAttack, 1);
  Set(game_, iv::flashAlpha, 1);
  Set(game_, iv::deathFlashAlpha, 1);
  world_.Frames(12);
  for (const char* name : {"flash", "band"}) {
    const auto& alpha = world_.Traced(name);
    // After nine draws part of the flash must be left, and the tenth ends it. The last check
    // compares with index 9 instead of 0 because rounding may leave a tiny remainder, which must
    // then stay as it is.
    EXPECT_GT(alpha[8], 0.05) << name;
    EXPECT_NEAR(alpha[9], 0, 1e-9) << name << ": ten draws";
    EXPECT_NEAR(alpha[11], alpha[9], 1e-12) << name << ": no further draw";
  }
  EXPECT_EQ(R(game_, iv::timeX) - R(game_, iv::centerX), 384);
  EXPECT_EQ(R(game_, iv::centerY) - R(game_, iv::timeY), 180);
}

TEST_F(GameController, UserEventsAndGameEnd) {
  world_.UseWindow();  // the saved screen is read back
  Enter();
  Set(game_, iv::charge, 59);
  Call(bf::event_user, game_, nullptr, {1});
  EXPECT_EQ(R(game_, iv::charges), 2);
  // The colour is packed with red in the lowest byte, then green, then blue: 128, 255, 128 is a
  // light green.
  EXPECT_EQ(R(game_, iv::chargeBlend), 128 + 255 * 256 + 128 * 65536);
  // A player already at dodge location 1 only takes its pose when the closing starts.
  DotSet(obj::objP1, iv::dodgeSpotIndex, 1);
  Call(bf::event_user, game_, nullptr, {2});
  // User event 2 puts the charge into the global that a level start reads back, as the level start
  // test above shows with 17. The room must not change yet.
  EXPECT_EQ(G(gv::storedCharge), 59);
  EXPECT_EQ(world_.CurrentRoom(), room::roomLevelStart);

  const int32_t fonts[] = {gv::fontCustom, gv::fontMultiplyer, gv::font, gv::fontSmall, gv::fontTime};
  // Checking the fonts first makes sure that their absence afterwards is the handler's doing. The
  // game end handler is called directly, so the world stays up to be examined.
  for (int32_t g : fonts) EXPECT_TRUE(Font_Exists(Int(G(g)))) << g;
  tdl_Object_game_Other_3(game_, nullptr);
  for (int32_t g : fonts) EXPECT_FALSE(Font_Exists(Int(G(g)))) << g;
}

// The keys of every level, through the real playback path.
struct KeyCase {
  int32_t key;
  // The room expected once the key has had its effect; for a key that does not leave the level
  // this is the level itself.
  int32_t room_after;
  bool screenshot;
};

class ControllerKeys : public GameController, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(ControllerKeys, ThroughPlayback) {
  const KeyCase& c = GetParam();
  // The file is named on the command line, so it is written before Enter starts the game. The key
  // comes in frame 20 of 40, which leaves the 30 frames run below ten in which to act on it.
  world_.WriteSaveFile("input.rec", PlaybackWithKey(40, 20, c.key));
  Enter(1024, 768, {"-playback", world_.SaveFile("input.rec")});
  // These are set after Enter because the level start resets the global score. 900 beats the best
  // score of 100, so a missing entry in score.ini shows that leaving discards the run, not that
  // the score was too low.
  SetG(gv::currentScore, 900);
  SetG(gv::highscore, 100);
  Set(game_, iv::currentScore, 900);
  world_.Frames(30);
  EXPECT_EQ(world_.CurrentRoom(), c.room_after);
  if (c.room_after == room::roomIntro) {
    EXPECT_EQ(G(gv::currentScore), 0) << "the run's score is discarded";
    EXPECT_EQ(G(gv::currentMultiplyer), 1);
    EXPECT_EQ(testutil::ReadFile(world_.SaveFile("score.ini")).find("score="), std::string::npos)
        << "the best score is not written";
  }
  if (c.screenshot) {
    int status = -1;
    // An independent image library opens the file, which proves that it is a readable PNG of the
    // size given to Enter.
    std::string size = testutil::RunCommand(
        "/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
        "print(im.format, im.size[0], im.size[1])\" " + world_.SaveFile("screen.png"), &status);
    EXPECT_EQ(status, 0) << size;
    EXPECT_EQ(size, "PNG 1024 768\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, ControllerKeys,
                         ::testing::Values(KeyCase{120, room::roomLevelStart, true},
                                           KeyCase{27, room::roomIntro, false},
                                           KeyCase{8, room::roomIntro, false}),
                         [](const auto& info) {
                           // The name becomes part of the test's name. Any key other than 120 and
                           // 27 is called Backspace, so a new case needs a branch of its own here,
                           // or two tests would share one name.
                           return std::string(info.param.key == 120 ? "F9" : info.param.key == 27 ? "Escape"
                                                                                                  : "Backspace");
                         });

TEST_F(GameController, HTogglesTheHud) {
  // For letters the key code is the capital's character code, so 'H' can be passed as it is.
  world_.WriteSaveFile("input.rec", PlaybackWithKey(40, 20, 'H'));
  Enter(1024, 768, {"-playback", world_.SaveFile("input.rec")});
  world_.Trace("hud", [this] { return R(game_, iv::showHud); });
  world_.Frames(30);
  // The first level's creation code hides the HUD until its opening ends.
  EXPECT_EQ(world_.Traced("hud").front(), 0);
  EXPECT_EQ(world_.Traced("hud").back(), 1);
  // Debug mode is left off in this test, so the same key must not touch the lives.
  EXPECT_EQ(R(game_, iv::life), 3) << "the life key is a debug key";
}

// Debug keys, one press each through playback, in debug mode.
TEST_F(GameController, DebugKeysThroughPlayback) {
  // Numeric pad plus from 1 wraps to 0, and minus from 0 to 1; from there minus
  // five times reaches 0 and a sixth gives 1 again. C closes the letterbox;
  // Shift at 30 steps a second gives 60.
  const int32_t keys[] = {107, 109, 109, 109, 109, 109, 109, 109, 'C', 16};
  const size_t n = sizeof keys / sizeof keys[0];
  std::string bytes;
  // Each key gets a block of four frames and is pressed in the third. The empty frames between
  // make two presses of the same key count as separate ones.
  for (int32_t key : keys) bytes += PlaybackWithKey(4, 2, key);
  world_.WriteSaveFile("input.rec", bytes);
  Enter(1024, 768, {"-playback", world_.SaveFile("input.rec")});
  SetG(gv::debugging, 1);
  SetB(game_, bv::room_speed, 30);
  world_.Trace("speed", [] { return G(gv::gameSpeed); });
  world_.Frames(static_cast<int32_t>(4 * n + 2));
  std::vector<double> after;
  const auto& speed = world_.Traced("speed");
  // Key k is pressed in frame 4k + 2, so its effect is read one frame later, at 3, 7, 11 and so on
  // up to 31. That covers the eight speed keys; C and Shift are checked by their end state.
  for (size_t k = 3; k < 4 * 8; k += 4) after.push_back(speed[k]);
  ASSERT_EQ(after.size(), 8u);
  EXPECT_EQ(after[0], 0);
  EXPECT_EQ(after[1], 1);
  // Each minus takes off 0.2, so entries 2 to 6 run 0.8, 0.6, 0.4, 0.2, 0. The eighth press then
  // finds 0 and wraps to 1.
  for (int k = 1; k <= 5; ++k) EXPECT_NEAR(after[k + 1], 1 - 0.2 * k, 1e-9) << k;
  EXPECT_EQ(after[7], 1);
  EXPECT_EQ(R(game_, iv::cutscene), 1);
  EXPECT_EQ(B(game_, bv::room_speed), 60);
}

TEST_F(GameController, TheDebugRingKeySpawnsAClusterOfThree) {
  world_.WriteSaveFile("input.rec", PlaybackWithKey(8, 3, 97));
  Enter(1024, 768, {"-playback", world_.SaveFile("input.rec")});
  SetG(gv::debugging, 1);
  // Read before the key, because spawning uses this length for the ring and then picks a new one,
  // which is range-checked at the end.
  const double length = R(game_, iv::spawnLength);
  world_.Frames(4);  // the frame of the key: the new fodders have not stepped yet
  auto count = [](int32_t object) { return CallR(bf::instance_number, nullptr, nullptr, {object}); };
  EXPECT_EQ(count(obj::objEnemyFodder), 3);
  EXPECT_EQ(count(obj::objEnemyCluster), 1);
  EXPECT_EQ(count(obj::objEnemyArrow), 1);
  EXPECT_EQ(DotR(obj::objEnemyCluster, iv::numberOfEnemies), 3);
  // Three flips are an odd number, so the flag ends up opposite to where it began: 0, 1, 0, 1.
  EXPECT_EQ(R(game_, iv::enemyBeatReverse), 1) << "flipped once per fodder";
  std::vector<double> timers;
  Services_World().VisitObjectInstances(obj::objEnemyFodder, [&](Instance* f) {
    // The fodders stand on a circle around 944, 650 whose radius is the length read before the
    // spawn.
    EXPECT_NEAR(std::hypot(B(f, bv::x) - 944, B(f, bv::y) - 650), length, 1e-3);
    EXPECT_EQ(R(f, iv::posOffset), length);
    timers.push_back(R(f, iv::appearTimer));
    return true;
  });
  // Sorted so that the check does not depend on the order in which the instances are visited. The
  // three appear five apart.
  std::sort(timers.begin(), timers.end());
  EXPECT_EQ(timers, (std::vector<double>{0, 5, 10}));
  EXPECT_GE(R(game_, iv::spawnLength), 500);
  EXPECT_LT(R(game_, iv::spawnLength), 600);
}

TEST_F(GameController, NextLevelKeepsABestScoreUnwrittenWhenNotBeaten) {
  world_.WriteSaveFile("input.rec", PlaybackWithKey(10, 4, 'N'));
  Enter(1024, 768, {"-playback", world_.SaveFile("input.rec")});
  SetG(gv::debugging, 1);
  // The best score is far above the run's 300, so nothing may be written. The 300 goes into the
  // controller only; finding it in the global afterwards shows that the key carried it over.
  SetG(gv::highscore, 5000);
  Set(game_, iv::currentScore, 300);
  world_.Frames(8);
  EXPECT_EQ(world_.CurrentRoom(), room::roomLevelElevator);
  EXPECT_EQ(G(gv::currentScore), 300);
  EXPECT_EQ(G(gv::highscore), 5000);
  EXPECT_EQ(testutil::ReadFile(world_.SaveFile("score.ini")).find("score="), std::string::npos);
}

TEST_F(GameController, BlendTestFactorsClampAndTheDebugDrawerShowsTheTurn) {
  Enter();
  Instance* blend = world_.Create(obj::objBlendManager, 320, 544);
  ASSERT_NE(blend, nullptr);
  EXPECT_EQ(R(blend, iv::blend1), 1);
  EXPECT_EQ(R(blend, iv::blend2), 1);
  // The handlers are called directly, one call per press. Twelve steps up from 1 would give 13 but
  // stop at 10, and three steps down from 1 would give -2 but stop at 0. One step back from each
  // end shows that the values are not stuck there.
  for (int k = 0; k < 12; ++k) tdl_Object_objBlendManager_KeyPress_39(blend, nullptr);
  for (int k = 0; k < 3; ++k) tdl_Object_objBlendManager_KeyPress_90(blend, nullptr);
  EXPECT_EQ(R(blend, iv::blend1), 10);
  EXPECT_EQ(R(blend, iv::blend2), 0);
  tdl_Object_objBlendManager_KeyPress_37(blend, nullptr);
  tdl_Object_objBlendManager_KeyPress_88(blend, nullptr);
  EXPECT_EQ(R(blend, iv::blend1), 9);
  EXPECT_EQ(R(blend, iv::blend2), 1);
  world_.Frames(1);  // its draw runs and restores the normal blend mode

  Instance* drawer = world_.Create(obj::objDebugDrawer, 100, 100);
  ASSERT_NE(drawer, nullptr);
  EXPECT_NEAR(R(drawer, iv::distance), 105, 1e-3);
  world_.Frames(1);
}

// From the start-up: the logo, then the title with the fonts built and the
// settings written (python's configparser reads them back).
TEST(GameStartUp, EndsInTheTitleWithFontsAndSettings) {
  GameWorld world;
  ASSERT_TRUE(world.Start()) << world.Log();
  EXPECT_EQ(world.CurrentRoom(), room::roomLogo);
  // Long enough for the logo to run out and the title to follow without any input.
  world.Frames(700);
  EXPECT_EQ(world.CurrentRoom(), room::roomIntro);
  std::vector<int32_t> ids;
  for (int32_t g : {gv::fontCustom, gv::fontMultiplyer, gv::font, gv::fontSmall, gv::fontTime}) {
    ASSERT_TRUE(Font_Exists(Int(G(g)))) << g;
    // Each font must have an id of its own; a shared one would pass the existence check alone.
    for (int32_t other : ids) EXPECT_NE(other, Int(G(g)));
    ids.push_back(Int(G(g)));
  }
  int status = -1;
  std::string read = testutil::RunCommand(
      "/usr/bin/python3 -c \"import sys, configparser; c = configparser.ConfigParser(); "
      "c.read(sys.argv[1]); print(c['cutscenes']['tutorial'])\" " + world.SaveFile("score.ini"), &status);
  EXPECT_EQ(status, 0) << read;
  EXPECT_EQ(read, "1.000000\n");
}

// UnloadFonts deletes the game's fonts through font_delete, the current one
// among them: the frames that follow draw their texts with the built-in font.
TEST(GameStartUp, UnloadedFontsLeaveTheTextToTheBuiltInFont) {
  GameWorld world;
  ASSERT_TRUE(world.Start()) << world.Log();
  world.Frames(2);
  std::vector<int32_t> fonts;
  for (int32_t g : {gv::fontCustom, gv::fontMultiplyer, gv::font, gv::fontSmall, gv::fontTime}) {
    ASSERT_TRUE(Font_Exists(Int(G(g)))) << g;
    // The ids are copied before the unload, so the check afterwards looks for the very fonts that
    // were there.
    fonts.push_back(Int(G(g)));
  }
  // One of the fonts to be deleted is made current, so that the unload also has to deal with a
  // font in use.
  Text_SetFont(fonts[2]);
  Script(tdl_Script_UnloadFonts, nullptr, nullptr);
  for (int32_t f : fonts) EXPECT_FALSE(Font_Exists(f)) << f;
  EXPECT_EQ(Text_Font(), Text_CreateDefaultFont());
  world.Frames(3);
  // Drawing three frames must not bring a deleted font back as the current one.
  EXPECT_EQ(Text_Font(), Text_CreateDefaultFont());
}

}  // namespace
