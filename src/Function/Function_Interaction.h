// The interaction family: dialogs, highscores, and the keyboard, mouse and
// joystick built-ins; and the gamepad family.
//
// The keyboard and mouse built-ins read device 0 of the frame input state
// through the input service. What the original platform did through the operating system is
// kept inside the process here: keyboard_key_press and keyboard_key_release
// feed the runner's own message side as a key message would, Num Lock is the
// runner's own flag, and keyboard_check_direct reads the message side's live
// key state.
#pragma once

#include <cstdint>

void InitInteractionFunctions();
void InitGamepadFunctions();

// keyboard_check's direct-call form: vk_nokey (0), vk_anykey (1), or a key.
bool F_KeyboardCheck(int32_t key);

// The interaction family's own state back to the start of the process.
void FunctionInteraction_Reset();
void FunctionGamepad_Reset();
