#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Graphics/Display.h"
#include "Graphics/Window.h"
#include "Host/Clipboard.h"
#include "Host/Dialog.h"
#include "Host/GamepadBackend.h"
#include "Host/Null/NullWindow.h"
#include "Host/Window.h"
#include "Host/WindowProc.h"
#include "Runner/ProcessState.h"
#include "Services/Input.h"

namespace {

// Nothing installed: every host interface answers as "no such thing here",
// and the window calls that reach it leave what they were given alone.
TEST(HostNullBackendTest, NoDisplayHostAnswersNoWindow) {
  IDisplayHost& host = Display_Host();
  EXPECT_FALSE(host.HasWindow());
  int32_t w = 7, h = 8, hz = 9, bits = 10;
  EXPECT_FALSE(host.DesktopMode(&w, &h, &hz, &bits));
  EXPECT_EQ((std::vector<int32_t>{w, h, hz, bits}), (std::vector<int32_t>{7, 8, 9, 10}));
  host.ClientSize(&w, &h);
  EXPECT_EQ(w, 7);
  EXPECT_EQ(h, 8);
  int32_t left = 1, top = 2, right = 3, bottom = 4;
  EXPECT_FALSE(host.WindowRect(&left, &top, &right, &bottom));
  EXPECT_EQ(left + top + right + bottom, 10);
  int32_t hr = 0;
  EXPECT_EQ(host.CreateDevice(PresentParams{}, &hr), nullptr);
  EXPECT_EQ(host.WindowHandle(), 0u);
  EXPECT_STREQ(host.AdapterDescription(), "");
  EXPECT_FALSE(host.ChangeDesktopMode(640, 480, 60, 32, true));
  // No window to make a device on: the display says so without trying.
  EXPECT_FALSE(Graphics_CreateDevice(320, 240, 0));
  EXPECT_EQ(Display_State().device, nullptr);
  EXPECT_EQ(Window_GetX(), 0);
}

TEST(HostNullBackendTest, OtherNullBackendsAnswerNothingThere) {
  EXPECT_FALSE(Gamepad_Backend().Loaded());
  PadReading pad;
  EXPECT_FALSE(Gamepad_Backend().GetState(0, &pad));
  JoystickReading stick;
  EXPECT_FALSE(Gamepad_Backend().JoystickPosition(0, &stick));
  EXPECT_STREQ(HostWindow_Backend().Name(), "null");
  EXPECT_FALSE(Dialog_Backend().Visible());
  EXPECT_FALSE(Clipboard_BackendInstalled());
  EXPECT_FALSE(Clipboard_Backend().HasText());
}

// The window procedure feeds whatever input is installed; the window module's
// own is put back by the reset, so a test that replaced it leaves no trace.
class CountingInput : public IWindowInput {
 public:
  void OnKeyDown(int32_t key, uint8_t) override { keys.push_back(key); }
  bool OnWheelUp() override { return true; }
  void OnAltEnter() override { ++alt_enters; }
  std::vector<int32_t> keys;
  int alt_enters = 0;
};

class WheelService : public NullInputService {
 public:
  bool OnWheelUp() override { return true; }
};

TEST(HostNullBackendTest, TheWindowProcedureFeedsTheInstalledInput) {
  CountingInput input;
  HostWindow_SetInput(&input);
  WindowEvent key;
  key.kind = WindowEventKind::KeyDown;
  key.key = VK_MENU_;
  key.extended = true;
  Window_Proc(key);
  EXPECT_EQ(input.keys, (std::vector<int32_t>{VK_MENU_, VK_RMENU_}));
  key.key = VK_RETURN_;
  key.alt_down = true;
  Window_Proc(key);
  key.repeat = true;
  Window_Proc(key);
  EXPECT_EQ(input.alt_enters, 1);
  WindowEvent wheel;
  wheel.kind = WindowEventKind::Wheel;
  wheel.delta = 1;
  EXPECT_EQ(Window_Proc(wheel), 0);

  // The null input records no wheel turn.
  HostWindow_SetInput(nullptr);
  EXPECT_EQ(Window_Proc(wheel), 1);

  // After a reset the window module's input is back: the turn reaches the input service.
  Runner_ResetProcessState();
  EXPECT_NE(&HostWindow_Input(), &input);
  WheelService service;
  Services_SetInput(&service);
  EXPECT_EQ(Window_Proc(wheel), 0);
  Services_SetInput(nullptr);
}

TEST(HostNullBackendTest, TheResetPutsTheHostStateBack) {
  WindowEvent e;
  e.kind = WindowEventKind::FocusLost;
  Window_Proc(e);
  e.kind = WindowEventKind::Close;
  Window_Proc(e);
  NullWindowBackend other;
  HostWindow_SetBackend(&other);
  NullWindow_Instance().PostMessage(HostMessage{});
  Dialog_SetCaption("caption");
  NullClipboard clipboard;
  Clipboard_SetBackend(&clipboard);
  ASSERT_FALSE(Window_HasFocus());
  ASSERT_TRUE(Window_CloseRequested());

  Runner_ResetProcessState();
  EXPECT_TRUE(Window_HasFocus());
  EXPECT_FALSE(Window_CloseRequested());
  EXPECT_EQ(&HostWindow_Backend(), &NullWindow_Instance());
  HostMessage m;
  EXPECT_FALSE(NullWindow_Instance().PollMessage(&m));
  EXPECT_EQ(Dialog_Caption(), "");
  EXPECT_FALSE(Clipboard_BackendInstalled());
}

}  // namespace
