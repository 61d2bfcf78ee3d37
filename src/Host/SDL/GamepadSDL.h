// The gamepad backend over SDL2: game controllers in XInput's role (pads 0 to
// 3 in the order they were seen, each keeping its slot until it is unplugged)
// and SDL joysticks 0 and 1 for the legacy joystick queries. Starts only SDL's
// joystick and game-controller subsystems, never video.
#pragma once

#include "Host/GamepadBackend.h"

// The one SDL backend; its first use starts the subsystems (Loaded() is false
// when they do not start).
IGamepadBackend& GamepadSDL_Backend();
// Closes every pad and joystick and stops the subsystems (process reset).
void GamepadSDL_Shutdown();
