// The host layer's own state (private to src/Host/): what each interface has
// installed and the little the null backends keep. Each part goes back to its
// start with the reset of the stage it belongs to (HostState.cpp).
#pragma once

#include <string>

#include "Host/AudioDevice.h"
#include "Host/Clipboard.h"
#include "Host/Dialog.h"
#include "Host/GamepadBackend.h"
#include "Host/GraphicsDevice.h"
#include "Host/Null/NullGraphicsDevice.h"
#include "Host/Null/NullWindow.h"
#include "Host/SteamClient.h"
#include "Host/HostWindow.h"
#include "Host/WindowProc.h"

struct HostState {
  // Window.cpp: the message pump's backend (null: the null window's queue).
  struct Window {
    IWindowBackend* backend = nullptr;
    NullWindowBackend null_window;
    // ToolWindow.h: the tool windows' procedure (null: their messages dropped).
    void (*tool_procedure)(uint32_t window, const WindowEvent& event) = nullptr;
  } window;
  // WindowProc.cpp: the emulated window procedure.
  struct Procedure {
    // Shared by every copy of the program on the original platform; one process here.
    bool focus = true;
    bool close_requested = false;
    uint8_t right_shift_scan = 0;
  } procedure;
  // WindowProc.cpp: where the procedure's input goes. Wiring made once at
  // start by the window module; no reset takes it away.
  IWindowInput null_input;
  IWindowInput* input = &null_input;
  // Dialog.cpp: the dialog backend (null: the headless one), its caption and
  // the error dialog's Copy target.
  struct Dialogs {
    IDialogBackend* backend = nullptr;
    std::string caption;
    ClipboardSetter clipboard = nullptr;
  } dialogs;
  // Clipboard.cpp and SDL/SDLClipboard.cpp: the installed clipboard (null: the
  // text kept in the process) and whether the headless one was said.
  struct Clipboards {
    NullClipboard null_clipboard;
    IClipboardBackend* backend = nullptr;
    bool said_headless = false;
  } clipboards;
  // GamepadBackend.cpp: the pad library (null: none loaded).
  IGamepadBackend* gamepad = nullptr;
  // Null/NullSteamClient.cpp: the store client a test installed (null: none
  // on this platform).
  ISteamClient* steam = nullptr;
  // GraphicsDevice.cpp: the device the graphics module made (the display
  // installs and releases it; null: the null device).
  IGraphicsDevice* device = nullptr;
  NullGraphicsDevice null_device;
  // OpenAL/OpenALDevice.cpp: a device a test installed (null: OpenAL Soft; the
  // sound module puts it back).
  IAudioDevice* audio = nullptr;
};

HostState& Host_State();
