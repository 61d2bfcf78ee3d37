/*
 * Drains the host backend's queue, passing each message to the dialog filter, then the quit check,
 * then the debug hook and dispatch. PostQuit uses the same queue, so a quit takes effect only when
 * a drain reaches it.
 */
#include "Runner/Messages.h"

#include "Run/RunState.h"
#include "Runner/CommandLine.h"

namespace {
MessageFilter g_dialogFilter = nullptr;
MessageHook g_debugWindowHook = nullptr;
}  // namespace

void ProcessMessages() {
  IWindowBackend& backend = HostWindow_Backend();
  HostMessage message;
  while (backend.PollMessage(&message)) {
    // The filter runs before the quit check, so one that returns true for a quit message keeps the
    // run going.
    if (g_dialogFilter && g_dialogFilter(message)) continue;
    if (message.kind == HostMessageKind::Quit) {
      Run_State().running = 0;
      return;
    }
    if (Runner_Flags().debug_mode && g_debugWindowHook) g_debugWindowHook(message);
    backend.DispatchMessage(message);
  }
}

void PostQuit() {
  HostMessage quit;
  quit.kind = HostMessageKind::Quit;
  HostWindow_Backend().PostMessage(quit);
}

bool Messages_QuitPending() { return HostWindow_Backend().QuitWaiting(); }

void Messages_SetDialogFilter(MessageFilter filter) { g_dialogFilter = filter; }

void Messages_SetDebugWindowHook(MessageHook hook) { g_debugWindowHook = hook; }
