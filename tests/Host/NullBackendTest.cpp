#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/Console.h"
#include "Graphics/Batcher.h"
#include "Graphics/D3DTexture.h"
#include "Graphics/Display.h"
#include "Graphics/Light.h"
#include "Graphics/RenderState.h"
#include "Graphics/Window.h"
#include "Host/Clipboard.h"
#include "Host/Dialog.h"
#include "Host/GamepadBackend.h"
#include "Host/GraphicsDevice.h"
#include "Host/Recording/RecordingDevice.h"
#include "Host/Null/NullWindow.h"
#include "Host/HostWindow.h"
#include "Host/WindowProc.h"
#include "IO/InputService.h"
#include "Runner/ProcessState.h"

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
  EXPECT_FALSE(Display_HasDevice());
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

// No device made: the null device takes every call, makes nothing and reads
// nothing; installing one and removing it, or the process reset, brings it back.
TEST(HostNullBackendTest, NoDeviceIsTheNullDevice) {
  EXPECT_FALSE(HostDevice_Installed());
  EXPECT_EQ(&HostDevice(), &HostDevice_Null());
  IGraphicsDevice& device = HostDevice();
  EXPECT_STREQ(device.Name(), "null");
  DeviceHandle made = 99;
  EXPECT_NE(device.CreateTexture(4, 4, 1, false, kFormatA8R8G8B8, kPoolManaged, &made), kDeviceOk);
  EXPECT_EQ(made, 0u);
  made = 99;
  EXPECT_NE(device.GetRenderTarget(0, &made), kDeviceOk);
  EXPECT_EQ(made, 0u);
  std::string log = "untouched";
  made = 99;
  EXPECT_NE(device.CreateShader(DeviceShaderDesc{}, &made, &log), kDeviceOk);
  EXPECT_EQ(made, 0u);
  std::vector<uint8_t> pixels(4, 1);
  EXPECT_NE(device.ReadPixels(0, 0, 0, 1, 1, &pixels), kDeviceOk);
  EXPECT_TRUE(pixels.empty());
  EXPECT_FALSE(device.MultisampleSupported(4));
  EXPECT_EQ(device.Caps().vertex_shader_version, 0u);
  EXPECT_EQ(device.BackBuffer(), 0u);

  RecordingDevice recording{PresentParams{}};
  HostDevice_Set(&recording);
  EXPECT_TRUE(HostDevice_Installed());
  EXPECT_EQ(&HostDevice(), &recording);
  HostDevice_Set(nullptr);
  EXPECT_STREQ(HostDevice().Name(), "null");
  HostDevice_Set(&recording);
  Runner_ResetProcessState();
  EXPECT_FALSE(HostDevice_Installed());
  EXPECT_STREQ(HostDevice().Name(), "null");
}

// The graphics calls made before the display has a device do nothing, fail
// where they answer, and log no device failure.
TEST(HostNullBackendTest, GraphicsWithoutADeviceDoNothing) {
  std::string log;
  Console_SetCapture(&log);
  EXPECT_FALSE(Display_HasDevice());
  EXPECT_EQ(D3DTexture_Create(16, 16, 1, false, kTextureFormatARGB), nullptr);
  EXPECT_EQ(D3DTexture_Create(16, 16, 1, true, kTextureFormatARGB), nullptr);
  EXPECT_TRUE(D3DTexture_All().empty());
  EXPECT_FALSE(RenderTarget_Push());
  EXPECT_EQ(RenderTarget_Depth(), 0);
  EXPECT_FALSE(RenderTarget_Pop());
  D3DTexture_Bind(0, nullptr);
  Graphics_Clear(0x112233, 1.0f, 0, kClearTarget | kClearZBuffer);
  Light_SetAmbient(0x404040);
  Light_Enable(1, true);
  EXPECT_FALSE(Graphics_BeginFrame());
  EXPECT_FALSE(Graphics_EndFrame(true));
  EXPECT_FALSE(Graphics_Reset());
  Graphics_BlitScreen();
  EXPECT_EQ(Graphics_GetPixel(0, 0), 0u);
  EXPECT_FALSE(Graphics_ShadersSupported());
  EXPECT_EQ(Graphics_FogMode(), 0);
  Graphics_SetAlphaTest(true);
  EXPECT_FALSE(Graphics_GetAlphaTest());
  Console_SetCapture(nullptr);
  EXPECT_EQ(log.find("CreateTexture failed"), std::string::npos) << log;
  EXPECT_EQ(log.find("Reset() Failed"), std::string::npos) << log;
}

// The window procedure feeds whatever input is installed; the input service
// is put back by the reset, so a test that replaced it leaves no trace.
class CountingInput : public IWindowInput {
 public:
  void OnKeyDown(int32_t key, uint8_t) override { keys.push_back(key); }
  bool OnWheelUp() override { return true; }
  void OnAltEnter() override { ++alt_enters; }
  std::vector<int32_t> keys;
  int alt_enters = 0;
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
  EXPECT_FALSE(HostWindow_InputInstalled());
  EXPECT_EQ(Window_Proc(wheel), 1);

  // After a reset the input service is back.
  Runner_ResetProcessState();
  EXPECT_EQ(&HostWindow_Input(), static_cast<IWindowInput*>(&Input_Service()));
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
