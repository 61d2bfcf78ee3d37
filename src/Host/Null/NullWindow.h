// The window backend without a window: a message queue and nothing to draw into.
#pragma once

#include <deque>

#include "Host/HostWindow.h"

class NullWindowBackend : public IWindowBackend {
 public:
  const char* Name() const override { return "null"; }
  bool PollMessage(HostMessage* out) override;
  void PostMessage(const HostMessage& message) override;
  void DispatchMessage(const HostMessage& message) override;
  bool QuitWaiting() const override;
  // How many messages reached DispatchMessage (tests).
  int dispatched() const { return dispatched_; }
  void Clear() { queue_.clear(); dispatched_ = 0; }

 private:
  std::deque<HostMessage> queue_;
  int dispatched_ = 0;
};

// The process's null backend, the default of HostWindow_Backend().
NullWindowBackend& NullWindow_Instance();
