// What the gamepads and the legacy joysticks ask of the host: the pad interface
// in the role of XInput (four pads, a button word, two 8-bit triggers, four
// signed 16-bit stick axes with y up) and the multimedia joystick queries.
// The null backend has no pad library: pads never connect, joysticks never answer.
#pragma once

#include <cstdint>
#include <string>

// One pad's reading, laid out as XInput's gamepad record.
struct PadReading {
  uint16_t buttons = 0;  // bit n: button index n (d-pad, start, back, sticks, shoulders, A B X Y)
  uint8_t left_trigger = 0, right_trigger = 0;
  int16_t thumb_lx = 0, thumb_ly = 0, thumb_rx = 0, thumb_ry = 0;  // y positive up
};

// One legacy joystick's position: axes 0..65535 (centre 32767 or 32768), the
// button word (bit n-1: button n) and the point of view in hundredths of a
// degree (65535 centred).
struct JoystickReading {
  uint32_t x = 32767, y = 32767, z = 32767, r = 32767, u = 32767, v = 32767;
  uint32_t buttons = 0;
  uint32_t pov = 65535;
};
struct JoystickCaps {
  std::string name;
  int32_t axes = 0;
  int32_t buttons = 0;
  uint32_t caps = 0;  // the capability flags: z, r, u, v axes and a point of view
};

class IGamepadBackend {
 public:
  virtual ~IGamepadBackend() = default;
  // Whether the pad library is there (XInput was loaded).
  virtual bool Loaded() = 0;
  // Once per poll, before the pads are asked: notices pads plugged in or out.
  virtual void Refresh() = 0;
  virtual bool GetState(int32_t pad, PadReading* out) = 0;
  // The XInput device sub-type (1 gamepad, 2 wheel, ... 8 drum kit).
  virtual bool GetSubType(int32_t pad, int32_t* sub_type) = 0;
  virtual void SetVibration(int32_t pad, uint16_t left, uint16_t right) = 0;
  // Joystick 0 or 1; false when it does not answer.
  virtual bool JoystickPosition(int32_t joystick, JoystickReading* out) = 0;
  virtual bool JoystickCapabilities(int32_t joystick, JoystickCaps* out) = 0;
};

// Installs the backend (not owned); null puts back the one without a pad
// library, which is also the one at start and after the process reset.
void Gamepad_SetBackend(IGamepadBackend* backend);
IGamepadBackend& Gamepad_Backend();
// The backend without a pad library.
IGamepadBackend& Gamepad_NullBackend();

// The system's pads (SDL2's game controllers; Host/SDL), and their shut-down:
// every pad closed and the subsystems stopped (the process reset).
IGamepadBackend& Gamepad_HostBackend();
void Gamepad_HostShutdown();
