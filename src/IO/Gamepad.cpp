/*
 * Keeps the state of a fixed set of gamepads and answers queries about their buttons and axes.
 * Each effective Gamepad_Poll fetches readings from the backend, turns them into floats and moves
 * the earlier ones into the previous arrays, so presses and releases show as a difference between
 * two polls. Queries first pass through the code mappers, which let an axis act as a button and a
 * button as an axis. Vibration runs the other way: SetVibration stores levels, and a later poll
 * sends them.
 */
#include "IO/Gamepad.h"

#include <cmath>
#include <cstring>

#include "Base/ProcessReset.h"
#include "Host/GamepadBackend.h"
#include "Run/GameData.h"

namespace {

// The pads' state: one object, put back by Gamepad_Reset.
struct GamepadState {
  std::vector<std::unique_ptr<CGamepad>> pads;
  int32_t probe = 0;  // the unconnected pad asked this poll
};
GamepadState g_gamepadState;

// The pad option of the general chunk's option word.
constexpr uint64_t kPollPadsOption = 4;
constexpr int32_t kTriggerLeft = 10, kTriggerRight = 11;

// Gives null for an unlisted number, 7 among them; SetDescription then keeps the text it has.
const char* SubTypeDescription(int32_t sub_type) {
  switch (sub_type) {
    case 1: return "Xbox 360 Controller (XInput STANDARD GAMEPAD)";
    case 2: return "Xbox 360 Controller (XInput WHEEL)";
    case 3: return "Xbox 360 Controller (XInput ARCADE STICK)";
    case 4: return "Xbox 360 Controller (XInput FLIGHT STICK)";
    case 5: return "Xbox 360 Controller (XInput DANCE PAD)";
    case 6: return "Xbox 360 Controller (XInput GUITAR)";
    case 8: return "Xbox 360 Controller (XInput DRUM KIT)";
    default: return nullptr;
  }
}

void ReadingToValues(const PadReading& r, float* buttons, float* axes) {
  for (int32_t i = 0; i < kGamepadButtons; ++i) buttons[i] = (r.buttons >> i) & 1 ? 1.0f : 0.0f;
  // Replaces what the loop took from bits 10 and 11. A trigger at 255 gives about 0.996, just
  // short of 1.
  buttons[kTriggerLeft] = static_cast<float>(r.left_trigger) / 256.0f;
  buttons[kTriggerRight] = static_cast<float>(r.right_trigger) / 256.0f;
  // -32768 gives exactly -1 and 32767 just under 1, so no clamp is needed.
  axes[0] = static_cast<float>(r.thumb_lx) / 32768.0f;
  axes[1] = static_cast<float>(r.thumb_ly) / 32768.0f;
  axes[2] = static_cast<float>(r.thumb_rx) / 32768.0f;
  axes[3] = static_cast<float>(r.thumb_ry) / 32768.0f;
}

// Expects 0 to 1, the range SetVibration clamps to: 0.5 becomes 32767 and 1 becomes 65535.
uint16_t Motor(float level) { return static_cast<uint16_t>(static_cast<uint32_t>(level * 65535.0f)); }

}  // namespace


// ---- CGamepad ----

CGamepad::CGamepad(int32_t buttons, int32_t axes)
    : button_count_(buttons),
      axis_count_(axes),
      buttons_(static_cast<size_t>(buttons)),
      previous_buttons_(static_cast<size_t>(buttons)),
      axes_(static_cast<size_t>(axes)),
      previous_axes_(static_cast<size_t>(axes)) {
  // No line about the new pad on the runner's log: the pads are made while the
  // families register, whose labels share one line, and an address says nothing.
}

void CGamepad::SetConnected(bool flag) {
  connected_ = flag;
  if (flag) return;
  // The previous values are cleared too, so with a threshold above 0 a pad unplugged with a button
  // held reports no release.
  for (std::vector<float>* v : {&buttons_, &previous_buttons_, &axes_, &previous_axes_})
    std::fill(v->begin(), v->end(), 0.0f);
}

void CGamepad::SetDescription(const char* text) {
  if (!text) return;
  description_.assign(text, strnlen(text, 511));
}

void CGamepad::Update(const float* buttons, const float* axes) {
  // The old values must be saved before they are overwritten. The inputs must hold at least
  // button_count_ and axis_count_ values.
  previous_buttons_ = buttons_;
  previous_axes_ = axes_;
  buttons_.assign(buttons, buttons + button_count_);
  axes_.assign(axes, axes + axis_count_);
}

float CGamepad::AxisAsButton(const std::vector<float>& axes, int32_t axis, bool negative) const {
  if (axis < 0 || axis >= AxisCount()) return 0.0f;
  const float v = axes[static_cast<size_t>(axis)];
  // Gives the magnitude in the asked direction, without the rescaling of AxisValue: with a dead
  // zone of 0.2, 0.3 stays 0.3.
  if (negative) return v < -dead_zone ? std::fabs(v) : 0.0f;
  return v > dead_zone ? v : 0.0f;
}

bool CGamepad::Value(int32_t code, bool previous, float* out) const {
  const int32_t mapped = Gamepad_MapButtonCode(code);
  if (mapped < 0) return false;
  // The cross bit marks a button code that names an axis, and the negative bit picks which half of
  // its travel counts. An axis out of range reads as 0, while a button out of range makes Value
  // return false.
  if (mapped & kGamepadCrossBit) {
    const int32_t axis = mapped & ~(kGamepadCrossBit | kGamepadNegativeBit | 16384);
    *out = AxisAsButton(previous ? previous_axes_ : axes_, axis, (mapped & kGamepadNegativeBit) != 0);
    return true;
  }
  if (mapped >= ButtonCount()) return false;
  *out = (previous ? previous_buttons_ : buttons_)[static_cast<size_t>(mapped)];
  return true;
}

bool CGamepad::ButtonDown(int32_t code) const {
  float v = 0;
  return Value(code, false, &v) && v >= threshold;
}

bool CGamepad::ButtonPressed(int32_t code) const {
  float now = 0, before = 0;
  // Holds from the poll where the value crosses until the next one: with a threshold of 0.5, 0.4
  // then 0.5 is a press, but 0.5 then 0.6 is not.
  return Value(code, false, &now) && Value(code, true, &before) && now >= threshold && threshold > before;
}

bool CGamepad::ButtonReleased(int32_t code) const {
  float now = 0, before = 0;
  return Value(code, false, &now) && Value(code, true, &before) && threshold > now && before >= threshold;
}

float CGamepad::ButtonValue(int32_t code) const {
  float v = 0;
  return Value(code, false, &v) ? v : 0.0f;
}

float CGamepad::AxisValue(int32_t code) const {
  bool negated = false;
  const int32_t mapped = Gamepad_MapAxisCode(code, &negated);
  if (mapped < 0) return 0.0f;
  if (mapped & kGamepadCrossBit) {
    // An axis code with the cross bit reads a button, and no dead zone is applied.
    const int32_t button = mapped - kGamepadCrossBit;
    return button < ButtonCount() ? buttons_[static_cast<size_t>(button)] : 0.0f;
  }
  if (mapped >= AxisCount()) return 0.0f;
  float v = axes_[static_cast<size_t>(mapped)];
  const float d = dead_zone;
  if (d > 0.0f) {
    const float magnitude = std::fabs(v);
    // A dead zone of 1 leaves no travel to scale: everything is inside it.
    if (magnitude < d || d >= 1.0f) return 0.0f;
    // Stretches the travel outside the dead zone to the full range, so there is no jump at its
    // edge. With d 0.2, an axis at -0.6 gives 0.4 / 0.8 = 0.5 and so -0.5.
    const float scaled = (magnitude - d) / (1.0f - d);
    v = v < 0 ? -scaled : scaled;
  }
  return negated ? -v : v;
}

void CGamepad::SetVibration(float left, float right) {
  // A NaN fails both comparisons and becomes 0, which keeps Motor's integer conversion in range.
  auto clamp = [](float x) { return x > 1.0f ? 1.0f : (x > 0.0f ? x : 0.0f); };
  left_motor = clamp(left);
  right_motor = clamp(right);
}

// ---- Codes ----

int32_t Gamepad_MapButtonCode(int32_t code) {
  static constexpr int32_t kGpButtons[16] = {12, 13, 14, 15, 8, 9, 10, 11, 5, 4, 6, 7, 0, 1, 2, 3};
  // Lower codes pass unchanged; Value turns away negative ones. 32781 picks entry 12, button 0,
  // and 32775 and 32776 give 10 and 11, where the triggers lie.
  if (code < 32768) return code;
  if (code >= 32769 && code <= 32784) return kGpButtons[code - 32769];
  return 0;
}

int32_t Gamepad_MapAxisCode(int32_t code, bool* negated) {
  *negated = false;
  // A plain index keeps the axis's own sign; the flip applies only to the codes for axes 1 and 3,
  // the y axes.
  if (code < 32768) return code;
  switch (code) {
    case 32786: *negated = true; return 1;
    case 32787: return 2;
    case 32788: *negated = true; return 3;
    default: return 0;  // gp_axislh and any other code
  }
}

// ---- The pad list ----

void Gamepad_Init() {
  // Destroys the old pads, so pointers from an earlier Gamepad_Get are no longer valid.
  g_gamepadState.pads.clear();
  g_gamepadState.pads.resize(kGamepadCount);
  for (auto& pad : g_gamepadState.pads) pad = std::make_unique<CGamepad>(kGamepadButtons, kGamepadAxes);
  Gamepad_Poll();
}

void Gamepad_Poll() {
  IGamepadBackend& backend = Gamepad_Backend();
  // On this return the pads keep their last state, the connected flag included.
  if (!backend.Loaded() || !(LoadGame_Data().general.options & kPollPadsOption)) return;
  // Connected pads are read at every poll, the others in turn. From 0 the turn runs 1, 2, 3, 0, so
  // a new pad in slot 0 is noticed at the fourth poll.
  g_gamepadState.probe = (g_gamepadState.probe + 1) & 3;
  backend.Refresh();
  for (int32_t i = 0; i < static_cast<int32_t>(g_gamepadState.pads.size()); ++i) {
    CGamepad* pad = g_gamepadState.pads[static_cast<size_t>(i)].get();
    if (!pad || (!pad->Connected() && i != g_gamepadState.probe)) continue;
    PadReading reading;
    if (!backend.GetState(i, &reading)) {
      if (pad->Connected()) pad->SetDescription("");
      pad->SetConnected(false);
      continue;
    }
    int32_t sub_type = 0;
    // Asked only on the change to connected, so this must come before SetConnected(true).
    if (!pad->Connected() && backend.GetSubType(i, &sub_type)) pad->SetDescription(SubTypeDescription(sub_type));
    pad->SetConnected(true);
    float buttons[kGamepadButtons], axes[kGamepadAxes];
    ReadingToValues(reading, buttons, axes);
    pad->Update(buttons, axes);
    backend.SetVibration(i, Motor(pad->left_motor), Motor(pad->right_motor));
  }
}

void Gamepad_Shutdown() { g_gamepadState.pads.clear(); }

CGamepad* Gamepad_Get(int32_t pad) {
  if (pad < 0 || pad >= static_cast<int32_t>(g_gamepadState.pads.size())) return nullptr;
  return g_gamepadState.pads[static_cast<size_t>(pad)].get();
}

int32_t Gamepad_Count() { return static_cast<int32_t>(g_gamepadState.pads.size()); }

void Gamepad_Reset() {
  // Also puts probe back to 0, which Gamepad_Init and Gamepad_Shutdown leave as it is.
  g_gamepadState = GamepadState{};
  Gamepad_SetBackend(nullptr);
}
// Registered beside the pads too: a program may link them without the input
// service, whose reset calls this as well (the second call finds nothing left).
TDL_PROCESS_RESET(Platform, 121, Gamepad_Reset);
