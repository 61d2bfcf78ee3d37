// The debug window drawn: tool windows on SDL's offscreen driver beside the
// game's window, painted from the model and read back from their surfaces;
// clicks, double clicks, keys, the wheel and the close button sent as SDL
// events through the runner's message pump reach the model (the keys and the
// wheel through the pump's debug-window hook, before dispatch).
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "../Function/GameApiWorld.h"
#include "Base/Flags.h"
#include "Base/IniFile.h"
#include "Base/Messages.h"
#include "Core/Constants.h"
#include "Code/VM.h"
#include "Debug/DebugView.h"
#include "Debug/DebuggerService.h"
#include "Debug/DebugWindow.h"
#include "Graphics/Batcher.h"
#include "Graphics/BuiltinImages.h"
#include "Graphics/Display.h"
#include "Host/Clipboard.h"
#include "Host/SDL/SDLHost.h"
#include "Host/ToolWindow.h"
#include "Host/WindowProc.h"
#include "Room/GlobalBuiltins.h"
#include "Room/RoomWorld.h"
#include "Run/RunValues.h"
#include "Runner/MessagePump.h"
#include "Core/CodeEngine.h"
#include "Services/Debugger.h"
#include "Run/BuiltinVariables.h"
#include "OffscreenGL.h"

namespace {

constexpr uint32_t kHighlight = 0xff3399ffu;

struct Capture {
  std::vector<uint32_t> pixels;
  int32_t width = 0, height = 0;
  uint32_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y * width + x)] | 0xff000000u; }
  // The distinct colours of a box.
  size_t Colours(int32_t x, int32_t y, int32_t w, int32_t h) const {
    std::set<uint32_t> seen;
    for (int32_t j = y; j < y + h; ++j)
      for (int32_t i = x; i < x + w; ++i) seen.insert(At(i, j));
    return seen.size();
  }
  // Pixels of the highlight colour in a box.
  int32_t Highlighted(int32_t x, int32_t y, int32_t w, int32_t h) const {
    int32_t n = 0;
    for (int32_t j = y; j < y + h; ++j)
      for (int32_t i = x; i < x + w; ++i) n += At(i, j) == kHighlight;
    return n;
  }
};

class DebugView : public gameapitest::GameWorld {
 protected:
  void SetUp() override {
    GameWorld::SetUp();
    Room_InstallWorld();
    Code_SetEngine(&Code_VMEngine());
    Code_Constant_Init();
    GlobalBuiltins_Install();
    Variable_BuiltIn_Init();
    IniFile_SetIO({[](const std::string&, std::string*) { return false; },
                   [](const std::string&, const std::string&) { return true; }});
    Flags_Process().debug_mode = 1;
    Run_Flags().running = 1;
    Clipboard_Reset();
    Graphics_SetBuiltinImages(BuiltinImages_Data(), BuiltinImages_Size());
    // The game's window with its device, as the runner has it.
    ASSERT_TRUE(OpenOffscreenDevice(64, 48, &host_, &device_, "game"));
    Display_SetHost(host_.get());
    Debug_InstallService();  // the pump's hook reaches the window through it
  }
  void TearDown() override {
    DebugForm_Destroy();
    Services_SetDebugger(nullptr);
    Display_SetHost(nullptr);
    device_.reset();
    host_.reset();
    IniFile_SetIO({});
    Code_SetEngine(nullptr);
    GameWorld::TearDown();
  }
  DebugForm* Open() {
    DebugForm_Create();
    DebugForm_Update();
    return DebugForm_Get();
  }
  static Capture Grab(int32_t which) {
    Capture c;
    IToolWindow* tool = DebugView_Tool(which);
    EXPECT_NE(tool, nullptr) << which;
    if (tool) {
      EXPECT_TRUE(tool->Capture(&c.pixels, &c.width, &c.height));
    }
    return c;
  }
  static void Push(SDL_Event e) {
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    ProcessMessages();
  }
  static void Click(int32_t which, int32_t x, int32_t y, int clicks = 1) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = DebugView_WindowId(which);
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    e.button.clicks = static_cast<Uint8>(clicks);
    e.button.x = x;
    e.button.y = y;
    Push(e);
  }
  static void Key(uint32_t window, SDL_Keycode key, Uint16 mod = 0) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = window;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    e.key.keysym.mod = mod;
    Push(e);
  }
  static void Wheel(int32_t which, int32_t y) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = DebugView_WindowId(which);
    e.wheel.y = y;
    Push(e);
  }
  static const DebugButton& Button(int32_t id) {
    for (const DebugButton& b : DebugView_Buttons())
      if (b.id == id) return b;
    static const DebugButton none{0, "", -100, -100, 0, 0};
    ADD_FAILURE() << "no button " << id;
    return none;
  }
  static void Press(int32_t id) {
    const DebugButton& b = Button(id);
    Click(-1, b.x + b.w / 2, b.y + b.h / 2);
  }
  static int32_t RowY(int32_t row) { return kDebugFormListTop + 1 + row * kDebugItemHeight; }
  std::unique_ptr<IDisplayHost> host_;
  std::unique_ptr<IGraphicsDevice> device_;
};

TEST_F(DebugView, TheWatchRowsAreDrawnWithTheSelectionWhereTheModelHasIt) {
  DebugForm* f = Open();
  ASSERT_NE(f, nullptr);
  for (const char* w : {"1 + 1", "2.5", "\"some text\""}) Watches_Add(w);
  DebugForm_Update();
  Capture c = Grab(-1);
  ASSERT_EQ(c.width, 580);
  ASSERT_EQ(c.height, 557);
  const int32_t lx = kDebugFormExpressionsLeft + 1, lw = kDebugFormExpressionsWidth - 2;
  const int32_t vx = kDebugFormValuesLeft + 1, vw = kDebugFormValuesWidth - 2;
  ASSERT_EQ(f->expressions.Selection(), 0);
  for (int32_t row = 0; row < 3; ++row) {
    // Text in both columns: more than the background and the ink.
    EXPECT_GT(c.Colours(lx, RowY(row), lw, kDebugItemHeight), 2u) << row;
    EXPECT_GT(c.Colours(vx, RowY(row), vw, kDebugItemHeight), 2u) << row;
  }
  // Below the last watch the lists are empty.
  EXPECT_EQ(c.Colours(lx, RowY(3), lw, 3 * kDebugItemHeight), 1u);
  EXPECT_GT(c.Highlighted(lx, RowY(0), lw, kDebugItemHeight), lw * 8);
  EXPECT_EQ(c.Highlighted(lx, RowY(2), lw, kDebugItemHeight), 0);

  // A click on the third value selects that row in both lists.
  Click(-1, vx + 20, RowY(2) + 5);
  EXPECT_EQ(f->expressions.Selection(), 2);
  EXPECT_EQ(f->values.Selection(), 2);
  c = Grab(-1);
  EXPECT_EQ(c.Highlighted(lx, RowY(0), lw, kDebugItemHeight), 0);
  EXPECT_GT(c.Highlighted(lx, RowY(2), lw, kDebugItemHeight), lw * 8);
  EXPECT_GT(c.Highlighted(vx, RowY(2), vw, kDebugItemHeight), vw * 8);
  // The read-outs are drawn above the lists.
  EXPECT_GT(c.Colours(8, kDebugFormListTop - 54, 280, 48), 2u);
}

TEST_F(DebugView, KeysAndTheWheelReachTheWatchesThroughTheHook) {
  DebugForm* f = Open();
  ASSERT_NE(f, nullptr);
  for (const char* w : {"1", "2", "3"}) Watches_Add(w);
  DebugForm_Update();
  Click(-1, kDebugFormExpressionsLeft + 10, RowY(1) + 4);
  ASSERT_EQ(f->expressions.Selection(), 1);
  // Delete in the game's window is the game's key, not the debug window's.
  Key(0, SDLK_DELETE);
  EXPECT_EQ(f->watches.size(), 3u);
  Key(DebugView_WindowId(-1), SDLK_DELETE);
  ASSERT_EQ(f->watches.size(), 2u);
  EXPECT_EQ(f->watches[1].expression, "3");
  // The wheel turned up moves the watch selection down a row, turned down up.
  Click(-1, kDebugFormExpressionsLeft + 10, RowY(0) + 4);
  Wheel(-1, 1);
  EXPECT_EQ(f->expressions.Selection(), 1);
  Wheel(-1, -1);
  EXPECT_EQ(f->expressions.Selection(), 0);
  // With the focus away from the lists the keys do nothing there.
  Click(-1, 300, kDebugFormListTop - 3);
  Key(DebugView_WindowId(-1), SDLK_DELETE);
  EXPECT_EQ(f->watches.size(), 2u);
}

TEST_F(DebugView, ButtonsRunTheirCommands) {
  DebugForm* f = Open();
  ASSERT_NE(f, nullptr);
  struct Case {
    int32_t id;
    bool paused_before, paused_after;
  } cases[] = {{kDebugPause, false, true}, {kDebugPause, true, true}, {kDebugRun, true, false}, {kDebugRun, false, false}};
  for (const Case& c : cases) {
    Run_Flags().paused = c.paused_before;
    Press(c.id);
    EXPECT_EQ(Run_Flags().paused != 0, c.paused_after) << c.id << " " << c.paused_before;
  }
  const bool fps = f->display_fps;
  Press(kDebugDisplayFps);
  EXPECT_EQ(f->display_fps, !fps);
  EXPECT_EQ((Flags_Process().debug_overlay & kOverlayFrameRate) != 0, !fps);
}

TEST_F(DebugView, GlobalsWindowOpensScrollsAndTurnsADoubleClickIntoAWatch) {
  DebugForm* f = Open();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(DebugView_Tool(kDebugGlobals), nullptr);
  Press(kDebugShowGlobals);
  DebugForm_Update();
  DebugWindowRecord& r = f->records[kDebugGlobals];
  ASSERT_TRUE(r.visible);
  Capture c = Grab(kDebugGlobals);
  ASSERT_EQ(c.width, r.window.right - r.window.left);
  ASSERT_EQ(c.height, r.window.Height());
  int32_t nl = 0, nw = 0, vl = 0, vw = 0;
  DebugView_ChildColumn(r, kDebugGlobals, 0, &nl, &nw);
  DebugView_ChildColumn(r, kDebugGlobals, 1, &vl, &vw);
  const int32_t top = DebugView_ChildRowsTop(kDebugGlobals);
  EXPECT_GT(c.Colours(nl, top, nw, kDebugItemHeight), 2u);  // "mouse_x"
  EXPECT_GT(c.Colours(vl, top, vw, kDebugItemHeight), 2u);  // its value

  // A click on a row selects it in both columns; the wheel turned down moves it on.
  Click(kDebugGlobals, nl + 5, top + 2 * kDebugItemHeight + 3);
  EXPECT_EQ(r.lists[0].Selection(), 2);
  EXPECT_EQ(r.lists[1].Selection(), 2);
  Wheel(kDebugGlobals, -1);
  EXPECT_EQ(r.lists[0].Selection(), 3);
  EXPECT_EQ(r.lists[1].Selection(), 3);
  c = Grab(kDebugGlobals);
  EXPECT_GT(c.Highlighted(nl, top + 3 * kDebugItemHeight, nw, kDebugItemHeight), nw * 8);
  EXPECT_EQ(c.Highlighted(nl, top + 2 * kDebugItemHeight, nw, kDebugItemHeight), 0);

  // Page down on the scroll bar below its thumb moves the rows up by a page.
  const int32_t w = r.window.right - r.window.left, h = r.window.Height();
  Click(kDebugGlobals, w - kDebugScrollBarWidth / 2, h - kDebugScrollBarWidth - 2);
  EXPECT_EQ(r.scroll_position, r.page);
  EXPECT_EQ(r.scroll_offset, -r.page * kDebugItemHeight);

  // A double click on the second row on screen adds its name as a watch.
  const int32_t row = r.scroll_position + 1;
  Click(kDebugGlobals, nl + 5, top + kDebugItemHeight + 3, 2);
  ASSERT_FALSE(f->watches.empty());
  EXPECT_EQ(f->watches.back().expression, kDebugGlobalNames[row]);
  // Escape hides the window; the model knows.
  Key(DebugView_WindowId(kDebugGlobals), SDLK_ESCAPE);
  EXPECT_FALSE(r.visible);
}

TEST_F(DebugView, CtrlCInTheMessagesWindowCopiesItsRows) {
  DebugForm* f = Open();
  ASSERT_NE(f, nullptr);
  Press(kDebugShowMessages);
  DebugMessages_Add("first\n");
  DebugMessages_Add("second\n");
  DebugForm_Update();
  Key(DebugView_WindowId(kDebugMessages), SDLK_c, KMOD_LCTRL);
  EXPECT_EQ(Clipboard_Backend().GetText(), "second\nfirst\n");
  // Without Ctrl nothing is copied; in the debug window itself neither.
  Clipboard_Backend().SetText("");
  Key(DebugView_WindowId(kDebugMessages), SDLK_c);
  Key(DebugView_WindowId(-1), SDLK_c, KMOD_LCTRL);
  EXPECT_EQ(Clipboard_Backend().GetText(), "");
}

TEST_F(DebugView, TheCloseButtonClosesTheDebugWindowAndTheGameRunsOn) {
  ASSERT_NE(Open(), nullptr);
  Run_Flags().paused = 1;
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  e.window.windowID = DebugView_WindowId(-1);
  Push(e);
  EXPECT_EQ(DebugForm_Get(), nullptr);
  EXPECT_EQ(DebugView_Tool(-1), nullptr);
  EXPECT_EQ(Run_Flags().paused, 0);
  EXPECT_EQ(Run_Flags().running, 1);
  EXPECT_FALSE(Window_CloseRequested());
}

}  // namespace
