// Start-up pieces in process: the family registration line and its order, and
// the services of Runner_Init and the shut-down called in their fixed order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Code/Console.h"
#include "Code/Function.h"
#include "Function/Function_Math.h"
#include "Run/FrameLoop.h"
#include "Runner/Messages.h"
#include "Runner/StartUp.h"
#include <csignal>
#include "Variable/BuiltinVariables.h"

namespace {

std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

template <int N>
void Record() {
  static const char* const names[] = {"game", "math", "buffers", "vertex buffers", "shaders", "vertex formats",
                                      "steam", "jexo", "win8", "highscore"};
  Calls().push_back(names[N]);
}

class StartUpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Calls().clear();
    Console_SetEcho(false);
    Console_SetCapture(&log_);
  }
  void TearDown() override {
    for (int f = 0; f < static_cast<int>(BuiltinFamily::Count); ++f)
      StartUp_SetFamily(static_cast<BuiltinFamily>(f), nullptr);
    StartUp_SetFamily(BuiltinFamily::Math, InitMathFunctions);  // the process's default
    Function_Free();
    Console_SetCapture(nullptr);
    Console_SetEcho(true);
  }
  std::string log_;
};

TEST_F(StartUpTest, FamiliesRegisterInTheirOrderOnOneLine) {
  StartUp_SetFamily(BuiltinFamily::Jexo, Record<7>);
  StartUp_SetFamily(BuiltinFamily::Win8, Record<8>);
  StartUp_SetFamily(BuiltinFamily::Game, Record<0>);
  StartUp_SetFamily(BuiltinFamily::Math, Record<1>);
  StartUp_SetFamily(BuiltinFamily::VertexBuffer, Record<3>);
  StartUp_SetFamily(BuiltinFamily::Buffer, Record<2>);
  StartUp_SetFamily(BuiltinFamily::Steam, Record<6>);
  StartUp_SetFamily(BuiltinFamily::VertexFormat, Record<5>);
  StartUp_SetFamily(BuiltinFamily::Shader, Record<4>);
  StartUp_SetFamily(BuiltinFamily::Highscore, Record<9>);
  InitTDLFunctions();
  EXPECT_EQ(Calls(), std::vector<std::string>({"highscore", "game", "math", "buffers", "vertex buffers", "shaders",
                                               "vertex formats", "steam", "jexo", "win8"}));
  EXPECT_EQ(log_,
            "HighScore..Game..Math..Graphic..Action..File..Resource..Interaction..3D..Particle..Misc..DS..Sound.."
            "DPlay..Physics..Gamepad..Buffers..Networking..Shaders..Jexo..Fini\n");
}

TEST_F(StartUpTest, MathFamilyRegisters) {
  Function_Free();
  InitTDLFunctions();
  int32_t id = -1;
  EXPECT_TRUE(Function_Find("random", &id));
  EXPECT_TRUE(Function_Find("string_length", &id));
}

TEST_F(StartUpTest, InitAndShutdownCallTheServicesInOrder) {
  RunnerServiceHooks hooks;
  hooks.graphics_set_builtin_images = [] { Calls().push_back("builtin images"); };
  hooks.draw_init = [] { Calls().push_back("draw init"); };
  hooks.views_reset = [] { Calls().push_back("views"); };
  hooks.particle_init = [] { Calls().push_back("particles"); };
  hooks.sound_start_up = [] { Calls().push_back("sound"); };
  hooks.load_save_init = [] { Calls().push_back("load save"); };
  hooks.highscore_reset = [] { Calls().push_back("highscore"); };
  hooks.io_shutdown = [] { Calls().push_back("io shutdown"); };
  hooks.sound_quit_hardware = [] { Calls().push_back("sound quit"); };
  hooks.achievement_cache_save = [] { Calls().push_back("achievements"); };
  hooks.network_destroy_all = [] { Calls().push_back("network"); };
  hooks.steam_shutdown = [] { Calls().push_back("steam"); };
  hooks.highscore_save_if_changed = [] { Calls().push_back("highscore save"); };
  hooks.sprite_free = [] { Calls().push_back("sprites"); };
  hooks.graphics_release = [] { Calls().push_back("graphics release"); };
  Runner_SetServiceHooks(hooks);
  ASSERT_TRUE(Runner_Init());
  EXPECT_GT(Variable_BuiltIn_Find("score"), 0);  // the game family came with the table
  Runner_Stop();
  Runner_Shutdown();
  Runner_SetServiceHooks(RunnerServiceHooks());
  EXPECT_EQ(Calls(), std::vector<std::string>({"builtin images", "draw init", "views", "particles", "sound",
                                               "load save", "highscore", "io shutdown", "sound quit",
                                               "achievements", "network", "steam", "highscore save", "sprites",
                                               "graphics release"}));
  EXPECT_EQ(Variable_BuiltIn_Count(), 0);
}

TEST_F(StartUpTest, SignalArrivesAsCloseThenQuit) {
  EXPECT_FALSE(StartUp_PollSignals());
  StartUp_InstallSignalHandlers();
  raise(SIGTERM);
  EXPECT_TRUE(StartUp_PollSignals());
  EXPECT_NE(log_.find("Close requested\n"), std::string::npos);
  ProcessMessages();  // the quit clears the run state
  EXPECT_FALSE(StartUp_PollSignals());
  signal(SIGTERM, SIG_DFL);
  signal(SIGINT, SIG_DFL);
}

}  // namespace
