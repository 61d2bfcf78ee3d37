// The process's message pump as the modules below the runner reach it: the
// runner installs its pump and quit request (Runner/MessagePump) and these call
// them; before that they do nothing (no window has messages yet).
#pragma once

// Drains the waiting window messages; a quit message clears the run state and
// ends the call at once (later messages stay queued).
void ProcessMessages();
// The same for code that goes on running (a loop's passes): such code may never
// return to the frame loop, so a close handled here ends the run from where it is.
void ProcessMessagesInCode();
// Posts a quit message to the main window; the next ProcessMessages handles it.
void PostQuit();
// True while a posted quit has not been handled yet.
bool Messages_QuitPending();
// True once the player asked to close (the window, or a signal), even before
// the pump took it: a dialog up then closes. Safe to ask from any thread.
bool Messages_CloseAsked();

struct MessagePump {
  void (*process)() = nullptr;
  void (*post_quit)() = nullptr;
  bool (*quit_pending)() = nullptr;
  void (*process_in_code)() = nullptr;  // ProcessMessagesInCode; `process` when none
  bool (*close_asked)() = nullptr;
};
// Wiring: installed once, kept across process resets.
void Messages_InstallPump(const MessagePump& pump);
bool Messages_PumpInstalled();
