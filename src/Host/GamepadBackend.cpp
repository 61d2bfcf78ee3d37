#include "Host/GamepadBackend.h"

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

NoPadLibrary g_noPadLibrary;
IGamepadBackend* g_gamepadBackend = &g_noPadLibrary;

}  // namespace

void Gamepad_SetBackend(IGamepadBackend* backend) { g_gamepadBackend = backend ? backend : &g_noPadLibrary; }
IGamepadBackend& Gamepad_Backend() { return *g_gamepadBackend; }
