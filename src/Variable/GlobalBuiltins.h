// The game's built-in variables: the script arguments, the current room with its
// background layers and views, score, lives and health, the captions, mouse and
// keyboard state, the clock, the event being performed, the error state and the
// game's folders.
//
// GlobalBuiltins_Register adds them to the built-in variable table in their
// fixed order, after the instance family; it is installed as the table's game
// family registrar by GlobalBuiltins_Install. None of the accessors looks at the
// instance it is given. Without a current room the room variables read 0 and
// their writes change nothing.
#pragma once

#include <cstdint>
#include <string>

// The input state the mouse and keyboard variables read and write. The basic
// one (the default) only keeps what is written to it; the input module installs
// the real one.
class IGlobalInput {
 public:
  virtual ~IGlobalInput() = default;
  // Mouse device 0 in room coordinates.
  virtual float MouseX() const = 0;
  virtual float MouseY() const = 0;
  virtual int32_t MouseButton() const = 0;
  virtual void SetMouseButton(int32_t button) = 0;
  virtual int32_t MouseLastButton() const = 0;
  virtual void SetMouseLastButton(int32_t button) = 0;
  virtual int32_t KeyboardKey() const = 0;
  virtual void SetKeyboardKey(int32_t key) = 0;
  virtual int32_t KeyboardLastKey() const = 0;
  virtual void SetKeyboardLastKey(int32_t key) = 0;
  // The last character typed, a 16-bit code.
  virtual uint16_t KeyboardLastChar() const = 0;
  virtual void SetKeyboardLastChar(uint16_t c) = 0;
  virtual std::string KeyboardString() const = 0;
  virtual void SetKeyboardString(const std::string& text) = 0;
};

class BasicGlobalInput : public IGlobalInput {
 public:
  float MouseX() const override { return mouse_x; }
  float MouseY() const override { return mouse_y; }
  int32_t MouseButton() const override { return mouse_button; }
  void SetMouseButton(int32_t b) override { mouse_button = b; }
  int32_t MouseLastButton() const override { return mouse_lastbutton; }
  void SetMouseLastButton(int32_t b) override { mouse_lastbutton = b; }
  int32_t KeyboardKey() const override { return key; }
  void SetKeyboardKey(int32_t k) override { key = k; }
  int32_t KeyboardLastKey() const override { return lastkey; }
  void SetKeyboardLastKey(int32_t k) override { lastkey = k; }
  uint16_t KeyboardLastChar() const override { return lastchar; }
  void SetKeyboardLastChar(uint16_t c) override { lastchar = c; }
  std::string KeyboardString() const override { return typed; }
  void SetKeyboardString(const std::string& text) override { typed = text; }

  float mouse_x = 0, mouse_y = 0;
  int32_t mouse_button = 0, mouse_lastbutton = 0, key = 0, lastkey = 0;
  uint16_t lastchar = 0;
  std::string typed;
};

// Installs the input (not owned); null puts back the process's basic one.
void GlobalBuiltins_SetInput(IGlobalInput* input);
IGlobalInput& GlobalBuiltins_Input();

// Registers the game family in its order; at its end the platform variables
// through the registrar their module installs (nothing without one).
void GlobalBuiltins_Register();
void GlobalBuiltins_SetPlatformRegistrar(void (*registrar)());
// Makes GlobalBuiltins_Register the built-in table's game family registrar.
void GlobalBuiltins_Install();

// working_directory: set once per process from the game file's path (up to and
// including its last '/', else its last '\'), with three log lines; later calls
// do nothing. A name without either gives "./".
void SetWorkingDirectory(const std::string& game_file);
const std::string& GlobalBuiltins_WorkingDirectory();
// Forgets the working directory (tests).
void GlobalBuiltins_ResetWorkingDirectory();
// Back to the start state: the basic input cleared and installed, no platform
// registrar, no working directory.
void GlobalBuiltins_Reset();
