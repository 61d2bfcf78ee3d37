// Gamepads: the pad values and codes through a scripted pad library, the
// built-ins' messages, and the SDL backend with SDL's virtual joysticks.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <string>
#include <vector>

#include "Base/Console.h"
#include "Core/ScriptError.h"
#include "Core/Function.h"
#include "Core/Value.h"
#include "Function/Function_Interaction.h"
#include "Host/SDL/GamepadSDL.h"
#include "IO/Gamepad.h"
#include "Host/GamepadBackend.h"

namespace {

// Holds copies, since Call frees the built-in's result and resets the error state before it
// returns.
struct Result {
  double real = 0;
  std::string text;
  std::string error;
};

// Runs a built-in by name, the way a script would reach it, with real arguments only. An unknown
// name fails the test and returns an empty Result, so the caller's comparisons still run.
Result Call(const char* name, std::vector<double> reals) {
  Result out;
  int32_t id = -1;
  if (!Function_Find(name, &id)) {
    ADD_FAILURE() << "no built-in " << name;
    return out;
  }
  std::vector<GameValue> values;
  for (double d : reals) values.push_back(Value_Real(d));
  // Pointers are taken only after the last push_back, because a growing vector moves its elements
  // and would leave earlier pointers dangling.
  std::vector<GameValue*> pointers;
  for (GameValue& v : values) pointers.push_back(&v);
  // Clears an error left by an earlier call, so that out.error can only come from this one.
  Error_Reset();
  GameValue result{};
  Function_CallBuiltin(id, nullptr, nullptr, &result, static_cast<int>(values.size()), pointers.data());
  out.real = result.Real();
  if (result.IsString()) out.text = result.Text();
  // The text is copied before the Error_Reset below; last_text may be null, which leaves error
  // empty.
  if (Error_State().occurred && Error_State().last_text) out.error = Error_State().last_text;
  Value_Free(&result);
  Error_Reset();
  return out;
}

// A pad library whose pads read what the test sets.
class ScriptedPads : public IGamepadBackend {
 public:
  bool Loaded() override { return loaded; }
  void Refresh() override {}
  bool GetState(int32_t pad, PadReading* out) override {
    // Recorded before the plugged check, so probes of empty slots show up in asked as well.
    asked.push_back(pad);
    if (!plugged[pad]) return false;
    *out = readings[pad];
    return true;
  }
  // Each pad reports the same sub-type, which the description test sees as GUITAR.
  bool GetSubType(int32_t, int32_t* sub_type) override {
    *sub_type = 6;
    return true;
  }
  void SetVibration(int32_t pad, uint16_t left, uint16_t right) override {
    motors[pad][0] = left;
    motors[pad][1] = right;
  }
  bool JoystickPosition(int32_t, JoystickReading*) override { return false; }
  bool JoystickCapabilities(int32_t, JoystickCaps*) override { return false; }

  bool loaded = true;
  bool plugged[4] = {};
  PadReading readings[4];
  uint16_t motors[4][2] = {};
  std::vector<int32_t> asked;
};

class Gamepads : public ::testing::Test {
 protected:
  void SetUp() override {
    Console_SetEcho(false);
    Error_State().dialog_enabled = false;
    // The pads must be in place before InitGamepadFunctions, which already polls once.
    Gamepad_SetBackend(&pads_);
    pads_.plugged[0] = true;
    InitGamepadFunctions();
    // The start-up poll probes pad 1 and these three probe 2, 3 and 0. A test therefore begins
    // with pad 0 connected and pad 1 next in turn.
    for (int i = 0; i < 3; ++i) Gamepad_Poll();  // pad 0 is found by the fourth poll
  }
  ScriptedPads pads_;
};

// A connected pad is read on each poll, while an empty slot is tried only when its turn in the
// rotation of four comes round. Querying all the slots each time would show up as extra entries in
// asked.
TEST_F(Gamepads, OnlyThePadProbedThisPollIsAskedWhileDisconnected) {
  pads_.asked.clear();
  Gamepad_Poll();  // probe 1: the connected pad 0 and the probed pad 1
  Gamepad_Poll();  // probe 2
  EXPECT_EQ(pads_.asked, (std::vector<int32_t>{0, 1, 0, 2}));
  EXPECT_EQ(Call("gamepad_is_connected", {0}).real, 1);
  EXPECT_EQ(Call("gamepad_get_description", {0}).text, "Xbox 360 Controller (XInput GUITAR)");
  pads_.plugged[3] = true;
  Gamepad_Poll();  // probe 3 finds it at once
  EXPECT_EQ(Call("gamepad_is_connected", {3}).real, 1);
  // A connected pad that stops answering is dropped at the next poll. Its button count and
  // description go with it, while pad 3 keeps its 16 buttons and 4 axes.
  pads_.plugged[0] = false;
  Gamepad_Poll();
  EXPECT_EQ(Call("gamepad_is_connected", {0}).real, 0);
  EXPECT_EQ(Call("gamepad_button_count", {0}).real, 0);
  EXPECT_EQ(Call("gamepad_get_description", {0}).text, "");
  EXPECT_EQ(Call("gamepad_button_count", {3}).real, 16);
  EXPECT_EQ(Call("gamepad_axis_count", {3}).real, 4);
}

TEST(GamepadStartUp, APadPluggedInAsPadZeroIsFoundByTheFourthPoll) {
  Console_SetEcho(false);
  ScriptedPads pads;
  pads.plugged[0] = true;
  Gamepad_SetBackend(&pads);
  InitGamepadFunctions();  // start-up poll: probe 1
  EXPECT_EQ(pads.asked, (std::vector<int32_t>{1}));
  // The start-up poll counts as the first. The rotation begins at pad 1, so pad 0 comes last: 1,
  // 2, 3, 0. The limit of 10 ends the loop if the pad is never found.
  int polls = 1;
  while (!Gamepad_Get(0)->Connected() && polls < 10) {
    Gamepad_Poll();
    ++polls;
  }
  EXPECT_EQ(polls, 4);
}

// One pad reading, the code asked for, and the two answers expected from it. The code is a double
// because built-ins take reals.
struct ButtonCase {
  const char* name;
  uint16_t button_word;
  uint8_t left_trigger;
  int16_t lx, ly;
  double code;
  double down, value;
};

// Lets a failing case be printed by its name instead of as raw bytes.
std::ostream& operator<<(std::ostream& os, const ButtonCase& c) { return os << c.name; }

// Gamepads already derives from Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class ButtonCodes : public Gamepads, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(ButtonCodes, ReadTheButtonTheCodeNames) {
  const ButtonCase& c = GetParam();
  pads_.readings[0].buttons = c.button_word;
  pads_.readings[0].left_trigger = c.left_trigger;
  pads_.readings[0].thumb_lx = c.lx;
  pads_.readings[0].thumb_ly = c.ly;
  // The readings reach the built-ins only through a poll, so they have to be set before it.
  Gamepad_Poll();
  EXPECT_EQ(Call("gamepad_button_check", {0, c.code}).real, c.down) << c.name;
  EXPECT_FLOAT_EQ(static_cast<float>(Call("gamepad_button_value", {0, c.code}).real),
                  static_cast<float>(c.value)) << c.name;
}

// A raw index n reads bit n of the button word: 0x0402 has bit 1 set, so index 1 is down. A
// trigger is divided by 256 and is down from the default threshold of 0.5: 128 / 256 = 0.5 is
// down, 127 / 256 = 0.496 is not. Codes from 4096 read an axis as a button, and adding 8192 takes
// its negative half: 24576 / 32768 = 0.75 counts for the first and gives 0 for the second.
INSTANTIATE_TEST_SUITE_P(Pad, ButtonCodes, ::testing::Values(
    ButtonCase{"gp_face1 is A, bit 12", 0x1000, 0, 0, 0, 32769, 1, 1},
    ButtonCase{"gp_face4 is Y, bit 15", 0x8000, 0, 0, 0, 32772, 1, 1},
    ButtonCase{"gp_start is bit 4", 0x0010, 0, 0, 0, 32778, 1, 1},
    ButtonCase{"gp_select is bit 5", 0x0010, 0, 0, 0, 32777, 0, 0},
    ButtonCase{"gp_padr is bit 3", 0x0008, 0, 0, 0, 32784, 1, 1},
    ButtonCase{"an unknown gp code is d-pad up", 0x0001, 0, 0, 0, 40000, 1, 1},
    ButtonCase{"trigger at 128 of 255 is half", 0, 128, 0, 0, 32775, 1, 0.5},
    ButtonCase{"trigger at 127 is below half", 0, 127, 0, 0, 32775, 0, 127.0 / 256},
    ButtonCase{"a raw index below 32768", 0x0400 | 0x0002, 0, 0, 0, 1, 1, 1},
    ButtonCase{"an index beyond the buttons", 0xFFFF, 0, 0, 0, 16, 0, 0},
    ButtonCase{"a negative code", 0xFFFF, 0, 0, 0, -1, 0, 0},
    ButtonCase{"axis 0 positive as a button", 0, 0, 24576, 0, 4096 + 0, 1, 0.75},
    ButtonCase{"axis 0 negative as a button", 0, 0, 24576, 0, 4096 + 8192 + 0, 0, 0},
    ButtonCase{"axis 1 negative as a button", 0, 0, 0, -24576, 4096 + 8192 + 16384 + 1, 1, 0.75}));

// One stick reading, a dead zone and the axis value expected. expected is a float, and the result
// is cut to float before an exact comparison.
struct AxisCase {
  const char* name;
  int16_t lx, ly;
  uint16_t button_word;
  double dead_zone;
  double code;
  float expected;
};

std::ostream& operator<<(std::ostream& os, const AxisCase& c) { return os << c.name; }

class AxisCodes : public Gamepads, public ::testing::WithParamInterface<AxisCase> {};

TEST_P(AxisCodes, ScaleAndSign) {
  const AxisCase& c = GetParam();
  pads_.readings[0].thumb_lx = c.lx;
  pads_.readings[0].thumb_ly = c.ly;
  pads_.readings[0].buttons = c.button_word;
  Gamepad_Poll();
  // Set after the poll and effective without another one: the dead zone is applied when the axis
  // is read, not when the pad is polled.
  Call("gamepad_set_axis_deadzone", {0, c.dead_zone});
  EXPECT_EQ(static_cast<float>(Call("gamepad_axis_value", {0, c.code}).real), c.expected) << c.name;
}

// Outside the dead zone the rest is stretched over the full range: (0.5 - 0.25) / (1 - 0.25) is a
// third, with the sign put back afterwards. 6554 / 32768 is about 0.2 and lies inside 0.25, so it
// reads 0. A dead zone of 1 would divide 0 by 0, and the answer must still be 0. Code 32786 flips
// the vertical axis while raw index 1 does not, so the same reading gives 0.5 and -0.5.
INSTANTIATE_TEST_SUITE_P(Pad, AxisCodes, ::testing::Values(
    AxisCase{"dead zone 0.25 scales 0.5 to a third", 16384, 0, 0, 0.25, 32785, 0.25f / 0.75f},
    AxisCase{"dead zone 0.25 swallows 0.2", 6554, 0, 0, 0.25, 32785, 0.0f},
    AxisCase{"negative values keep their sign", -16384, 0, 0, 0.25, 32785, -(0.25f / 0.75f)},
    AxisCase{"gp_axislv is positive when the stick is down", 0, -16384, 0, 0, 32786, 0.5f},
    AxisCase{"a raw axis 1 is as the pad reports it", 0, -16384, 0, 0, 1, -0.5f},
    AxisCase{"dead zone 1 leaves nothing", -32768, 0, 0, 1, 32785, 0.0f},
    AxisCase{"an axis beyond the pad", 16384, 0, 0, 0, 9, 0.0f},
    AxisCase{"a button read as an axis", 0, 0, 0x1000, 0, 4096 + 12, 1.0f}));

TEST_F(Gamepads, AButtonHeldIsPressedOnceAndReleasedAfter) {
  const std::vector<uint16_t> frames{0x1000, 0x1000, 0x1000, 0};
  // Columns are held, pressed and released. The last two mark a change between two polls, so each
  // is 1 in a single frame however long the button is held.
  const double expected[][3] = {{1, 1, 0}, {1, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  for (size_t i = 0; i < frames.size(); ++i) {
    pads_.readings[0].buttons = frames[i];
    Gamepad_Poll();
    EXPECT_EQ(Call("gamepad_button_check", {0, 32769}).real, expected[i][0]) << i;
    EXPECT_EQ(Call("gamepad_button_check_pressed", {0, 32769}).real, expected[i][1]) << i;
    EXPECT_EQ(Call("gamepad_button_check_released", {0, 32769}).real, expected[i][2]) << i;
  }
}

TEST_F(Gamepads, SettersRefuseOutOfRangeValuesWithTheirMessages) {
  EXPECT_EQ(Call("gamepad_get_button_threshold", {0}).real, 0.5);
  EXPECT_EQ(Call("gamepad_set_button_threshold", {0, 0.25}).error, "");
  EXPECT_EQ(Call("gamepad_get_button_threshold", {0}).real, 0.25);
  // The message is searched for, not compared whole, so text around it does not matter. The
  // refused 1.5 leaves the earlier 0.25 in force.
  EXPECT_NE(Call("gamepad_set_button_threshold", {0, 1.5}).error.find("Button threshold is outside the accepted range"),
            std::string::npos);
  EXPECT_EQ(Call("gamepad_get_button_threshold", {0}).real, 0.25);
  EXPECT_NE(Call("gamepad_set_axis_deadzone", {0, -0.1}).error.find("Axis dead zone is outside the accepted range"),
            std::string::npos);
  EXPECT_EQ(Call("gamepad_get_axis_deadzone", {0}).real, 0);
  EXPECT_NE(Call("gamepad_axis_value", {0}).error.find("Wrong number of arguments to function or script."),
            std::string::npos);
  // A pad number outside the four slots gets the empty answer of a disconnected pad.
  EXPECT_EQ(Call("gamepad_is_connected", {7}).real, 0);
  EXPECT_EQ(Call("gamepad_get_description", {-1}).text, "");
}

TEST_F(Gamepads, VibrationIsClampedAndSentEveryPoll) {
  // Out-of-range strengths are clamped to 0..1 rather than refused: 2 becomes 1 and -1 becomes 0.
  Call("gamepad_set_vibration", {0, 2, -1});
  EXPECT_EQ(Gamepad_Get(0)->left_motor, 1.0f);
  EXPECT_EQ(Gamepad_Get(0)->right_motor, 0.0f);
  Call("gamepad_set_vibration", {0, 0.5, 0.25});
  Gamepad_Poll();
  // The motors take 16-bit strengths with the fraction dropped: 0.5 * 65535 = 32767.5 gives 32767,
  // and 0.25 * 65535 = 16383.75 gives 16383.
  EXPECT_EQ(pads_.motors[0][0], 32767);
  EXPECT_EQ(pads_.motors[0][1], 16383);
}

TEST(GamepadLibrary, AMissingLibraryIsToldOnceAndPadsStayDisconnected) {
  Console_SetEcho(false);
  Error_State().dialog_enabled = false;
  ScriptedPads pads;
  // Pads are plugged in as well, so the empty asked list shows that it is the missing library that
  // stops the polling.
  pads.loaded = false;
  pads.plugged[0] = pads.plugged[1] = true;
  Gamepad_SetBackend(&pads);
  InitGamepadFunctions();
  for (int i = 0; i < 5; ++i) Gamepad_Poll();
  EXPECT_TRUE(pads.asked.empty());
  // This call does not use up the one message: the button check after it still gets the error, and
  // only the second check is silent.
  EXPECT_EQ(Call("gamepad_is_supported", {}).real, 0);
  EXPECT_NE(Call("gamepad_button_check", {0, 1}).error.find("xinput1_3.dll not found. Gamepad support disabled"),
            std::string::npos);
  EXPECT_EQ(Call("gamepad_button_check", {0, 1}).error, "");
  EXPECT_EQ(Call("gamepad_get_device_count", {}).real, 4);
}

// ---- SDL's virtual joysticks through the SDL backend ----

class SDLPads : public ::testing::Test {
 protected:
  void SetUp() override {
    Console_SetEcho(false);
    Error_State().dialog_enabled = false;
    Gamepad_SetBackend(&GamepadSDL_Backend());
    ASSERT_TRUE(GamepadSDL_Backend().Loaded()) << SDL_GetError();
  }
  void TearDown() override {
    // -1 and nullptr mean nothing is attached, which makes this harmless after Unplug or when Plug
    // was not called.
    if (device_ >= 0) SDL_JoystickDetachVirtual(device_);
    if (joystick_) SDL_JoystickClose(joystick_);
  }
  void Plug() {
    // Six axes, fifteen buttons and one hat; the legacy joystick test reads the same counts back.
    // A failed ASSERT here leaves only this helper, not the test that called it.
    device_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 1);
    ASSERT_GE(device_, 0) << SDL_GetError();
    joystick_ = SDL_JoystickOpen(device_);
    ASSERT_NE(joystick_, nullptr);
  }
  void Unplug() {
    SDL_JoystickClose(joystick_);
    joystick_ = nullptr;
    SDL_JoystickDetachVirtual(device_);
    device_ = -1;
  }
  // Virtual axis numbers of SDL's mapping for a virtual controller.
  void Axis(int axis, int16_t value) { SDL_JoystickSetVirtualAxis(joystick_, axis, value); }
  void Button(int button, bool down) { SDL_JoystickSetVirtualButton(joystick_, button, down ? 1 : 0); }
  // Returns 1 so that a loop can add it to its count of polls.
  int Poll() {
    Gamepad_Poll();
    return 1;
  }

  int device_ = -1;
  SDL_Joystick* joystick_ = nullptr;
};

TEST_F(SDLPads, APadPluggedInOrOutIsSeenWithinFourPolls) {
  InitGamepadFunctions();
  Plug();
  int polls = 0;
  while (Call("gamepad_is_connected", {0}).real == 0 && polls < 8) polls += Poll();
  // At least one poll is needed because a plugged pad stays unknown until its slot is probed. Four
  // is the upper bound, since the rotation reaches each slot once in four polls.
  EXPECT_GE(polls, 1);
  EXPECT_LE(polls, 4);
  EXPECT_EQ(Call("gamepad_get_description", {0}).text, "Xbox 360 Controller (XInput STANDARD GAMEPAD)");
  // The pad answers 16 although the virtual device has 15 buttons, so the count is not taken from
  // the device.
  EXPECT_EQ(Call("gamepad_button_count", {0}).real, 16);
  Button(0, true);  // A
  Poll();
  EXPECT_EQ(Call("gamepad_button_check", {0, 32769}).real, 1);
  Unplug();
  Poll();
  EXPECT_EQ(Call("gamepad_is_connected", {0}).real, 0);
  EXPECT_EQ(Call("gamepad_button_count", {0}).real, 0);
  EXPECT_EQ(Call("gamepad_button_check", {0, 32769}).real, 0);
}

TEST_F(SDLPads, StickDirectionsDeadZoneAndTriggerThreshold) {
  Plug();
  InitGamepadFunctions();
  // With the start-up poll this makes five, enough for the rotation to pass each slot whatever
  // slot it started from.
  for (int i = 0; i < 4; ++i) Poll();
  ASSERT_EQ(Call("gamepad_is_connected", {0}).real, 1);
  Axis(0, 16384);   // left stick half right
  Axis(1, 16384);   // left stick half down
  Axis(3, -32768);  // right stick fully up
  // The trigger rests at -32768, so -1000 is (32768 - 1000) / 65535 = 0.485 of its travel, under
  // the 0.5 threshold. 1000 gives 0.515 and passes it.
  Axis(4, -1000);   // left trigger just below half its travel
  Poll();
  EXPECT_FLOAT_EQ(static_cast<float>(Call("gamepad_axis_value", {0, 32785}).real), 0.5f);
  EXPECT_FLOAT_EQ(static_cast<float>(Call("gamepad_axis_value", {0, 32786}).real), 0.5f) << "down is positive";
  EXPECT_LT(Call("gamepad_axis_value", {0, 32788}).real, -0.99) << "up is negative";
  EXPECT_EQ(Call("gamepad_button_check", {0, 32775}).real, 0);
  Call("gamepad_set_axis_deadzone", {0, 0.25});
  EXPECT_FLOAT_EQ(static_cast<float>(Call("gamepad_axis_value", {0, 32785}).real), 0.25f / 0.75f);
  Axis(4, 1000);  // just past half
  Poll();
  EXPECT_EQ(Call("gamepad_button_check", {0, 32775}).real, 1);
  EXPECT_EQ(Call("gamepad_button_check_pressed", {0, 32775}).real, 1);
  Poll();
  EXPECT_EQ(Call("gamepad_button_check_pressed", {0, 32775}).real, 0);
}

// The legacy built-ins see the device and its changes without any Gamepad_Poll; unlike the pad
// functions they do not wait for a slot to be probed.
TEST_F(SDLPads, LegacyJoystickReadsTheFirstOrSecondDevice) {
  InitInteractionFunctions();
  EXPECT_EQ(Call("joystick_exists", {1}).real, 0);
  Plug();
  SDL_JoystickSetVirtualHat(joystick_, 0, SDL_HAT_CENTERED);
  EXPECT_EQ(Call("joystick_exists", {1}).real, 1);
  EXPECT_EQ(Call("joystick_exists", {5}).real, 1) << "any id but 2 is the first";
  EXPECT_EQ(Call("joystick_exists", {2}).real, 0);
  EXPECT_EQ(Call("joystick_axes", {1}).real, 6);
  EXPECT_EQ(Call("joystick_buttons", {1}).real, 15);
  EXPECT_EQ(Call("joystick_has_pov", {1}).real, 1);
  EXPECT_EQ(Call("joystick_pov", {1}).real, -1) << "a centred hat";
  SDL_JoystickSetVirtualHat(joystick_, 0, SDL_HAT_RIGHT);
  EXPECT_EQ(Call("joystick_pov", {1}).real, 90);
  Axis(0, -32768);  // fully left, vertically centred
  Axis(1, 0);
  // Both axes are folded into one code: left alone gives 100, and pulling the stick down as well
  // gives 97.
  EXPECT_EQ(Call("joystick_direction", {1}).real, 100);
  Axis(1, 32767);   // and fully down
  EXPECT_EQ(Call("joystick_direction", {1}).real, 97);
  EXPECT_EQ(Call("joystick_xpos", {1}).real, -1);
  Button(2, true);
  // Script buttons count from 1 and SDL's from 0, so SDL button 2 is button 3 here. 33 lies beyond
  // the device's buttons and reads as up.
  EXPECT_EQ(Call("joystick_check_button", {1, 3}).real, 1);
  EXPECT_EQ(Call("joystick_check_button", {1, 2}).real, 0);
  EXPECT_EQ(Call("joystick_check_button", {1, 33}).real, 0);
}

}  // namespace
