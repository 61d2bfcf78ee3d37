/*
 * Reads and writes the window part of the shared host state: an unset backend falls back to the
 * null window's queue, while an unset tool procedure drops the message.
 */
#include "Host/HostWindow.h"

#include "Host/HostState.h"
#include "Host/ToolWindow.h"

void HostWindow_SetBackend(IWindowBackend* backend) { Host_State().window.backend = backend; }

IWindowBackend& HostWindow_Backend() {
  HostState::Window& w = Host_State().window;
  return w.backend != nullptr ? *w.backend : w.null_window;
}

void HostToolWindow_SetProcedure(ToolWindowProc proc) { Host_State().window.tool_procedure = proc; }

void HostToolWindow_Dispatch(const HostMessage& message) {
  if (ToolWindowProc proc = Host_State().window.tool_procedure) proc(message.window, message.event);
}
