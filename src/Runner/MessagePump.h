// The message pump and quit request of the process, over the host window layer.
// The runner installs them as the ground's pump (Base/Messages.h), through which
// every module reaches them.
#pragma once

#include "Base/Messages.h"
#include "Host/HostWindow.h"

// Installs this pump as the process's (the wiring does, in each program's entry).
void MessagePump_Install();

// An open asynchronous dialog sees each message first; returning true means it
// took the message and nothing more is done with it. Null removes the filter.
using MessageFilter = bool (*)(const HostMessage& message);
void MessagePump_SetDialogFilter(MessageFilter filter);
// The debug window's hook: in debug mode it sees each message before the window
// procedure. By default it is the debugger service's; null removes it.
using MessageHook = void (*)(const HostMessage& message);
void MessagePump_SetDebugWindowHook(MessageHook hook);
