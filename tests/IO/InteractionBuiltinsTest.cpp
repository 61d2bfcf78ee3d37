// The keyboard, mouse and joystick built-ins, and the order of the interaction
// and gamepad families' entries.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Base/Console.h"
#include "Core/ScriptError.h"
#include "Core/Function.h"
#include "Core/Value.h"
#include "Function/Function_Interaction.h"
#include "Host/HostWindow.h"
#include "IO/IO.h"
#include "IO/InputService.h"
#include "Run/RunValues.h"

namespace {

// Looks the built-in up by name, wraps every argument as a real and returns the result as a
// number. An unknown name records a test failure and gives -999, so the comparison in the caller
// fails as well instead of the call going out with id -1.
double CallReal(const char* name, std::vector<double> reals) {
  int32_t id = -1;
  if (!Function_Find(name, &id)) {
    ADD_FAILURE() << "no built-in " << name;
    return -999;
  }
  std::vector<GameValue> values;
  for (double d : reals) values.push_back(Value_Real(d));
  // Addresses are taken in a second loop, once the vector has stopped growing: a push_back that
  // reallocates would leave earlier pointers dangling.
  std::vector<GameValue*> pointers;
  for (GameValue& v : values) pointers.push_back(&v);
  GameValue result{};
  Function_CallBuiltin(id, nullptr, nullptr, &result, static_cast<int>(values.size()), pointers.data());
  // The number has to be copied out before Value_Free releases the result.
  const double r = result.Real();
  Value_Free(&result);
  return r;
}

class InteractionBuiltins : public ::testing::Test {
 protected:
  void SetUp() override {
    Console_SetEcho(false);
    Error_State().dialog_enabled = false;
    InitInteractionFunctions();
    Services_SetInput(&Input_Service());
    IO_Init();
    // One frame runs before the test body, so the events a test sends are taken up by a later
    // frame than the first one after IO_Init.
    IO_Update();
  }
  void TearDown() override {
    // Shutdown comes first, while the input service set in SetUp is still registered.
    IO_Shutdown();
    Services_SetInput(nullptr);
  }
};

// The entries with their argument counts, in registration order.
constexpr const char* kInteractionTable =
    "splash_set_caption 1, splash_set_fullscreen 1, splash_set_border 1, splash_set_size 2, "
    "splash_set_adapt 1, splash_set_top 1, splash_set_color 1, splash_set_main 1, splash_set_scale 1, "
    "splash_set_cursor 1, splash_set_interrupt 1, splash_set_stop_key 1, splash_set_stop_mouse 1, "
    "splash_show_video 2, splash_show_image 2, splash_show_text 2, show_image 3, show_video 3, show_text 4, "
    "show_message 1, show_question 1, show_message_async 1, show_question_async 1, show_error 2, show_info 0, "
    "load_info 1, highscore_show 1, highscore_set_background 1, highscore_set_border 1, highscore_set_font 3, "
    "highscore_set_strings 3, highscore_set_colors 3, highscore_show_ext 7, highscore_clear 0, highscore_add 2, "
    "highscore_add_current 0, highscore_value 1, highscore_name 1, draw_highscore 4, show_message_ext 4, "
    "message_background 1, message_button 1, message_alpha 1, message_text_font 4, message_button_font 4, "
    "message_input_font 4, message_mouse_color 1, message_input_color 1, message_position 2, message_size 2, "
    "message_caption 2, show_menu 2, show_menu_pos 4, get_integer 2, get_integer_async 2, get_string 2, "
    "get_string_async 2, get_login_async 2, get_color 1, get_open_filename 2, get_save_filename 2, "
    "get_open_filename_ext 4, get_save_filename_ext 4, get_directory 1, get_directory_alt 2, "
    "keyboard_get_numlock 0, keyboard_set_numlock 1, keyboard_key_press 1, keyboard_key_release 1, "
    "keyboard_set_map 2, keyboard_get_map 1, keyboard_unset_map 0, keyboard_check 1, keyboard_check_pressed 1, "
    "keyboard_check_released 1, keyboard_check_direct 1, mouse_check_button 1, mouse_check_button_pressed 1, "
    "mouse_check_button_released 1, mouse_wheel_up 0, mouse_wheel_down 0, joystick_exists 1, "
    "joystick_direction 1, joystick_name 1, joystick_axes 1, joystick_buttons 1, joystick_has_pov 1, "
    "joystick_check_button 2, joystick_xpos 1, joystick_ypos 1, joystick_zpos 1, joystick_rpos 1, "
    "joystick_upos 1, joystick_vpos 1, joystick_pov 1, keyboard_clear 1, mouse_clear 1, io_clear 0, "
    "io_handle 0, device_mouse_dbclick_enable 0, keyboard_wait 0, mouse_wait 0";

// Same row format as the table above. A row's position is the id its entry must get, so an entry
// inserted in the middle shifts the expected id of each later row.
constexpr const char* kGamepadTable =
    "gamepad_is_supported 0, gamepad_get_device_count 0, gamepad_is_connected 1, gamepad_get_description 1, "
    "gamepad_get_button_threshold 1, gamepad_set_button_threshold 2, gamepad_get_axis_deadzone 1, "
    "gamepad_set_axis_deadzone 2, gamepad_button_count 1, gamepad_button_check 2, "
    "gamepad_button_check_pressed 2, gamepad_button_check_released 2, gamepad_button_value 2, "
    "gamepad_axis_count 1, gamepad_axis_value 2, gamepad_set_vibration 3";

// Empties the function table before calling init, so ids start at 0 whatever an earlier test
// registered. The table text is then split at commas and compared row by row with the entry of the
// same id.
void ExpectRegistered(void (*init)(), const char* table, size_t count) {
  Function_Free();
  init();
  std::stringstream rows(table);
  std::string row;
  int32_t id = 0;
  // Splitting at commas leaves a space before each later name; the extraction into name skips it.
  while (std::getline(rows, row, ',')) {
    std::stringstream fields(row);
    std::string name;
    int32_t args = -2;
    fields >> name >> args;
    const FunctionEntry* e = Function_Entry(id);
    // A missing entry ends the helper here, before e is dereferenced.
    ASSERT_NE(e, nullptr) << name;
    EXPECT_EQ(std::string(e->name), name) << "entry " << id;
    EXPECT_EQ(e->argument_count, args) << name;
    ++id;
  }
  // The first check guards the table text against a lost or extra row, the second finds entries
  // registered beyond the end of the table.
  EXPECT_EQ(static_cast<size_t>(id), count);
  EXPECT_EQ(Function_Count(), id);
}

TEST(InteractionFamily, RegistersItsEntriesInTableOrder) {
  ExpectRegistered(InitInteractionFunctions, kInteractionTable, 102);
}

TEST(GamepadFamily, RegistersItsEntriesInTableOrder) {
  Console_SetEcho(false);
  ExpectRegistered(InitGamepadFunctions, kGamepadTable, 16);
}

// Argument 0 asks for "no key" and 1 for "any key", so the two answers are opposites in each of
// the three checks. With key 200 newly down, the held and pressed checks give 1 for "any", while
// the released check still gives 1 for "no key", as nothing was let go.
TEST_F(InteractionBuiltins, NoKeyAndAnyKeyFlipWithAHeldKey) {
  EXPECT_EQ(CallReal("keyboard_check", {0}), 1);
  EXPECT_EQ(CallReal("keyboard_check", {1}), 0);
  EXPECT_EQ(CallReal("keyboard_check_pressed", {0}), 1);
  IO_OnKeyDown(200, 0, false);
  IO_Update();
  EXPECT_EQ(CallReal("keyboard_check", {0}), 0);
  EXPECT_EQ(CallReal("keyboard_check", {1}), 1);
  EXPECT_EQ(CallReal("keyboard_check_pressed", {1}), 1);
  EXPECT_EQ(CallReal("keyboard_check_released", {1}), 0);
  EXPECT_EQ(CallReal("keyboard_check_released", {0}), 1);
  // A second frame without events ends the pressed state but not the held one.
  IO_Update();
  EXPECT_EQ(CallReal("keyboard_check_pressed", {1}), 0);
  EXPECT_EQ(CallReal("keyboard_check", {200}), 1);
}

struct KeyArgCase {
  const char* name;
  double key;
  double expected;
};

// Deriving from the fixture gives each row its own IO_Init and IO_Shutdown.
class KeyArguments : public InteractionBuiltins, public ::testing::WithParamInterface<KeyArgCase> {};

TEST_P(KeyArguments, AreRoundedAndRangeChecked) {
  // Keys 2 and 4 are held and pressed; nothing else.
  IO_OnKeyDown(2, 0, false);
  IO_OnKeyDown(4, 0, false);
  IO_Update();
  const KeyArgCase& c = GetParam();
  EXPECT_EQ(CallReal(c.name, {c.key}), c.expected) << c.name << "(" << c.key << ")";
}

// Halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4, both held. Rounding halves up
// would turn 2.5 into 3 and read 0. 3.4 becomes 3, which is not held. The codes -1, 256 and 1000
// lie outside 0 to 255 and read 0 rather than failing.
INSTANTIATE_TEST_SUITE_P(Keys, KeyArguments, ::testing::Values(
    KeyArgCase{"keyboard_check", 2.5, 1}, KeyArgCase{"keyboard_check", 3.5, 1},
    KeyArgCase{"keyboard_check", 3.4, 0}, KeyArgCase{"keyboard_check", 256, 0},
    KeyArgCase{"keyboard_check", -1, 0}, KeyArgCase{"keyboard_check_pressed", 1000, 0},
    KeyArgCase{"keyboard_check_pressed", 4, 1}, KeyArgCase{"keyboard_check_released", 4, 0},
    KeyArgCase{"keyboard_check_direct", 2, 1}, KeyArgCase{"keyboard_check_direct", 3, 0}));

// A key without a mapping maps to itself. That also holds for 300, which is beyond the key range:
// setting a map for it changes nothing, and asking for it returns the argument. Unsetting restores
// 65 to itself.
TEST_F(InteractionBuiltins, KeyMapBuiltins) {
  CallReal("keyboard_set_map", {65, 66});
  EXPECT_EQ(CallReal("keyboard_get_map", {65}), 66);
  EXPECT_EQ(CallReal("keyboard_get_map", {300}), 300);
  CallReal("keyboard_set_map", {300, 1});
  EXPECT_EQ(CallReal("keyboard_get_map", {300}), 300);
  CallReal("keyboard_unset_map", {});
  EXPECT_EQ(CallReal("keyboard_get_map", {65}), 65);
}

struct MouseCase {
  const char* name;
  double button;
  double expected;
};

class MouseButtons : public InteractionBuiltins, public ::testing::WithParamInterface<MouseCase> {};

// Left held since before, right pressed this frame, middle released this frame.
TEST_P(MouseButtons, ReadDeviceZero) {
  IO_OnMouseDown(1, 0, 0);
  IO_OnMouseDown(3, 0, 0);
  // This frame uses up the presses of buttons 1 and 3. Without it, button 1 would still count as
  // pressed in the next frame and the row expecting 0 for it would fail.
  IO_Update();
  IO_OnMouseDown(2, 0, 0);
  IO_OnMouseUp(3, 0, 0);
  IO_Update();
  const MouseCase& c = GetParam();
  EXPECT_EQ(CallReal(c.name, {c.button}), c.expected) << c.name << "(" << c.button << ")";
}

// Button -1 means any button and 0 means none, so 0 reads 0 in these rows because some button is
// held or was released. Other numbers outside 1 to 3, such as 4 and -2, read 0, and 1.4 is rounded
// to 1.
INSTANTIATE_TEST_SUITE_P(Mouse, MouseButtons, ::testing::Values(
    MouseCase{"mouse_check_button", 1, 1}, MouseCase{"mouse_check_button", 2, 1},
    MouseCase{"mouse_check_button", 3, 0}, MouseCase{"mouse_check_button", 0, 0},
    MouseCase{"mouse_check_button", -1, 1}, MouseCase{"mouse_check_button", 4, 0},
    MouseCase{"mouse_check_button", 1.4, 1}, MouseCase{"mouse_check_button_pressed", 1, 0},
    MouseCase{"mouse_check_button_pressed", 2, 1}, MouseCase{"mouse_check_button_pressed", -1, 1},
    MouseCase{"mouse_check_button_released", 3, 1}, MouseCase{"mouse_check_button_released", 0, 0},
    MouseCase{"mouse_check_button_released", 2, 0}, MouseCase{"mouse_check_button_released", -2, 0}));

// The idle counterpart of the rows above: with no button active, 0 reads 1 and -1 reads 0.
TEST_F(InteractionBuiltins, NoButtonReadsTrueWhenNothingHappened) {
  EXPECT_EQ(CallReal("mouse_check_button", {0}), 1);
  EXPECT_EQ(CallReal("mouse_check_button_pressed", {0}), 1);
  EXPECT_EQ(CallReal("mouse_check_button_released", {0}), 1);
  EXPECT_EQ(CallReal("mouse_check_button", {-1}), 0);
}

struct ClearCase {
  double argument;
  bool left, right, middle;  // still held afterwards
};

class MouseClear : public InteractionBuiltins, public ::testing::WithParamInterface<ClearCase> {};

// All three buttons go down in the same frame, so each is both held and pressed. The state is read
// straight after the call, without another IO_Update, since the clear must act on the current
// frame.
TEST_P(MouseClear, ClearsTheButtonsItNames) {
  for (int32_t b = 1; b <= 3; ++b) IO_OnMouseDown(b, 0, 0);
  IO_Update();
  const ClearCase& c = GetParam();
  CallReal("mouse_clear", {c.argument});
  EXPECT_EQ(IO_MouseButtonDown(1, 0), c.left) << c.argument;
  EXPECT_EQ(IO_MouseButtonDown(2, 0), c.right) << c.argument;
  EXPECT_EQ(IO_MouseButtonDown(3, 0), c.middle) << c.argument;
  // Clearing drops the pressed flag together with the held one; button 1 stands for the others
  // here.
  EXPECT_EQ(IO_MouseButtonPressed(1, 0), c.left) << c.argument;
}

// The expected values fit two conversions. For "all buttons" the argument is cut towards zero:
// -1.9 gives -1 and clears everything, -0.6 gives 0 and clears nothing, although it would round to
// -1. For a single button it is rounded: 0.6 gives 1 and clears the left one. Button 4 does not
// exist, so nothing changes.
INSTANTIATE_TEST_SUITE_P(Mouse, MouseClear, ::testing::Values(
    ClearCase{-1, false, false, false}, ClearCase{-1.9, false, false, false}, ClearCase{2, true, false, true},
    ClearCase{4, true, true, true}, ClearCase{-0.6, true, true, true}, ClearCase{0.6, false, true, true}));

TEST_F(InteractionBuiltins, WheelKeyClearAndIoClear) {
  IO_OnWheelDown(0, 0, 0, nullptr);
  IO_OnKeyDown(70, 0, false);
  IO_OnChar('q');
  IO_Update();
  EXPECT_EQ(CallReal("mouse_wheel_down", {}), 1);
  EXPECT_EQ(CallReal("mouse_wheel_up", {}), 0);
  CallReal("keyboard_clear", {70});
  EXPECT_EQ(CallReal("keyboard_check", {70}), 0);
  // The next frame is built from the message-side state, so a key cleared only in the frame state
  // would come back here.
  IO_Update();
  EXPECT_EQ(CallReal("keyboard_check", {70}), 0) << "cleared on the message side too";
  CallReal("io_clear", {});
  IO_Update();
  EXPECT_EQ(IO_GetKeyboardString(), "");
}

// A simulated press enters on the message side, so the check right after it still gives 0. The
// first update shows it as held and pressed, the second as held only, and it stays held until the
// release is taken up by a later update.
TEST_F(InteractionBuiltins, KeyPressAndReleaseReachTheGameAtTheNextFrame) {
  CallReal("keyboard_key_press", {65});
  EXPECT_EQ(CallReal("keyboard_check", {65}), 0);
  IO_Update();
  EXPECT_EQ(CallReal("keyboard_check", {65}), 1);
  EXPECT_EQ(CallReal("keyboard_check_pressed", {65}), 1);
  IO_Update();
  EXPECT_EQ(CallReal("keyboard_check", {65}), 1);
  CallReal("keyboard_key_release", {65});
  IO_Update();
  EXPECT_EQ(CallReal("keyboard_check", {65}), 0);
  EXPECT_EQ(CallReal("keyboard_check_released", {65}), 1);
}

TEST_F(InteractionBuiltins, NumLockTogglesOnlyWhenItDiffers) {
  EXPECT_EQ(CallReal("keyboard_get_numlock", {}), 0);
  CallReal("keyboard_set_numlock", {1});
  // The toggle is visible at once, before any IO_Update; only the key events wait for the next
  // frame.
  EXPECT_EQ(CallReal("keyboard_get_numlock", {}), 1);
  IO_Update();
  EXPECT_EQ(CallReal("keyboard_check_released", {144}), 1) << "one press and release of Num Lock";
  // 0.7 counts as on and 0.2 as off. As the lock is already on, no new press and release is sent,
  // and the earlier released flag has lasted its one frame.
  CallReal("keyboard_set_numlock", {0.7});
  IO_Update();
  EXPECT_EQ(CallReal("keyboard_check_released", {144}), 0) << "already on: nothing";
  CallReal("keyboard_set_numlock", {0.2});
  EXPECT_EQ(CallReal("keyboard_get_numlock", {}), 0);
}

// A window whose queue holds key and button messages for the window procedure.
class ScriptedWindow : public IWindowBackend {
 public:
  const char* Name() const override { return "scripted"; }
  // Hands messages out in the order they were posted; an empty queue gives false and leaves *out
  // untouched.
  bool PollMessage(HostMessage* out) override {
    if (queue_.empty()) return false;
    *out = queue_.front();
    queue_.erase(queue_.begin());
    return true;
  }
  void PostMessage(const HostMessage& m) override { queue_.push_back(m); }
  // Code 1 is a key-down with the key in a and the repeat flag in b, code 2 a button press with
  // the button in a. Other codes do nothing.
  void DispatchMessage(const HostMessage& m) override {
    if (m.code == 1) IO_OnKeyDown(static_cast<int32_t>(m.a), 0, m.b != 0);
    if (m.code == 2) IO_OnMouseDown(static_cast<int32_t>(m.a), 0, 0);
  }
  // Searches the whole queue without removing anything, so a quit behind other messages is found
  // too.
  bool QuitWaiting() const override {
    for (const HostMessage& m : queue_)
      if (m.kind == HostMessageKind::Quit) return true;
    return false;
  }
  void Key(int32_t key, bool repeat) { PostMessage({HostMessageKind::Other, 1, key, repeat, 0, {}}); }
  void Button(int32_t button) { PostMessage({HostMessageKind::Other, 2, button, 0, 0, {}}); }

 private:
  std::vector<HostMessage> queue_;
};

TEST_F(InteractionBuiltins, KeyboardWaitReturnsOnTheFirstKeyDownEvenARepeat) {
  ScriptedWindow window;
  HostWindow_SetBackend(&window);
  // The waits end once running is 0, as the next test shows, so it must be set for the wait to
  // depend on the message.
  Run_Flags().running = 1;
  IO_OnKeyDown(65, 0, false);  // held before the call
  window.Key(65, true);        // ... and repeating: that counts as a new key-down
  EXPECT_EQ(CallReal("keyboard_wait", {}), 0);
  // Read from the message state, because the test runs no IO_Update that would bring the key into
  // the frame state.
  EXPECT_EQ(IO_MessageState().last_key, 65);
  window.Button(2);
  CallReal("mouse_wait", {});
  EXPECT_EQ(IO_MessageState().mouse_last_button, 2);
  // The window is a local object, so the backend pointer is dropped before it goes out of scope.
  HostWindow_SetBackend(nullptr);
}

// The quit ends the first wait and sets running to 0. The second wait starts in that state with no
// input posted for it and has to return as well. If either stopped noticing, the test would hang
// rather than fail.
TEST_F(InteractionBuiltins, WaitsEndWhenTheGameIsAskedToStop) {
  ScriptedWindow window;
  HostWindow_SetBackend(&window);
  Run_Flags().running = 1;
  HostMessage quit;
  quit.kind = HostMessageKind::Quit;
  window.PostMessage(quit);
  CallReal("keyboard_wait", {});  // returns instead of waiting forever
  EXPECT_EQ(Run_Flags().running, 0);
  CallReal("mouse_wait", {});
  HostWindow_SetBackend(nullptr);
}

// The failure value is not 0 throughout: direction gives 101 and pov gives -1, so one shared
// default would break these two.
TEST_F(InteractionBuiltins, AbsentJoysticksGiveTheirFailureValues) {
  EXPECT_EQ(CallReal("joystick_exists", {1}), 0);
  EXPECT_EQ(CallReal("joystick_direction", {1}), 101);
  EXPECT_EQ(CallReal("joystick_pov", {1}), -1);
  EXPECT_EQ(CallReal("joystick_xpos", {2}), 0);
  EXPECT_EQ(CallReal("joystick_axes", {1}), 0);
  EXPECT_EQ(CallReal("joystick_check_button", {1, 1}), 0);
}

}  // namespace
