// The host's window messages: what the message pump drains.
//
// One backend is active at a time. The null backend (Host/Null) keeps a plain
// queue and is the default; the window layer installs an on-screen one when it
// opens its window.
#pragma once

#include <cstdint>

#include "Host/WindowProc.h"

enum class HostMessageKind : uint8_t {
  Quit,   // the process is asked to stop (WM_QUIT)
  Close,  // the window's close button or SIGTERM
  Other,  // anything the window procedure handles
};

struct HostMessage {
  HostMessageKind kind = HostMessageKind::Other;
  int32_t code = 0;  // the backend's own message number
  int64_t a = 0;     // the backend's parameters
  int64_t b = 0;
  // The window it is for: 0 the game's, else a tool window's id (ToolWindow.h).
  uint32_t window = 0;
  // What the message says in the window procedure's terms (Other messages).
  WindowEvent event;
};

class IWindowBackend {
 public:
  virtual ~IWindowBackend() = default;
  virtual const char* Name() const = 0;
  // Takes the oldest waiting message; false when none waits.
  virtual bool PollMessage(HostMessage* out) = 0;
  // Queues a message behind those already waiting.
  virtual void PostMessage(const HostMessage& message) = 0;
  // Hands a message to the window procedure.
  virtual void DispatchMessage(const HostMessage& message) = 0;
  // True while a quit message waits in the queue.
  virtual bool QuitWaiting() const = 0;
};

// Installs a backend (not owned; it must outlive its use). Null restores the null one.
void HostWindow_SetBackend(IWindowBackend* backend);
IWindowBackend& HostWindow_Backend();
