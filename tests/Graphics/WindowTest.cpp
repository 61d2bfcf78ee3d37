/*
 * Drives the window layer with hand-made WindowEvent values and compares what a recording input or
 * recording host received with the expected calls. The installed input, focus, cursor, caption,
 * options and views live outside the tests, so a test that installs its own local input takes it
 * out again before returning. The mouse tests first open a recording display of a chosen size,
 * then set up views and convert points between window and room in both directions.
 */
#include <gtest/gtest.h>

#include "Graphics/GraphicsService.h"
#include "GraphicsTestUtil.h"
#include "Option/Options.h"
#include "Services/Graphics.h"

namespace {

// Keeps every call of the window procedure's input.
class RecordingInput : public IWindowInput {
 public:
  void OnKeyDown(int32_t key, uint8_t previous) override {
    calls.push_back("down " + std::to_string(key) + (previous ? " repeat" : ""));
  }
  void OnKeyUp(int32_t key) override { calls.push_back("up " + std::to_string(key)); }
  void OnChar(uint16_t code) override { calls.push_back("char " + std::to_string(code)); }
  void OnMouseDown(int32_t b, int32_t x, int32_t y) override {
    calls.push_back("mdown " + std::to_string(b) + " " + std::to_string(x) + "," + std::to_string(y));
  }
  void OnMouseUp(int32_t b, int32_t, int32_t) override { calls.push_back("mup " + std::to_string(b)); }
  void OnMouseMove(int32_t x, int32_t y) override {
    calls.push_back("move " + std::to_string(x) + "," + std::to_string(y));
  }
  bool OnWheelUp() override { calls.push_back("wheel up"); return true; }
  bool OnWheelDown() override { calls.push_back("wheel down"); return true; }
  std::vector<std::string> calls;
};

// The defaults describe a first press of a left-side key with scan code 0. The mouse fields, delta
// and alt_down keep WindowEvent's own defaults, so a test that needs Alt sets it on the returned
// event.
WindowEvent Key(WindowEventKind kind, int32_t key, bool extended = false, uint8_t scan = 0, bool right_shift = false,
                bool repeat = false) {
  WindowEvent e;
  e.kind = kind;
  e.key = key;
  e.extended = extended;
  e.scan_code = scan;
  e.right_shift_down = right_shift;
  e.repeat = repeat;
  return e;
}

// A modifier is sent twice, first as the generic key and then as its sided key. Alt (18) adds 164,
// or 165 when the extended flag is set; Control (17) adds 162 or 163; Shift with scan code 42 adds
// 160. The repeat flag must reach both calls, and an ordinary key such as 65 gives a single call.
TEST(WindowTest, ModifierKeysAlsoSendTheirSides) {
  RecordingInput input;
  HostWindow_SetInput(&input);
  const auto D = WindowEventKind::KeyDown;
  const auto U = WindowEventKind::KeyUp;
  struct Case {
    WindowEvent event;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {Key(D, 0x12), {"down 18", "down 164"}},
      {Key(D, 0x12, true), {"down 18", "down 165"}},
      {Key(U, 0x12, true), {"up 18", "up 165"}},
      {Key(D, 0x11), {"down 17", "down 162"}},
      {Key(D, 0x11, true, 0, false, true), {"down 17 repeat", "down 163 repeat"}},
      {Key(U, 0x11), {"up 17", "up 162"}},
      {Key(D, 0x10, false, 42), {"down 16", "down 160"}},
      {Key(D, 0x41), {"down 65"}},
      {Key(U, 0x41), {"up 65"}},
  };
  for (const Case& c : cases) {
    input.calls.clear();
    Window_Proc(c.event);
    EXPECT_EQ(input.calls, c.calls) << "key " << c.event.key;
  }
  // The recorder is a local whose address the window layer was given, so it must be taken out
  // before it goes out of scope.
  HostWindow_SetInput(nullptr);
}

TEST(WindowTest, TheRightShiftIsKnownByItsScanCodeOnRelease) {
  RecordingInput input;
  HostWindow_SetInput(&input);
  const auto D = WindowEventKind::KeyDown;
  const auto U = WindowEventKind::KeyUp;
  Window_Proc(Key(D, 0x10, false, 54, true));   // right shift
  Window_Proc(Key(D, 0x10, false, 42, false));  // left shift meanwhile
  // Both releases leave right_shift_down false, so the scan code alone has to tell 161 (code 54)
  // from 160 (code 42).
  Window_Proc(Key(U, 0x10, false, 54));
  Window_Proc(Key(U, 0x10, false, 42));
  EXPECT_EQ(input.calls, (std::vector<std::string>{"down 16", "down 161", "down 16", "down 160", "up 16", "up 161",
                                                   "up 16", "up 160"}));
  HostWindow_SetInput(nullptr);
}

TEST(WindowTest, MouseWheelAndFocusReachTheirTargets) {
  RecordingInput input;
  HostWindow_SetInput(&input);
  WindowEvent e;
  e.kind = WindowEventKind::MouseDown;
  e.button = 2;
  e.x = 5;
  e.y = -3;
  Window_Proc(e);
  // The same event is reused, so it still carries the button and position of the mouse press.
  e.kind = WindowEventKind::Wheel;
  e.delta = -1;
  // A wheel step that was passed on gives 0. A delta of 0 has no direction, so it calls neither
  // wheel method and gives 1.
  EXPECT_EQ(Window_Proc(e), 0);
  e.delta = 0;
  EXPECT_EQ(Window_Proc(e), 1);  // nothing recorded
  EXPECT_EQ(input.calls, (std::vector<std::string>{"mdown 2 5,-3", "wheel down"}));
  e.kind = WindowEventKind::FocusLost;
  Window_Proc(e);
  EXPECT_FALSE(Window_HasFocus());
  e.kind = WindowEventKind::FocusGained;
  Window_Proc(e);
  EXPECT_TRUE(Window_HasFocus());
  HostWindow_SetInput(nullptr);
}

// From the window procedure through the input service (the window's input
// as the wiring installs it) to the graphics.
TEST(WindowTest, AltEnterSwitchesFullScreenOnlyWhenTheOptionsAllow) {
  Services_SetGraphics(&GraphicsService_Instance());
  struct Case {
    uint8_t allowed;
    bool alt, repeat;
    bool switched;
  };
  // Only the second row meets all three conditions: option on, Alt held, first press. Each other
  // row breaks exactly one of them.
  const Case cases[] = {
      {0, true, false, false}, {1, true, false, true}, {1, false, false, false}, {1, true, true, false}};
  for (const Case& c : cases) {
    // The second case leaves a switch pending, so the state is put back before each case, and the
    // mode to compare with is read after that.
    Window_Reset();
    const bool before = Window_GetFullScreen();
    Options_Get().alt_enter_full_screen = c.allowed;
    WindowEvent e = Key(WindowEventKind::KeyDown, 0x0D, false, 0, false, c.repeat);
    e.alt_down = c.alt;
    Window_Proc(e);
    EXPECT_EQ(Window_ResetPending(), c.switched) << int{c.allowed} << c.alt << c.repeat;
    // The inequality acts as an exclusive or: the old mode when nothing switched, its opposite
    // when it did.
    EXPECT_EQ(Window_GetFullScreen(), before != c.switched) << int{c.allowed} << c.alt << c.repeat;
  }
  Services_SetGraphics(nullptr);
}

TEST(WindowTest, CursorIdsNameTheirShapes) {
  // A shape of -1 marks an id that must not reach the host. The -99 planted before each call then
  // has to survive.
  const std::pair<int32_t, int32_t> cases[] = {{0, 0}, {-2, 0}, {-1, 1}, {-5, 1}, {-20, 13}, {-21, 10},
                                               {-13, 11}, {-18, 11}, {-22, 14}, {5, -1}, {-23, -1}};
  RecordingHost host;
  Display_SetHost(&host);
  for (const auto& [id, shape] : cases) {
    host.cursor_shape = -99;
    Window_SetCursor(id);
    EXPECT_EQ(Window_GetCursor(), id);
    EXPECT_EQ(host.cursor_shape, shape < 0 ? -99 : shape) << id;  // other ids are only recorded
  }
  // A null caption is stored as an empty string.
  Window_SetCaption(nullptr);
  EXPECT_EQ(Window_GetCaption(), "");
  Window_SetCaption("Tindral \xC3\xA9");
  EXPECT_EQ(host.caption, "Tindral \xC3\xA9");
}

TEST(WindowTest, TheColourIsKeptInScriptOrderAndClearsInDeviceOrder) {
  Window_SetColour(0x123456);
  EXPECT_EQ(Window_GetColour(), 0x123456);
  // The bytes 12 34 56 come out as 56 34 12, with an opaque alpha of FF on top.
  EXPECT_EQ(Display_State().window_colour, 0xFF563412u);
}

class MouseMappingTest : public ::testing::Test {
 protected:
  void Open(int32_t w, int32_t h, uint32_t flags, int32_t back_w, int32_t back_h) {
    ASSERT_TRUE(OpenRecordingDisplay(&host_, w, h, flags));
    DisplayState& d = Display_State();
    // Replaces the sizes after opening, so the window can differ from the size passed to the
    // display.
    d.back_w = d.client_w = back_w;
    d.back_h = d.client_h = back_h;
  }
  RecordingHost host_;
};

TEST_F(MouseMappingTest, WithoutViewsTheRoomScalesThroughTheLetterbox) {
  Open(640, 480, kWindowKeepAspect, 1920, 1080);
  Window_SetRoomSize(640, 480);
  struct Case {
    int32_t wx, wy, x, y;
  };
  // 1440 x 1080 image from x = 240: a room pixel is 2.25 window pixels.
  const Case cases[] = {{240, 0, 0, 0}, {1680, 1080, 640, 480}, {960, 540, 320, 240}, {241, 3, 0, 1}};
  // The bar on the left is (1920 - 1440) / 2 = 240 wide. Window point (241, 3) lies 1 and 3 pixels
  // into the image; 1 / 2.25 and 3 / 2.25 drop to 0 and 1.
  for (const Case& c : cases) {
    int32_t x = -99, y = -99;
    Window_MouseToRoom(c.wx, c.wy, &x, &y);
    EXPECT_EQ(x, c.x) << c.wx << "," << c.wy;
    EXPECT_EQ(y, c.y) << c.wx << "," << c.wy;
  }
}

TEST_F(MouseMappingTest, OverlappingViewsMapThroughTheHigherOne) {
  Open(640, 480, 0, 640, 480);
  View_Set(0, 0, 0, 640, 480, 0, 0, 640, 480, 0, -1);
  // This port shows 160 x 120 room pixels on 320 x 240 window pixels, a factor of 0.5. Window
  // point (100, 50) thus becomes 1000 + 50 and 2000 + 25.
  View_Set(3, 0, 0, 320, 240, 1000, 2000, 160, 120, 0, -1);
  int32_t x, y;
  EXPECT_TRUE(Window_MouseToRoom(100, 50, &x, &y));
  EXPECT_EQ(x, 1050);
  EXPECT_EQ(y, 2025);
  // Outside view 3's port: view 3 maps it outside its room, view 0 takes it.
  EXPECT_TRUE(Window_MouseToRoom(500, 400, &x, &y));
  EXPECT_EQ(x, 500);
  EXPECT_EQ(y, 400);
  // With view 0 hidden only view 3 is left. It maps x 500 to 1000 + 250, past its right edge at
  // 1160, so the call fails but still writes the result.
  View_Hide(0);
  EXPECT_FALSE(Window_MouseToRoom(500, 400, &x, &y));
  EXPECT_EQ(x, 1250);  // the last view tried keeps its mapping
  EXPECT_FALSE(View_WindowToRoom(40, 1, 1, &x, &y));
}

TEST_F(MouseMappingTest, RotatedViewsAndTheWayBack) {
  Open(200, 200, 0, 200, 200);
  View_Set(0, 0, 0, 200, 200, 0, 0, 200, 200, 90, -1);
  int32_t x, y;
  ASSERT_TRUE(View_WindowToRoom(0, 150, 100, &x, &y));
  // A quarter turn about the centre.
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 150);
  int32_t wx, wy;
  // The reverse mapping must undo the turn: the point 50 below the centre in the room is 50 to the
  // right of it in the window.
  View_RoomToWindow(0, 100, 150, &wx, &wy);
  EXPECT_EQ(wx, 150);
  EXPECT_EQ(wy, 100);
}

TEST_F(MouseMappingTest, AWindowWithoutPixelsMapsNothing) {
  Open(640, 480, 0, 0, 0);
  View_Set(0, 0, 0, 640, 480, 0, 0, 640, 480, 0, -1);
  int32_t x = 7, y = 8;
  // The view itself is valid, but a 0 x 0 client area gives nothing to scale by. The call fails
  // and leaves the caller's x as it was.
  EXPECT_FALSE(View_WindowToRoom(0, 10, 10, &x, &y));
  EXPECT_EQ(x, 7);
}

}  // namespace
