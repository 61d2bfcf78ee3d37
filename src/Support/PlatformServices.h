// The platform-service module: its start-up (the achievement cache; the
// runner registers the platform-service built-ins right after it), its
// per-frame step (the achievement queue and the operating system's pause
// event), its shut-down, and the delivery of queued script callbacks. The
// runner's platform service (Runner/PlatformService.h) reaches it.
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

void PlatformServices_Reset();
