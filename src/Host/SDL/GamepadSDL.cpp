/*
 * Polls game controllers and joysticks through SDL and reports them in XInput's and the legacy
 * joystick call's units. The two sides share only the subsystem start: pads are opened into four
 * slots by Refresh, and GetState, GetSubType and SetVibration work on what those slots hold, so
 * they find nothing until Refresh has run. Joystick queries need no Refresh, as each one updates
 * SDL and opens its device on demand. Stop closes all handles and lets a later call start over.
 */
#include "Host/SDL/GamepadSDL.h"

#include <SDL.h>

#include <algorithm>

namespace {

constexpr int32_t kPads = 4;
constexpr int32_t kJoysticks = 2;
// XInput's capability flags for the extra axes and the point of view.
constexpr uint32_t kHasZ = 0x1, kHasR = 0x2, kHasU = 0x4, kHasV = 0x8, kHasPov = 0x10;

// SDL's y axes grow downwards; XInput's grow upwards.
int16_t Up(int16_t v) { return static_cast<int16_t>(v == -32768 ? 32767 : -v); }
// Scales 0..32767 to 0..255, rounding down: 16384 gives 127 and 32767 gives 255. A negative
// reading counts as 0.
uint8_t Trigger(int16_t v) { return static_cast<uint8_t>(std::max<int32_t>(v, 0) * 255 / 32767); }
// Shifts SDL's signed range to 0..65535, so -32768 becomes 0 and a centred 0 becomes 32768. An
// axis the device lacks reads 32767, about the middle, and so looks untouched.
uint32_t JoyAxis(SDL_Joystick* j, int axis) {
  if (axis >= SDL_JoystickNumAxes(j)) return 32767;
  return static_cast<uint32_t>(SDL_JoystickGetAxis(j, axis) + 32768);
}

class SDLGamepads : public IGamepadBackend {
 public:
  bool Loaded() override { return Start(); }

  void Refresh() override {
    if (!Start()) return;
    SDL_GameControllerUpdate();
    // Unplugged pads are closed before new ones are looked for, so that their slots can be filled
    // again in the same call. The other pads don't move.
    for (SDL_GameController*& pad : pads_) {
      if (pad && !SDL_GameControllerGetAttached(pad)) {
        SDL_GameControllerClose(pad);
        pad = nullptr;
      }
    }
    const int count = SDL_NumJoysticks();
    for (int index = 0; index < count; ++index) {
      // A device index can change as devices come and go, so a pad already open is recognised by
      // its instance id. Without this check every refresh would put the same pad into another
      // slot.
      if (!SDL_IsGameController(index) || Holds(SDL_JoystickGetDeviceInstanceID(index))) continue;
      auto free_slot = std::find(pads_, pads_ + kPads, nullptr);
      // With four pads held, further controllers wait until a slot is freed. An open that fails
      // leaves null in the slot, so the next refresh tries again.
      if (free_slot == pads_ + kPads) break;
      *free_slot = SDL_GameControllerOpen(index);
    }
  }

  bool GetState(int32_t pad, PadReading* out) override {
    SDL_GameController* c = Pad(pad);
    if (!c) return false;
    // The position in this table is the bit in XInput's button mask: A stands at 12 and sets
    // 0x1000. Bits 10 and 11 have no button here and stay clear, so the order must not change.
    static constexpr SDL_GameControllerButton kBits[16] = {
        SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_CONTROLLER_BUTTON_DPAD_LEFT,
        SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDL_CONTROLLER_BUTTON_START, SDL_CONTROLLER_BUTTON_BACK,
        SDL_CONTROLLER_BUTTON_LEFTSTICK, SDL_CONTROLLER_BUTTON_RIGHTSTICK,
        SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
        SDL_CONTROLLER_BUTTON_INVALID, SDL_CONTROLLER_BUTTON_INVALID, SDL_CONTROLLER_BUTTON_A,
        SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_X, SDL_CONTROLLER_BUTTON_Y};
    PadReading r;
    for (int bit = 0; bit < 16; ++bit)
      if (kBits[bit] != SDL_CONTROLLER_BUTTON_INVALID && SDL_GameControllerGetButton(c, kBits[bit]))
        r.buttons = static_cast<uint16_t>(r.buttons | (1u << bit));
    r.left_trigger = Trigger(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    r.right_trigger = Trigger(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    r.thumb_lx = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
    r.thumb_ly = Up(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
    r.thumb_rx = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX);
    r.thumb_ry = Up(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
    *out = r;
    return true;
  }

  bool GetSubType(int32_t pad, int32_t* sub_type) override {
    SDL_GameController* c = Pad(pad);
    if (!c) return false;
    // The results are XInput's device subtypes. A type not listed, an unknown one included, is
    // reported as 1, an ordinary gamepad.
    switch (SDL_JoystickGetType(SDL_GameControllerGetJoystick(c))) {
      case SDL_JOYSTICK_TYPE_WHEEL: *sub_type = 2; break;
      case SDL_JOYSTICK_TYPE_ARCADE_STICK: *sub_type = 3; break;
      case SDL_JOYSTICK_TYPE_FLIGHT_STICK: *sub_type = 4; break;
      case SDL_JOYSTICK_TYPE_DANCE_PAD: *sub_type = 5; break;
      case SDL_JOYSTICK_TYPE_GUITAR: *sub_type = 6; break;
      case SDL_JOYSTICK_TYPE_DRUM_KIT: *sub_type = 8; break;
      default: *sub_type = 1; break;
    }
    return true;
  }

  void SetVibration(int32_t pad, uint16_t left, uint16_t right) override {
    // Sent again every frame, so a short duration keeps it running while the
    // pad stays connected and stops it soon after the game stops sending.
    if (SDL_GameController* c = Pad(pad)) SDL_GameControllerRumble(c, left, right, 250);
  }

  bool JoystickPosition(int32_t joystick, JoystickReading* out) override {
    SDL_Joystick* j = Joystick(joystick);
    if (!j) return false;
    JoystickReading r;
    r.x = JoyAxis(j, 0);
    r.y = JoyAxis(j, 1);
    r.z = JoyAxis(j, 2);
    r.r = JoyAxis(j, 3);
    r.u = JoyAxis(j, 4);
    r.v = JoyAxis(j, 5);
    // The button mask has 32 bits, and a shift by 32 or more would be undefined, so further
    // buttons are dropped.
    const int buttons = std::min(SDL_JoystickNumButtons(j), 32);
    for (int b = 0; b < buttons; ++b)
      if (SDL_JoystickGetButton(j, b)) r.buttons |= 1u << b;
    // Only the first hat is read; without one, pov keeps the default of JoystickReading.
    if (SDL_JoystickNumHats(j) > 0) r.pov = HatToPov(SDL_JoystickGetHat(j, 0));
    *out = r;
    return true;
  }

  bool JoystickCapabilities(int32_t joystick, JoystickCaps* out) override {
    SDL_Joystick* j = Joystick(joystick);
    if (!j) return false;
    const char* name = SDL_JoystickName(j);
    out->name = name ? name : "";
    out->axes = SDL_JoystickNumAxes(j);
    out->buttons = SDL_JoystickNumButtons(j);
    const uint32_t extra_axes[] = {kHasZ, kHasR, kHasU, kHasV};
    out->caps = 0;
    // X and Y have no flag, so flags start at the third axis and end at the sixth. Five axes give
    // Z, R and U: 0x1 | 0x2 | 0x4 = 0x7.
    for (int a = 2; a < std::min(out->axes, 6); ++a) out->caps |= extra_axes[a - 2];
    if (SDL_JoystickNumHats(j) > 0) out->caps |= kHasPov;
    return true;
  }

  void Stop() {
    for (SDL_GameController*& pad : pads_) {
      if (pad) SDL_GameControllerClose(pad);
      pad = nullptr;
    }
    for (SDL_Joystick*& j : joysticks_) {
      if (j) SDL_JoystickClose(j);
      j = nullptr;
    }
    // The handles above must be closed while the subsystems still run. The quit is made only after
    // a successful start, because SDL counts each subsystem's starts and quits.
    if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK);
    started_ = false;
    // Clearing this too lets the next Start try again, even after a failed one.
    tried_ = false;
  }

 private:
  bool Start() {
    // One attempt is made and its result kept, so a failed start is not repeated on every poll
    // until Stop clears it.
    if (tried_) return started_;
    tried_ = true;
    // No window focus is needed to read a pad, and the pads are polled, so
    // their events would only fill the window's queue.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    started_ = SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) == 0;
    if (started_) {
      SDL_JoystickEventState(SDL_IGNORE);
      SDL_GameControllerEventState(SDL_IGNORE);
    }
    return started_;
  }

  bool Holds(SDL_JoystickID id) const {
    for (SDL_GameController* pad : pads_)
      if (pad && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)) == id) return true;
    return false;
  }

  // Also null for a pad unplugged since the last Refresh, whose slot stays taken until Refresh
  // closes it.
  SDL_GameController* Pad(int32_t pad) const {
    if (pad < 0 || pad >= kPads) return nullptr;
    SDL_GameController* c = pads_[pad];
    return c && SDL_GameControllerGetAttached(c) ? c : nullptr;
  }

  // Joystick 0 or 1 as SDL numbers them now: each query asks afresh.
  SDL_Joystick* Joystick(int32_t joystick) {
    if (!Start() || joystick < 0 || joystick >= kJoysticks) return nullptr;
    SDL_JoystickUpdate();
    // A reference into the array, so that closing and opening below update the kept handle.
    SDL_Joystick*& j = joysticks_[joystick];
    if (j && !SDL_JoystickGetAttached(j)) {
      SDL_JoystickClose(j);
      j = nullptr;
    }
    if (joystick >= SDL_NumJoysticks()) return nullptr;
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(joystick);
    // When an earlier device is unplugged, the later ones move down. If joystick 1 becomes
    // joystick 0, the instance id no longer matches the handle kept in slot 0, which is closed and
    // opened anew.
    if (j && SDL_JoystickInstanceID(j) != id) {
      SDL_JoystickClose(j);
      j = nullptr;
    }
    if (!j) j = SDL_JoystickOpen(joystick);
    return j;
  }

  // The angle is in hundredths of a degree, clockwise from up, so right is 9000. A centred hat
  // falls to the default, 65535.
  static uint32_t HatToPov(uint8_t hat) {
    switch (hat) {
      case SDL_HAT_UP: return 0;
      case SDL_HAT_RIGHTUP: return 4500;
      case SDL_HAT_RIGHT: return 9000;
      case SDL_HAT_RIGHTDOWN: return 13500;
      case SDL_HAT_DOWN: return 18000;
      case SDL_HAT_LEFTDOWN: return 22500;
      case SDL_HAT_LEFT: return 27000;
      case SDL_HAT_LEFTUP: return 31500;
      default: return 65535;
    }
  }

  bool tried_ = false, started_ = false;
  SDL_GameController* pads_[kPads] = {};
  SDL_Joystick* joysticks_[kJoysticks] = {};
};

SDLGamepads g_sdl;

}  // namespace

IGamepadBackend& GamepadSDL_Backend() { return g_sdl; }
void GamepadSDL_Shutdown() { g_sdl.Stop(); }

IGamepadBackend& Gamepad_HostBackend() { return GamepadSDL_Backend(); }
void Gamepad_HostShutdown() { GamepadSDL_Shutdown(); }
