#include "Host/HostState.h"

#include "Base/ProcessReset.h"

HostState& Host_State() {
  // Made at its first use, whenever that comes.
  static HostState state;
  return state;
}

namespace {

// The window's messages and the dialogs go back to their null backends.
void HostPlatform_Reset() {
  HostState& s = Host_State();
  s.window.backend = nullptr;
  s.window.tool_procedure = nullptr;
  s.window.null_window.Clear();
  s.dialogs = HostState::Dialogs{};
  s.steam = nullptr;
}

}  // namespace

TDL_PROCESS_RESET(Platform, 10, HostPlatform_Reset);
TDL_PROCESS_RESET(Runner, 90, Clipboard_Reset);
TDL_PROCESS_RESET(Graphics, 170, WindowProc_Reset);
