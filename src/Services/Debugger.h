// What the runner's core asks of the debugger link, the debug window and the
// frame profiler with its overlay. The link runs code sent to it, so the
// start-up starts its server only for a debug container run with "-debug", and
// the server listens on 127.0.0.1 only. The null service has none of them: it
// keeps no markers, draws no overlay and measures no frame rate (0).
#pragma once

#include <cstdint>

struct HostMessage;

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
  // Every window message, before it is dispatched, in debug mode (the debug
  // window's keys and wheel).
  virtual void HandleMessage(const HostMessage& message) = 0;
  // The frame profiler, called by the renderer: once when the device is made,
  // at each frame's begin, at its end before the final blit (the overlay), and
  // at display shut-down (the statistics on the log).
  virtual void ProfilerInit() = 0;               // Profiler_Init
  virtual void ProfilerStartFrame() = 0;         // Profiler_StartFrame
  virtual void ProfilerBegin(uint32_t colour, const char* name) = 0;  // name: a literal
  virtual void ProfilerEnd() = 0;
  virtual void DrawOverlay() = 0;                // DebugOverlay_Draw
  virtual void PrintFrameRates() = 0;            // Profiler_PrintFPS
  // The rate measured at the end of the last frame (fps_real).
  virtual float FrameRate() = 0;
};

class NullDebuggerService : public IDebuggerService {
 public:
  void InitRemoteInterface() override {}
  bool StartServer(int32_t) override { return false; }
  void Poll() override {}
  void CreateForm() override {}
  void UpdateForm() override {}
  void CloseForm() override {}
  void HandleMessage(const HostMessage&) override {}
  void ProfilerInit() override {}
  void ProfilerStartFrame() override {}
  void ProfilerBegin(uint32_t, const char*) override {}
  void ProfilerEnd() override {}
  void DrawOverlay() override {}
  void PrintFrameRates() override {}
  float FrameRate() override { return 0.0f; }
};

// Installs the debugger (not owned); null puts back the null service.
void Services_SetDebugger(IDebuggerService* debugger);
IDebuggerService& Services_Debugger();
