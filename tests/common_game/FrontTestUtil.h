// What the front's tests share: input fed as the window would (keys, mouse,
// a scripted gamepad), a display of a chosen size, room runs and the settings
// file read through python's configparser.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "GameWorld.h"
#include "Graphics/Display.h"
#include "Host/GamepadBackend.h"

namespace fronttest {

// Draw events off: a test of step timings runs without drawing each frame.
void StepsOnly();

// One frame with the key pressed (held only during that frame).
void PressKey(gameworld::GameWorld& world, int32_t key);
// One frame with the left (1) or right (2) mouse button pressed at the cursor.
void Click(gameworld::GameWorld& world, int32_t button = 1);
// The cursor at window point (x, y) from the next frame on.
void MoveMouse(int32_t x, int32_t y);

// Frames until the room changes (at most `limit`); the number of frames run,
// the frame that changed the room counted; -1 when it did not change.
int32_t FramesUntilRoomChange(gameworld::GameWorld& world, int32_t limit);

// The first live instance of the object (null when none) and a variable of it.
Instance* First(int32_t object);
int32_t CountOf(int32_t object);

// A string variable's text on the first live instance of the object.
std::string TextOf(int32_t object, int32_t var);

// The settings file's value, read by python's configparser ("-" when missing).
std::string IniValue(const std::string& file, const std::string& section, const std::string& key);
// The file's sections, comma-separated, in file order.
std::string IniSections(const std::string& file);

// A pad library with one pad whose reading the test sets.
class ScriptedPad : public IGamepadBackend {
 public:
  bool Loaded() override { return true; }
  void Refresh() override {}
  bool GetState(int32_t pad, PadReading* out) override {
    if (pad != 0) return false;
    *out = reading;
    return true;
  }
  bool GetSubType(int32_t, int32_t* sub_type) override {
    *sub_type = 1;
    return true;
  }
  void SetVibration(int32_t, uint16_t, uint16_t) override {}
  bool JoystickPosition(int32_t, JoystickReading*) override { return false; }
  bool JoystickCapabilities(int32_t, JoystickCaps*) override { return false; }
  PadReading reading;
};

// The running display host, reporting a desktop of the chosen size; installed
// for its lifetime.
class DesktopOfSize : public IDisplayHost {
 public:
  DesktopOfSize(int32_t w, int32_t h);
  ~DesktopOfSize() override;
  bool DesktopMode(int32_t* w, int32_t* h, int32_t* hz, int32_t* bits) override;
  const char* AdapterDescription() override { return inner_->AdapterDescription(); }
  std::unique_ptr<IGraphicsDevice> CreateDevice(const PresentParams& params, int32_t* hr) override {
    return inner_->CreateDevice(params, hr);
  }
  void ClientSize(int32_t* w, int32_t* h) override { inner_->ClientSize(w, h); }
  void ShowWindow() override { inner_->ShowWindow(); }
  void PlaceWindow(int32_t w, int32_t h, bool full, bool keep) override { inner_->PlaceWindow(w, h, full, keep); }
  bool ChangeDesktopMode(int32_t w, int32_t h, int32_t hz, int32_t bits, bool test_only) override {
    return inner_->ChangeDesktopMode(w, h, hz, bits, test_only);
  }
  void SetCaption(const char* text) override { inner_->SetCaption(text); }
  void SetCursorShape(int32_t shape) override { inner_->SetCursorShape(shape); }
  bool WindowRect(int32_t* l, int32_t* t, int32_t* r, int32_t* b) override { return inner_->WindowRect(l, t, r, b); }
  void MoveWindow(int32_t x, int32_t y) override { inner_->MoveWindow(x, y); }
  bool ClientToScreen(int32_t* x, int32_t* y) override { return inner_->ClientToScreen(x, y); }
  bool CursorPosition(int32_t* x, int32_t* y) override { return inner_->CursorPosition(x, y); }
  void MoveCursor(int32_t x, int32_t y) override { inner_->MoveCursor(x, y); }
  void ShowCursor(bool shown) override { inner_->ShowCursor(shown); }

 private:
  IDisplayHost* inner_;
  int32_t w_, h_;
};

}  // namespace fronttest
