// The game executable driven by playback files that python writes: a story
// run from the title with the intro skipped reaches the first level, and a
// visit to the options that changes the resolution leaves exactly that change
// in the settings file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TestUtil.h"

namespace frontendtoend {

// Writes the playback file with python.
void WritePlayback(const std::string& path, int frames, const std::vector<std::string>& events) {
  std::string command = "/usr/bin/python3 " + testutil::SourceDir() + "/tests/Game/front_playback.py " + path + " " +
                        std::to_string(frames);
  for (const std::string& e : events) command += " " + e;
  int status = -1;
  std::string out = testutil::RunCommand(command, &status);
  ASSERT_EQ(status, 0) << out;
}

bool FileHas(const std::string& path, const std::string& text) {
  return testutil::ReadFile(path).find(text) != std::string::npos;
}

// Runs the game on the playback file until `done` holds (a hang guard of two
// minutes), then ends it as a closed window; its exit code. Unless the test
// looks at the picture, Mesa's no-op driver takes the GL calls and draws nothing.
template <typename Done>
int RunGame(const testutil::TempDir& dir, const std::string& playback, Done done, bool* reached, bool drawn) {
  std::vector<std::string> env = {"SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=null", "XDG_DATA_HOME=" + dir.path(),
                                  "XDG_CONFIG_HOME=" + dir.path()};
  if (!drawn) env.push_back("GALLIUM_NOOP=true");
  int pid =
      testutil::Spawn({testutil::BuildDir() + "/tindral", "-noaudio", "-playback", playback}, dir.File("out.txt"), env);
  if (pid < 0) return -1;
  auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  *reached = false;
  while (std::chrono::steady_clock::now() < until && !(*reached = done())) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return -2;  // ended by itself
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  kill(pid, SIGTERM);
  int status = 0;
  if (!testutil::WaitGuarded(pid, &status)) return -4;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}

std::string Python(const std::string& script, const std::string& arg) {
  int status = -1;
  std::string out = testutil::RunCommand("/usr/bin/python3 -c \"" + script + "\" " + arg, &status);
  return status == 0 ? out : "python failed: " + out;
}

// Key codes: A 65, Space 32, Enter 13, Left 37, Down 40, F9 120.
TEST(GameFrontEndToEnd, AStoryRunWithTheIntroSkippedReachesTheFirstLevel) {
  testutil::TempDir dir;
  const std::string playback = dir.File("story.rec");
  // The logo skipped (frame 5), the title's presents skipped (25), the story
  // button confirmed once faded in (35); the cape and the fade take some 300
  // frames; then a press every 10 frames skips the intro page once it is
  // there, and F9 saves the level's screen (the title and the pages have no F9).
  std::vector<std::string> events = {"65@5", "32@25", "13@35"};
  for (int f = 320; f < 900; f += 10) events.push_back("65@" + std::to_string(f));
  for (int f = 325; f < 900; f += 10) events.push_back("120@" + std::to_string(f));
  WritePlayback(playback, 900, events);
  const std::string screen = dir.File("Tindral/screen.png");
  bool reached = false;
  int code = RunGame(
      dir, playback, [&] { return access(screen.c_str(), F_OK) == 0; }, &reached, true);
  const std::string log = testutil::ReadFile(dir.File("out.txt"));
  ASSERT_TRUE(reached) << log;
  EXPECT_EQ(code, 0) << log;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(Python("import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
                   "print(im.format, im.size, len(set(im.convert('RGB').getdata())) > 1)",
                   screen),
            "PNG (1024, 768) True\n");
  EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
}

// Mean brightness (0 to 1) of each picture, as Pillow reads it.
std::vector<double> Brightness(const std::vector<std::string>& pictures) {
  std::string files;
  for (const std::string& p : pictures) files += " " + testutil::ShellQuote(p);
  const std::string out = Python(
      "import sys; from PIL import Image, ImageStat; "
      "print(' '.join('%.4f' % (ImageStat.Stat(Image.open(f).convert('L')).mean[0] / 255) for f in sys.argv[1:]))",
      files);
  std::vector<double> means;
  std::istringstream in(out);
  for (double m; in >> m;) means.push_back(m);
  return means;
}

// On a fresh save the first level shows the two tutorial cards over a darkened
// scene; once both are closed the level is as bright as a level that shows no
// cards. A darkening left behind (black at three-quarters, as it holds) would
// keep a quarter of the brightness. The same playback runs on a save whose
// tutorial is done; F9 saves the screen while the first card is up and again
// well after the second card closed.
TEST(GameFrontEndToEnd, TheLevelIsLitAgainOnceTheTutorialCardsClose) {
  std::vector<std::string> events = {"65@5", "32@25", "13@35"};
  for (int f = 320; f < 900; f += 10) events.push_back("65@" + std::to_string(f));
  for (const char* e : {"120@1090", "32@1100", "32@1130", "32@1160", "120@1700"}) events.push_back(e);
  testutil::TempDir pictures;
  std::vector<std::string> shots;
  for (bool fresh : {true, false}) {
    testutil::TempDir dir;
    if (!fresh) {
      ASSERT_EQ(mkdir(dir.File("Tindral").c_str(), 0700), 0);
      testutil::WriteFile(dir.File("Tindral/score.ini"), "[cutscenes]\ntutorial=1\n");
    }
    const std::string playback = dir.File("tutorial.rec");
    WritePlayback(playback, 1760, events);
    const std::string screen = dir.File("Tindral/screen.png");
    const std::string card = pictures.File(std::string(fresh ? "fresh" : "done") + "_card.png");
    const std::string later = pictures.File(std::string(fresh ? "fresh" : "done") + "_later.png");
    bool first_taken = false;
    bool reached = false;
    RunGame(
        dir, playback,
        [&] {
          if (access(screen.c_str(), F_OK) != 0) return false;
          if (first_taken) return true;
          first_taken = rename(screen.c_str(), card.c_str()) == 0;
          return false;
        },
        &reached, true);
    const std::string log = testutil::ReadFile(dir.File("out.txt"));
    ASSERT_TRUE(reached) << (fresh ? "fresh" : "done") << "\n" << log;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(rename(screen.c_str(), later.c_str()), 0);
    shots.push_back(card);
    shots.push_back(later);
  }
  const std::vector<double> m = Brightness(shots);
  ASSERT_EQ(m.size(), 4u);
  const double card = m[0], after = m[1], plain_card_time = m[2], plain = m[3];
  SCOPED_TRACE("with the cards " + std::to_string(card) + " then " + std::to_string(after) + "; without " +
               std::to_string(plain_card_time) + " then " + std::to_string(plain));
  EXPECT_GT(plain, 0.1) << "the level without cards is lit";
  EXPECT_LT(card, 0.75 * plain_card_time) << "the card's darkening is there while the card is up";
  EXPECT_GT(after, 0.8 * plain) << "after the cards the level is lit again: " << after << " against " << plain;
}

// A held click and a tap pressed and released inside one frame both open the options.
class GameFrontOptions : public ::testing::TestWithParam<const char*> {};

TEST_P(GameFrontOptions, TheOptionsChangeTheResolutionAndDoneSavesExactlyThat) {
  testutil::TempDir dir;
  testutil::WriteFile(dir.File("Tindral/score.ini"), "[options]\nresW=1280\nresH=720\n");
  const std::string playback = dir.File("options.rec");
  // Title menu (40), Left focuses the options button (55), a click opens the
  // options (60); two Downs focus the resolution (80, 85), Enter steps it
  // (90): the offscreen display is 1024 x 768, so 1280 x 720 goes back to
  // 1024 x 768; five Downs reach DONE (100..120), Enter leaves (130).
  WritePlayback(playback, 240,
                {"65@5", "32@40", "37@55", std::string(GetParam()) + "@60", "40@80", "40@85", "13@90", "40@100",
                 "40@105", "40@110", "40@115", "40@120", "13@130"});
  const std::string settings = dir.File("Tindral/score.ini");
  bool reached = false;
  int code = RunGame(
      dir, playback, [&] { return FileHas(settings, "dodgeSystem"); }, &reached, false);
  const std::string log = testutil::ReadFile(dir.File("out.txt"));
  ASSERT_TRUE(reached) << log << testutil::ReadFile(settings);
  EXPECT_EQ(code, 0) << log;
  EXPECT_EQ(Python("import sys, configparser; c = configparser.ConfigParser(); c.optionxform = str; "
                   "c.read(sys.argv[1]); print(sorted((s, k, v) for s in c.sections() for k, v in c[s].items()))",
                   settings),
            "[('cutscenes', 'tutorial', '1.000000'), ('options', 'aim', '0.000000'), "
            "('options', 'dodgeSystem', '0.000000'), ('options', 'flashOptions', '2.000000'), "
            "('options', 'fullscreen', '0.000000'), ('options', 'particles', '1.000000'), "
            "('options', 'resH', '768.000000'), ('options', 'resW', '1024.000000'), "
            "('options', 'shaders', '1.000000'), ('options', 'warningArrow', '1.000000'), "
            "('options', 'warningFlash', '1.000000')]\n");
}

INSTANTIATE_TEST_SUITE_P(Clicks, GameFrontOptions, ::testing::Values("click", "tap"));

}  // namespace frontendtoend
