// The reset that every test runs first: after a whole start-up of a small game
// every module is back at its start state, the memory manager holds what it held
// before, and a second start-up runs exactly as the first.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "Buffer/Buffer.h"
#include "Base/Console.h"
#include "Core/ScriptError.h"
#include "Core/Function.h"
#include "Object/Object.h"
#include "Platform/MemoryManager.h"
#include "Room/Room.h"
#include "Room/RoomLive.h"
#include "Room/RoomTable.h"
#include "Room/FrameLoop.h"
#include "Run/Instance.h"
#include "Run/LoadGame.h"
#include "Run/RunValues.h"
#include "Runner/CommandLine.h"
#include "Base/Paths.h"
#include "Runner/ProcessState.h"
#include "Runner/StartUp.h"
#include "Services/Graphics.h"
#include "Services/Services.h"
#include "TestUtil.h"
#include "Run/BuiltinVariables.h"
#include "Variable/Variable.h"
#include "libcontainer/ContainerWriter.h"

namespace {

const char* kResetGame = R"({
  "GEN8": {"debug_flags": 1, "room_order": [0, 1], "last_instance_id": 100010},
  "OBJT": [{"name": "objA"}, {"name": "objB", "persistent": 1}],
  "ROOM": [
    {"name": "roomA", "speed": 60, "instances": [{"x": 1, "y": 2, "object": 0, "id": 100001},
                                                 {"x": 3, "y": 4, "object": 1, "id": 100002}]},
    {"name": "roomB", "speed": 60, "instances": []}
  ],
  "CODE": null, "VARI": null, "FUNC": null
})";

// What a started game leaves in the modules the reset must empty.
struct Snapshot {
  int32_t functions, builtins, variables, objects, rooms, instances, current_room, running, buffers;
  std::vector<int32_t> ids;
  bool operator==(const Snapshot&) const = default;
};

Snapshot Take() {
  Snapshot s{Function_Count(), Variable_BuiltIn_Count(), Code_Variable_Count(), Object_Count(), Room_Count(),
             Instance_Count(), Room_CurrentIndex(), Run_Flags().running, Buffer_TableCapacity(), {}};
  for (int32_t id = 100000; id < 100020; ++id)
    if (Instance_Find(id)) s.ids.push_back(id);
  return s;
}

std::ostream& operator<<(std::ostream& os, const Snapshot& s) {
  os << "functions " << s.functions << ", built-in variables " << s.builtins << ", variables " << s.variables
     << ", objects " << s.objects << ", rooms " << s.rooms << ", instances " << s.instances << ", room "
     << s.current_room << ", running " << s.running << ", buffer slots " << s.buffers << ", ids";
  for (int32_t id : s.ids) os << ' ' << id;
  return os;
}

class ProcessStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(container::Container_WriteFromText(kResetGame, ".", bytes, error)) << error;
    testutil::WriteFile(game_, std::string(bytes.begin(), bytes.end()));
  }

  // The runner's own start-up on the game, with a user variable and the room
  // changed once the game runs.
  Snapshot StartGame() {
    Console_SetEcho(false);
    Console_SetCapture(&log_);
    Runner_ParseArguments({"runner", "-game", game_});
    Runner_DeclareServices(Services_AllOptional());  // no subsystem module here
    EXPECT_TRUE(Runner_Init());
    EXPECT_TRUE(Runner_StartUp()) << log_;
    Code_Variable_Add("left_behind");
    Buffer_Create(16, eBuffer_Grow, 1);
    Run_Flags().new_room = 1;
    Run_Tick();
    return Take();
  }

  testutil::TempDir dir_;
  std::string game_ = dir_.File("game.win");
  std::string log_;
};

TEST_F(ProcessStateTest, EveryModuleIsBackAtItsStartState) {
  const Snapshot fresh = Take();
  const int64_t blocks = MemoryManager::LiveBlocks();
  const Snapshot started = StartGame();
  ASSERT_EQ(started.running, 1) << log_;
  ASSERT_EQ(started.current_room, 1) << log_;
  ASSERT_EQ(started.ids, std::vector<int32_t>({100002})) << log_;
  const std::string temp = TempDir_Get();
  ASSERT_FALSE(temp.empty());

  Runner_ResetProcessState();
  EXPECT_EQ(Take(), fresh);
  EXPECT_EQ(fresh.functions, 0);
  EXPECT_EQ(fresh.variables, 0);
  EXPECT_EQ(Code_Variable_Lookup("left_behind"), -1);
  EXPECT_EQ(Room_Current(), nullptr);
  EXPECT_TRUE(LoadGame_Data().block.empty());
  EXPECT_FALSE(Run_GameRunning());
  EXPECT_FALSE(Runner_GameFileKnown());
  EXPECT_EQ(Runner_Flags().debug_mode, 0);
  EXPECT_FALSE(Error_State().occurred);
  EXPECT_EQ(MemoryManager::LiveBlocks(), blocks);
  struct stat st;
  EXPECT_NE(lstat(temp.c_str(), &st), 0) << temp << " is left behind";
  EXPECT_TRUE(TempDir_Get().empty());
  struct sigaction term {};
  sigaction(SIGTERM, nullptr, &term);
  EXPECT_EQ(term.sa_handler, SIG_DFL);
}

// The log without the temporary folder's name, which differs from run to run.
std::string WithoutTempDir(std::string text) {
  const std::string temp = TempDir_Get();
  for (size_t at; !temp.empty() && (at = text.find(temp)) != std::string::npos;) text.replace(at, temp.size(), "TMP");
  return text;
}

TEST_F(ProcessStateTest, ASecondStartUpRunsAsTheFirst) {
  const Snapshot first = StartGame();
  const std::string first_log = WithoutTempDir(log_);
  Runner_ResetProcessState();
  log_.clear();
  const Snapshot second = StartGame();
  EXPECT_EQ(second, first);
  EXPECT_EQ(WithoutTempDir(log_), first_log);
  Runner_ResetProcessState();
}

// A service a test installed is gone after the reset, and so is the world the
// start-up's modules installed.
TEST_F(ProcessStateTest, TheResetPutsBackEveryServicesNullObject) {
  static NullGraphicsService graphics;
  Services_SetGraphics(&graphics);
  Runner_InstallModules();
  ASSERT_TRUE(Services_Installed(Service::World));
  Runner_ResetProcessState();
  for (int32_t i = 0; i < static_cast<int32_t>(Service::Count); ++i)
    EXPECT_FALSE(Services_Installed(static_cast<Service>(i))) << Service_Name(static_cast<Service>(i));
}

}  // namespace
