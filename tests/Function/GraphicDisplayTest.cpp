// The display and window built-ins on the recording display: registration,
// the constant getters, the desktop mode and its change requests, the device
// reset request, window size, rectangle and centring, caption, cursor,
// colour, and the mouse in the window, on the screen and through the views.
#include <algorithm>

#include "../Graphics/GraphicsTestUtil.h"
#include "BuiltinCall.h"
#include "Core/Function.h"
#include "Function/Function_Graphic.h"
#include "Graphics/Display.h"
#include "Graphics/Window.h"
#include "IO/IO.h"
#include "IO/InputService.h"
#include "Option/Options.h"
#include "Platform/MemoryManager.h"
#include "Run/RunValues.h"

namespace builtintest {
namespace {

// A recording host on a desktop: its window's outer frame, the screen cursor
// and the display-mode requests.
class DesktopHost : public RecordingHost {
 public:
  // The sizes are filled in even when the answer is false, so a caller that ignores the result
  // would report plausible numbers instead of a failure.
  bool DesktopMode(int32_t* w, int32_t* h, int32_t* hz, int32_t* bits) override {
    RecordingHost::DesktopMode(w, h, hz, bits);
    return desktop_readable;
  }
  // Records the request and answers as told. The desktop fields stay unchanged even when the mode
  // is accepted, and the last recorded entry is 1 for a test-only request.
  bool ChangeDesktopMode(int32_t w, int32_t h, int32_t hz, int32_t bits, bool test_only) override {
    requests.push_back({w, h, hz, bits, test_only ? 1 : 0});
    return accept_mode;
  }
  bool WindowRect(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) override {
    *left = frame_x;
    *top = frame_y;
    *right = frame_x + frame_w;
    *bottom = frame_y + frame_h;
    return true;
  }
  // Only the corner moves and the frame keeps its size. The count lets a test show that no move
  // was requested at all.
  void MoveWindow(int32_t x, int32_t y) override {
    frame_x = x;
    frame_y = y;
    ++moves;
  }
  // The client area starts 3 pixels right of and 20 below the frame's corner. On failure the
  // coordinates are left untouched, so the caller has to supply its own fallback.
  bool ClientToScreen(int32_t* x, int32_t* y) override {
    if (!maps_client) return false;
    *x += frame_x + 3;
    *y += frame_y + 20;
    return true;
  }
  bool CursorPosition(int32_t* x, int32_t* y) override {
    *x = cursor_x;
    *y = cursor_y;
    return true;
  }
  void MoveCursor(int32_t x, int32_t y) override {
    cursor_x = x;
    cursor_y = y;
    ++cursor_moves;
  }
  void ShowCursor(bool shown) override { cursor_visible = shown; }

  bool desktop_readable = true;
  bool accept_mode = false;
  std::vector<std::vector<int32_t>> requests;
  // Sized to fit the 64 x 48 client area: 3 + 64 + 3 = 70 across and 20 + 48 + 3 = 71 down.
  int32_t frame_x = 100, frame_y = 50, frame_w = 70, frame_h = 71;
  int32_t moves = 0;
  bool maps_client = true;
  int32_t cursor_x = 0, cursor_y = 0, cursor_moves = 0;
  bool cursor_visible = true;
};

// Opens the display for each test, since nearly every built-in here needs a host. Tests change the
// public fields of host_ to play the part of the desktop and read back what the built-ins asked of
// it.
class GraphicDisplay : public BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    RegisterFamilies();
    Services_SetInput(&Input_Service());  // the mouse built-ins read the real input state
    int32_t id;
    // Registers the family only if an earlier test in this process has not done so.
    if (!Function_Find("display_get_width", &id)) InitGraphicFunctions();
    ASSERT_TRUE(OpenRecordingDisplay(&host_, 64, 48));
    // A frame takes the client size from the window.
    ASSERT_TRUE(Graphics_BeginFrame());
    ASSERT_TRUE(Graphics_EndFrame(false));
  }
  void TearDown() override {
    // The device is released while its host is still set. The host and input pointers are cleared
    // afterwards, so that neither carries over into the next test.
    Graphics_Release();
    Display_SetHost(nullptr);
    Services_SetInput(nullptr);
    BuiltinTest::TearDown();
  }
  // Calls a built-in that must succeed with a real result. The arguments default to none because
  // most getters take none.
  double Real(const char* name, std::vector<GameValue> args = {}) {
    const CallResult r = Call(name, std::move(args));
    EXPECT_FALSE(r.error) << name << ": " << r.message;
    EXPECT_EQ(r.kind, VALUE_REAL) << name;
    return r.real;
  }
  DesktopHost host_;
};

// Each setter is tried with both 0 and 1, so one that did take effect would differ from the
// getter's constant in one of the two calls if it were left that way. The closing checks make sure
// nothing reached the window, the cursor or the reset request either.
TEST_F(GraphicDisplay, SettersWithoutABackEndLeaveTheGettersConstant) {
  for (const char* setter : {"window_set_visible", "window_set_showborder", "window_set_showicons",
                             "window_set_stayontop", "window_set_sizeable"}) {
    Call(setter, {R(0)});
    Call(setter, {R(1)});
  }
  Call("window_default", {});
  Call("window_view_mouse_set", {R(0), R(5), R(5)});
  Call("window_views_mouse_set", {R(5), R(5)});
  struct Case {
    const char* getter;
    double value;
  };
  const Case cases[] = {{"window_get_visible", 1},  {"window_get_showborder", 0}, {"window_get_showicons", 0},
                        {"window_get_stayontop", 0}, {"window_get_sizeable", 0},   {"display_get_orientation", 0}};
  for (const Case& c : cases) EXPECT_EQ(Real(c.getter), c.value) << c.getter;
  EXPECT_EQ(host_.moves, 0);
  EXPECT_EQ(host_.cursor_moves, 0);
  EXPECT_FALSE(Window_ResetPending());
}

// The desktop fields are changed after the display was opened, so the getters must ask the host on
// each call and not use the mode recorded at start.
TEST_F(GraphicDisplay, DisplayGettersReadTheDesktop) {
  host_.desk_w = 1366;
  host_.desk_h = 768;
  host_.desk_hz = 75;
  host_.desk_bits = 24;
  EXPECT_EQ(Real("display_get_width"), 1366);
  EXPECT_EQ(Real("display_get_height"), 768);
  EXPECT_EQ(Real("display_get_frequency"), 75);
  EXPECT_EQ(Real("display_get_colordepth"), 32) << "a 24-bit desktop counts as 32-bit";
  // The host still fills in 75 Hz and 24 bits, so -1 shows that its failure result is honoured.
  host_.desktop_readable = false;
  EXPECT_EQ(Real("display_get_colordepth"), -1);
  EXPECT_EQ(Real("display_get_frequency"), -1);
}

// Arguments are rounded with halves to even, and anything not above zero is sent as 0, for a field
// that is not being requested. So 600.5 becomes 600, 59.5 becomes 60, and 0.4 and -5 become 0. The
// set functions reset the device within the call even when the mode is refused; the test function
// passes the test-only mark and does not reset.
TEST_F(GraphicDisplay, ModeChangesAskWithTheFieldsAboveZeroAndAlwaysReset) {
  struct Case {
    const char* name;
    std::vector<double> args;
    std::vector<int32_t> request;  // w, h, hz, bits, test only
    bool accept;
    bool resets;
  };
  const Case cases[] = {
      {"display_set_size", {800, 600}, {800, 600, 0, 0, 0}, true, true},
      {"display_set_size", {0, 0}, {0, 0, 0, 0, 0}, true, true},
      {"display_set_size", {-5, 600.5}, {0, 600, 0, 0, 0}, false, true},
      {"display_set_colordepth", {16}, {0, 0, 0, 16, 0}, false, true},
      {"display_set_frequency", {59.5}, {0, 0, 60, 0, 0}, true, true},
      {"display_set_all", {1024, -1, 0.4, 32}, {1024, 0, 0, 32, 0}, false, true},
      {"display_test_all", {640, 480, 60, 32}, {640, 480, 60, 32, 1}, true, false},
      {"display_test_all", {-640, 0, -60, 2.5}, {0, 0, 0, 2, 1}, false, false},
  };
  for (const Case& c : cases) {
    // Both records are emptied for each case, so the request list must hold exactly this call's
    // request and the reset count starts from zero.
    host_.requests.clear();
    host_.accept_mode = c.accept;
    host_.device->calls.clear();
    std::vector<GameValue> args;
    for (double a : c.args) args.push_back(R(a));
    EXPECT_EQ(Real(c.name, std::move(args)), c.accept ? 1 : 0) << c.name;
    EXPECT_EQ(host_.requests, std::vector<std::vector<int32_t>>{c.request}) << c.name;
    EXPECT_EQ(host_.device->CallsStartingWith("Reset").size(), c.resets ? 1u : 0u) << c.name;
  }
}

// The level is truncated and cut to its low byte, so 2.9 is 2 and 260 is 4. Levels 3 and 254 are
// already stored as 0, whereas 16 is stored as it is and drops to 0 only at the reset. Vsync needs
// at least 1, so 0.9 is off. Swap effect 1 is discard, which Direct3D 9 requires with
// multisampling; without samples it is 3, copy.
TEST_F(GraphicDisplay, DisplayResetRequestsAResetWithItsSettings) {
  struct Case {
    double aa, vsync;
    int32_t samples;
    bool vsync_on;
    const char* reset;
  };
  // The device offers 2 and 4 samples; other levels fall back at the reset.
  const Case cases[] = {
      {3, 1, 0, true, "Reset 64x48 ms=0 swap=3 windowed=1"},
      {4, 0.9, 4, false, "Reset 64x48 ms=4 swap=1 windowed=1"},
      {2.9, 2, 2, true, "Reset 64x48 ms=2 swap=1 windowed=1"},
      {260, 0, 4, false, "Reset 64x48 ms=4 swap=1 windowed=1"},  // 260 & 255
      {-2, 0, 0, false, "Reset 64x48 ms=0 swap=3 windowed=1"},   // 254
      {16, 0, 16, false, "Reset 64x48 ms=0 swap=3 windowed=1"},
  };
  for (const Case& c : cases) {
    // Cleared for each case because the previous one left it at 1, which would hide a call that
    // requests nothing.
    Run_Values().graphics_reset = 0;
    host_.device->calls.clear();
    const CallResult r = Call("display_reset", {R(c.aa), R(c.vsync)});
    EXPECT_EQ(r.real, 0) << "no value is set";
    EXPECT_EQ(Display_State().pending_multisample, c.samples) << c.aa;
    EXPECT_EQ(Display_State().vsync != 0, c.vsync_on) << c.vsync;
    EXPECT_EQ(Run_Values().graphics_reset, 1) << c.aa;
    EXPECT_TRUE(host_.device->CallsStartingWith("Reset").empty()) << "not before the next frame";
    // What the frame loop does at the next tick.
    ASSERT_TRUE(Graphics_ResetDisplay());
    EXPECT_EQ(host_.device->CallsStartingWith("Reset"), std::vector<std::string>{c.reset}) << c.aa;
  }
}

// The getter reports the requested flag at once, before any reset has happened. 0.5 counts as on
// and 0.49 as off.
TEST_F(GraphicDisplay, FullScreenFlagIsAppliedByTheNextReset) {
  EXPECT_EQ(Real("window_get_fullscreen"), 0);
  Call("window_set_fullscreen", {R(0.5)});
  EXPECT_EQ(Real("window_get_fullscreen"), 1);
  EXPECT_TRUE(Window_ResetPending());
  // Cleared between the calls so that the second check proves that switching back also asks for a
  // reset.
  Window_ClearResetPending();
  Call("window_set_fullscreen", {R(0.49)});
  EXPECT_EQ(Real("window_get_fullscreen"), 0);
  EXPECT_TRUE(Window_ResetPending());
}

TEST_F(GraphicDisplay, SizeRequestsAgainstTheCurrentClientSize) {
  struct Case {
    const char* name;
    std::vector<double> args;
    bool reset;
    bool keep_position;
    int32_t frame_x, frame_y;
  };
  const Case cases[] = {
      {"window_set_size", {64, 48}, false, false, 100, 50},
      {"window_set_size", {64.5, 47.5}, false, false, 100, 50},  // halves to even
      {"window_set_size", {65, 48}, true, true, 100, 50},
      {"window_set_rectangle", {10, 20, 64, 48}, false, true, 10, 20},
      {"window_set_rectangle", {-10.5, 20, 80, 60}, true, true, -10, 20},
  };
  for (const Case& c : cases) {
    // The two marks and the frame outlast a call, so they are put back for each case. Otherwise a
    // mark from one case would pass for the result of the next.
    Window_ClearResetPending();
    Window_ClearKeepPosition();
    host_.frame_x = 100;
    host_.frame_y = 50;
    std::vector<GameValue> args;
    for (double a : c.args) args.push_back(R(a));
    Call(c.name, std::move(args));
    EXPECT_EQ(Window_ResetPending(), c.reset) << c.name << " " << c.args[0];
    EXPECT_EQ(Window_KeepPosition(), c.keep_position) << c.name << " " << c.args[0];
    EXPECT_EQ(host_.frame_x, c.frame_x) << c.name;
    EXPECT_EQ(host_.frame_y, c.frame_y) << c.name;
  }
  // The requested size is what the reset makes the window.
  Window_ClearResetPending();
  Call("window_set_size", {R(100), R(80)});
  ASSERT_TRUE(Graphics_ResetDisplay());
  EXPECT_EQ(Real("window_get_width"), 100);
  EXPECT_EQ(Real("window_get_height"), 80);
}

// Positions refer to the outer frame, not the client area, and 12.5 rounds to 12. Centring takes
// half of what the frame leaves over: (1080 - 71) / 2 = 504. A frame larger than the screen gets a
// negative corner, and its half is cut towards zero: (1920 - 2001) / 2 = -40.
TEST_F(GraphicDisplay, PositionAndCentringMoveTheOuterFrame) {
  Call("window_set_position", {R(12.5), R(-7)});
  EXPECT_EQ(Real("window_get_x"), 12);
  EXPECT_EQ(Real("window_get_y"), -7);
  EXPECT_EQ(host_.frame_w, 70) << "the size is kept";
  struct Case {
    int32_t w, h;
    int32_t x, y;
  };
  // The adapter's mode recorded at start: 1920 x 1080. Integer halves truncate.
  const Case cases[] = {{70, 71, 925, 504}, {1920, 1080, 0, 0}, {2001, 1201, -40, -60}, {4000, 100, -1040, 490}};
  host_.desk_w = 800;  // a later desktop change does not move the centre
  for (const Case& c : cases) {
    host_.frame_w = c.w;
    host_.frame_h = c.h;
    Call("window_center", {});
    EXPECT_EQ(Real("window_get_x"), c.x) << c.w;
    EXPECT_EQ(Real("window_get_y"), c.y) << c.h;
  }
}

// The caption the window keeps and the text handed to a script must be separate buffers, or a
// script could change or free the window's own copy.
TEST_F(GraphicDisplay, CaptionIsAnIndependentCopy) {
  Call("window_set_caption", {S("Grüße, level 1")});
  EXPECT_EQ(host_.caption, "Grüße, level 1");
  CallResult got = Call("window_get_caption", {});
  EXPECT_EQ(got.kind, VALUE_STRING);
  EXPECT_EQ(got.text, "Grüße, level 1");
  // A result buffer the script changes, then frees.
  GameValue held{};
  int32_t id = -1;
  ASSERT_TRUE(Function_Find("window_get_caption", &id));
  // The routine is called directly so that the test itself holds the returned string. It writes
  // into that string and releases it with Value_Free, then checks that the caption is unharmed.
  Function_Entry(id)->routine(held, nullptr, nullptr, 0, nullptr);
  ASSERT_TRUE(held.IsString());
  held.str[0] = 'X';
  Value_Free(&held);
  EXPECT_EQ(Call("window_get_caption", {}).text, "Grüße, level 1");
  EXPECT_EQ(host_.caption, "Grüße, level 1");

  struct Case {
    GameValue arg;
    const char* caption;
  };
  // A number, a null string and an empty string each clear the caption without an error. The last
  // case shows that a caption can still be set afterwards.
  Case cases[] = {{R(42), ""}, {NullText(), ""}, {S(""), ""}, {S("again"), "again"}};
  for (Case& c : cases) {
    Call("window_set_caption", {c.arg});
    EXPECT_EQ(Call("window_get_caption", {}).text, c.caption);
    EXPECT_EQ(host_.caption, c.caption);
  }
}

// Only kind -1 turns the shown flag off, and the flag is copied into the options. Kinds -5 and 7
// leave it on although the cursor is not visible, so the flag and the visibility have to be
// checked apart. The stored kind is the rounded argument, with -21.5 becoming -22, even when its
// shape is the one another kind uses.
TEST_F(GraphicDisplay, CursorKindsShowTheirCursorAndSetTheShownFlag) {
  struct Case {
    double kind;
    int32_t stored;
    int32_t shape;  // the host's shape afterwards
    bool shown_flag;
    bool visible;
  };
  const Case cases[] = {
      {-1, -1, 1, false, false}, {0, 0, 0, true, true},     {-2, -2, 0, true, true},   {-5, -5, 1, true, false},
      {-20, -20, 13, true, true}, {-21.5, -22, 14, true, true}, {-21, -21, 10, true, true}, {5, 5, 10, true, true},
      {-23, -23, 10, true, true}, {-13, -13, 11, true, true}, {-1, -1, 1, false, false}, {7, 7, 1, true, false},
  };
  // The host is not reset between cases, so the order matters: a visible kind after a hidden one
  // shows that the cursor comes back.
  for (const Case& c : cases) {
    Call("window_set_cursor", {R(c.kind)});
    EXPECT_EQ(Real("window_get_cursor"), c.stored) << c.kind;
    EXPECT_EQ(host_.cursor_shape, c.shape) << c.kind;
    EXPECT_EQ(Window_CursorShown(), c.shown_flag) << c.kind;
    EXPECT_EQ(Options_Get().show_cursor != 0, c.shown_flag) << c.kind;
    EXPECT_EQ(host_.cursor_visible, c.visible) << c.kind;
  }
}

// The getters return the colour in the script's order with red lowest, while the stored clear
// value has red and blue swapped and alpha forced to FF. So 0x123456 is kept as FF563412, and -1
// reads back as 0xFFFFFF.
TEST_F(GraphicDisplay, WindowColourKeepsTheLow24Bits) {
  struct Case {
    double colour;
    double got;
    uint32_t clear;  // what the final blit clears with, 0xAARRGGBB
  };
  const Case cases[] = {{0x123456, 0x123456, 0xFF563412u},
                        {-1, 0xFFFFFF, 0xFFFFFFFFu},
                        {0x7F0000FE + 0.5, 0x0000FE, 0xFFFE0000u},  // halves to even, top byte dropped
                        {0, 0, 0xFF000000u}};
  for (const Case& c : cases) {
    Call("window_set_colour", {R(c.colour)});
    EXPECT_EQ(Real("window_get_color"), c.got);
    EXPECT_EQ(Real("window_get_colour"), c.got);
    EXPECT_EQ(Display_State().window_colour, c.clear);
  }
}

// The window getters read the frame's input state, while the display getters ask the host for the
// cursor. The two are set to unrelated positions, so a getter using the wrong source would be
// caught.
TEST_F(GraphicDisplay, MouseInTheWindowAndOnTheScreen) {
  IO_FrameState().mouse_x = 30;
  IO_FrameState().mouse_y = 40;
  EXPECT_EQ(Real("window_mouse_get_x"), 30);
  EXPECT_EQ(Real("window_mouse_get_y"), 40);
  host_.cursor_x = 900;
  host_.cursor_y = 700;
  EXPECT_EQ(Real("display_mouse_get_x"), 900);
  EXPECT_EQ(Real("display_mouse_get_y"), 700);

  // Window coordinates go through the client area's offset: 5 + 100 + 3 across, and 6.5 rounded to
  // 6, plus 50 and 20, down.
  Call("window_mouse_set", {R(5), R(6.5)});
  EXPECT_EQ(host_.cursor_x, 5 + 100 + 3);
  EXPECT_EQ(host_.cursor_y, 6 + 50 + 20);
  host_.maps_client = false;  // the outer frame's top-left instead
  Call("window_mouse_set", {R(5), R(7.5)});
  EXPECT_EQ(host_.cursor_x, 105);
  EXPECT_EQ(host_.cursor_y, 58);
  // A screen position is passed on without limits. -3 is kept, and a value too large for 32 bits
  // becomes INT32_MIN.
  Call("display_mouse_set", {R(-3), R(1e12)});
  EXPECT_EQ(host_.cursor_x, -3);
  EXPECT_EQ(host_.cursor_y, INT32_MIN);

  // Without the focus nothing moves.
  Window_Proc(WindowEvent{WindowEventKind::FocusLost});
  // Counted from zero so that the checks show whether the host was asked to move the cursor at
  // all, whatever position was requested. After the focus returns, one call makes exactly one
  // move.
  host_.cursor_moves = 0;
  Call("window_mouse_set", {R(1), R(1)});
  Call("display_mouse_set", {R(1), R(1)});
  EXPECT_EQ(host_.cursor_moves, 0);
  Window_Proc(WindowEvent{WindowEventKind::FocusGained});
  Call("display_mouse_set", {R(1), R(1)});
  EXPECT_EQ(host_.cursor_moves, 1);
}

// The mapping is linear and not limited to the view's area. At x 20 the mouse is 12 pixels left of
// view 1, which starts at 32, and at double size that is 6 units left of 300, or 294. Down the
// window, 10 pixels are 5 units, or 205. At x 40 the result is 300 + 8 / 2 = 304.
TEST_F(GraphicDisplay, MouseThroughTheViews) {
  // The mouse and pointer device 0 are given the same position, so the results agree whichever of
  // the two a getter reads.
  IO_FrameState().mouse_x = IO_FrameState().device_x[0] = 20;
  IO_FrameState().mouse_y = IO_FrameState().device_y[0] = 10;
  // No views: the room scaled to the window (128 x 96 over 64 x 48).
  Window_SetRoomSize(128, 96);
  EXPECT_EQ(Real("window_views_mouse_get_x"), 40);
  EXPECT_EQ(Real("window_views_mouse_get_y"), 20);
  // View 1 shows (300, 200) at double size in the right half of the window.
  View_Set(1, 32, 0, 32, 48, 300, 200, 16, 24, 0, -1);
  EXPECT_EQ(Real("window_view_mouse_get_x", {R(1)}), 294);
  EXPECT_EQ(Real("window_view_mouse_get_y", {R(1)}), 205);
  EXPECT_EQ(Real("window_view_mouse_get_x", {R(0)}), 0) << "an invisible view";
  // View 40 gives 0 just as an invisible view does, so a script cannot tell these results from a
  // real position of 0.
  EXPECT_EQ(Real("window_view_mouse_get_x", {R(40)}), 0);
  EXPECT_EQ(Real("window_views_mouse_get_x"), 294) << "the only view maps it";
  IO_FrameState().mouse_x = IO_FrameState().device_x[0] = 40;
  EXPECT_EQ(Real("window_views_mouse_get_x"), 304);
  EXPECT_EQ(Real("window_view_mouse_get_x", {R(1.5)}), 0) << "view 2";
}

}  // namespace
}  // namespace builtintest
