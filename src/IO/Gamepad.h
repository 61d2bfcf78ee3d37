// The four gamepads, polled once per frame into CGamepad objects that keep the
// current and the previous frame's values, so that presses and releases can be
// told; and the mapping of the gp_ button and axis codes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr int32_t kGamepadCount = 4;
constexpr int32_t kGamepadButtons = 16;
constexpr int32_t kGamepadAxes = 4;
// Button codes with this bit read an axis as a button; axis codes with it read
// a button as an axis.
constexpr int32_t kGamepadCrossBit = 4096;
constexpr int32_t kGamepadNegativeBit = 8192;

class CGamepad {
 public:
  CGamepad(int32_t buttons, int32_t axes);

  bool Connected() const { return connected_; }
  void SetConnected(bool flag);
  const std::string& Description() const { return description_; }
  void SetDescription(const char* text);
  void Update(const float* buttons, const float* axes);
  int32_t ButtonCount() const { return connected_ ? button_count_ : 0; }
  int32_t AxisCount() const { return connected_ ? axis_count_ : 0; }

  // Codes are those given to the built-ins (gp_ constants are mapped here).
  bool ButtonDown(int32_t code) const;
  bool ButtonPressed(int32_t code) const;
  bool ButtonReleased(int32_t code) const;
  float ButtonValue(int32_t code) const;
  float AxisValue(int32_t code) const;

  float threshold = 0.5f;
  float dead_zone = 0.0f;
  float left_motor = 0.0f, right_motor = 0.0f;
  void SetVibration(float left, float right);

 private:
  // A button code's current or previous value (axis-as-button codes included);
  // false for a negative code.
  bool Value(int32_t code, bool previous, float* out) const;
  float AxisAsButton(const std::vector<float>& axes, int32_t axis, bool negative) const;

  bool connected_ = false;
  int32_t button_count_, axis_count_;
  std::vector<float> buttons_, previous_buttons_, axes_, previous_axes_;
  std::string description_;
};

// The built-ins' button and axis codes after the gp_ mapping.
int32_t Gamepad_MapButtonCode(int32_t code);
// The axis index (or, with kGamepadCrossBit, the button read as an axis) and
// whether the axis is read negated.
int32_t Gamepad_MapAxisCode(int32_t code, bool* negated);

// Start-up (the gamepad family's registration): four pads, then one poll.
void Gamepad_Init();
void Gamepad_Poll();
void Gamepad_Shutdown();
// Pad i of the list, or null outside it (also before start-up).
CGamepad* Gamepad_Get(int32_t pad);
int32_t Gamepad_Count();
void Gamepad_Reset();
