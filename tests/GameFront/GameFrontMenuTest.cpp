// The title menu: the focus order by keys, stick and mouse, the mode buttons
// starting their runs in their first rooms, the options and Vario corner
// buttons, and the touch layout's focus list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FrontTestUtil.h"
#include "GameResources.h"
#include "GameWorld.h"
#include "Host/GamepadBackend.h"
#include "code/GameRuntime.h"

namespace frontmenu {

using gameworld::GameWorld;
using namespace tdl;
namespace ft = fronttest;
namespace room = gameres::room;
namespace obj = gameres::object;

constexpr int32_t kEnter = 13, kSpace = 32, kLeft = 37, kUp = 38, kRight = 39, kDown = 40;
constexpr uint16_t kPadA = 0x1000;

// The entries of the focus list, by name.
struct Entry {
  int32_t object;
  const char* name;
};
// The order here is the order in which Focus() joins names, and it follows the full focus list, as
// the DownWithVario case walks it: story, timeattack, endless, quit, options, vario.
const Entry kEntries[] = {{obj::objMenuBtnStory, "story"},     {obj::objMenuBtnTimeAttack, "timeattack"},
                          {obj::objMenuBtnEndless, "endless"}, {obj::objMenuBtnQuit, "quit"},
                          {obj::objOptionsButton, "options"},  {obj::objVarioButton, "vario"}};

// The focused entries, "+"-joined ("" when none).
std::string Focus() {
  // More than one focused entry would come out as, for example, "story+options", so comparing the
  // result with a single name also proves that no other entry kept its focus.
  std::string out;
  for (const Entry& e : kEntries) {
    Instance* inst = ft::First(e.object);
    // An entry without an instance counts as unfocused, because some menus leave buttons out: quit
    // is absent on touch.
    if (inst && Int(R(inst, iv::selected)) != 0) out += (out.empty() ? "" : "+") + std::string(e.name);
  }
  return out;
}

// The title with its menu shown: the presents phase skipped by a key, the
// buttons faded in past their threshold.
void ShowMenu(GameWorld& world, bool vario, bool touch = false) {
  // These globals have to be set before the room is entered, because the menu chooses its buttons
  // and its focus list from them. Entering the room again also puts the focus back on story, so a
  // test can call this once per case in the same world.
  SetG(gv::varioUnlocked, vario ? 1 : 0);
  SetGText(gv::mode, touch ? "Android" : "PC");
  SetG(gv::mobileLayout, touch ? 1 : 0);
  ASSERT_TRUE(world.GotoRoom(room::roomIntro));
  world.Frames(3);
  ft::PressKey(world, 'Z');
  world.Frames(8);
  // Checked here so that a menu that has not faded in fails at this line and not later as a
  // puzzling focus mismatch.
  ASSERT_GT(B(ft::First(obj::objMenuBtnStory), bv::image_alpha), 0.1);
}

// Starts the world itself, so the caller passes one that has not been started. With a pad, five
// frames run instead of one before the title is entered again.
void EnterMenu(GameWorld& world, bool vario, IGamepadBackend* pad = nullptr) {
  ASSERT_TRUE(world.Start()) << world.Log();
  ft::StepsOnly();
  if (pad) Gamepad_SetBackend(pad);  // after the start-up has installed the host's
  world.Frames(pad ? 5 : 1);
  ShowMenu(world, vario);
}

// One menu setup and a walk through it. The vectors keys and focus must have the same length,
// since the test reads focus[k] for every k in keys.
struct KeyCase {
  const char* name;
  bool vario;
  bool touch;
  std::vector<int32_t> keys;
  std::vector<std::string> focus;  // after each key
};

// W, A, S and D act as Up, Left, Down and Right. Left goes to the options button and Right to the
// vario button, while Up and Down wrap at the ends of the list. Without vario the list is only
// story, quit, options, so the first Down from story lands on quit, and Right has nowhere to go.
// On touch without vario, options is last, so Down after Left wraps to story.
const KeyCase kKeyCases[] = {
    {"DownWithVario",
     true,
     false,
     {kDown, kDown, kDown, kDown, kDown, kDown},
     {"timeattack", "endless", "quit", "options", "vario", "story"}},
    {"UpWrapsToVario", true, false, {kUp, 'W', 'S', 'S'}, {"vario", "options", "vario", "story"}},
    {"LeftAndRight", true, false, {kLeft, kRight, 'A', 'D'}, {"options", "vario", "options", "vario"}},
    {"DownWithoutVario", false, false, {kDown, 'S', kDown}, {"quit", "options", "story"}},
    {"RightWithoutVarioStays", false, false, {kRight, 'D'}, {"story", "story"}},
    {"TouchListHasNoQuit",
     true,
     true,
     {kDown, kDown, kDown, kDown, kDown},
     {"timeattack", "endless", "options", "vario", "story"}},
    {"TouchLeftIsOptions", false, true, {kLeft, kDown}, {"options", "story"}},
};

TEST(GameFrontMenu, KeysMoveTheFocusAlongTheList) {
  GameWorld world;
  ASSERT_TRUE(world.Start()) << world.Log();
  ft::StepsOnly();
  world.Frames(1);
  for (const KeyCase& c : kKeyCases) {
    ShowMenu(world, c.vario, c.touch);
    EXPECT_EQ(Focus(), "story") << c.name;
    // The touch layout does not merely skip quit in the focus list: the button has no instance at
    // all.
    EXPECT_EQ(ft::First(obj::objMenuBtnQuit) != nullptr, !c.touch) << c.name;
    for (size_t k = 0; k < c.keys.size(); ++k) {
      ft::PressKey(world, c.keys[k]);
      EXPECT_EQ(Focus(), c.focus[k]) << c.name << ", after key " << k;
    }
  }
}

TEST(GameFrontMenu, TheMouseFocusesWhatItMovesOverAndTheKeysGoOnFromTheirOwnIndex) {
  GameWorld world;
  EnterMenu(world, true);
  // With the second word the story button moved up: endless stands at 576.
  ft::MoveMouse(512, 576);
  // A mouse move shows in the focus only after a step has run.
  world.Frames(1);
  EXPECT_EQ(Focus(), "endless");
  // The key index is still 0 (story) although the mouse has focused endless, so Down gives entry
  // 1, timeattack. If the keys followed the mouse's focus, the answer would be quit.
  ft::PressKey(world, kDown);
  EXPECT_EQ(Focus(), "timeattack") << "the keys move on from the story entry";
  ft::MoveMouse(88, 712);
  world.Frames(1);
  EXPECT_EQ(Focus(), "options");
  ft::MoveMouse(300, 300);
  world.Frames(1);
  EXPECT_EQ(Focus(), "") << "a corner button loses the focus when the mouse leaves it";
}

TEST(GameFrontMenu, TheStickMovesOncePerPushAndFaceOneConfirms) {
  ft::ScriptedPad pad;
  // Locals are destroyed in reverse order: first the world, then this guard, then the pad. The
  // backend pointer is therefore cleared while the pad still exists, also when a failed ASSERT
  // leaves the test early.
  struct Restore {
    ~Restore() { Gamepad_SetBackend(nullptr); }
  } restore;
  GameWorld world;
  EnterMenu(world, true, &pad);
  EXPECT_EQ(G(gv::gamePad), 0) << "the title's controller found the pad";
  pad.reading.thumb_ly = -32767;  // fully down
  world.Frames(2);
  EXPECT_EQ(Focus(), "timeattack") << "held down, the focus moves once";
  // The stick has to come back to the centre for a frame before a second push counts.
  pad.reading.thumb_ly = 0;
  world.Frames(1);
  pad.reading.thumb_ly = -32767;
  world.Frames(1);
  EXPECT_EQ(Focus(), "endless");
  pad.reading.thumb_ly = 0;
  pad.reading.buttons = kPadA;
  world.Frames(1);
  pad.reading.buttons = 0;
  // The run's fade-out: 30 steps' delay, then the overlay rises at 0.01 per step
  // from where the title's fade-in left it.
  double alpha = DotR(obj::introManager, iv::transitionAlpha);
  int32_t rise = 0;
  // Counts by repeated addition, as the overlay itself rises, so rounding builds up in the same
  // way; the small tolerance keeps a sum just under 1 from costing an extra step. From alpha 0.9,
  // ten additions reach 1, so rise is 10 and the room changes after 40 frames.
  for (double a = alpha; a < 1 - 0.00001; a += 0.01) ++rise;
  int32_t frames = ft::FramesUntilRoomChange(world, 300);
  EXPECT_EQ(frames, 30 + rise) << "from alpha " << alpha;
  EXPECT_EQ(world.CurrentRoom(), room::roomLevelElevator);
  EXPECT_EQ(G(gv::endless), 1);
}

// The field downs is the number of Down presses from story to the mode's button; the last two
// fields are the mode flags expected once the run has begun.
struct ModeCase {
  const char* name;
  int32_t downs;
  int32_t first_room;
  double endless, time_attack;
};

const ModeCase kModes[] = {{"Story", 0, room::roomIntro2, 0, 0},
                           {"TimeAttack", 1, room::roomLevelStart, 0, 1},
                           {"Endless", 2, room::roomLevelElevator, 1, 0}};

TEST(GameFrontMenu, TheModeButtonsStartTheirRunInTheirFirstRoom) {
  GameWorld world;
  ASSERT_TRUE(world.Start()) << world.Log();
  ft::StepsOnly();
  world.Frames(1);
  for (const ModeCase& c : kModes) {
    // Vario must be unlocked here: without it the list is shorter, and one Down would reach quit
    // instead of timeattack.
    ShowMenu(world, true);
    // Set to 1 so that the check for 0 below can only pass if starting the run cleared it. The
    // story case is left out of that check.
    SetG(gv::varioMode, 1);
    for (int32_t k = 0; k < c.downs; ++k) ft::PressKey(world, kDown);
    ft::PressKey(world, kEnter);
    EXPECT_EQ(ft::First(obj::objVarioButton), nullptr) << c.name << ": a run start removes the corner buttons";
    EXPECT_EQ(ft::First(obj::objOptionsButton), nullptr) << c.name;
    EXPECT_GT(ft::FramesUntilRoomChange(world, 500), 0) << c.name;
    EXPECT_EQ(world.CurrentRoom(), c.first_room) << c.name;
    EXPECT_EQ(G(gv::endless), c.endless) << c.name;
    EXPECT_EQ(G(gv::timeAttack), c.time_attack) << c.name;
    if (c.first_room != room::roomIntro2) {
      EXPECT_EQ(G(gv::varioMode), 0) << c.name;
    }
  }
}

TEST(GameFrontMenu, TheCornerButtonsConfirmByClickNotByEnter) {
  GameWorld world;
  EnterMenu(world, true);
  SetG(gv::varioMode, 0);
  ft::PressKey(world, kRight);
  ft::PressKey(world, kEnter);
  EXPECT_EQ(G(gv::varioMode), 0) << "Enter does not confirm the vario button";
  // This test never moves the mouse: the click acts on the button that Right focused.
  ft::Click(world);
  EXPECT_EQ(G(gv::varioMode), 1);
  ASSERT_EQ(ft::CountOf(obj::objVarioText), 1);
  EXPECT_EQ(B(ft::First(obj::objVarioText), bv::image_index), 0) << "the banner says the mode is on";
  ft::Click(world);
  EXPECT_EQ(G(gv::varioMode), 0);
  ASSERT_EQ(ft::CountOf(obj::objVarioText), 1) << "the earlier banner is replaced";
  EXPECT_EQ(B(ft::First(obj::objVarioText), bv::image_index), 1);
  // The options button follows the same rule: Space leaves the title in place, and the click that
  // follows opens the options.
  ft::PressKey(world, kLeft);
  ft::PressKey(world, kSpace);
  EXPECT_EQ(world.CurrentRoom(), room::roomIntro);
  ft::Click(world);
  EXPECT_EQ(world.CurrentRoom(), room::roomOptions);
}

}  // namespace frontmenu

namespace frontmenu {

// The touch branches, chosen by the mode globals before the room starts: the
// prompt's sprite, the options button opening on the first tap, the options
// screen's touch layout whose focus list holds the flash button only.
TEST(GameFrontMenu, TheTouchModeTakesItsOwnBranches) {
  GameWorld world;
  ASSERT_TRUE(world.Start()) << world.Log();
  ft::StepsOnly();
  world.Frames(1);
  SetGText(gv::mode, "Android");
  SetG(gv::mobileLayout, 1);
  SetG(gv::varioUnlocked, 0);
  ASSERT_TRUE(world.GotoRoom(room::roomIntro));
  // Read before any further frame runs, so the sprite must already be right when the room has been
  // entered.
  EXPECT_EQ(B(ft::First(obj::objPressAny), bv::sprite_index), gameres::sprite::sprTouch);
  world.Frames(3);
  ft::PressKey(world, 'Z');
  world.Frames(8);
  // No frame runs between the move and the tap, so the button has had no earlier step in which to
  // take the focus.
  ft::MoveMouse(88, 712);
  ft::Click(world);
  ASSERT_EQ(world.CurrentRoom(), room::roomOptions) << "the first tap opens the options";
  // The option rows stand 72 apart, from 250 to 610, and DONE sits lower at 704. The exact y
  // values catch a row that was left in its desktop place.
  const struct {
    int32_t object;
    double y;
  } layout[] = {{obj::objOptionAimSystem, 250}, {obj::objOptionDodgeSystem, 322}, {obj::objOptionFlash, 394},
                {obj::objOptionWarning, 466},   {obj::objOptionClearSave, 538},   {obj::objOptionShader, 610},
                {obj::objBtnDone, 704}};
  for (const auto& b : layout) {
    ASSERT_EQ(ft::CountOf(b.object), 1) << b.object;
    EXPECT_EQ(B(ft::First(b.object), bv::y), b.y) << b.object;
  }
  EXPECT_EQ(ft::CountOf(obj::objOptionResolution), 0);
  // With a single entry in the list, Down and Up both wrap back to it.
  for (int32_t key : {kDown, kDown, kUp}) {
    ft::PressKey(world, key);
    EXPECT_EQ(Int(DotR(obj::objOptionFlash, iv::selected)), 1) << "the list holds the flash button only";
  }
}

}  // namespace frontmenu
