// A small game loaded through the real loader for the frame loop's tests: two
// objects (one persistent), two rooms, compiled handlers that record what ran.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Base/Timing.h"
#include "Base/Console.h"
#include "Core/ScriptError.h"
#include "Core/Function.h"
#include "Core/NativeCode.h"
#include "Object/Object.h"
#include "Room/Room.h"
#include "Room/RoomLive.h"
#include "Room/RoomTable.h"
#include "Room/FrameLoop.h"
#include "Run/Instance.h"
#include "Run/LoadGame.h"
#include "Run/RunValues.h"
#include "Runner/MessagePump.h"
#include "Runner/StartUp.h"
#include "Core/CodeEngine.h"
#include "Services/Graphics.h"
#include "Services/Platform.h"
#include "Run/BuiltinVariables.h"
#include "Variable/Variable.h"
#include "libcontainer/ContainerWriter.h"

namespace frameworld {

// Length of the name, label and action tables. One number means the same handler in all of them
// and as a "code" in kGame: 2 is the step event of objA, labelled "A.step", and its hook is
// Actions()[2]. A new handler needs an entry at the same place in each.
constexpr int kHandlers = 13;

inline const char* const kNames[kHandlers] = {
    "tdl_Object_objA_Create_0", "tdl_Object_objA_Step_1",  "tdl_Object_objA_Step_0",
    "tdl_Object_objA_Step_2",   "tdl_Object_objA_Other_4", "tdl_Object_objA_Other_5",
    "tdl_Object_objA_Other_2",  "tdl_Object_objA_Other_3", "tdl_Object_objA_Alarm_0",
    "tdl_Object_objP_Create_0", "tdl_Object_objP_Other_4", "tdl_Object_objP_Other_5",
    "tdl_RoomCC_roomA_12_Create"};
inline const char* const kLabels[kHandlers] = {"A.create",   "A.begin",   "A.step",    "A.end",    "A.roomstart",
                                               "A.roomend",  "A.gamestart", "A.gameend", "A.alarm0", "P.create",
                                               "P.roomstart", "P.roomend", "roomA.code"};

// Only objP is persistent, so it alone survives the change from roomA to roomB. It has no step
// events, so a plain frame traces objA only. The last instance id lies above the ids placed in the
// rooms, which keeps new ids clear of them.
inline const char* kGame = R"({
  "GEN8": {"debug_flags": 1, "room_order": [0, 1], "last_instance_id": 100010},
  "OBJT": [
    {"name": "objA", "events": {"create": [{"sub": 0, "code": 0}],
       "step": [{"sub": 1, "code": 1}, {"sub": 0, "code": 2}, {"sub": 2, "code": 3}],
       "other": [{"sub": 4, "code": 4}, {"sub": 5, "code": 5}, {"sub": 2, "code": 6}, {"sub": 3, "code": 7}],
       "alarm": [{"sub": 0, "code": 8}]}},
    {"name": "objP", "persistent": 1, "events": {"create": [{"sub": 0, "code": 9}],
       "other": [{"sub": 4, "code": 10}, {"sub": 5, "code": 11}]}}
  ],
  "ROOM": [
    {"name": "roomA", "speed": 30, "instances": [{"x": 1, "y": 2, "object": 0, "id": 100001, "code": 12},
                                                 {"x": 3, "y": 4, "object": 1, "id": 100002}]},
    {"name": "roomB", "speed": 60, "instances": [{"x": 5, "y": 6, "object": 0, "id": 100003}]}
  ],
  "CODE": null, "VARI": null, "FUNC": null
})";

// A static inside an inline function, so every test file that includes this header shares one
// trace.
inline std::vector<std::string>& Trace() {
  static std::vector<std::string> trace;
  return trace;
}
// Optional hooks, one for each handler, with which a test makes an event do something. An empty
// one is skipped.
inline std::function<void(Instance*)>* Actions() {
  static std::function<void(Instance*)> actions[kHandlers];
  return actions;
}

// The number is a template argument because the table holds plain function pointers, which could
// not carry it. The label and id are recorded before the hook runs, so anything the hook triggers
// is traced after it. A null instance is recorded as id 0.
template <int N>
void Handler(Instance* self, Instance*) {
  Trace().push_back(std::string(kLabels[N]) + " " + std::to_string(self ? self->id : 0));
  if (Actions()[N]) Actions()[N](self);
}

template <int... N>
const NativeCodeEntry* MakeEntries(std::integer_sequence<int, N...>) {
  // The pack expands to one entry for each number, pairing kNames[N] with Handler<N>. The array is
  // static because the table keeps only a pointer to it.
  static const NativeCodeEntry entries[] = {{kNames[N], Handler<N>, nullptr}...};
  return entries;
}

inline NativeCodeTable Table() {
  NativeCodeTable t;
  t.entries = MakeEntries(std::make_integer_sequence<int, kHandlers>());
  t.count = kHandlers;
  t.compiled = true;
  return t;
}

// Graphics that record each frame call.
struct RecordingGraphics : NullGraphicsService {
  std::vector<std::string> calls;
  void ResetDisplay() override { calls.push_back("reset"); }
  void BeginFrame() override { calls.push_back("begin"); }
  // The two labels let a test tell a presented frame from one that is only closed.
  void EndFrame(bool present) override { calls.push_back(present ? "end present" : "end hidden"); }
  void DrawRoom() override { calls.push_back("draw"); }
};

// A clock that moves only when the loop sleeps or pumps.
struct FakeClock {
  // The time in microseconds.
  static int64_t& Now() {
    static int64_t now = 0;
    return now;
  }
  static std::vector<int64_t>& Sleeps() {
    static std::vector<int64_t> sleeps;
    return sleeps;
  }
  struct Clock : IClock {
    int64_t NowMicroseconds() override { return Now(); }
    // Moves the clock by the full sleep at once: 999 ms adds 999000, and the last 1000 of a
    // one-second wait is left to ten pumps.
    void SleepMilliseconds(int64_t ms) override {
      Sleeps().push_back(ms);
      Now() += ms * 1000;
    }
    // Time has to pass here too, or a loop that only pumps until its deadline would never end.
    void PumpMessages() override { Now() += 100; }
  };
  static void Install() {
    Now() = 1000000;
    Sleeps().clear();
    // Static, because the timing code keeps using the pointer after this returns.
    static Clock clock;
    Timing_SetClock(&clock);
  }
};

class FrameLoopWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    Trace().clear();
    for (int i = 0; i < kHandlers; ++i) Actions()[i] = nullptr;
    Console_SetEcho(false);
    // The capture starts before the modules are installed, so their messages reach the log as
    // well.
    Console_SetCapture(&log_);
    Error_Reset();
    Error_State().dialog_enabled = false;
    Runner_InstallModules();
    Variable_BuiltIn_Init();
    NativeCode_SetTable(Table());
    FakeClock::Install();
    Run_Init();
    Services_SetGraphics(&gfx_);
    ProcessMessages();
  }

  void TearDown() override {
    // The game ends while the handlers and objects are still there, since its end events run them.
    // For a test that has already ended the game this adds no second end event. The tables are
    // freed only afterwards.
    Run_EndGame();
    Room_FreeAll();
    Instance_DestroyAll();
    Run_FreeCarryList();
    ObjectLists_Free();
    Object_FreeAll();
    Function_Free();
    Variable_BuiltIn_Free();
    LoadGame_Reset();
    NativeCode_SetTable(NativeCodeTable());
    // The graphics and the log below are members of the fixture, so both are detached before it is
    // destroyed.
    Services_SetGraphics(nullptr);
    Services_SetPlatform(nullptr);
    Code_SetEngine(nullptr);
    Timing_SetClock(nullptr);
    Run_Flags() = RunFlags();
    ProcessMessages();
    Error_Reset();
    Console_SetCapture(nullptr);
    Console_SetEcho(true);
    for (int i = 0; i < kHandlers; ++i) Actions()[i] = nullptr;
  }

  // Turns the JSON into container bytes in memory and takes them through the loader: the prepass,
  // the load, the global variables, then the preparation. Each step needs the one before, and a
  // failed one leaves Load at once with the captured log.
  void Load(const char* json = kGame) {
    std::string error;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(container::Container_WriteFromText(json, ".", bytes, error)) << error;
    LoadGame_Data().block = bytes;
    ASSERT_TRUE(LoadGameData_Prepass()) << log_;
    ASSERT_TRUE(LoadGameData()) << log_;
    Variable_Global_Init();
    ASSERT_TRUE(PrepareGame()) << log_;
  }

  // Loads and starts the game with the run state on, the trace cleared.
  void Start() {
    Load();
    ASSERT_TRUE(Run_Start()) << log_;
    // Drops the creation and start events, so a test compares only what its own frames add.
    Trace().clear();
    gfx_.calls.clear();
  }

  std::string log_;
  RecordingGraphics gfx_;
};

}  // namespace frameworld
