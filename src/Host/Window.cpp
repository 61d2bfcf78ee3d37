/*
 * Keeps the one window backend in the host state; null selects the null window.
 */
#include "Host/Window.h"

#include "Host/HostState.h"

void HostWindow_SetBackend(IWindowBackend* backend) { Host_State().window.backend = backend; }

IWindowBackend& HostWindow_Backend() {
  HostState::Window& w = Host_State().window;
  return w.backend != nullptr ? *w.backend : w.null_window;
}
