// What the runner's core asks of the debugger link and the debug window. The
// link runs code sent to it, so the start-up starts its server only for a debug
// container run with "-debug", and the server listens on 127.0.0.1 only. The
// null service has neither.
#pragma once

#include <cstdint>

class IDebuggerService {
 public:
  virtual ~IDebuggerService() = default;
  virtual void InitRemoteInterface() = 0;        // Debug_InitRemoteInterface
  virtual bool StartServer(int32_t port) = 0;    // jxServer::Init and its socket
  virtual void Poll() = 0;                       // Debug_Poll, once per tick
  // The debug window (debug mode): made at the game's start, refreshed each
  // frame, closed (its settings saved) at the game's end.
  virtual void CreateForm() = 0;
  virtual void UpdateForm() = 0;
  virtual void CloseForm() = 0;
};

class NullDebuggerService : public IDebuggerService {
 public:
  void InitRemoteInterface() override {}
  bool StartServer(int32_t) override { return false; }
  void Poll() override {}
  void CreateForm() override {}
  void UpdateForm() override {}
  void CloseForm() override {}
};

// Installs the debugger (not owned); null puts back the null service.
void Services_SetDebugger(IDebuggerService* debugger);
IDebuggerService& Services_Debugger();
