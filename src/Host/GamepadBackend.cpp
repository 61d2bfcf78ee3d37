/*
 * Holds the choice of gamepad backend: the installed pointer lives in the host state, and a
 * stateless fallback that reports failure to every query stands in when it is null.
 */
#include "Host/GamepadBackend.h"

#include "Host/HostState.h"

namespace {

class NoPadLibrary : public IGamepadBackend {
 public:
  bool Loaded() override { return false; }
  void Refresh() override {}
  bool GetState(int32_t, PadReading*) override { return false; }
  bool GetSubType(int32_t, int32_t*) override { return false; }
  void SetVibration(int32_t, uint16_t, uint16_t) override {}
  bool JoystickPosition(int32_t, JoystickReading*) override { return false; }
  bool JoystickCapabilities(int32_t, JoystickCaps*) override { return false; }
};

NoPadLibrary g_noPadLibrary;  // keeps nothing

}  // namespace

IGamepadBackend& Gamepad_NullBackend() { return g_noPadLibrary; }
void Gamepad_SetBackend(IGamepadBackend* backend) { Host_State().gamepad = backend; }
// Looked up on each call, so a backend must outlive its installation; callers need no null check.
IGamepadBackend& Gamepad_Backend() {
  IGamepadBackend* backend = Host_State().gamepad;
  return backend != nullptr ? *backend : g_noPadLibrary;
}
