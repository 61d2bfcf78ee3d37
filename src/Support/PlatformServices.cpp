/*
 * Ties the achievement module to the program's start, steps and end, and turns an operating-system
 * deactivation into a pause flag. Init resets achievements and loads their cache, Process advances
 * them and then the pause event, and Shutdown saves the cache. A pause moves from raised to paused
 * on one step and is cleared on the next.
 */
#include "Support/PlatformServices.h"

#include <mutex>

#include "Base/Console.h"
#include "Base/ProcessReset.h"
#include "Support/Achievement.h"

namespace {

// The operating system's pause event and the callback queue.
struct PlatformServicesState {
  bool raised = false;
  bool paused = false;
  int32_t callback_queue = -1;
};
PlatformServicesState g_platformServicesState;
std::mutex g_callbackLock;  // "comstdlcallbacks"

}  // namespace

void PlatformServices_Init() {
  Achievement_Reset();
  Achievement_LoadCache();
  Achievement_SetLoggedIn(false);
}

void PlatformServices_Process() {
  Achievement_Step();
  OS_PauseEventStep();
}

void PlatformServices_Shutdown() { Achievement_SaveCache(); }

void PlatformServices_DeliverCallbacks() {
  std::lock_guard<std::mutex> hold(g_callbackLock);
  // No producer fills the queue on this platform; it stays -1.
}

void OS_RaisePauseEvent() {
  RunnerConsole().Output("OS has raised a pause event\n");
  g_platformServicesState.raised = true;
}

void OS_PauseEventStep() {
  if (g_platformServicesState.raised) {
    RunnerConsole().Output("Pause event has been registered for this frame\n");
    // Raising the event again before the next step keeps the pause for one more step, because this
    // branch is tried first.
    g_platformServicesState.paused = true;
    g_platformServicesState.raised = false;
  } else if (g_platformServicesState.paused) {
    RunnerConsole().Output("Pause event has been unregistered\n");
    g_platformServicesState.paused = false;
  }
}

bool OS_IsPaused() { return g_platformServicesState.paused; }

int32_t& PlatformServices_CallbackQueue() { return g_platformServicesState.callback_queue; }

void PlatformServices_Reset() {
  // This also drops a pause that was raised but not yet stepped.
  g_platformServicesState = PlatformServicesState{};
  Achievement_Reset();
}

TDL_PROCESS_RESET(Runner, 120, PlatformServices_Reset);
