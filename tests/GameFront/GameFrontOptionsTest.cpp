// The options screen: the resolution cycle gated by the display's size, the
// display, particle and dodge options written by DONE and read back at the
// next start, Escape's three keys, and clearing the save (ready, armed, done)
// with the records read-outs.
#include <gtest/gtest.h>
#include <dirent.h>

#include <string>
#include <utility>
#include <vector>

#include "FrontTestUtil.h"
#include "GameResources.h"
#include "GameWorld.h"
#include "Runner/ProcessState.h"
#include "TestUtil.h"
#include "code/GameRuntime.h"

namespace frontoptions {

using gameworld::GameWorld;
using namespace tdl;
namespace ft = fronttest;
namespace room = gameres::room;
namespace obj = gameres::object;

constexpr int32_t kEnter = 13, kEscape = 27, kUp = 38, kDown = 40, kKeyF = 70;

// The world must already be started. The room is entered directly and not through the title, so
// values the test has put into the globals are what the screen shows.
void EnterOptions(GameWorld& world) {
  ft::StepsOnly();
  world.Frames(1);
  ASSERT_TRUE(world.GotoRoom(room::roomOptions));
  world.Frames(1);
}

// Counts from the present focus, not from the top. On the desktop layout, after entering the room,
// one Down reaches warnings, two the resolution, three fullscreen, four particles and seven DONE,
// so later calls pass only the remaining distance.
void Focus(GameWorld& world, int32_t downs) {
  for (int32_t k = 0; k < downs; ++k) ft::PressKey(world, kDown);
}

// The globals hold numbers with a fraction part; Int drops it, so the text reads 1280x720.
std::string Size() { return std::to_string(Int(G(gv::resW))) + "x" + std::to_string(Int(G(gv::resH))); }

// The action is repeated once for each entry in sizes, and each entry is the size expected after
// that press.
struct ResolutionCase {
  const char* name;
  int32_t display_w, display_h;
  double start_w, start_h;
  int32_t action;  // the Enter key, the F key or the right button (-2)
  std::vector<std::string> sizes;
};

// On a 1920 x 1080 display eight steps go up through the sizes and the ninth returns to 1024x768.
// A width that is not in the cycle, such as 1300, stays as it is. The right button and F jump
// straight to the largest size instead of stepping, so 1024x768 becomes 1680x1050 in one click on
// a 1920 x 1200 display.
const ResolutionCase kResolutionCases[] = {
    {"FullHdCycle",
     1920,
     1080,
     1024,
     768,
     kEnter,
     {"1280x720", "1280x800", "1280x960", "1360x768", "1366x768", "1440x900", "1600x900", "1680x1050", "1024x768"}},
    {"NoRoomOnA1366Display", 1366, 768, 1024, 768, kEnter, {"1024x768"}},
    {"WidthOutsideTheCycleStays", 1920, 1080, 1300, 800, kEnter, {"1300x800", "1300x800"}},
    {"RightClickTakesTheLargestAllowed", 1920, 1200, 1024, 768, -2, {"1680x1050"}},
    {"FKeyOnA1280Display", 1280, 1024, 1024, 768, kKeyF, {"1280x1024"}},
    {"AtTheDisplayWidthBackTo1024", 1280, 1024, 1280, 1024, kEnter, {"1024x768"}},
};

TEST(GameFrontOptions, TheResolutionStepsThroughTheSizesTheDisplayAllows) {
  GameWorld world;
  ASSERT_TRUE(world.Start()) << world.Log();
  for (const ResolutionCase& c : kResolutionCases) {
    // The display size and the starting resolution are in place before the room is entered, and
    // the desktop object lives until the end of this case, so every press is judged against the
    // same display.
    ft::DesktopOfSize desktop(c.display_w, c.display_h);
    SetG(gv::resW, c.start_w);
    SetG(gv::resH, c.start_h);
    EnterOptions(world);
    Focus(world, 2);
    ASSERT_EQ(Int(DotR(obj::objOptionResolution, iv::selected)), 1) << c.name;
    for (const std::string& size : c.sizes) {
      if (c.action == -2)
        ft::Click(world, 2);
      else
        ft::PressKey(world, c.action);
      EXPECT_EQ(Size(), size) << c.name;
      // The button shows the size with a capital X, so 1280x720 in the globals must read 1280X720
      // on screen.
      std::string upper = size;
      upper[upper.find('x')] = 'X';
      EXPECT_EQ(ft::TextOf(obj::objOptionResolution, iv::altText), upper) << c.name;
    }
    world.Frames(2);
    Instance* manager = ft::First(obj::managerOption);
    EXPECT_EQ(B(manager, bv::view_wview, 0), G(gv::resW)) << c.name << ": the view follows a step later";
    // The view stays centred on the 1024 wide layout: a width of 1680 starts it at -(1680 - 1024)
    // / 2 = -328, which leaves 328 extra on either side, and a width of 1024 starts it at 0.
    EXPECT_EQ(B(manager, bv::view_xview, 0), -(G(gv::resW) - 1024) / 2) << c.name;
  }
}

// DONE writes every option key; the next start reads them back.
TEST(GameFrontOptions, DoneWritesTheOptionsAndTheNextStartReadsThemBack) {
  // Declared outside the block because it carries the file's text from the first world to the
  // second; the first world is destroyed at the end of the block.
  std::string settings;
  {
    GameWorld world;
    ASSERT_TRUE(world.Start()) << world.Log();
    ft::DesktopOfSize desktop(1920, 1080);
    EnterOptions(world);
    Focus(world, 2);
    ft::PressKey(world, kEnter);  // 1280 x 720
    Focus(world, 1);
    EXPECT_EQ(ft::TextOf(obj::objOptionFullscreen, iv::altText), "WINDOWED");
    ft::PressKey(world, kEnter);
    EXPECT_EQ(G(gv::fullscreen), 1);
    EXPECT_EQ(ft::TextOf(obj::objOptionFullscreen, iv::altText), "FULLSCREEN");
    Focus(world, 1);
    EXPECT_EQ(ft::TextOf(obj::objOptionParticles, iv::altText), "MAX");
    // The particle option steps from MAX to none and then to LOW, so it takes two presses to reach
    // 0.33.
    ft::PressKey(world, kEnter);
    ft::PressKey(world, kEnter);
    EXPECT_EQ(ft::TextOf(obj::objOptionParticles, iv::altText), "LOW");
    EXPECT_EQ(G(gv::particleOptions), 0.33);
    Focus(world, 3);
    ASSERT_EQ(ft::TextOf(obj::objBtnDone, iv::text), "DONE");
    ft::PressKey(world, kEnter);
    EXPECT_EQ(world.CurrentRoom(), room::roomIntro);
    EXPECT_EQ(G(gv::returningToMenu), 0) << "the title has taken the return";

    // The touch layout's dodge control, pointed at and tapped.
    SetGText(gv::mode, "Android");
    // The first visit's choices are still in the globals, so the file checked at the end has to
    // show the changes of both visits.
    EnterOptions(world);
    ASSERT_EQ(ft::TextOf(obj::objOptionDodgeSystem, iv::altText), "BUTTON");
    ft::MoveMouse(512, 322);
    ft::Click(world);
    EXPECT_EQ(ft::TextOf(obj::objOptionDodgeSystem, iv::altText), "TILT DEVICE");
    ft::Click(world);
    EXPECT_EQ(ft::TextOf(obj::objOptionDodgeSystem, iv::altText), "SWIPE");
    // Swiping is the mode held in mouseDodge. The sum on the next line checks that the three other
    // dodge flags are off, so exactly one mode is active.
    EXPECT_EQ(G(gv::mouseDodge), 1);
    EXPECT_EQ(G(gv::tiltDodge) + G(gv::buttonDodge) + G(gv::borderDodge), 0);
    // A click presses whichever button has the focus: DONE takes it first.
    ft::MoveMouse(512, 704);
    world.Frames(1);
    ft::Click(world);
    EXPECT_EQ(world.CurrentRoom(), room::roomIntro);
    const std::string file = world.SaveFile("score.ini");
    // The values are compared as text, so the six decimals count too. A dodgeSystem of 2 is the
    // SWIPE setting chosen above.
    const std::pair<const char*, const char*> expected[] = {{"resW", "1280.000000"},      {"resH", "720.000000"},
                                                            {"fullscreen", "1.000000"},   {"particles", "0.330000"},
                                                            {"dodgeSystem", "2.000000"},  {"shaders", "1.000000"},
                                                            {"aim", "0.000000"},          {"warningArrow", "1.000000"},
                                                            {"warningFlash", "1.000000"}, {"flashOptions", "2.000000"}};
    for (const auto& [key, value] : expected) EXPECT_EQ(ft::IniValue(file, "options", key), value) << key;
    settings = testutil::ReadFile(file);
  }
  Runner_ResetProcessState();  // a new run of the game
  GameWorld next;
  // The file must be there before Start, which is when the settings are read.
  next.WriteSaveFile("score.ini", settings);
  ASSERT_TRUE(next.Start()) << next.Log();
  EXPECT_EQ(G(gv::resW), 1280);
  EXPECT_EQ(G(gv::resH), 720);
  EXPECT_EQ(G(gv::fullscreen), 1);
  // The text 0.330000 reads back as the same double as the literal 0.33, so an exact comparison
  // holds.
  EXPECT_EQ(G(gv::particleOptions), 0.33);
  EXPECT_EQ(G(gv::mouseDodge), 1);
  EXPECT_EQ(G(gv::buttonDodge), 0);
}

TEST(GameFrontOptions, EscapeKeepsOnlyTheWarningAndFlashKeys) {
  GameWorld world;
  ASSERT_TRUE(world.Start()) << world.Log();
  EnterOptions(world);
  // The test changes one option that Escape writes, the warnings, and one that it does not, the
  // particles, so the file has to tell them apart.
  Focus(world, 1);
  ft::PressKey(world, kEnter);  // warnings: flashes only
  Focus(world, 3);
  ft::PressKey(world, kEnter);  // particles: none
  ft::PressKey(world, kEscape);
  EXPECT_EQ(world.CurrentRoom(), room::roomIntro);
  const std::string file = world.SaveFile("score.ini");
  EXPECT_EQ(ft::IniValue(file, "options", "warningArrow"), "0.000000");
  EXPECT_EQ(ft::IniValue(file, "options", "warningFlash"), "1.000000");
  EXPECT_EQ(ft::IniValue(file, "options", "flashOptions"), "2.000000");
  // DONE would have written this key; Escape leaves it out, although the option was changed on the
  // same visit.
  EXPECT_EQ(ft::IniValue(file, "options", "particles"), "-");
  EXPECT_EQ(G(gv::particleOptions), 0) << "the global keeps the change until the game ends";
}

// Names that start with a dot are skipped, which also drops the directory's own entries. A
// directory that cannot be opened gives an empty list. The order is whatever readdir returns, so a
// list of several names would need sorting before a comparison.
std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

TEST(GameFrontOptions, ClearSaveArmsOnTheFirstPressAndClearsOnTheSecond) {
  GameWorld world;
  // The save holds a score, a time, disc pieces and cutscene flags, so that each reset below has
  // something to undo. The resolution is written without decimals on purpose for the check at the
  // end: an options section rewritten by DONE would read 1280.000000.
  world.WriteSaveFile("score.ini",
                      "[save1]\nscore=12345\ntime=83456\n[cd0]\npiece0=1\npiece1=1\npiece2=1\npiece3=1\n"
                      "[cutscenes]\ntutorial=1\nvarioDefeat=1\n[options]\nresW=1280\nresH=720\n");
  ASSERT_TRUE(world.Start()) << world.Log();
  ASSERT_EQ(G(gv::varioUnlocked), 1);
  EnterOptions(world);
  EXPECT_EQ(ft::TextOf(obj::optionHighscore, iv::scoreText), "12:345");
  EXPECT_EQ(ft::TextOf(obj::optionTime, iv::timeString), "1;23;56");
  const std::string file = world.SaveFile("score.ini");
  // Kept to show that the first press leaves the file exactly as it was.
  const std::string before = testutil::ReadFile(file);
  // The first Up wraps from the top of the list to DONE, and the second moves to the clear button
  // just above it.
  ft::PressKey(world, kUp);
  ft::PressKey(world, kUp);
  ASSERT_EQ(Int(DotR(obj::objOptionClearSave, iv::selected)), 1);

  ft::PressKey(world, kEnter);
  EXPECT_EQ(ft::TextOf(obj::objOptionClearSave, iv::text), "CLICK AGAIN TO CLEAR SAVE DATA");
  EXPECT_EQ(DotB(obj::objOptionClearSave, bv::image_blend), 4235519);
  EXPECT_EQ(G(gv::highscore), 12345) << "armed only";
  EXPECT_EQ(testutil::ReadFile(file), before);

  ft::PressKey(world, kEnter);
  EXPECT_EQ(ft::TextOf(obj::objOptionClearSave, iv::text), "SAVE CLEARED");
  EXPECT_EQ(DotB(obj::objOptionClearSave, bv::image_blend), 255);
  EXPECT_EQ(G(gv::highscore), 0);
  // An empty best time is this large number and not 0; the next start below finds the same value
  // in a save without records.
  EXPECT_EQ(G(gv::highTime), 999999999);
  EXPECT_EQ(ft::First(obj::optionHighscore), nullptr);
  EXPECT_EQ(ft::First(obj::optionTime), nullptr);
  // This piece was 1 in the save written above, so 0 here comes from the clearing.
  EXPECT_EQ(ReadGElement(gv::cdPieces, 0, 2).Real(), 0);
  EXPECT_EQ(G(gv::varioUnlocked), 0);
  EXPECT_EQ(G(gv::varioMode), 0);
  // The running game keeps its tutorial flag, although the cutscenes section that stored it is
  // gone from the file, as the next check shows.
  EXPECT_EQ(G(gv::tutorial), 1);
  EXPECT_EQ(ft::IniSections(file), "options");
  // Still without decimals, so the section was carried over as it stood.
  EXPECT_EQ(ft::IniValue(file, "options", "resW"), "1280");
  EXPECT_EQ(FilesIn(world.SaveDir()), std::vector<std::string>{"score.ini"}) << "no temporary is left";

  ft::PressKey(world, kEnter);
  EXPECT_EQ(ft::TextOf(obj::objOptionClearSave, iv::text), "SAVE CLEARED") << "a third press does nothing";

  // The next start finds the defaults of a fresh save, and the options kept.
  const std::string cleared = testutil::ReadFile(file);
  // The process-wide state is reset so that the values below come from the cleared file and not
  // from the globals of the first run.
  Runner_ResetProcessState();
  GameWorld next;
  next.WriteSaveFile("score.ini", cleared);
  ASSERT_TRUE(next.Start()) << next.Log();
  EXPECT_EQ(G(gv::highscore), 0);
  EXPECT_EQ(G(gv::highTime), 999999999);
  EXPECT_EQ(ReadGElement(gv::cdPieces, 0, 0).Real(), 0);
  EXPECT_EQ(G(gv::varioUnlocked), 0);
  EXPECT_EQ(G(gv::resW), 1280);
}

}  // namespace frontoptions
