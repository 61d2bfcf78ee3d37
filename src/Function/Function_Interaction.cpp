/*
 * Answers game code's questions about keyboard, mouse and joystick, and registers the whole
 * interaction family, including the dialog and highscore built-ins written elsewhere. Key and
 * mouse checks read the input service, joystick ones ask the gamepad backend on each call. New
 * input comes in through ProcessMessages, so the clearing and waiting built-ins pump messages
 * before they look or clear. Only the num lock and double-click flags are kept as state of this
 * group, and FunctionInteraction_Reset puts them back.
 */
#include "Function/Function_Interaction.h"
#include "Function/FunctionState.h"

#include "Function/Function_Dialog.h"
#include "Function/Function_Highscore.h"

#include <ctime>

#include "Core/Function.h"
#include "Function/BuiltinArgs.h"
#include "Host/GamepadBackend.h"
#include "Run/RunValues.h"
#include "Base/Messages.h"
#include "Services/Input.h"

namespace {

constexpr int32_t kNumLockKey = 144;
// The pause between two message pumps of a wait, so input may be noticed about this much late.
constexpr int32_t kWaitSleepMs = 50;
constexpr int32_t kKeyCount = 256;
constexpr int32_t kMouseButtons = 3;

// The state lives in the shared function state, not in statics of this file.
FunctionModuleState::Interaction& Interaction() { return Function_State().interaction; }

int32_t RoundedArg(int argc, const GameValue* args, int i) {
  return Builtin_RoundToInt32(Builtin_ArgReal(argc, args, i));
}

// One of the frame's three key tables as the input service answers it.
struct KeyTable {
  // Member pointers let CheckKeyTable serve the held, pressed and released tables with one body.
  bool (IInputService::*any)() const;
  bool (IInputService::*one)(int32_t) const;
};
constexpr KeyTable kHeldKeys{&IInputService::AnyKeyHeld, &IInputService::KeyHeld};
constexpr KeyTable kPressedKeys{&IInputService::AnyKeyPressed, &IInputService::KeyPressed};
constexpr KeyTable kReleasedKeys{&IInputService::AnyKeyReleased, &IInputService::KeyReleased};

// vk_nokey, vk_anykey or one key, on one of the frame's three key tables.
bool CheckKeyTable(const KeyTable& table, int32_t key) {
  const IInputService& input = Services_Input();
  // Codes 0 and 1 are questions about the whole table, not keys. With nothing held, 0 answers true
  // and 1 answers false.
  if (key == 0 || key == 1) {
    const bool any = (input.*table.any)();
    return key == 1 ? any : !any;
  }
  // The range is tested before the service is asked, so a code such as 300 or -5 is simply false
  // and never reaches the table.
  return key >= 2 && key < kKeyCount && (input.*table.one)(key);
}

// The same scheme on device 0's mouse flags: mb_none, mb_any or one button.
bool CheckMouseFlags(bool (IInputService::*flag)(int32_t) const, int32_t button) {
  const IInputService& input = Services_Input();
  bool any = false;
  // The "any" answer is built from buttons 1 to 3 and stops at the first one set.
  for (int32_t b = 1; b <= kMouseButtons && !any; ++b) any = (input.*flag)(b);
  // With only button 2 down, 0 gives false, -1 gives true, 2 gives true and 1 gives false. Other
  // numbers, such as 4, are false without asking the service.
  if (button == 0) return !any;
  if (button == -1) return any;
  return button >= 1 && button <= kMouseButtons && (input.*flag)(button);
}

// Joystick ids: exactly 2 is the second joystick, anything else the first.
int32_t JoystickOf(double id) { return id == 2.0 ? 1 : 0; }

// Seconds and nanoseconds are split because nanosleep refuses a nanosecond part of a full second
// or more: 1500 ms becomes 1 s and 500000000 ns. If a signal cuts the sleep short it is not
// resumed, which only makes the next pump come earlier.
void SleepMs(int32_t ms) {
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}

// Pumps messages until `arrived` says the input came; also ends when the game
// is asked to stop, so a closed window never leaves the process waiting.
template <typename Arrived>
void WaitFor(Arrived arrived) {
  for (;;) {
    // Pumping comes first because the input being waited for arrives through it. All three ways
    // out are tested before sleeping, so an answer that is already there causes no delay.
    ProcessMessages();
    if (arrived() || !Run_Flags().running || Messages_QuitPending()) return;
    SleepMs(kWaitSleepMs);
  }
}

// Built-ins that deliver nothing leave the result as the caller prepared it.
#define NO_RESULT static_cast<void>(result)

// Answers from the remembered flag; the system's own num lock state is not asked.
BUILTIN_ROUTINE(F_KeyboardGetNumlock) { Builtin_SetReal(result, Interaction().numlock ? 1.0 : 0.0); }

BUILTIN_ROUTINE(F_KeyboardSetNumlock) {
  const bool on = Builtin_ArgReal(argc, args, 0) >= 0.5;
  // A key press toggles the lock, so one is sent only when the wanted state differs from the
  // remembered one. Setting it on twice sends a single press and release.
  if (on != Interaction().numlock) {
    Services_Input().OnKeyDown(kNumLockKey, 0, 0);
    Services_Input().OnKeyUp(kNumLockKey, 0);
    Interaction().numlock = on;
  }
  Builtin_SetReal(result, 0.0);
}

// The system's key event takes a byte: the code's low 8 bits.
BUILTIN_ROUTINE(F_KeyboardKeyPress) {
  // The mask makes 321 act as 65 and -1 act as 255.
  Services_Input().OnKeyDown(RoundedArg(argc, args, 0) & 0xFF, 0, 0);
  Builtin_SetReal(result, 0.0);
}

// Applies the same mask as keyboard_key_press, so equal arguments always press and release the
// same key.
BUILTIN_ROUTINE(F_KeyboardKeyRelease) {
  Services_Input().OnKeyUp(RoundedArg(argc, args, 0) & 0xFF, 0);
  Builtin_SetReal(result, 0.0);
}

BUILTIN_ROUTINE(F_KeyboardSetMap) {
  NO_RESULT; Services_Input().SetKeyMap(RoundedArg(argc, args, 0), RoundedArg(argc, args, 1)); }

BUILTIN_ROUTINE(F_KeyboardGetMap) { Builtin_SetReal(result, Services_Input().KeyMap(RoundedArg(argc, args, 0))); }

BUILTIN_ROUTINE(F_KeyboardUnsetMap) {
  NO_RESULT;
  // Mapping each code to itself is the unmapped state, so all 256 entries are written.
  for (int32_t k = 0; k < kKeyCount; ++k) Services_Input().SetKeyMap(k, k);
}

// Goes through the direct-call form, so both ways of asking give the same answer for held keys.
BUILTIN_ROUTINE(F_KeyboardCheckRoutine) {
  Builtin_SetReal(result, F_KeyboardCheck(RoundedArg(argc, args, 0)) ? 1.0 : 0.0);
}

BUILTIN_ROUTINE(F_KeyboardCheckPressed) {
  Builtin_SetReal(result, CheckKeyTable(kPressedKeys, RoundedArg(argc, args, 0)) ? 1.0 : 0.0);
}

BUILTIN_ROUTINE(F_KeyboardCheckReleased) {
  Builtin_SetReal(result, CheckKeyTable(kReleasedKeys, RoundedArg(argc, args, 0)) ? 1.0 : 0.0);
}

// Bypasses CheckKeyTable: codes 0 and 1 have no special meaning here and the code goes to the
// service as it is.
BUILTIN_ROUTINE(F_KeyboardCheckDirect) {
  Builtin_SetReal(result, Services_Input().KeyDirect(RoundedArg(argc, args, 0)) ? 1.0 : 0.0);
}

BUILTIN_ROUTINE(F_MouseCheckButton) {
  Builtin_SetReal(result, CheckMouseFlags(&IInputService::MouseHeld, RoundedArg(argc, args, 0)) ? 1.0 : 0.0);
}

// Differs from mouse_check_button only in the flag it reads, so 0 and -1 keep their meaning of
// none and any.
BUILTIN_ROUTINE(F_MouseCheckButtonPressed) {
  const bool on = CheckMouseFlags(&IInputService::MousePressed, RoundedArg(argc, args, 0));
  Builtin_SetReal(result, on ? 1.0 : 0.0);
}

BUILTIN_ROUTINE(F_MouseCheckButtonReleased) {
  const bool on = CheckMouseFlags(&IInputService::MouseReleased, RoundedArg(argc, args, 0));
  Builtin_SetReal(result, on ? 1.0 : 0.0);
}

BUILTIN_ROUTINE(F_MouseWheelUp) { Builtin_SetReal(result, Services_Input().WheelUp() ? 1.0 : 0.0); }
BUILTIN_ROUTINE(F_MouseWheelDown) { Builtin_SetReal(result, Services_Input().WheelDown() ? 1.0 : 0.0); }

// ---- Joysticks ----

bool Position(int argc, const GameValue* args, JoystickReading* out) {
  // False means there is no reading, and then callers must not use what out points to; each falls
  // back to its own default.
  return Gamepad_Backend().JoystickPosition(JoystickOf(Builtin_ArgReal(argc, args, 0)), out);
}
bool Capabilities(int argc, const GameValue* args, JoystickCaps* out) {
  return Gamepad_Backend().JoystickCapabilities(JoystickOf(Builtin_ArgReal(argc, args, 0)), out);
}

// A joystick exists exactly when its position can be read; the reading itself is dropped.
BUILTIN_ROUTINE(F_JoystickExists) {
  JoystickReading r;
  Builtin_SetReal(result, Position(argc, args, &r) ? 1.0 : 0.0);
}

// Turns the stick into one of nine codes, 97 to 105, as a row of 97, 100 or 103 plus a column of 0
// to 2. x = 50000 with y = 10000 gives 103 + 2 = 105. A missing joystick gives 101, the same code
// as a centred one.
BUILTIN_ROUTINE(F_JoystickDirection) {
  // This one cuts its argument first, so 2.5 is the second joystick too.
  const int32_t id = Real_ToInt32(Builtin_ArgReal(argc, args, 0));
  JoystickReading r;
  int32_t code = 101;
  if (Gamepad_Backend().JoystickPosition(id == 2 ? 1 : 0, &r)) {
    // The middle band runs from 20000 to 44000 with both ends included, so small movements around
    // the centre still count as centred.
    const int32_t row = r.y < 20000 ? 103 : (r.y > 44000 ? 97 : 100);
    const int32_t column = r.x < 20000 ? 0 : (r.x > 44000 ? 2 : 1);
    code = row + column;
  }
  Builtin_SetReal(result, code);
}

// Without a joystick the name is the empty text, and the axis and button counts below are 0.
BUILTIN_ROUTINE(F_JoystickName) {
  JoystickCaps caps;
  Builtin_SetText(result, Capabilities(argc, args, &caps) ? caps.name : std::string());
}

BUILTIN_ROUTINE(F_JoystickAxes) {
  JoystickCaps caps;
  Builtin_SetReal(result, Capabilities(argc, args, &caps) ? caps.axes : 0);
}

BUILTIN_ROUTINE(F_JoystickButtons) {
  JoystickCaps caps;
  Builtin_SetReal(result, Capabilities(argc, args, &caps) ? caps.buttons : 0);
}

BUILTIN_ROUTINE(F_JoystickHasPov) {
  JoystickCaps caps;
  // The caps field is read only after the query succeeded, since && stops at the first false.
  Builtin_SetReal(result, Capabilities(argc, args, &caps) && caps.caps != 0 ? 1.0 : 0.0);
}

BUILTIN_ROUTINE(F_JoystickCheckButton) {
  JoystickReading r;
  const int32_t n = RoundedArg(argc, args, 1);
  bool down = false;
  // Buttons count from 1 and bits from 0, so button 3 is bit 2. The range test must come before
  // the shift, because shifting by a negative amount or by the full width is undefined.
  if (Position(argc, args, &r) && n >= 1 && n <= 32) down = (r.buttons >> (n - 1)) & 1;
  Builtin_SetReal(result, down ? 1.0 : 0.0);
}

// Axis position p (0..65535) as p / 32767 - 1, p a single-precision float.
double AxisPosition(uint32_t p) { return static_cast<double>(static_cast<float>(p) / 32767.0f - 1.0f); }

// The axis is a template argument, so one body yields six routines that each fit the plain routine
// signature of the table. A position of 0 gives -1, 32767 gives 0 and 65535 gives slightly more
// than 1. A missing joystick gives 0, like a centred axis.
template <uint32_t JoystickReading::*Axis>
BUILTIN_ROUTINE(F_JoystickAxisPos) {
  JoystickReading r;
  Builtin_SetReal(result, Position(argc, args, &r) ? AxisPosition(r.*Axis) : 0.0);
}

BUILTIN_ROUTINE(F_JoystickPov) {
  JoystickReading r;
  double degrees = -1.0;
  if (Position(argc, args, &r)) {
    // The reading is in hundredths of a degree: 9000 gives 90. Anything past 360 means no
    // direction, so 65535, which gives 655.35, becomes -1, as does a missing joystick.
    degrees = r.pov / 100.0;
    if (degrees > 360.0) degrees = -1.0;
  }
  Builtin_SetReal(result, degrees);
}

// ---- Clearing and waiting ----

BUILTIN_ROUTINE(F_KeyboardClear) {
  NO_RESULT;
  // Messages already queued are taken in first; otherwise they would arrive after the clear and
  // set the key again.
  ProcessMessages();
  Services_Input().KeyClear(RoundedArg(argc, args, 0));
}

BUILTIN_ROUTINE(F_MouseClear) {
  NO_RESULT;
  ProcessMessages();
  const double b = Builtin_ArgReal(argc, args, 0);
  // The test for "all buttons" cuts the number, so -1.4 also counts as -1. Any other value is
  // rounded and clears that one button.
  if (Real_ToInt32(b) == -1) {
    for (int32_t button = 1; button <= kMouseButtons; ++button) Services_Input().MouseClear(button);
  } else {
    Services_Input().MouseClear(Builtin_RoundToInt32(b));
  }
}

BUILTIN_ROUTINE(F_IoClear) {
  NO_RESULT;
  // As in keyboard_clear, pumping first makes the clear cover input that was still queued.
  ProcessMessages();
  Services_Input().Clear();
}

BUILTIN_ROUTINE(F_IoHandle) {
  // A single pump, with nothing cleared, so a long loop in game code can take in new input.
  NO_RESULT; ProcessMessages(); }

BUILTIN_ROUTINE(F_DeviceMouseDbclickEnable) {
  NO_RESULT;
  if (argc == 1 && args[0].IsReal()) Interaction().double_click = args[0].real > 0.5;
}

BUILTIN_ROUTINE(F_KeyboardWait) {
  Services_Input().SetKeyboardLastKey(0);
  WaitFor([] { return Services_Input().MessageLastKey() != 0; });
  // The result is 0 whether a key arrived or the wait ended because the game is stopping.
  Builtin_SetReal(result, 0.0);
}

BUILTIN_ROUTINE(F_MouseWait) {
  // Forgets the last button first, so a click made before the call does not end the wait at once.
  Services_Input().SetMessageLastMouseButton(0);
  WaitFor([] { return Services_Input().MessageLastMouseButton() != 0; });
  Builtin_SetReal(result, 0.0);
}

// One row per built-in, handed to Function_Register field by field.
struct InteractionRow {
  const char* name;
  BuiltinRoutine routine;
  int32_t argument_count;
};

// Dialog and highscore built-ins are listed here too, so their routines need declarations from the
// two headers above. The six axis rows differ only in the JoystickReading member they name.
constexpr InteractionRow kInteractionBuiltins[] = {
    {"splash_set_caption", F_SplashSetCaption, 1}, {"splash_set_fullscreen", F_SplashSetFullscreen, 1},
    {"splash_set_border", F_SplashSetBorder, 1}, {"splash_set_size", F_SplashSetSize, 2},
    {"splash_set_adapt", F_SplashSetAdapt, 1}, {"splash_set_top", F_SplashSetTop, 1},
    {"splash_set_color", F_SplashSetColor, 1}, {"splash_set_main", F_SplashSetMain, 1},
    {"splash_set_scale", F_SplashSetScale, 1}, {"splash_set_cursor", F_SplashSetCursor, 1},
    {"splash_set_interrupt", F_SplashSetInterrupt, 1}, {"splash_set_stop_key", F_SplashSetStopKey, 1},
    {"splash_set_stop_mouse", F_SplashSetStopMouse, 1}, {"splash_show_video", F_SplashShowVideo, 2},
    {"splash_show_image", F_SplashShowImage, 2}, {"splash_show_text", F_SplashShowText, 2},
    {"show_image", F_ShowImage, 3}, {"show_video", F_ShowVideo, 3}, {"show_text", F_ShowText, 4},
    {"show_message", F_ShowMessage, 1}, {"show_question", F_ShowQuestion, 1},
    {"show_message_async", F_ShowMessageAsync, 1}, {"show_question_async", F_ShowQuestionAsync, 1},
    {"show_error", F_ShowError, 2}, {"show_info", F_ShowInfo, 0}, {"load_info", F_LoadInfo, 1},
    {"highscore_show", F_HighscoreShow, 1}, {"highscore_set_background", F_HighscoreSetBackground, 1},
    {"highscore_set_border", F_HighscoreSetBorder, 1}, {"highscore_set_font", F_HighscoreSetFont, 3},
    {"highscore_set_strings", F_HighscoreSetStrings, 3}, {"highscore_set_colors", F_HighscoreSetColors, 3},
    {"highscore_show_ext", F_HighscoreShowExt, 7}, {"highscore_clear", F_HighscoreClear, 0},
    {"highscore_add", F_HighscoreAdd, 2}, {"highscore_add_current", F_HighscoreAddCurrent, 0},
    {"highscore_value", F_HighscoreValue, 1}, {"highscore_name", F_HighscoreName, 1},
    {"draw_highscore", F_DrawHighscore, 4}, {"show_message_ext", F_ShowMessageExt, 4},
    {"message_background", F_MessageBackground, 1}, {"message_button", F_MessageButton, 1},
    {"message_alpha", F_MessageAlpha, 1}, {"message_text_font", F_MessageTextFont, 4},
    {"message_button_font", F_MessageButtonFont, 4}, {"message_input_font", F_MessageInputFont, 4},
    {"message_mouse_color", F_MessageMouseColor, 1}, {"message_input_color", F_MessageInputColor, 1},
    {"message_position", F_MessagePosition, 2}, {"message_size", F_MessageSize, 2},
    {"message_caption", F_MessageCaption, 2}, {"show_menu", F_ShowMenu, 2},
    {"show_menu_pos", F_ShowMenuPos, 4}, {"get_integer", F_GetInteger, 2},
    {"get_integer_async", F_GetIntegerAsync, 2}, {"get_string", F_GetString, 2},
    {"get_string_async", F_GetStringAsync, 2}, {"get_login_async", F_GetLoginAsync, 2},
    {"get_color", F_GetColor, 1}, {"get_open_filename", F_GetOpenFilename, 2},
    {"get_save_filename", F_GetSaveFilename, 2}, {"get_open_filename_ext", F_GetOpenFilenameExt, 4},
    {"get_save_filename_ext", F_GetSaveFilenameExt, 4}, {"get_directory", F_GetDirectory, 1},
    {"get_directory_alt", F_GetDirectoryAlt, 2},
    {"keyboard_get_numlock", F_KeyboardGetNumlock, 0}, {"keyboard_set_numlock", F_KeyboardSetNumlock, 1},
    {"keyboard_key_press", F_KeyboardKeyPress, 1}, {"keyboard_key_release", F_KeyboardKeyRelease, 1},
    {"keyboard_set_map", F_KeyboardSetMap, 2}, {"keyboard_get_map", F_KeyboardGetMap, 1},
    {"keyboard_unset_map", F_KeyboardUnsetMap, 0}, {"keyboard_check", F_KeyboardCheckRoutine, 1},
    {"keyboard_check_pressed", F_KeyboardCheckPressed, 1},
    {"keyboard_check_released", F_KeyboardCheckReleased, 1},
    {"keyboard_check_direct", F_KeyboardCheckDirect, 1}, {"mouse_check_button", F_MouseCheckButton, 1},
    {"mouse_check_button_pressed", F_MouseCheckButtonPressed, 1},
    {"mouse_check_button_released", F_MouseCheckButtonReleased, 1},
    {"mouse_wheel_up", F_MouseWheelUp, 0}, {"mouse_wheel_down", F_MouseWheelDown, 0},
    {"joystick_exists", F_JoystickExists, 1}, {"joystick_direction", F_JoystickDirection, 1},
    {"joystick_name", F_JoystickName, 1}, {"joystick_axes", F_JoystickAxes, 1},
    {"joystick_buttons", F_JoystickButtons, 1}, {"joystick_has_pov", F_JoystickHasPov, 1},
    {"joystick_check_button", F_JoystickCheckButton, 2},
    {"joystick_xpos", F_JoystickAxisPos<&JoystickReading::x>, 1},
    {"joystick_ypos", F_JoystickAxisPos<&JoystickReading::y>, 1},
    {"joystick_zpos", F_JoystickAxisPos<&JoystickReading::z>, 1},
    {"joystick_rpos", F_JoystickAxisPos<&JoystickReading::r>, 1},
    {"joystick_upos", F_JoystickAxisPos<&JoystickReading::u>, 1},
    {"joystick_vpos", F_JoystickAxisPos<&JoystickReading::v>, 1}, {"joystick_pov", F_JoystickPov, 1},
    {"keyboard_clear", F_KeyboardClear, 1}, {"mouse_clear", F_MouseClear, 1}, {"io_clear", F_IoClear, 0},
    {"io_handle", F_IoHandle, 0}, {"device_mouse_dbclick_enable", F_DeviceMouseDbclickEnable, 0},
    {"keyboard_wait", F_KeyboardWait, 0}, {"mouse_wait", F_MouseWait, 0},
};

}  // namespace

// Defined outside the unnamed namespace so that other code can call it directly with a plain key
// code. It follows the same rules for 0, 1 and codes out of range.
bool F_KeyboardCheck(int32_t key) { return CheckKeyTable(kHeldKeys, key); }

// Prepares the dialog caption, then registers the rows in table order.
void InitInteractionFunctions() {
  FunctionDialog_MakeCaption();
  for (const InteractionRow& row : kInteractionBuiltins) Function_Register(row.name, row.routine, row.argument_count);
}

// Resets the dialogs and the two flags of this group. Key maps and key states belong to the input
// service and are not touched here.
void FunctionInteraction_Reset() {
  FunctionDialog_Reset();
  Interaction().numlock = false;
  Interaction().double_click = false;
}
