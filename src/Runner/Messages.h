// The message pump and quit request of the process, over the host window layer.
#pragma once

#include "Host/Window.h"

// Drains the waiting window messages; a quit message clears the run state and
// ends the call at once (later messages stay queued).
void ProcessMessages();
// Posts a quit message to the main window; the next ProcessMessages handles it.
void PostQuit();
// True while a posted quit has not been handled yet.
bool Messages_QuitPending();

// An open asynchronous dialog sees each message first; returning true means it
// took the message and nothing more is done with it. Null removes the filter.
using MessageFilter = bool (*)(const HostMessage& message);
void Messages_SetDialogFilter(MessageFilter filter);
// The debug window's hook: in debug mode it sees each message before the window
// procedure. The debug window installs it while it exists; null removes it.
using MessageHook = void (*)(const HostMessage& message);
void Messages_SetDebugWindowHook(MessageHook hook);
