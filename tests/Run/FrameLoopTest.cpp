// The frame loop on a small game: creation and room order, the phase order of a
// frame, room changes with persistent instances, restart, the aborting change
// to a missing room, ending once, and the wait with a fake clock.
#include <sys/wait.h>
#include <unistd.h>

#include "FrameLoopWorld.h"
#include "Base/WholeFile.h"
#include "Core/Code.h"
#include "Runner/CommandLine.h"
#include "Platform/MemoryManager.h"
#include "TestUtil.h"

namespace {

using frameworld::Actions;
using frameworld::FakeClock;
using frameworld::FrameLoopWorld;
using frameworld::Trace;
using Lines = std::vector<std::string>;

TEST_F(FrameLoopWorld, StartGameCreatesThenGameStartThenRoomStart) {
  Load();
  ASSERT_TRUE(Run_Start());
  Lines expect = {"A.create 100001",   "roomA.code 100001",  "P.create 100002",
                  "A.gamestart 100001", "A.roomstart 100001", "P.roomstart 100002"};
  EXPECT_EQ(Trace(), expect);
  EXPECT_EQ(Room_CurrentIndex(), 0);
  EXPECT_EQ(Run_Flags().running, 1);
  EXPECT_LT(log_.find("StartGame()\n"), log_.find("StartGame() - DONE\n"));
  EXPECT_LT(log_.find("StartGame() - DONE\n"), log_.find("Entering main loop.\n"));
}

TEST_F(FrameLoopWorld, PhasesRunInOrderThenDrawAndCount) {
  Start();
  Instance_Find(100001)->alarm[0] = 1;
  Run_Frame();
  Lines expect = {"A.begin 100001", "A.alarm0 100001", "A.step 100001", "A.end 100001"};
  EXPECT_EQ(Trace(), expect);
  EXPECT_EQ(gfx_.calls, Lines({"draw"}));
  EXPECT_EQ(Run_Values().frame_counter, 1u);
}

TEST_F(FrameLoopWorld, AnimationWrapsWithoutSpriteEveryFrame) {
  Start();
  Instance* a = Instance_Find(100001);
  // No sprite: the frame count is 0, so the index only grows; a negative one stays too.
  a->image_speed = 1.0f;
  a->image_index = 0.0f;
  Run_Frame();
  Run_Frame();
  EXPECT_FLOAT_EQ(a->image_index, 2.0f);
  a->image_speed = -3.5f;
  Run_Frame();
  EXPECT_FLOAT_EQ(a->image_index, -1.5f);
  EXPECT_FLOAT_EQ(a->xprevious, a->x);
}

TEST_F(FrameLoopWorld, RoomChangeInStepStopsTheFrameAndCarriesPersistentInstances) {
  Start();
  Actions()[2] = [](Instance*) { Run_Flags().new_room = 1; };
  int32_t speed = Run_Tick();
  Lines expect = {"A.begin 100001",   "A.step 100001",   "A.roomend 100001", "P.roomend 100002",
                  "A.create 100003", "A.roomstart 100003", "P.roomstart 100002"};
  EXPECT_EQ(Trace(), expect);
  // The frame is neither drawn nor presented; the new room draws itself once on entry.
  EXPECT_EQ(gfx_.calls, Lines({"begin", "end hidden", "draw"}));
  EXPECT_EQ(Room_CurrentIndex(), 1);
  EXPECT_EQ(speed, 60);
  EXPECT_EQ(Run_Flags().new_room, ROOM_CHANGE_NONE);
  EXPECT_EQ(Instance_Find(100001), nullptr);
  ASSERT_NE(Instance_Find(100002), nullptr);
  EXPECT_EQ(Instance_Count(), 2);
  EXPECT_EQ(Room_Current()->active.count, 2);
}

TEST_F(FrameLoopWorld, ChangeToMissingRoomStopsWithTheAbortingError) {
  Start();
  const int32_t bad[] = {7, 2, -5, -101};
  for (int32_t r : bad) {
    SCOPED_TRACE(r);
    Error_Reset();
    Error_State().dialog_enabled = false;
    Run_Flags().running = 1;
    Run_Flags().new_room = r;
    Run_Tick();
    EXPECT_EQ(Run_Flags().running, 0);
    EXPECT_EQ(Run_Flags().new_room, ROOM_CHANGE_ABORT);
    EXPECT_NE(log_.find("Unexisting room number: " + std::to_string(r)), std::string::npos) << log_;
    EXPECT_EQ(Room_CurrentIndex(), 0);
    ProcessMessages();
    Run_Flags().new_room = ROOM_CHANGE_NONE;
  }
}

TEST_F(FrameLoopWorld, EndAndAbortCodesEndTheRunState) {
  for (int32_t code : {ROOM_CHANGE_END_GAME, ROOM_CHANGE_ABORT}) {
    SCOPED_TRACE(code);
    Run_Flags() = RunFlags();
    Run_Flags().running = 1;
    Run_Flags().new_room = code;
    EXPECT_EQ(Run_Tick(), 60);
    EXPECT_EQ(Run_Flags().running, 0);
  }
}

TEST_F(FrameLoopWorld, RestartStartsAgainWithoutLeakingPersistentInstances) {
  Start();
  Run_Flags().new_room = 1;  // into roomB, carrying P
  Run_Tick();
  int64_t blocks_before = 0;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    Trace().clear();
    Run_Flags().new_room = ROOM_CHANGE_RESTART;
    Run_Tick();
    EXPECT_EQ(Trace().front(), round == 0 ? "A.roomend 100003" : "A.roomend 100001");
    EXPECT_NE(std::find(Trace().begin(), Trace().end(), "A.gamestart 100001"), Trace().end());
    EXPECT_EQ(Room_CurrentIndex(), 0);
    EXPECT_EQ(Instance_Count(), 2);
    EXPECT_EQ(Room_Current()->active.count, 2);
    EXPECT_TRUE(Room_CarryList().empty());
    if (round == 1) blocks_before = MemoryManager::LiveBlocks();
    if (round == 2) {
      EXPECT_EQ(MemoryManager::LiveBlocks(), blocks_before);
    }
  }
  // The game end event ran before the new game's create events.
  Lines head(Trace().begin(), Trace().begin() + 4);
  EXPECT_EQ(head, Lines({"A.roomend 100001", "P.roomend 100002", "A.gameend 100001", "A.create 100001"}));
}

int g_finalised = 0;

// Extensions that start as told and count their finalisers.
class ExtensionPlatform : public NullPlatformService {
 public:
  bool InitialiseExtensions() override { return initialise; }
  bool FinaliseExtensions() override {
    ++g_finalised;
    return true;
  }
  bool initialise = true;
};

// A compiler that accepts everything and a tree interpreter whose text code
// moves its instance to another depth.
class DepthEngine : public NullCodeEngine {
 public:
  bool Compile(CCode*) override { return true; }
  bool Interpret(CCode* code, Instance* self, Instance*, GameValue*) override {
    if (code->from_text) {
      self->depth = 5.0f;
      InstancePending_Add(Instance_DepthList(), self);
    }
    return true;
  }
};

TEST_F(FrameLoopWorld, GameEndsOnce) {
  g_finalised = 0;
  static ExtensionPlatform platform;
  platform.initialise = true;
  Services_SetPlatform(&platform);
  Start();
  Run_Quit();
  Run_EndGame();
  EXPECT_EQ(g_finalised, 1);
  EXPECT_EQ(std::count(Trace().begin(), Trace().end(), "A.gameend 100001"), 1);
  EXPECT_EQ(Room_Current(), nullptr);
  EXPECT_TRUE(Messages_QuitPending());
}

TEST_F(FrameLoopWorld, FailingExtensionsEnterNoRoom) {
  static ExtensionPlatform platform;
  platform.initialise = false;
  Services_SetPlatform(&platform);
  Load();
  EXPECT_FALSE(Run_Start());
  EXPECT_EQ(Run_Flags().running, 0);
  EXPECT_EQ(Run_StartFailureCode(), 1);
  EXPECT_EQ(Room_Current(), nullptr);
  EXPECT_TRUE(Trace().empty());
}

TEST_F(FrameLoopWorld, LibraryCodeLeavesNoChangeOfItsTemporaryInstanceQueued) {
  Load();
  // Library code that moves its temporary instance to another depth.
  static DepthEngine engine;
  Code_SetEngine(&engine);
  const uint8_t use_vm = Runner_Flags().use_vm;
  Runner_Flags().use_vm = 0;  // through the tree interpreter
  LibraryCode_SetTexts({"", "depth = 5"});
  const bool started = Run_Start();
  LibraryCode_Free();
  Runner_Flags().use_vm = use_vm;
  Code_SetEngine(nullptr);
  ASSERT_TRUE(started) << log_;
  EXPECT_TRUE(Instance_DepthList().empty()) << "the temporary instance is gone";
  Run_Frame();
  EXPECT_EQ(Room_Current()->active.count, 2);
}

// The game's first save starts no thread in its frame: the writer runs from
// the start. In a child, whose saves start with no writer of their own.
TEST_F(FrameLoopWorld, TheFirstSaveAfterTheStartMakesNoThread) {
  testutil::TempDir dir;
  const std::string path = dir.File("score.ini");
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Load();
    if (!Run_Start()) _exit(2);
    const int before = testutil::ThreadCount();
    File_WriteWholeSoon(path, "[a]\nk=1\n", 8);
    const int after = testutil::ThreadCount();
    File_AwaitWrites();
    _exit(after == before ? 0 : 1);
  }
  int status = -1;
  ASSERT_TRUE(testutil::WaitGuarded(child, &status));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the save made a thread; 2: the game did not start";
  EXPECT_EQ(testutil::ReadFile(path), "[a]\nk=1\n");
}

TEST(FrameLoopWait, ComputeWait) {
  struct Case {
    int32_t speed;
    int64_t elapsed, wait;
  } cases[] = {
      {60, 0, 16666},       {60, 5000, 11666},   {60, 20000, 0},     {30, 0, 33333},
      {0, 0, 1000000},      {-5, 0, 1000000},    {1, -500000, 1000000}, {1000000, 0, 1},
      {3000000, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Run_ComputeWait(c.speed, c.elapsed), c.wait) << c.speed << " " << c.elapsed;
}

TEST_F(FrameLoopWorld, TickSleepsAllButTheLastMillisecondAndAdvancesTheDeadline) {
  Start();
  Room_Current()->speed = 0;  // stored as 1 and waits a whole second
  FakeClock::Sleeps().clear();
  int64_t t = Timing_Microseconds();
  Run_Timing().deadline = t;
  Run_Tick();
  EXPECT_EQ(Room_Current()->speed, 1);
  EXPECT_EQ(FakeClock::Sleeps(), std::vector<int64_t>({999}));
  EXPECT_EQ(Run_Timing().deadline, t + 1000000);

  Room_Current()->speed = 60;
  FakeClock::Sleeps().clear();
  t = Timing_Microseconds();
  Run_Timing().deadline = t - 5000;  // 5 ms already gone
  Run_Tick();
  EXPECT_EQ(Run_Timing().wait, 11666);
  EXPECT_EQ(FakeClock::Sleeps(), std::vector<int64_t>({10}));
  EXPECT_EQ(Run_Timing().deadline, t + 11666);

  // Less than 2 ms: no sleep, only pumping.
  FakeClock::Sleeps().clear();
  t = Timing_Microseconds();
  Run_Timing().deadline = t - 15000;
  Run_Tick();
  EXPECT_EQ(Run_Timing().wait, 1666);
  EXPECT_TRUE(FakeClock::Sleeps().empty());

  // A deadline in the future is pulled back to now.
  t = Timing_Microseconds();
  Run_Timing().deadline = t + 500000;
  Run_Tick();
  EXPECT_EQ(Run_Timing().wait, 16666);
}

// The first frame after the start is due at once; the next waits its period.
TEST_F(FrameLoopWorld, TheFirstFrameWaitsForNothingAndTheSecondItsPeriod) {
  Start();
  Room_Current()->speed = 60;
  FakeClock::Sleeps().clear();
  Run_Tick();
  EXPECT_EQ(Run_Timing().wait, 0);
  EXPECT_TRUE(FakeClock::Sleeps().empty());
  Run_Tick();
  // A period less what the first frame's message pumps took on the clock.
  EXPECT_GT(Run_Timing().wait, 16000);
  EXPECT_LE(Run_Timing().wait, 16666);
  EXPECT_FALSE(FakeClock::Sleeps().empty());
}

TEST_F(FrameLoopWorld, FrameRateCountsTheFramesOfEachWholeSecond) {
  Start();
  Room_Current()->speed = 10;
  for (int i = 0; i < 25; ++i) Run_Tick();
  EXPECT_EQ(Run_Timing().fps, 10);
}

TEST_F(FrameLoopWorld, PausedTicksRunNoFrame) {
  Start();
  Run_Pause();
  Run_Tick();
  EXPECT_TRUE(Trace().empty());
  EXPECT_TRUE(gfx_.calls.empty());
  Run_StepFrame();
  EXPECT_EQ(Trace().size(), 3u);  // begin, step, end
  EXPECT_EQ(gfx_.calls, Lines({"draw", "end present", "begin"}));
}

}  // namespace
