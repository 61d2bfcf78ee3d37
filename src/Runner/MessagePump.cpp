#include "Runner/MessagePump.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "Base/Error.h"
#include "Base/Leaving.h"
#include "Base/Flags.h"
#include "Base/WholeFile.h"
#include "Base/ProcessReset.h"
#include "Run/RunValues.h"
#include "Runner/StartUp.h"
#include "Services/Debugger.h"
#include "Services/Graphics.h"

namespace {

// The debug window sees each message first (it does nothing while there is none).
void DebugWindowHook(const HostMessage& message) { Services_Debugger().HandleMessage(message); }

struct MessagePumpState {
  MessageFilter dialog_filter = nullptr;
  MessageHook debug_window_hook = DebugWindowHook;
  std::atomic<bool> closed{false};  // a close (of the window, or by a signal) was taken
};
MessagePumpState g_messagePumpState;

void PumpWindowMessages() {
  // A signal becomes a close wherever messages are pumped, so that it also ends
  // a game stopped at a breakpoint or busy in a long script.
  StartUp_PollSignals();
  IWindowBackend& backend = HostWindow_Backend();
  HostMessage message;
  while (backend.PollMessage(&message)) {
    if (g_messagePumpState.dialog_filter && g_messagePumpState.dialog_filter(message)) continue;
    if (message.kind == HostMessageKind::Close) g_messagePumpState.closed = true;
    if (message.kind == HostMessageKind::Quit) {
      Run_Flags().running = 0;
      return;
    }
    if (Flags_Process().debug_mode && g_messagePumpState.debug_window_hook) g_messagePumpState.debug_window_hook(message);
    backend.DispatchMessage(message);
  }
}

// A close taken while code runs: the code (an endless loop, say) may never
// give the frame loop back, so the run ends here as the fatal exit does, with
// the code a close ends with.
void PumpWindowMessagesInCode() {
  PumpWindowMessages();
  if (!g_messagePumpState.closed || Run_Flags().running != 0) return;
  Error_EndRepeats();
  std::fflush(nullptr);
  Runner_Stop();
  Services_Graphics().Release();
  // The saves given before the close reach their files.
  File_AwaitWrites();
  Leaving_RunSteps();
  std::fflush(nullptr);
  // Not std::exit: the tables are as the code left them half-way.
  std::_Exit(StartUp_ExitCode());
}

void PostWindowQuit() {
  HostMessage quit;
  quit.kind = HostMessageKind::Quit;
  HostWindow_Backend().PostMessage(quit);
}

bool WindowQuitWaiting() { return HostWindow_Backend().QuitWaiting(); }

bool CloseAsked() { return g_messagePumpState.closed || StartUp_SignalPending(); }

void MessagePump_Reset() {
  g_messagePumpState.dialog_filter = nullptr;
  g_messagePumpState.debug_window_hook = DebugWindowHook;
  g_messagePumpState.closed = false;
}

}  // namespace

TDL_PROCESS_RESET(Runner, 150, MessagePump_Reset);

void MessagePump_Install() {
  MessagePump pump;
  pump.process = PumpWindowMessages;
  pump.post_quit = PostWindowQuit;
  pump.quit_pending = WindowQuitWaiting;
  pump.process_in_code = PumpWindowMessagesInCode;
  pump.close_asked = CloseAsked;
  Messages_InstallPump(pump);
}

void MessagePump_SetDialogFilter(MessageFilter filter) { g_messagePumpState.dialog_filter = filter; }

void MessagePump_SetDebugWindowHook(MessageHook hook) { g_messagePumpState.debug_window_hook = hook; }
