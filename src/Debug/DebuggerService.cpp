/*
 * Joins the debug tools to the rest of the program: calls of the service interface are passed on
 * to the link, the form, the profiler or the overlay, and the state the tools share lives here in
 * one object. Debug_InstallService registers the service, and the process reset returns that state
 * to its start values.
 */
#include "Debug/DebuggerService.h"

#include "Base/Console.h"
#include "Base/ProcessReset.h"
#include "Debug/DebugToolsState.h"
#include "Debug/DebugLink.h"
#include "Debug/DebugView.h"
#include "Debug/DebugWindow.h"
#include "Debug/Overlay.h"
#include "Debug/Profiler.h"
#include "Services/Debugger.h"

namespace {

class DebuggerService : public IDebuggerService {
 public:
  void InitRemoteInterface() override { Debug_InitRemoteInterface(); }
  bool StartServer(int32_t port) override { return Debug_StartServer(port); }
  void Poll() override { Debug_Poll(); }

  void CreateForm() override { DebugForm_Create(); }
  void UpdateForm() override { DebugForm_Update(); }
  void CloseForm() override { DebugForm_Destroy(); }
  void HandleMessage(const HostMessage& message) override { DebugForm_HandleMessage(message); }

  void ProfilerInit() override {
    Profiler_Init();
    Overlay_MakeFontTexture();
  }
  void ProfilerStartFrame() override { Profiler_StartFrame(); }
  void ProfilerBegin(uint32_t colour, const char* name) override { Profiler_Begin(colour, name); }
  void ProfilerEnd() override { Profiler_End(); }
  void DrawOverlay() override { DebugOverlay_Draw(); }
  void PrintFrameRates() override { Profiler_PrintFPS(); }
  float FrameRate() override { return Profiler_LastFrameRate(); }
};

DebuggerService g_service;

DebugToolsState g_debugToolsState;

// First among the services' resets: the form's watch instance goes before
// the instance tables.
void DebugTools_Reset() {
  Console_SetDebugWindowSink(nullptr);
  // The view goes before the form, so its tool windows are destroyed while the model they show
  // still exists. The form is dropped without DebugForm_Close, so a reset saves no settings.
  g_debugToolsState.view = DebugViewState();
  g_debugToolsState.form.reset();
  g_debugToolsState.profiler = ProfilerState();
  // Forgets the pointer, so the next ProfilerInit asks for a new font texture.
  g_debugToolsState.overlay_font = nullptr;
  g_debugToolsState.sequence_progress = 0;
  g_debugToolsState.instances_row = 0;
}

}  // namespace

TDL_PROCESS_RESET(Services, 50, DebugTools_Reset);

DebugToolsState& DebugTools_State() { return g_debugToolsState; }

IDebuggerService& Debug_Service() { return g_service; }

void Debug_InstallService() { Services_SetDebugger(&g_service); }
