#include "Debug/DebuggerService.h"

#include "Debug/DebugLink.h"
#include "Services/Debugger.h"

namespace {

class DebuggerService : public IDebuggerService {
 public:
  void InitRemoteInterface() override { Debug_InitRemoteInterface(); }
  bool StartServer(int32_t port) override { return Debug_StartServer(port); }
  void Poll() override { Debug_Poll(); }

  // The debug window's part (made, refreshed and closed by the window's module).
  void CreateForm() override {}
  void UpdateForm() override {}
  void CloseForm() override {}
};

DebuggerService g_service;

}  // namespace

IDebuggerService& Debug_Service() { return g_service; }

void Debug_InstallService() { Services_SetDebugger(&g_service); }
