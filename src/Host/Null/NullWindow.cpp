/*
 * PostMessage() appends to a queue and PollMessage() takes from its front, so messages leave in
 * posting order. DispatchMessage() counts what it is given and forwards only messages with a
 * nonzero window.
 */
#include "Host/Null/NullWindow.h"

#include "Host/HostState.h"
#include "Host/ToolWindow.h"

bool NullWindowBackend::PollMessage(HostMessage* out) {
  if (queue_.empty()) return false;
  *out = queue_.front();
  queue_.pop_front();
  return true;
}

void NullWindowBackend::PostMessage(const HostMessage& message) { queue_.push_back(message); }

void NullWindowBackend::DispatchMessage(const HostMessage& message) {
  ++dispatched_;
  if (message.window != 0) HostToolWindow_Dispatch(message);
}

// Looks without removing, so PollMessage() still delivers the Quit.
bool NullWindowBackend::QuitWaiting() const {
  for (const HostMessage& m : queue_) {
    if (m.kind == HostMessageKind::Quit) return true;
  }
  return false;
}

NullWindowBackend& NullWindow_Instance() { return Host_State().window.null_window; }
