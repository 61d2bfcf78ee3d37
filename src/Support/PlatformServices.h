// The platform-service module: its start-up (the achievement cache and the
// registration of the platform-service built-ins), its per-frame step (the
// achievement queue and the operating system's pause event), its shut-down,
// and the delivery of queued script callbacks. Also the runner's platform
// service (Services/Platform.h) for the parts built here: the highscore table
// and the save paths.
#pragma once

#include <cstdint>

void PlatformServices_Init();
void PlatformServices_Process();
void PlatformServices_Shutdown();
void PlatformServices_DeliverCallbacks();

// The window was deactivated in favour of another application.
void OS_RaisePauseEvent();
void OS_PauseEventStep();
// True for the one frame whose input reading follows a deactivation.
bool OS_IsPaused();

// The data-structure queue of waiting script callbacks, or -1 (nothing fills it yet).
int32_t& PlatformServices_CallbackQueue();

// Installs the runner's platform service (Services_SetPlatform) and the
// families this module registers (the platform-service built-ins, the Windows 8
// stubs, the highscore load).
void PlatformServices_Install();
void PlatformServices_Reset();
