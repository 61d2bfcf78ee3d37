// The gamepad family: pad arguments outside the pad list give 0 or an empty
// text; a call with fewer arguments than registered shows the argument-count
// message without aborting and returns 0.
#include "Core/ScriptError.h"
#include "Core/Function.h"
#include "Function/BuiltinArgs.h"
#include "Function/Function_Interaction.h"
#include "Function/FunctionState.h"
#include "IO/Gamepad.h"
#include "Host/GamepadBackend.h"

namespace {


// Extra arguments pass; only too few are refused. Callers store 0 in result before calling this,
// so they can simply return when it gives false.
bool ArgumentsGiven(int argc, int needed) {
  if (argc >= needed) return true;
  Error_Show("Wrong number of arguments to function or script.", false);
  return false;
}

// The pad number is rounded to a whole number, not used as a fraction. The result can be null for
// a number outside the pad list, so each caller tests the pointer before using it.
CGamepad* PadArg(int argc, const GameValue* args) {
  return Gamepad_Get(Builtin_RoundToInt32(Builtin_ArgReal(argc, args, 0)));
}

// The button, axis and vibration built-ins tell once per run that there is no
// pad library, then go on reading the disconnected pad.
void CheckLibrary() {
  // Nothing is shown when the library is loaded or when the message has already been given in this
  // run. The flag lives in the shared function state, so one message covers all the built-ins that
  // call this.
  if (Gamepad_Backend().Loaded() || Function_State().interaction.missing_gamepad_library_shown) return;
  // Set before the message is shown, so a further call made while it is being shown would not
  // repeat it.
  Function_State().interaction.missing_gamepad_library_shown = true;
  Error_Show("xinput1_3.dll not found. Gamepad support disabled", false);
}

// Answers from the backend alone and never raises the missing-library message, so a script can ask
// first without side effects.
BUILTIN_ROUTINE(F_GamepadIsSupported) { Builtin_SetReal(result, Gamepad_Backend().Loaded() ? 1.0 : 0.0); }
BUILTIN_ROUTINE(F_GamepadGetDeviceCount) { Builtin_SetReal(result, Gamepad_Count()); }

// Skips CheckLibrary as well, so polling for a pad stays silent. An unknown pad number reads the
// same as a disconnected pad: 0.
BUILTIN_ROUTINE(F_GamepadIsConnected) {
  Builtin_SetReal(result, 0.0);
  if (!ArgumentsGiven(argc, 1)) return;
  CGamepad* pad = PadArg(argc, args);
  Builtin_SetReal(result, pad && pad->Connected() ? 1.0 : 0.0);
}

// The kind of the result varies: a call with no argument leaves the number 0, while an unknown pad
// gives an empty text.
BUILTIN_ROUTINE(F_GamepadGetDescription) {
  Builtin_SetReal(result, 0.0);
  if (!ArgumentsGiven(argc, 1)) return;
  CGamepad* pad = PadArg(argc, args);
  Builtin_SetText(result, pad ? pad->Description() : std::string());
}

// The threshold is held as a float, so a value set as 0.1 reads back as about 0.10000000149.
BUILTIN_ROUTINE(F_GamepadGetButtonThreshold) {
  Builtin_SetReal(result, 0.0);
  if (!ArgumentsGiven(argc, 1)) return;
  if (CGamepad* pad = PadArg(argc, args)) Builtin_SetReal(result, pad->threshold);
}

// The result stays 0 whether or not the value is taken. An unknown pad returns before the value is
// looked at, so it gives no range message.
BUILTIN_ROUTINE(F_GamepadSetButtonThreshold) {
  Builtin_SetReal(result, 0.0);
  if (!ArgumentsGiven(argc, 2)) return;
  CGamepad* pad = PadArg(argc, args);
  if (!pad) return;
  const double v = Builtin_ArgReal(argc, args, 1);
  // Both ends are accepted. A value such as 1.5, or NaN, which fails both comparisons, shows the
  // message and leaves the old threshold in place.
  if (v >= 0.0 && v <= 1.0) pad->threshold = static_cast<float>(v);
  else Error_Show("Button threshold is outside the accepted range", false);
}

BUILTIN_ROUTINE(F_GamepadGetAxisDeadzone) {
  Builtin_SetReal(result, 0.0);
  if (!ArgumentsGiven(argc, 1)) return;
  if (CGamepad* pad = PadArg(argc, args)) Builtin_SetReal(result, pad->dead_zone);
}

// Follows the same steps as the button threshold setter, with the same inclusive range of 0 to 1.
BUILTIN_ROUTINE(F_GamepadSetAxisDeadzone) {
  Builtin_SetReal(result, 0.0);
  if (!ArgumentsGiven(argc, 2)) return;
  CGamepad* pad = PadArg(argc, args);
  if (!pad) return;
  const double v = Builtin_ArgReal(argc, args, 1);
  if (v >= 0.0 && v <= 1.0) pad->dead_zone = static_cast<float>(v);
  else Error_Show("Axis dead zone is outside the accepted range", false);
}

BUILTIN_ROUTINE(F_GamepadButtonCount) {
  Builtin_SetReal(result, 0.0);
  if (!ArgumentsGiven(argc, 1)) return;
  // Comes after the argument check but before the pad lookup, so a missing library is reported
  // even when the pad number is unknown.
  CheckLibrary();
  if (CGamepad* pad = PadArg(argc, args)) Builtin_SetReal(result, pad->ButtonCount());
}

BUILTIN_ROUTINE(F_GamepadAxisCount) {
  Builtin_SetReal(result, 0.0);
  if (!ArgumentsGiven(argc, 1)) return;
  CheckLibrary();
  if (CGamepad* pad = PadArg(argc, args)) Builtin_SetReal(result, pad->AxisCount());
}

// The member function is a template argument, not a run-time one, so each instantiation is a plain
// routine that fits the table below. The test's answer becomes 1 or 0.
template <bool (CGamepad::*Test)(int32_t) const>
BUILTIN_ROUTINE(F_GamepadButtonTest) {
  Builtin_SetReal(result, 0.0);
  if (!ArgumentsGiven(argc, 2)) return;
  CheckLibrary();
  CGamepad* pad = PadArg(argc, args);
  if (pad) Builtin_SetReal(result, (pad->*Test)(Builtin_RoundToInt32(Builtin_ArgReal(argc, args, 1))) ? 1.0 : 0.0);
}

// Counterpart of F_GamepadButtonTest for members that return a float; the value is passed on as it
// is, widened to a double.
template <float (CGamepad::*Read)(int32_t) const>
BUILTIN_ROUTINE(F_GamepadRead) {
  Builtin_SetReal(result, 0.0);
  if (!ArgumentsGiven(argc, 2)) return;
  CheckLibrary();
  CGamepad* pad = PadArg(argc, args);
  if (pad) Builtin_SetReal(result, (pad->*Read)(Builtin_RoundToInt32(Builtin_ArgReal(argc, args, 1))));
}

// Both strengths are narrowed to float and handed on with no range check here. The result is 0
// even when the pad was found.
BUILTIN_ROUTINE(F_GamepadSetVibration) {
  Builtin_SetReal(result, 0.0);
  if (!ArgumentsGiven(argc, 3)) return;
  CheckLibrary();
  if (CGamepad* pad = PadArg(argc, args))
    pad->SetVibration(static_cast<float>(Builtin_ArgReal(argc, args, 1)),
                      static_cast<float>(Builtin_ArgReal(argc, args, 2)));
}

// One table entry. argument_count is what the registry is told; the routine still checks argc
// itself through ArgumentsGiven, so the two numbers have to agree.
struct GamepadRow {
  const char* name;
  BuiltinRoutine routine;
  int32_t argument_count;
};

// Rows are registered from top to bottom. The button and value rows differ only in the CGamepad
// member they name, so a new query of the same shape needs a row and no new routine.
constexpr GamepadRow kGamepadBuiltins[] = {
    {"gamepad_is_supported", F_GamepadIsSupported, 0},
    {"gamepad_get_device_count", F_GamepadGetDeviceCount, 0},
    {"gamepad_is_connected", F_GamepadIsConnected, 1},
    {"gamepad_get_description", F_GamepadGetDescription, 1},
    {"gamepad_get_button_threshold", F_GamepadGetButtonThreshold, 1},
    {"gamepad_set_button_threshold", F_GamepadSetButtonThreshold, 2},
    {"gamepad_get_axis_deadzone", F_GamepadGetAxisDeadzone, 1},
    {"gamepad_set_axis_deadzone", F_GamepadSetAxisDeadzone, 2},
    {"gamepad_button_count", F_GamepadButtonCount, 1},
    {"gamepad_button_check", F_GamepadButtonTest<&CGamepad::ButtonDown>, 2},
    {"gamepad_button_check_pressed", F_GamepadButtonTest<&CGamepad::ButtonPressed>, 2},
    {"gamepad_button_check_released", F_GamepadButtonTest<&CGamepad::ButtonReleased>, 2},
    {"gamepad_button_value", F_GamepadRead<&CGamepad::ButtonValue>, 2},
    {"gamepad_axis_count", F_GamepadAxisCount, 1},
    {"gamepad_axis_value", F_GamepadRead<&CGamepad::AxisValue>, 2},
    {"gamepad_set_vibration", F_GamepadSetVibration, 3},
};

}  // namespace

// Registers the built-ins first and then starts the pad side.
void InitGamepadFunctions() {
  for (const GamepadRow& row : kGamepadBuiltins) Function_Register(row.name, row.routine, row.argument_count);
  Gamepad_Init();
}

// Lets the missing-library message appear once more in the next run.
void FunctionGamepad_Reset() { Function_State().interaction.missing_gamepad_library_shown = false; }
