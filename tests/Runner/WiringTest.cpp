// What both executables install at start-up, seen in process: every finer seam
// holds its real object (the check names any that does not, and only the
// debugger is declared not built), and the pieces behind the seams reach the
// screen, the window and the clipboard.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "../Graphics/GraphicsTestUtil.h"
#include "Core/Code.h"
#include "Core/CodeEngine.h"
#include "Base/Console.h"
#include "Core/ScriptError.h"
#include "Core/Function.h"
#include "Core/Value.h"
#include "Function/Function_Highscore.h"
#include "Graphics/GraphicsService.h"
#include "Graphics/Draw.h"
#include "Graphics/RenderState.h"
#include "Host/Clipboard.h"
#include "Host/WindowProc.h"
#include "IO/VirtualKeys.h"
#include "Motion/MotionGrid.h"
#include "Particle/Particle.h"
#include "OffscreenGL.h"
#include "Physics/PhysicsDebug.h"
#include "Runner/HostServices.h"
#include "Room/RoomDraw.h"
#include "Runner/MessagePump.h"
#include "Runner/StartUp.h"
#include "Runner/Wiring.h"
#include "Services/Graphics.h"
#include "Services/Input.h"
#include "Support/ProcessServices.h"

namespace {

// The executable's own installation: the host services, then the modules.
void InstallAsTheExecutablesDo() {
  Runner_InstallHostServices();
  Runner_InstallModules();
}

TEST(Wiring, EverySeamHoldsItsRealObjectAfterStartUp) {
  ASSERT_FALSE(Wiring_Unwired().empty()) << "the process reset leaves the seams empty";
  InstallAsTheExecutablesDo();
  std::string message;
  EXPECT_TRUE(Wiring_Check(&message)) << message;
  EXPECT_TRUE(Wiring_Unwired().empty());
  // Every seam is built: nothing waits.
  EXPECT_EQ(Wiring_NotBuilt(), std::vector<std::string>{});
  std::string wiring_log;
  Console_SetCapture(&wiring_log);
  Wiring_Check(&message);
  Console_SetCapture(nullptr);
  EXPECT_EQ(wiring_log, "");

  // The services: every one is installed, the debugger too, and nothing is logged.
  Runner_DeclareExecutableServices();
  std::string log;
  Console_SetCapture(&log);
  const bool services = Services_Check(Services_AllRequired(), &message);
  Console_SetCapture(nullptr);
  EXPECT_TRUE(services) << message;
  EXPECT_EQ(log, "");
  EXPECT_TRUE(Services_Installed(Service::Sprites));
  EXPECT_TRUE(Services_Installed(Service::Debugger));
}

// A seam put back on its empty default is named by the check.
TEST(Wiring, TheCheckNamesASeamLeftOnItsDefault) {
  struct Case {
    const char* name;
    std::function<void()> empty;
  } cases[] = {
      {"error report VM view", [] { Error_SetVMView(nullptr); }},
      {"error report global variables", [] { Error_SetGlobalVariablesHook(nullptr, nullptr); }},
      {"fatal exit shut-down", [] { Error_SetFatalShutdown(nullptr); }},
      // Kept across resets: the next case installs them again.
      {"error reporter host", [] { Error_SetHost(ErrorHost()); }},
      {"message pump", [] { Messages_InstallPump(MessagePump()); }},
      {"window input", [] { HostWindow_SetInput(nullptr); }},
      {"code engine", [] { Code_SetEngine(nullptr); }},
      {"motion grid drawing", [] { MotionGrid_SetRectangleDrawer(nullptr); }},
      {"virtual key drawing", [] { VirtualKeys_SetWindow(VirtualKeyWindow()); }},
      {"highscore table text", [] { Highscore_SetText(HighscoreText()); }},
      {"physics debug drawing", [] { Physics_SetDraw(nullptr); }},
      {"window title", [] { Support_SetWindowTitleHook(nullptr); }},
      {"window handle", [] { Support_SetWindowHandleHook(nullptr); }},
      {"clipboard", [] { Clipboard_SetBackend(nullptr); }},
      {"room particle drawing", [] { Room_SetParticleHooks(RoomParticleHooks()); }},
      {"particle effects", [] { Particle_SetEffectHooks(ParticleEffectHooks()); }},
  };
  ASSERT_EQ(std::size(cases), Wiring_Seams().size() - Wiring_NotBuilt().size());
  for (const Case& c : cases) {
    InstallAsTheExecutablesDo();
    c.empty();
    std::string message;
    EXPECT_FALSE(Wiring_Check(&message)) << c.name;
    EXPECT_EQ(message, std::string("Not connected at start-up: ") + c.name + ".") << c.name;
  }
}

// Runner_Init installs the seams itself and then checks them: a build that
// forgets one stops there with exit code 1 and the seam's name.
TEST(Wiring, StartUpPassesItsOwnCheck) {
  InstallAsTheExecutablesDo();
  Runner_DeclareServices(Services_AllOptional());
  std::string log;
  Console_SetCapture(&log);
  const bool started = Runner_Init();
  Console_SetCapture(nullptr);
  EXPECT_TRUE(started) << log;
  EXPECT_EQ(log.find("Not connected at start-up"), std::string::npos) << log;
}

// A fatal error in a script ends the process with 255 after the report, the
// device released before its window, on the recording device too.
TEST(Wiring, FatalErrorEndsWith255OnTheRecordingDevice) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto run = [] {
    InstallAsTheExecutablesDo();
    Error_State().dialog_enabled = false;
    static RecordingHost host;
    static GraphicsService graphics(&host);
    Services_SetGraphics(&graphics);
    if (!graphics.CreateWindow(64, 48) || !graphics.InitDevice(64, 48, 0)) std::_Exit(3);
    static const char* const kText = "var a;\na = 1;\na = a - \"x\";\n";
    static CCode code(kText, false);
    if (!code.Compile("fatal")) std::_Exit(4);
    std::fprintf(stderr, "running\n");
    Code_Execute(nullptr, nullptr, &code, nullptr);
    std::_Exit(5);  // not reached: the error ends the process
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(255), "running");
}

// ---- The pieces behind the seams, on the offscreen GL device ----

constexpr int32_t kW = 64, kH = 48;

GameValue Real(double d) {
  GameValue v{};
  Value_SetReal(&v, d);
  return v;
}

GameValue Text(const char* text) {
  GameValue v{};
  Value_SetString(&v, text);
  return v;
}

// Calls a registered built-in by name; the arguments are released.
GameValue CallBuiltin(const char* name, std::vector<GameValue> args) {
  int32_t id = -1;
  GameValue result{};
  EXPECT_TRUE(Function_Find(name, &id)) << name;
  if (id < 0) return result;
  std::vector<GameValue*> pointers;
  for (GameValue& a : args) pointers.push_back(&a);
  Function_CallBuiltin(id, nullptr, nullptr, &result, static_cast<int>(args.size()), pointers.data());
  for (GameValue& a : args) Value_Free(&a);
  return result;
}

class WiredOnScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallAsTheExecutablesDo();
    Console_SetEcho(false);
    Console_SetCapture(&log_);
    InitTDLFunctions();
    Services_Graphics().SetBuiltinImages();
    ASSERT_TRUE(gl_.Open(kW, kH));
    Services_Input().Init();
    Clear();
  }
  void TearDown() override {
    gl_.Close();
    Console_SetCapture(nullptr);
    Console_SetEcho(true);
  }
  static void Clear() {
    ASSERT_TRUE(Graphics_BeginFrame());
    Draw_ClearAlpha(0x000000, 1);
  }
  // Red, green and blue of every pixel, after what was drawn.
  static std::vector<std::array<int, 3>> Screen() {
    Graphics_Flush();
    const std::vector<uint8_t> bgra = Graphics_GrabScreen(kW, kH, 0, 0, kW, kH);
    std::vector<std::array<int, 3>> out;
    for (size_t i = 0; i + 3 < bgra.size(); i += 4) out.push_back({bgra[i + 2], bgra[i + 1], bgra[i]});
    return out;
  }
  static std::array<int, 3> At(const std::vector<std::array<int, 3>>& s, int x, int y) {
    return s[static_cast<size_t>(y) * kW + x];
  }
  static int Lit(const std::vector<std::array<int, 3>>& s) {
    int n = 0;
    for (const auto& p : s) n += (p[0] | p[1] | p[2]) != 0;
    return n;
  }
  std::string log_;
  OffscreenGL gl_;
};

TEST_F(WiredOnScreen, MotionGridDrawsBlockedRedAndFreeGreen) {
  const double grid = CallBuiltin("mp_grid_create", {Real(0), Real(0), Real(4), Real(4), Real(8), Real(8)}).real;
  CallBuiltin("mp_grid_add_cell", {Real(grid), Real(1), Real(1)});
  CallBuiltin("mp_grid_draw", {Real(grid)});
  const auto s = Screen();
  EXPECT_EQ(At(s, 12, 12), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(At(s, 4, 4), (std::array<int, 3>{0, 128, 0}));
  EXPECT_EQ(At(s, 40, 40), (std::array<int, 3>{0, 0, 0})) << "outside the grid";
}

TEST_F(WiredOnScreen, ShownVirtualKeysDrawWhite) {
  const double shown = CallBuiltin("virtual_key_add", {Real(8), Real(8), Real(10), Real(10), Real(65)}).real;
  CallBuiltin("virtual_key_add", {Real(30), Real(8), Real(10), Real(10), Real(66)});  // never shown
  CallBuiltin("virtual_key_show", {Real(shown)});
  Services_Input().DrawVirtualKeys();
  const auto s = Screen();
  EXPECT_EQ(At(s, 12, 12), (std::array<int, 3>{255, 255, 255}));
  EXPECT_EQ(At(s, 34, 12), (std::array<int, 3>{0, 0, 0})) << "a hidden key";
}

TEST_F(WiredOnScreen, DrawHighscoreWritesTheTable) {
  Graphics_SetColour(0xFFFFFF);
  EXPECT_EQ(Lit(Screen()), 0);
  CallBuiltin("draw_highscore", {Real(0), Real(0), Real(kW), Real(kH)});
  EXPECT_GT(Lit(Screen()), 20) << "the names and scores drew no pixels";
}

TEST_F(WiredOnScreen, PhysicsDebugDrawingReachesTheRenderer) {
  IPhysicsDraw& draw = Physics_Draw();
  draw.SetColour(0x00FF00);
  EXPECT_EQ(Graphics_GetColour() & 0xFFFFFFu, 0x00FF00u) << "the sink sets the draw colour";
  EXPECT_EQ(draw.Colour(), 0x00FF00u);
  draw.Triangle(2, 2, 30, 2, 2, 30, false);
  draw.Line(40, 40, 60, 40);
  const auto s = Screen();
  EXPECT_EQ(At(s, 6, 6), (std::array<int, 3>{0, 255, 0}));
  EXPECT_GT(Lit(s), 200);
}

TEST_F(WiredOnScreen, ApplicationTitleReachesTheWindow) {
  SDL_Window* window = SDL_GL_GetCurrentWindow();
  ASSERT_NE(window, nullptr);
  CallBuiltin("set_application_title", {Text("Wired title")});
  EXPECT_STREQ(SDL_GetWindowTitle(window), "Wired title");
  CallBuiltin("set_application_title", {Real(3)});
  EXPECT_STREQ(SDL_GetWindowTitle(window), "Wired title") << "a non-string changes nothing";
}

// The offscreen driver has no system window and no clipboard of its own: the
// handle is 0 and the text stays inside the game, each said once on the log.
TEST_F(WiredOnScreen, HeadlessHandleAndClipboardAreTheNullFormsSaidOnce) {
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(CallBuiltin("window_handle", {}).real, 0);
    CallBuiltin("clipboard_set_text", {Text("kept")});
    GameValue text = CallBuiltin("clipboard_get_text", {});
    EXPECT_STREQ(text.Text(), "kept");
    Value_Free(&text);
  }
  EXPECT_EQ(CallBuiltin("clipboard_has_text", {}).real, 1);
  for (const char* line : {"No system window: window_handle gives 0\n",
                           "No display: the clipboard is kept inside the game\n"}) {
    const size_t first = log_.find(line);
    EXPECT_NE(first, std::string::npos) << line << log_;
    EXPECT_EQ(log_.find(line, first + 1), std::string::npos) << "said twice: " << line;
  }
}

}  // namespace
