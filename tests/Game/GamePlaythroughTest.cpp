// The game played by the bot through the input layer: a short run of each mode
// from the title, recorded, with no run-time error; its playback through the
// game executable ends the game on the same frame, twice in fresh save areas
// with byte-identical settings files and logs.
//
// GamePlaythrough.DISABLED_Record is the recording half of
// scripts/playthrough.sh (PLAYTHROUGH_MODE, PLAYTHROUGH_FRAMES, PLAYTHROUGH_OUT,
// PLAYTHROUGH_REPORT, PLAYTHROUGH_SETTINGS).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "GameBot.h"
#include "GameResources.h"
#include "TestUtil.h"

namespace gameplaythrough {

using gamebot::Mode;
namespace room = gameres::room;

// "room@frame" for each room entered.
std::string RoomList(const gamebot::RunReport& r) {
  std::string out;
  for (size_t k = 0; k < r.rooms.size(); ++k)
    out += (out.empty() ? "" : " ") + std::to_string(r.rooms[k]) + "@" + std::to_string(r.room_frames[k]);
  return out;
}

std::string Describe(const gamebot::RunReport& r) {
  char line[256];
  std::snprintf(line, sizeof line, "frames %lld, score %.0f, plates %lld, errors %lld, median %.3f ms, worst %.3f ms",
                static_cast<long long>(r.frames), r.score, static_cast<long long>(r.plates_seen),
                static_cast<long long>(r.errors), r.median_ms, r.worst_ms);
  return std::string(line) + ", rooms " + RoomList(r) + (r.ended ? ", ended" : ", still running");
}

// A playback of the record by the game executable in a save area of its own:
// it must end the game by itself (a hang guard of five minutes).
struct Playback {
  int code = -1;
  std::string log;
  std::string settings;
};

// The settings file the mode's run starts from, as python writes it ("" for none).
std::string StartSettings(Mode mode) {
  testutil::TempDir dir;
  int status = -1;
  std::string out = testutil::RunCommand("/usr/bin/python3 " + testutil::SourceDir() +
                                             "/tests/Game/playthrough_save.py " + dir.File("score.ini") + " " +
                                             gamebot::ModeName(mode),
                                         &status);
  EXPECT_EQ(status, 0) << out;
  return testutil::ReadFile(dir.File("score.ini"));
}

int StartPlayback(const testutil::TempDir& dir, const std::string& record, const std::string& settings) {
  mkdir(dir.File("Tindral").c_str(), 0700);
  if (!settings.empty()) testutil::WriteFile(dir.File("Tindral/score.ini"), settings);
  // Nothing here looks at the picture: Mesa's no-op driver takes the GL calls
  // and draws nothing (software rasterising was most of a playback's time). The
  // leak checker's count of the driver's suppressed blocks then varies from run
  // to run, so it is not printed into the logs compared below.
  const std::vector<std::string> env = {"SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=null",
                                        "XDG_DATA_HOME=" + dir.path(), "XDG_CONFIG_HOME=" + dir.path(),
                                        "GALLIUM_NOOP=true", "LSAN_OPTIONS=print_suppressions=0"};
  return testutil::Spawn({testutil::BuildDir() + "/tindral", "-noaudio", "-playback", record}, dir.File("out.txt"),
                         env);
}

Playback FinishPlayback(const testutil::TempDir& dir, int pid) {
  Playback p;
  auto until = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  int status = 0;
  bool done = false;
  while (pid > 0 && !(done = waitpid(pid, &status, WNOHANG) == pid) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (pid > 0 && !done) {
    testutil::EndProcessGroup(pid, &status);
    p.code = -2;
  } else if (pid > 0) {
    p.code = WIFEXITED(status) ? WEXITSTATUS(status) : -3;
  }
  p.log = testutil::ReadFile(dir.File("out.txt"));
  p.settings = testutil::ReadFile(dir.File("Tindral/score.ini"));
  return p;
}

struct ModeCase {
  Mode mode;
  int64_t frames;
  std::vector<int32_t> must_reach;
  bool scores;
};

// Short forms: each mode from the title into its first level. The story's level
// opens with its tutorial cards, so it scores only later.
const ModeCase kShortForms[] = {
    {Mode::Endless, 900, {room::roomLogo, room::roomIntro, room::roomLevelElevator}, true},
    {Mode::TimeAttack, 1200, {room::roomLogo, room::roomIntro, room::roomLevelStart}, true},
    {Mode::Story, 700, {room::roomLogo, room::roomIntro, room::roomIntro2, room::roomLevelStart}, false},
};

TEST(GamePlaythrough, EachModeShortFormPlaysFromTheTitleWithoutErrors) {
  // The story's record is played back by the game executable too, while the
  // other modes are recorded (the endless one is in the test below).
  testutil::TempDir story_dir, story_save;
  int story_pid = -1;
  for (const ModeCase& c : kShortForms) {
    const char* name = gamebot::ModeName(c.mode);
    testutil::TempDir mode_dir;
    const testutil::TempDir& dir = c.mode == Mode::Story ? story_dir : mode_dir;
    const std::string record = dir.File("run.rec");
    const std::string settings = StartSettings(c.mode);
    gamebot::RunReport r = gamebot::PlayRecorded(c.mode, c.frames, record, settings);
    if (c.mode == Mode::Story) story_pid = StartPlayback(story_save, record, settings);
    SCOPED_TRACE(std::string(name) + ": " + Describe(r));
    EXPECT_EQ(r.errors, 0) << r.log;
    EXPECT_TRUE(r.ended) << "the bot's Escapes end the game";
    for (int32_t want : c.must_reach)
      EXPECT_NE(std::find(r.rooms.begin(), r.rooms.end(), want), r.rooms.end()) << "room " << want;
    if (c.scores) {
      EXPECT_GT(r.score, 0) << "the bot hits enemies";
    }
    EXPECT_EQ(static_cast<int64_t>(testutil::ReadFile(record).size()), r.frames * 2939) << "one record frame a frame";
  }
  ASSERT_GT(story_pid, 0);
  const Playback story = FinishPlayback(story_save, story_pid);
  EXPECT_EQ(story.code, 0) << story.log;
  EXPECT_EQ(gamebot::CountErrors(story.log), 0) << story.log;
  EXPECT_NE(story.log.find("Entering main loop."), std::string::npos) << story.log;
  EXPECT_EQ(story.log.find("Playback ended"), std::string::npos) << "the game ends within its record: " << story.log;
}

TEST(GamePlaythrough, APlaybackTwiceInFreshSaveAreasGivesIdenticalSettingsAndLogs) {
  testutil::TempDir dir;
  const std::string record = dir.File("run.rec");
  const std::string settings = StartSettings(Mode::Endless);
  gamebot::RunReport r = gamebot::PlayRecorded(Mode::Endless, 420, record, settings);
  SCOPED_TRACE(Describe(r));
  ASSERT_TRUE(r.ended);
  ASSERT_NE(std::find(r.rooms.begin(), r.rooms.end(), room::roomLevelElevator), r.rooms.end());
  testutil::TempDir a, b;
  int pa = StartPlayback(a, record, settings), pb = StartPlayback(b, record, settings);
  // Meanwhile the same input fed again through the window's handlers records
  // the same file.
  const std::string again = dir.File("again.rec");
  gamebot::RunReport replay = gamebot::ReplayRecorded(record, again, settings);
  EXPECT_TRUE(replay.ended) << Describe(replay);
  EXPECT_EQ(replay.frames, r.frames);
  EXPECT_TRUE(testutil::ReadFile(again) == testutil::ReadFile(record)) << "the record of the replay differs";
  Playback first = FinishPlayback(a, pa), second = FinishPlayback(b, pb);
  EXPECT_EQ(first.code, 0) << first.log;
  EXPECT_EQ(second.code, 0) << second.log;
  EXPECT_EQ(gamebot::CountErrors(first.log), 0) << first.log;
  EXPECT_NE(first.log.find("Entering main loop."), std::string::npos) << first.log;
  EXPECT_EQ(first.log.find("Playback ended"), std::string::npos) << "the game ends within its record: " << first.log;
  EXPECT_EQ(gamebot::WithoutFrameRates(first.log), gamebot::WithoutFrameRates(second.log));
  EXPECT_EQ(first.settings, second.settings);
  EXPECT_NE(first.settings.find("varioDefeat"), std::string::npos) << first.settings;
}

// The recording half of scripts/playthrough.sh.
TEST(GamePlaythrough, DISABLED_Record) {
  const char* mode_name = std::getenv("PLAYTHROUGH_MODE");
  const char* frames = std::getenv("PLAYTHROUGH_FRAMES");
  const char* out = std::getenv("PLAYTHROUGH_OUT");
  const char* report_file = std::getenv("PLAYTHROUGH_REPORT");
  ASSERT_TRUE(mode_name && frames && out) << "PLAYTHROUGH_MODE, PLAYTHROUGH_FRAMES and PLAYTHROUGH_OUT are needed";
  Mode mode;
  ASSERT_TRUE(gamebot::ParseMode(mode_name, &mode)) << mode_name;
  // A story or time attack run ends in the game-over room. Endless goes on
  // from the title after a death.
  std::vector<int32_t> stop;
  if (mode == Mode::Story || mode == Mode::TimeAttack) stop = {room::roomGameOver};
  const char* settings = std::getenv("PLAYTHROUGH_SETTINGS");
  gamebot::RunReport r = gamebot::PlayRecorded(mode, std::atoll(frames), out,
                                               settings && *settings ? testutil::ReadFile(settings) : "", stop);
  std::string text = std::string("mode ") + mode_name + "\n" + Describe(r) + "\n";
  if (report_file) testutil::WriteFile(report_file, text);
  std::printf("%s", text.c_str());
  if (r.errors) std::printf("%s", r.log.c_str());
  EXPECT_TRUE(r.ended);
}

// The re-recording half of scripts/playthrough.sh: PLAYTHROUGH_IN played
// again through the input handlers, recorded to PLAYTHROUGH_OUT.
TEST(GamePlaythrough, DISABLED_Rerecord) {
  const char* in = std::getenv("PLAYTHROUGH_IN");
  const char* out = std::getenv("PLAYTHROUGH_OUT");
  ASSERT_TRUE(in && out) << "PLAYTHROUGH_IN and PLAYTHROUGH_OUT are needed";
  const char* settings = std::getenv("PLAYTHROUGH_SETTINGS");
  gamebot::RunReport r = gamebot::ReplayRecorded(in, out, settings && *settings ? testutil::ReadFile(settings) : "");
  std::printf("re-recorded: %s\n", Describe(r).c_str());
  EXPECT_EQ(r.errors, 0) << r.log;
  EXPECT_TRUE(r.ended);
}

}  // namespace gameplaythrough

namespace gameplaythrough {

// PLAYTHROUGH_IN played back in process, as the executable plays it back (for
// finding where the two part, with TINDRAL_BOT_STATES).
TEST(GamePlaythrough, DISABLED_PlayBackInProcess) {
  const char* in = std::getenv("PLAYTHROUGH_IN");
  ASSERT_TRUE(in) << "PLAYTHROUGH_IN is needed";
  const char* settings = std::getenv("PLAYTHROUGH_SETTINGS");
  gamebot::RunReport r = gamebot::PlayBackInProcess(in, settings && *settings ? testutil::ReadFile(settings) : "");
  std::printf("played back: %s\n", Describe(r).c_str());
  EXPECT_EQ(r.errors, 0) << r.log;
}

}  // namespace gameplaythrough
