#include "Host/Window.h"

#include "Host/Null/NullWindow.h"

namespace {
IWindowBackend* g_backend = nullptr;
}

void HostWindow_SetBackend(IWindowBackend* backend) { g_backend = backend; }

IWindowBackend& HostWindow_Backend() { return g_backend ? *g_backend : NullWindow_Instance(); }
