// Start-up pieces in process: the family registration line and its order, and
// the services of Runner_Init and the shut-down called in their fixed order.
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <string>
#include <vector>

#include "Base/Console.h"
#include "Core/Function.h"
#include "Function/Function_Math.h"
#include "Room/FrameLoop.h"
#include "Run/RunValues.h"
#include "Runner/MessagePump.h"
#include "Runner/StartUp.h"
#include "Services/Graphics.h"
#include "Services/Input.h"
#include "Services/Platform.h"
#include "Services/Sound.h"
#include "Services/Sprites.h"
#include "Support/DataStructures.h"
#include <csignal>
#include "Run/BuiltinVariables.h"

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
    Services_Reset();
    Runner_InstallModules();  // the world the other tests of this program expect
    Runner_DeclareServices(Services_AllRequired());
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

// Services that record the start-up and shut-down calls into Calls().
struct TraceGraphics : NullGraphicsService {
  void SetBuiltinImages() override { Calls().push_back("builtin images"); }
  void DrawInit() override { Calls().push_back("draw init"); }
  void ResetViews() override { Calls().push_back("views"); }
  void Release() override { Calls().push_back("graphics release"); }
};
struct TraceSprites : NullSpriteService {
  void InitParticles() override { Calls().push_back("particles"); }
  void FreeSprites() override { Calls().push_back("sprites"); }
};
struct TraceSound : NullSoundService {
  void StartUp() override { Calls().push_back("sound"); }
  void QuitHardware() override { Calls().push_back("sound quit"); }
};
struct TraceInput : NullInputService {
  void Shutdown() override { Calls().push_back("io shutdown"); }
};
struct TracePlatform : NullPlatformService {
  void LoadSaveInit() override { Calls().push_back("load save"); }
  void HighscoreReset() override { Calls().push_back("highscore"); }
  void SaveAchievementCache() override { Calls().push_back("achievements"); }
  void DestroyNetwork() override { Calls().push_back("network"); }
  void ShutdownSteam() override { Calls().push_back("steam"); }
  void SaveHighscoresIfChanged() override { Calls().push_back("highscore save"); }
};

TEST_F(StartUpTest, InitAndShutdownCallTheServicesInOrder) {
  static TraceGraphics graphics;
  static TraceSprites sprites;
  static TraceSound sound;
  static TraceInput input;
  static TracePlatform platform;
  Services_SetGraphics(&graphics);
  Services_SetSprites(&sprites);
  Services_SetSound(&sound);
  Services_SetInput(&input);
  Services_SetPlatform(&platform);
  Runner_DeclareServices(Services_AllOptional());
  ASSERT_TRUE(Runner_Init()) << log_;
  EXPECT_GT(Variable_BuiltIn_Find("score"), 0);  // the game family came with the table
  // A list that no destroy event freed is freed with the rest.
  const int32_t list = DS_AllocListSlot();
  DS_Lists().slots[static_cast<size_t>(list)] = new CDS_List();
  Runner_Stop();
  Runner_Shutdown();
  EXPECT_FALSE(DS_Lists().Exists(list));
  EXPECT_EQ(Calls(), std::vector<std::string>({"builtin images", "draw init", "views", "particles", "sound",
                                               "load save", "highscore", "io shutdown", "sound quit",
                                               "achievements", "network", "steam", "highscore save", "sprites",
                                               "graphics release"}));
  EXPECT_EQ(Variable_BuiltIn_Count(), 0);
}

// The executables declare what they need; a needed service still null stops
// the start before anything else runs, with a message naming it.
TEST_F(StartUpTest, InitFailsNamingARequiredServiceThatIsMissing) {
  struct Case {
    Service missing;
    const char* name;
  } cases[] = {{Service::Graphics, "graphics"}, {Service::Sound, "sound"}, {Service::Input, "input"},
               {Service::Debugger, "debugger"}};
  static TraceGraphics graphics;
  for (const Case& c : cases) {
    Calls().clear();
    log_.clear();
    Services_SetGraphics(&graphics);
    std::vector<ServiceRequirement> needs = Services_AllOptional();
    needs.push_back({c.missing, ServiceNeed::Required});
    needs.erase(std::find_if(needs.begin(), needs.end(),
                             [&](const ServiceRequirement& r) { return r.service == c.missing; }));
    if (c.missing == Service::Graphics) Services_SetGraphics(nullptr);
    Runner_DeclareServices(needs);
    EXPECT_FALSE(Runner_Init()) << c.name;
    EXPECT_EQ(StartUp_ExitCode(), kServiceMissingExitCode) << c.name;
    EXPECT_NE(log_.find(std::string("The ") + c.name + " service is not installed"), std::string::npos)
        << c.name << ": " << log_;
    EXPECT_TRUE(Calls().empty()) << c.name << ": nothing started";
  }
}

TEST_F(StartUpTest, ServicesNotBuiltYetAreAllowedAndLoggedOnce) {
  std::vector<ServiceRequirement> needs = Services_AllOptional();
  needs[static_cast<size_t>(Service::Sound)].need = ServiceNeed::NotBuiltYet;
  needs[static_cast<size_t>(Service::Physics)].need = ServiceNeed::NotBuiltYet;
  std::string message = "unchanged";
  EXPECT_TRUE(Services_Check(needs, &message));
  EXPECT_EQ(message, "");
  EXPECT_EQ(log_, "Services not built yet: sound, physics\n");
  // Installed, a service is neither logged nor missing, whatever it was declared.
  static TraceSound sound;
  Services_SetSound(&sound);
  log_.clear();
  for (ServiceRequirement& r : needs) r.need = r.service == Service::Sound ? ServiceNeed::Required : r.need;
  EXPECT_TRUE(Services_Check(needs, &message)) << message;
  EXPECT_EQ(log_, "Services not built yet: physics\n");
}

// The world is the runner's own service: installing the modules provides it,
// so a program requiring only the world passes the check.
TEST_F(StartUpTest, TheRunnersModulesProvideTheWorld) {
  Services_Reset();
  EXPECT_FALSE(Services_Installed(Service::World));
  std::string message;
  std::vector<ServiceRequirement> needs = Services_AllOptional();
  needs[static_cast<size_t>(Service::World)].need = ServiceNeed::Required;
  EXPECT_FALSE(Services_Check(needs, &message));
  EXPECT_NE(message.find("world"), std::string::npos) << message;
  Runner_InstallModules();
  EXPECT_TRUE(Services_Installed(Service::World));
  EXPECT_TRUE(Services_Check(needs, &message)) << message;
}

// The reset every fixture can lean on: no installed service survives it, and
// what scripts wrote to the null input is forgotten.
TEST_F(StartUpTest, ResetPutsBackEveryNullObject) {
  static TraceGraphics graphics;
  static TraceSprites sprites;
  static TraceSound sound;
  static TracePlatform platform;
  Services_SetGraphics(&graphics);
  Services_SetSprites(&sprites);
  Services_SetSound(&sound);
  Services_SetPlatform(&platform);
  Runner_InstallModules();
  Services_Input().SetKeyboardString("typed");
  Services_Reset();
  for (int32_t i = 0; i < static_cast<int32_t>(Service::Count); ++i)
    EXPECT_FALSE(Services_Installed(static_cast<Service>(i))) << Service_Name(static_cast<Service>(i));
  EXPECT_EQ(Services_Input().KeyboardString(), "");
  Services_Graphics().SetBuiltinImages();
  EXPECT_TRUE(Calls().empty());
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

// A signal that arrives during a blocking read leaves the read to finish:
// libraries that read (the display's among them) take EINTR for a failure.
TEST_F(StartUpTest, ASignalDoesNotBreakABlockingRead) {
  StartUp_InstallSignalHandlers();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pthread_t reader = pthread_self();
  std::thread writer([&] {
    // The signal goes to the reading thread while it waits; the byte comes later.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pthread_kill(reader, SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(write(fds[1], "x", 1), 1);
  });
  char byte = 0;
  const ssize_t n = read(fds[0], &byte, 1);
  const int error = errno;
  writer.join();
  EXPECT_EQ(n, 1) << strerror(error);
  EXPECT_EQ(byte, 'x');
  EXPECT_TRUE(StartUp_PollSignals());
  close(fds[0]);
  close(fds[1]);
  signal(SIGTERM, SIG_DFL);
  signal(SIGINT, SIG_DFL);
}

}  // namespace
